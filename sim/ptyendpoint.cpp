#include "ptyendpoint.h"
#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <pty.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {
std::string failure(const std::string& what) {
    return what + ": " + std::strerror(errno);
}

bool makeRaw(int fd) {
    termios t{};
    if (tcgetattr(fd, &t) != 0) return false;
    cfmakeraw(&t);
    cfsetispeed(&t, B9600);
    cfsetospeed(&t, B9600);
    return tcsetattr(fd, TCSANOW, &t) == 0;
}

bool addFlags(int fd, int getCmd, int setCmd, int flags) {
    int old = fcntl(fd, getCmd);
    return old >= 0 && fcntl(fd, setCmd, old | flags) == 0;
}

// A link whose pty has gone. A simulator that was killed leaves its link,
// and the kernel may give us that pty's number again: a link naming our own
// slave is just as stale, no live simulator can own it.
bool danglingLink(const std::string& path, const std::string& ourSlave) {
    struct stat st {};
    if (lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return false;
    char target[PATH_MAX] = {};
    const ssize_t n = readlink(path.c_str(), target, sizeof target - 1);
    if (n > 0 && std::string(target, std::size_t(n)) == ourSlave) return true;
    return stat(path.c_str(), &st) != 0 && errno == ENOENT;
}
// Whether a UUCP lock file names the pty already (LCK..pts_3 for
// /dev/pts/3): a stale one of another user's would keep the program that
// takes our slave for its port from opening it.
bool claimed(const std::string& slave) {
    const std::string dev = "/dev/";
    if (slave.compare(0, dev.size(), dev) != 0) return false;
    std::string name = "LCK.." + slave.substr(dev.size());
    for (char& c : name)
        if (c == '/') c = '_';
    struct stat st {};
    for (const char* dir : {"/var/lock/", "/run/lock/"})
        if (lstat((dir + name).c_str(), &st) == 0) return true;
    return false;
}
} // namespace

bool PtyEndpoint::open(std::string& error) {
    char name[PATH_MAX] = {};
    // A claimed number is skipped; its pair stays open until then, so that
    // each try gets a new one.
    std::vector<std::pair<int, int>> skipped;
    for (int attempt = 0;; ++attempt) {
        if (openpty(&master_, &slave_, nullptr, nullptr, nullptr) != 0) {
            error = failure("openpty");
            master_ = slave_ = -1;
            break;
        }
        if (ttyname_r(slave_, name, sizeof name) != 0) {
            error = failure("ttyname");
            close();
            break;
        }
        if (attempt >= 32 || !claimed(name)) break;
        skipped.emplace_back(master_, slave_);
    }
    for (const auto& [master, slave] : skipped) {
        ::close(slave);
        ::close(master);
    }
    if (master_ < 0) return false;
    slavePath_ = name;
    if (!makeRaw(slave_) || !makeRaw(master_)) {
        error = failure("raw mode on " + slavePath_);
        close();
        return false;
    }
    if (!addFlags(master_, F_GETFL, F_SETFL, O_NONBLOCK) ||
        !addFlags(master_, F_GETFD, F_SETFD, FD_CLOEXEC) ||
        !addFlags(slave_, F_GETFD, F_SETFD, FD_CLOEXEC)) {
        error = failure("fcntl");
        close();
        return false;
    }
    return true;
}

bool PtyEndpoint::link(const std::string& path, std::string& error) {
    if (symlink(slavePath_.c_str(), path.c_str()) != 0) {
        if (errno != EEXIST || !danglingLink(path, slavePath_)) {
            error = failure("link " + path);
            return false;
        }
        if (unlink(path.c_str()) != 0 || symlink(slavePath_.c_str(), path.c_str()) != 0) {
            error = failure("replace dangling link " + path);
            return false;
        }
    }
    link_ = path;
    return true;
}

bool PtyEndpoint::removeLink(std::string& error) {
    if (link_.empty()) return true;
    const std::string path = std::exchange(link_, {});
    // Only our own link: someone may have put another in its place.
    char target[PATH_MAX] = {};
    ssize_t n = readlink(path.c_str(), target, sizeof target - 1);
    if (n < 0 || std::string(target, std::size_t(n)) != slavePath_) return true;
    if (unlink(path.c_str()) == 0) return true;
    error = failure("remove link " + path);
    return false;
}

void PtyEndpoint::close() {
    std::string ignored;
    removeLink(ignored);
    if (slave_ >= 0) ::close(slave_);
    if (master_ >= 0) ::close(master_);
    master_ = slave_ = -1;
}
