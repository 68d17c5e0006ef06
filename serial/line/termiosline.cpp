#include "termiosline.h"
#include <cerrno>
#include <sys/stat.h>
#include <termios.h>
#ifdef __linux__
#include <sys/sysmacros.h>
#endif

namespace {
struct Rate {
    qint32 baud;
    speed_t code;
};
constexpr Rate kRates[] = {
    {50, B50},           {75, B75},           {110, B110},         {134, B134},
    {150, B150},         {200, B200},         {300, B300},         {600, B600},
    {1200, B1200},       {1800, B1800},       {2400, B2400},       {4800, B4800},
    {9600, B9600},       {19200, B19200},     {38400, B38400},     {57600, B57600},
    {115200, B115200},   {230400, B230400},
#ifdef B460800
    {460800, B460800},   {500000, B500000},   {576000, B576000},   {921600, B921600},
    {1000000, B1000000}, {1152000, B1152000}, {1500000, B1500000}, {2000000, B2000000},
    {2500000, B2500000}, {3000000, B3000000}, {3500000, B3500000}, {4000000, B4000000},
#endif
};

// A pseudo-terminal carries no framing: the kernel keeps 8 bits and no parity
// whatever is asked, and the C library then calls the request invalid.
bool isPseudoTerminal(int fd) {
#ifdef __linux__
    struct stat st {};
    const unsigned int m = fstat(fd, &st) == 0 && S_ISCHR(st.st_mode) ? major(st.st_rdev) : 0;
    return m >= 136 && m <= 143; // the Unix98 pty slaves
#else
    (void)fd;
    return false;
#endif
}

speed_t rateCode(qint32 baud) {
    for (const Rate& r : kRates)
        if (r.baud == baud) return r.code;
    return B0;
}
} // namespace

int applyLineSettings(int fd, const LineSettings& s) {
    termios t{};
    if (::tcgetattr(fd, &t) != 0) return errno;
    ::cfmakeraw(&t);
    t.c_iflag &= ~tcflag_t(IXON | IXOFF | IXANY | INPCK | PARMRK | ISTRIP);
    t.c_iflag |= IGNBRK;
    t.c_cflag &= ~tcflag_t(CSIZE | PARENB | PARODD | CSTOPB | CRTSCTS);
#ifdef CMSPAR
    t.c_cflag &= ~tcflag_t(CMSPAR);
#endif
    t.c_cflag |= CREAD | CLOCAL;
#ifdef CIBAUD
    // No input rate of its own: a custom one left by an earlier setting (ours,
    // or the line's as found) would outlive the constant set below.
    t.c_cflag &= ~tcflag_t(CIBAUD);
#endif
    static constexpr tcflag_t kSizes[] = {CS5, CS6, CS7, CS8};
    const bool pty = isPseudoTerminal(fd);
    t.c_cflag |= pty ? CS8 : kSizes[s.dataBits - 5];
    switch (pty ? 'n' : s.parity) {
    case 'e':
        t.c_cflag |= PARENB;
        break;
    case 'o':
        t.c_cflag |= PARENB | PARODD;
        break;
#ifdef CMSPAR
    case 'm':
        t.c_cflag |= PARENB | CMSPAR | PARODD;
        break;
    case 's':
        t.c_cflag |= PARENB | CMSPAR;
        break;
#else
    case 'm':
    case 's':
        return ENOTSUP;
#endif
    default:
        break;
    }
    // With 5 data bits a UART makes two stop bits one and a half.
    if (s.stop != LineSettings::Stop::One) t.c_cflag |= CSTOPB;
    // One byte makes a read return, and a read of a hung-up line returns 0.
    t.c_cc[VMIN] = 1;
    t.c_cc[VTIME] = 0;

    const speed_t code = rateCode(s.baud);
    if (::cfsetispeed(&t, code == B0 ? B38400 : code) != 0 ||
        ::cfsetospeed(&t, code == B0 ? B38400 : code) != 0)
        return errno;
    if (::tcsetattr(fd, TCSANOW, &t) != 0) return errno;
    termios now{};
    if (::tcgetattr(fd, &now) != 0) return errno;
    if (!lineTaken(t, now)) return EINVAL;
    return code == B0 ? applyCustomSpeed(fd, s.baud) : 0;
}

// A driver keeps what it can do (the fastest rate of its clock, the only
// word sizes it has): anything else than asked is a refusal.
bool lineTaken(const termios& asked, const termios& now) {
    tcflag_t framing = CSIZE | PARENB | PARODD | CSTOPB;
#ifdef CMSPAR
    framing |= CMSPAR;
#endif
    return (now.c_cflag & framing) == (asked.c_cflag & framing) &&
           ::cfgetospeed(&now) == ::cfgetospeed(&asked) &&
           ::cfgetispeed(&now) == ::cfgetispeed(&asked);
}
