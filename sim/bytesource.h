#pragma once
// What a load or soak test streams to the program: the bytes of a file, or
// a seeded run of pseudo-random bytes that is the same on every machine.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <random>
#include <string>

class ByteSource {
public:
    virtual ~ByteSource() = default;
    // Up to `max` bytes into `out`; 0 at the end, -1 on a read error.
    virtual std::ptrdiff_t read(std::uint8_t* out, std::size_t max) = 0;
};

class FileSource : public ByteSource {
public:
    // Opens `path` for reading; on failure returns null and sets `error`.
    static std::unique_ptr<FileSource> open(const std::string& path, std::string& error);
    ~FileSource() override;
    std::ptrdiff_t read(std::uint8_t* out, std::size_t max) override;

private:
    explicit FileSource(int fd) : fd_(fd) {}
    int fd_;
};

class RandomSource : public ByteSource {
public:
    RandomSource(std::uint64_t count, std::uint64_t seed) : left_(count), engine_(seed) {}
    std::ptrdiff_t read(std::uint8_t* out, std::size_t max) override;

private:
    std::uint64_t left_;
    std::mt19937_64 engine_; // fully specified by the standard, unlike its distributions
    std::uint64_t word_ = 0;
    int wordBytes_ = 0;
};
