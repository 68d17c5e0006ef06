// Takes the README's picture of the window:
//   QT_QPA_PLATFORM=offscreen qarn5rs_screenshot OUT.png [HEX BYTES]
// A pseudo-terminal stands in for the device on COM1, so the window loads
// as it does with a device attached; the bytes given (hex, e.g. "02 41 03
// 0D") are then sent as the device's answer and shown in the receive pane.
#include "qarn5rs.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QPixmap>
#include <QPlainTextEdit>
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
} // namespace

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    if (argc < 2) {
        fprintf(stderr, "usage: %s OUT.png [HEX BYTES]\n", argv[0]);
        return 2;
    }
    const QByteArray answer = QByteArray::fromHex(QByteArray(argc > 2 ? argv[2] : ""));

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
    const QString out = QString::fromLocal8Bit(argv[1]);
    if (!window.grab().save(out, "PNG")) {
        fprintf(stderr, "cannot write %s\n", qPrintable(out));
        return 1;
    }
    window.close();
    close(master);
    close(slave);
    return 0;
}
