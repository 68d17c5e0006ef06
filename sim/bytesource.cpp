/*
 * Supplies a stream in pieces of the caller's size, from a file descriptor or a seeded generator,
 * without holding it all in memory.
 */
#include "bytesource.h"
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

std::unique_ptr<FileSource> FileSource::open(const std::string& path, std::string& error) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        error = path + ": " + std::strerror(errno);
        return nullptr;
    }
    return std::unique_ptr<FileSource>(new FileSource(fd));
}

FileSource::~FileSource() {
    ::close(fd_);
}

std::ptrdiff_t FileSource::read(std::uint8_t* out, std::size_t max) {
    for (;;) {
        ssize_t n = ::read(fd_, out, max);
        if (n >= 0) return n;
        if (errno != EINTR) return -1;
    }
}

std::ptrdiff_t RandomSource::read(std::uint8_t* out, std::size_t max) {
    std::size_t n = 0;
    for (; n < max && left_ > 0; ++n, --left_) {
        // Unused bytes of a word stay for the next call, low byte first, so neither the size of
        // the reads nor the machine's byte order changes the sequence.
        if (wordBytes_ == 0) {
            word_ = engine_();
            wordBytes_ = 8;
        }
        out[n] = std::uint8_t(word_ & 0xFF);
        word_ >>= 8;
        --wordBytes_;
    }
    return std::ptrdiff_t(n);
}
