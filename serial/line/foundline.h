#pragma once
// The line's settings as we found them when we opened it, put back when we
// close it, as other terminal programs do: the next program finds the line
// as the last one before us left it, not at our 9600 raw. Held as the
// kernel's termios2, so that a rate with no termios constant comes back too.
#include <memory>

struct termios2;

class FoundLine {
public:
    FoundLine();
    ~FoundLine();
    FoundLine(const FoundLine&) = delete;
    FoundLine& operator=(const FoundLine&) = delete;

    // Reads the settings of the tty at fd: 0, else the errno (ENOTTY: no tty).
    int save(int fd);
    // Puts back what save() read, at once (a drain could wait for ever on a
    // stalled line), and forgets it: 0, else the errno. 0 when nothing was saved.
    int restore(int fd);

private:
    std::unique_ptr<termios2> saved_;
};
