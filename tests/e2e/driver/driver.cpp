// A plugin that the real qarn5rs binary loads when the environment names it
// (QT_QPA_GENERIC_PLUGINS=qarn5rsdriver): it presses "READ명령" in the window
// once the window is up, waits for the answer and prints the receive pane on
// standard output as "PANE=<text>", then closes the window.
#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QGenericPlugin>
#include <QPlainTextEdit>
#include <QTimer>
#include <cstdio>

namespace {
class Driver : public QObject {
public:
    Driver() {
        clock_.start();
        connect(&tick_, &QTimer::timeout, this, &Driver::step);
        tick_.start(10);
    }

private:
    QWidget* window() const {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->isVisible() && w->findChild<QAbstractButton*>(QStringLiteral("cmdread")))
                return w;
        return nullptr;
    }
    void step() {
        QWidget* w = window();
        if (!w) return;
        auto* pane = w->findChild<QPlainTextEdit*>(QStringLiteral("txtrecv"));
        if (!pressed_) {
            pressed_ = true;
            w->findChild<QAbstractButton*>(QStringLiteral("cmdread"))->click();
            return;
        }
        const QString text = pane->toPlainText();
        if (!text.endsWith(QStringLiteral("[CR]")) && clock_.elapsed() < 10000) return;
        tick_.stop();
        std::printf("PANE=%s\n", text.toUtf8().constData());
        std::fflush(stdout);
        w->close();
    }

    QTimer tick_;
    QElapsedTimer clock_;
    bool pressed_ = false;
};
} // namespace

class DriverPlugin : public QGenericPlugin {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID QGenericPluginFactoryInterface_iid FILE "driver.json")
public:
    QObject* create(const QString&, const QString&) override { return new Driver; }
};

#include "driver.moc"
