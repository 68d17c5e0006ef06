#pragma once
// The X server of the line-rate benchmark and a client of it that reads its
// pixels back: a virtual framebuffer started for the run, and the hash of a
// rectangle of what it shows (through shared memory where it can).
#include "child.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <xcb/xcb.h>

namespace bench {

class XServer {
public:
    XServer(); // starts Xvfb on a display number it picks itself
    ~XServer();
    bool ok() const { return !display_.empty(); }
    const std::string& why() const { return why_; } // when not ok
    const std::string& display() const { return display_; }
    pid_t pid() const { return child_ ? child_->pid() : -1; }

private:
    std::unique_ptr<Child> child_;
    std::string display_;
    std::string why_;
};

struct Rect {
    int x = 0, y = 0, width = 0, height = 0;
};

class Screen {
public:
    explicit Screen(const std::string& display);
    ~Screen();
    Screen(const Screen&) = delete;
    Screen& operator=(const Screen&) = delete;
    bool ok() const { return conn_ != nullptr; }
    bool sharedMemory() const { return shmAddr_ != nullptr; }

    // The viewable top-level window of process pid, where it is on the screen.
    std::optional<Rect> windowOf(pid_t pid);
    // Takes the keyboard focus from every window, so that no caret blinks
    // in the pixels read back (it would make looks no byte made).
    void dropFocus();
    // Chooses the rectangle that grab() reads.
    void watch(Rect r);
    // A hash of the watched rectangle's pixels now; 0 when it could not be read.
    std::uint64_t grab();

private:
    void detach();

    xcb_connection_t* conn_ = nullptr;
    xcb_window_t root_ = 0;
    xcb_atom_t pidAtom_ = 0;
    Rect watched_;
    std::uint32_t shmSeg_ = 0;
    void* shmAddr_ = nullptr;
};

} // namespace bench
