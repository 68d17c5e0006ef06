// Takes the README's picture of the window:
//   QT_QPA_PLATFORM=offscreen qarn5rs_screenshot OUT.png [--dark] [--save]
// The window runs on the demo's simulated devices (COM1 and COM5, as
// qarn5rs --demo has them), so it loads as a user first sees it, and
// "READ명령" is pressed: the picture shows the simulator's own answer.
// --dark: a dark desktop theme (Fusion with a dark palette). --save: the
// picture is of the box that saving the pane (as Ctrl+S does) brings up,
// whatever $HOME lets it write. On a real X server with a window manager
// the picture takes in the window's frame and caption.
#include "demo.h"
#include "qarn5rs.h"

#include <QAction>
#include <QApplication>
#include <QDeadlineTimer>
#include <QGuiApplication>
#include <QPalette>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QStyleFactory>
#include <QTimer>
#include <cstdio>

namespace {
class StderrSink : public MessageSink {
public:
    void show(const QString& text) override { fprintf(stderr, "message: %s\n", qPrintable(text)); }
};

// Lets the window handle whatever comes in for msec.
void settle(int msec) {
    QDeadlineTimer deadline(msec);
    while (!deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

void useDarkTheme() {
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    QPalette dark;
    for (auto [role, colour] : {std::pair{QPalette::Window, QColor(0x2d, 0x2d, 0x2d)},
                                {QPalette::WindowText, QColor(0xee, 0xee, 0xee)},
                                {QPalette::Base, QColor(0x1e, 0x1e, 0x1e)},
                                {QPalette::Text, QColor(0xee, 0xee, 0xee)},
                                {QPalette::Button, QColor(0x3c, 0x3c, 0x3c)},
                                {QPalette::ButtonText, QColor(0xee, 0xee, 0xee)},
                                {QPalette::Highlight, QColor(0x3d, 0x7a, 0xd6)},
                                {QPalette::HighlightedText, QColor(Qt::white)}})
        dark.setColor(role, colour);
    QApplication::setPalette(dark);
}

// With a window manager's frame where the platform has one to show.
QPixmap shoot(QWidget* widget) {
    if (QGuiApplication::platformName() == QLatin1String("xcb"))
        if (QScreen* screen = widget->screen()) {
            // The frame's size comes in from the window manager a little later.
            QDeadlineTimer deadline(2000);
            while (widget->frameGeometry() == widget->geometry() && !deadline.hasExpired())
                settle(50);
            const QRect frame = widget->frameGeometry();
            return screen->grabWindow(0, frame.x(), frame.y(), frame.width(), frame.height());
        }
    return widget->grab();
}

bool save(const QPixmap& picture, const QString& out) {
    if (picture.save(out, "PNG")) return true;
    fprintf(stderr, "cannot write %s\n", qPrintable(out));
    return false;
}
} // namespace

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QStringList args = QCoreApplication::arguments().mid(1);
    const bool dark = args.removeAll(QStringLiteral("--dark")) > 0;
    const bool saving = args.removeAll(QStringLiteral("--save")) > 0;
    if (args.size() != 1) {
        fprintf(stderr, "usage: %s OUT.png [--dark] [--save]\n", argv[0]);
        return 2;
    }
    const QString out = args.at(0);
    if (dark) useDarkTheme();

    DemoDevices demo;
    QString error;
    if (!demo.start(error)) {
        fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    StderrSink sink;
    QARN5RS window(demo.ports());
    window.view().setMessageSink(&sink);
    window.load();
    window.show();
    settle(200);
    // The whole answer ends in CR; wait for it, then for the pane to paint.
    window.findChild<QPushButton*>(QStringLiteral("cmdread"))->click();
    auto* pane = window.findChild<QPlainTextEdit*>(QStringLiteral("txtrecv"));
    QDeadlineTimer deadline(5000);
    while (!pane->toPlainText().endsWith(QLatin1String("[CR]")) && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    if (!pane->toPlainText().endsWith(QLatin1String("[CR]"))) {
        fprintf(stderr, "no answer from the simulated device on COM1\n");
        return 1;
    }
    settle(200);
    bool shot = false;
    if (saving) {
        // The real box: once it is up, take it and press its OK.
        window.view().setMessageSink(nullptr);
        auto* poll = new QTimer(&window);
        QObject::connect(poll, &QTimer::timeout, [&] {
            QWidget* box = QApplication::activeModalWidget();
            if (!box) return;
            poll->stop();
            settle(300);
            shot = save(shoot(box), out);
            box->close();
        });
        poll->start(50);
        window.findChild<QAction*>(QStringLiteral("savedata"))->trigger();
    } else {
        settle(300);
        shot = save(shoot(&window), out);
    }
    window.close();
    demo.stop();
    return shot ? 0 : 1;
}
