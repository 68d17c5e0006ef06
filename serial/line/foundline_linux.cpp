// Kept apart: the kernel's termios2 header clashes with the C library's termios.
#include "foundline.h"
#include <asm/termbits.h>
#include <cerrno>
#include <sys/ioctl.h>

FoundLine::FoundLine() = default;
FoundLine::~FoundLine() = default;

int FoundLine::save(int fd) {
    auto found = std::make_unique<termios2>();
    if (::ioctl(fd, TCGETS2, found.get()) != 0) return errno;
    saved_ = std::move(found);
    return 0;
}

int FoundLine::restore(int fd) {
    const std::unique_ptr<termios2> found = std::move(saved_);
    if (!found) return 0;
    return ::ioctl(fd, TCSETS2, found.get()) == 0 ? 0 : errno;
}
