// A second process for the serial tests: another program holding a port,
// or a second instance of ours. It answers on stdout and holds what it took
// until its stdin closes.
//   serial_helper flock PATH   take flock as terminal programs do: "locked" or "busy"
//   serial_helper open PATH    open PATH with SerialComm: "open" or "error <code>"
//   serial_helper lock PATH DIR  on a line from stdin, take PATH's lock file in DIR:
//                              "taken", "none" or "held <pid>\t<why>"
//   serial_helper lock-paused PATH DIR  the same, but once a lock was judged
//                              stale it says "stale" and waits for another
//                              line before replacing it
//   serial_helper ports        the port map from the environment, described
//   serial_helper ports-at-go  the same, once it has said "ready" and read a line
#include "commerror.h"
#include "openreason.h"
#include "ownlock.h"
#include "portmap.h"
#include "portregistry.h"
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
// Many of these start at once and wait for the same "go", so that their
// takes race each other.
void waitForLine() {
    char c = 0;
    while (::read(STDIN_FILENO, &c, 1) > 0 && c != '\n') {
    }
}

int takeLock(const char* path, const char* dir, bool paused) {
    waitForLine();
    if (paused)
        uucplock::OwnLock::setBeforeReplace([](const QString&) {
            std::printf("stale\n");
            std::fflush(stdout);
            waitForLine();
        });
    uucplock::OwnLock lock;
    const auto blocker =
        lock.acquire(QString::fromLocal8Bit(path), {QString::fromLocal8Bit(dir)});
    if (blocker)
        std::printf("held %lld\t%s\n", static_cast<long long>(blocker->pid),
                    qPrintable(heldWhy(*blocker)));
    else
        std::printf(lock.files().isEmpty() ? "none\n" : "taken\n");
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
    if ((mode == "lock" || mode == "lock-paused") && argc == 4)
        return takeLock(argv[2], argv[3], mode == "lock-paused");
    if (mode == "ports-at-go") {
        std::printf("ready\n");
        waitForLine();
    }
    if (mode == "ports" || mode == "ports-at-go") {
        std::printf("%s\n", qPrintable(PortRegistry::fromEnvironment().scan().describe()));
        return 0;
    }
    std::fprintf(stderr, "usage: serial_helper flock|open PATH, lock|lock-paused PATH DIR, or ports[-at-go]\n");
    return 2;
}
