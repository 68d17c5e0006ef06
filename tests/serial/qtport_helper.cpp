// A program built on Qt's serial port class, as others on the machine are:
// QSerialPort keeps to UUCP lock files through QLockFile, in a format and
// with a notion of staleness of its own.
//   qtport_helper PATH   open PATH read-write: "open", holding it until
//                        stdin closes, or "refused <Qt's error text>"
#include <QCoreApplication>
#include <QSerialPort>
#include <cstdio>
#include <unistd.h>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: qtport_helper PATH\n");
        return 2;
    }
    QSerialPort port(QString::fromLocal8Bit(argv[1]));
    if (!port.open(QIODevice::ReadWrite)) {
        std::printf("refused %s\n", qPrintable(port.errorString()));
        return 0;
    }
    std::printf("open\n");
    std::fflush(stdout);
    char c;
    while (::read(STDIN_FILENO, &c, 1) > 0) {
    }
    return 0;
}
