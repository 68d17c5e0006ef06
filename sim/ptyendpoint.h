#pragma once
// The pseudo-terminal the simulator plays the device on, and its optional
// symbolic link. The destructor leaves nothing behind.
#include <string>

class PtyEndpoint {
public:
    PtyEndpoint() = default;
    ~PtyEndpoint() { close(); }
    PtyEndpoint(const PtyEndpoint&) = delete;
    PtyEndpoint& operator=(const PtyEndpoint&) = delete;

    // A raw pty pair, the master non-blocking; false with `error` set.
    bool open(std::string& error);
    // Makes `path` a symbolic link to the slave. An existing path is kept
    // unless it is a dangling link (a simulator killed outright left it).
    bool link(const std::string& path, std::string& error);
    // Removes the link if it is still ours; false with `error` set when
    // it cannot be removed.
    bool removeLink(std::string& error);
    void close(); // also removes the link, silently

    int master() const { return master_; }
    const std::string& slavePath() const { return slavePath_; }

private:
    int master_ = -1;
    // Held for our whole life: while the slave has an opener, the master
    // never reads EIO when the program closes the port, and the line
    // settings survive between the program's opens.
    int slave_ = -1;
    std::string slavePath_;
    std::string link_;
};
