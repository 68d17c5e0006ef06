// A second process for the serial tests: another program holding a port,
// or a second instance of ours. It answers on stdout and holds what it took
// until its stdin closes.
//   serial_helper flock PATH   take flock as terminal programs do: "locked" or "busy"
//   serial_helper open PATH    open PATH with SerialComm: "open" or "error <code>"
//   serial_helper ports        the port map from the environment, described
#include "commerror.h"
#include "portmap.h"
#include "serialcomm.h"
#include <QCoreApplication>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {
void waitForStdinEof() {
    char c;
    while (::read(STDIN_FILENO, &c, 1) > 0) {
    }
}

int holdFlock(const char* path) {
    const int fd = ::open(path, O_RDWR | O_NOCTTY | O_NONBLOCK);
    // EBUSY: held with TIOCEXCL as well, which only root gets past.
    if (fd < 0 && errno == EBUSY) {
        std::printf("busy\n");
        return 0;
    }
    if (fd < 0) {
        std::printf("error open\n");
        return 1;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        std::printf("busy\n");
        return 0;
    }
    std::printf("locked\n");
    std::fflush(stdout);
    waitForStdinEof();
    return 0;
}

int openComm(const char* path) {
    PortMap map;
    map.set(1, QString::fromLocal8Bit(path));
    SerialComm com(map);
    try {
        com.setPortOpen(true);
    } catch (const CommError& e) {
        std::printf("error %d\n", int(e.code()));
        return 0;
    }
    std::printf("open\n");
    std::fflush(stdout);
    waitForStdinEof();
    return 0;
}
} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    const QByteArray mode = argc > 1 ? argv[1] : "";
    if (mode == "flock" && argc == 3) return holdFlock(argv[2]);
    if (mode == "open" && argc == 3) return openComm(argv[2]);
    if (mode == "ports") {
        std::printf("%s\n", qPrintable(PortMap::fromEnvironment().describe()));
        return 0;
    }
    std::fprintf(stderr, "usage: serial_helper flock|open PATH, or ports\n");
    return 2;
}
