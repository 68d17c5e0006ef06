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
    return ::ioctl(fd, TCSETS2, &t) == 0 ? 0 : errno;
}
