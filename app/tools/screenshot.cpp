// Takes the README's picture of the window:
//   QT_QPA_PLATFORM=offscreen qarn5rs_screenshot OUT.png [HEX BYTES] [--dark] [--save]
// A pseudo-terminal stands in for the device on COM1, so the window loads
// as it does with a device attached; the bytes given (hex, e.g. "02 41 03
// 0D") are then sent as the device's answer and shown in the receive pane.
// --dark: a dark desktop theme (Fusion with a dark palette). --save: the
// picture is of the box that saving the pane (as Ctrl+S does) brings up,
// whatever $HOME lets it write. On a real X server with a window manager
// the picture takes in the window's frame and caption.
#include "qarn5rs.h"

#include <QAction>
#include <QApplication>
#include <QDeadlineTimer>
#include <QGuiApplication>
#include <QPalette>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QScreen>
#include <QStyleFactory>
#include <QTimer>
#include <cstdio>
#include <fcntl.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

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
    if (args.isEmpty()) {
        fprintf(stderr, "usage: %s OUT.png [HEX BYTES] [--dark] [--save]\n", argv[0]);
        return 2;
    }
    const QString out = args.at(0);
    const QByteArray answer = QByteArray::fromHex(args.value(1).toLatin1());
    if (dark) useDarkTheme();

    int master = -1;
    int slave = -1;
    char name[128] = {};
    if (openpty(&master, &slave, name, nullptr, nullptr) != 0) {
        perror("openpty");
        return 1;
    }
    termios raw{};
    if (tcgetattr(slave, &raw) == 0) {
        cfmakeraw(&raw);
        if (tcsetattr(slave, TCSANOW, &raw) != 0) perror("tcsetattr");
    }
    PortMap ports;
    ports.set(1, QString::fromLocal8Bit(name));

    StderrSink sink;
    QARN5RS window(std::move(ports));
    window.view().setMessageSink(&sink);
    window.load();
    window.show();
    settle(200);
    if (!answer.isEmpty()) {
        if (write(master, answer.constData(), size_t(answer.size())) != answer.size()) {
            perror("write");
            return 1;
        }
        QDeadlineTimer deadline(5000);
        auto* pane = window.findChild<QPlainTextEdit*>(QStringLiteral("txtrecv"));
        while (pane->toPlainText().isEmpty() && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        settle(200);
    }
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
    close(master);
    close(slave);
    return shot ? 0 : 1;
}
