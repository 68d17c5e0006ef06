// Kept apart: the kernel's termios2 header clashes with the C library's termios.
#include "termiosline.h"
#include <asm/termbits.h>
#include <cerrno>
#include <sys/ioctl.h>

int applyCustomSpeed(int fd, qint32 baud) {
    termios2 t{};
    if (::ioctl(fd, TCGETS2, &t) != 0) return errno;
    t.c_cflag &= ~tcflag_t(CBAUD | (CBAUD << IBSHIFT));
    t.c_cflag |= BOTHER | (BOTHER << IBSHIFT);
    t.c_ispeed = t.c_ospeed = speed_t(baud);
    if (::ioctl(fd, TCSETS2, &t) != 0) return errno;
    // A driver takes any rate and keeps the one it can do (a 16550 stops at
    // its clock's limit); what it kept is what the line runs at. Within 1%
    // a UART still frames every byte.
    termios2 now{};
    if (::ioctl(fd, TCGETS2, &now) != 0) return errno;
    const qint64 off = qint64(now.c_ospeed) - baud;
    return (off < 0 ? -off : off) * 100 <= baud ? 0 : EINVAL;
}
