// A plugin that the real qarn5rs binary loads when the environment names it
// (QT_QPA_GENERIC_PLUGINS=qarn5rsdriver): once the window is shown (exposed
// by the window system) it prints its size as "SHOWN=738x345", the
// port list as "PORTS=COM1,COM5" and the process ids of the program's
// children as "CHILDREN=<pid> <pid>", presses "READ명령", waits for the
// answer and prints the receive pane as "PANE=<text>", all on standard
// output, then closes the window; with qarn5rsdriver:stay it leaves the
// window open; with qarn5rsdriver:version it then selects COM5, presses
// the version query and prints the pane again as "VERSION=<text>". With
// qarn5rsdriver:texts it goes the round of textsdriver.h instead; with
// qarn5rsdriver:hover=NAME it only puts the mouse pointer on the control
// NAME once the window is shown, so that its tooltip comes up as on an
// operator's hover (for pictures of it).
#include "textsdriver.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCursor>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGenericPlugin>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QTimer>
#include <QWindow>
#include <cstdio>
#include <unistd.h>

namespace {
// Children by their parent's id in /proc/PID/stat ("pid (comm) state ppid"),
// so that a test can look for them once the program is gone.
QString childProcesses() {
    QStringList pids;
    for (const QString& pid : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!stat.open(QIODevice::ReadOnly)) continue;
        const QByteArray line = stat.readAll();
        const QList<QByteArray> rest = line.mid(line.lastIndexOf(')') + 2).split(' ');
        if (rest.size() > 1 && rest[1].toLongLong() == ::getpid()) pids << pid;
    }
    return pids.join(u' ');
}

class Driver : public QObject {
public:
    Driver(bool stay, bool version) : stay_(stay), version_(version) {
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
            if (!w->windowHandle() || !w->windowHandle()->isExposed()) return;
            pressed_ = true;
            std::printf("SHOWN=%dx%d\n", w->width(), w->height());
            QStringList ports;
            auto* list = w->findChild<QListWidget*>(QStringLiteral("list_port"));
            for (int i = 0; list && i < list->count(); ++i)
                ports << list->item(i)->text();
            std::printf("PORTS=%s\nCHILDREN=%s\n", ports.join(u',').toUtf8().constData(),
                        childProcesses().toUtf8().constData());
            w->findChild<QAbstractButton*>(QStringLiteral("cmdread"))->click();
            return;
        }
        const QString text = pane->toPlainText();
        // The pane empties at the second press in a frame's time, not at once.
        const bool answer = text.endsWith(QStringLiteral("[CR]")) && text != before_;
        if (!answer && clock_.elapsed() < 10000) return;
        std::printf("%s=%s\n", answered_ ? "VERSION" : "PANE", text.toUtf8().constData());
        std::fflush(stdout);
        if (version_ && !answered_) {
            answered_ = true;
            before_ = text;
            clock_.restart();
            w->findChild<QAbstractButton*>(QStringLiteral("Optcom5"))->click();
            w->findChild<QAbstractButton*>(QStringLiteral("cmd_rsusb_version"))->click();
            return;
        }
        tick_.stop();
        if (!stay_) w->close();
    }

    bool stay_;
    bool version_;
    bool answered_ = false;
    QString before_; // the pane when the version query was pressed
    QTimer tick_;
    QElapsedTimer clock_;
    bool pressed_ = false;
};
// The pointer on one control, moved by the window system (a real hover).
class Hover : public QObject {
public:
    explicit Hover(QString name) : name_(std::move(name)) {
        connect(&tick_, &QTimer::timeout, this, [this] {
            for (QWidget* w : QApplication::topLevelWidgets()) {
                auto* target = w->findChild<QWidget*>(name_);
                if (!target || !w->windowHandle() || !w->windowHandle()->isExposed()) continue;
                tick_.stop();
                // Tooltips come up in the active window only.
                w->activateWindow();
                QCursor::setPos(target->mapToGlobal(target->rect().center()));
            }
        });
        tick_.start(100);
    }

private:
    QString name_;
    QTimer tick_;
};
} // namespace

class DriverPlugin : public QGenericPlugin {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID QGenericPluginFactoryInterface_iid FILE "driver.json")
public:
    QObject* create(const QString&, const QString& mode) override {
        if (mode == QStringLiteral("texts")) return new TextsDriver;
        if (mode.startsWith(QStringLiteral("hover="))) return new Hover(mode.mid(6));
        return new Driver(mode == QStringLiteral("stay"), mode == QStringLiteral("version"));
    }
};

#include "driver.moc"
