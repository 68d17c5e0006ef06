// termios2 for the rates: the C library's termios has no field for a custom one.
#include "linestate.h"
#include <QFile>
#include <asm/termbits.h>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

QString lineState(int fd) {
    termios2 t{};
    if (::ioctl(fd, TCGETS2, &t) != 0) return QStringLiteral("unreadable");
    QString cc;
    for (const cc_t c : t.c_cc)
        cc += QString::number(c) + u' ';
    // Flags print in octal, rates in decimal. Each arg() fills the lowest marker left, so the
    // calls must keep the order of the text.
    return QStringLiteral("iflag %1 oflag %2 cflag %3 lflag %4 speed %5/%6 cc %7")
        .arg(t.c_iflag, 0, 8)
        .arg(t.c_oflag, 0, 8)
        .arg(t.c_cflag, 0, 8)
        .arg(t.c_lflag, 0, 8)
        .arg(t.c_ispeed)
        .arg(t.c_ospeed)
        .arg(cc.trimmed());
}

QString lineStateAt(const QString& path) {
    // O_NOCTTY keeps the tty from becoming the test's controlling terminal; O_NONBLOCK keeps the
    // open from waiting for a carrier.
    const int fd = ::open(QFile::encodeName(path).constData(),
                          O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return QStringLiteral("unopened");
    const QString state = lineState(fd);
    ::close(fd);
    return state;
}
