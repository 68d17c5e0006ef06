/*
 * Starts child processes with their standard output on a pipe, and turns a failed start, a missed
 * deadline or a bad exit into Failure. timedRun and Sim both go through spawnWithOutput, which
 * leaves its caller a read end to close and a pid to reap. timedRun waits for the exit first and
 * reads the output after it; Sim reads one line and keeps its child running until end() stops it.
 */
#include "spawn.h"

#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace bench {

namespace {

// The environment with env's values in place of the inherited ones.
std::vector<std::string> withEnv(const std::vector<std::string>& env) {
    std::vector<std::string> all;
    for (char** e = environ; *e; ++e) {
        const std::string entry(*e);
        // The name keeps its '=', so "PORT=1" replaces an inherited "PORT=2" but leaves "PORTS=3"
        // alone.
        const std::string name = entry.substr(0, entry.find('=') + 1);
        bool replaced = false;
        for (const auto& mine : env) replaced = replaced || mine.rfind(name, 0) == 0;
        if (!replaced) all.push_back(entry);
    }
    all.insert(all.end(), env.begin(), env.end());
    return all;
}

// The pointers borrow from strings, which must outlive them unchanged; the null at the end is how
// the spawn call finds the end of the list.
std::vector<char*> pointers(const std::vector<std::string>& strings) {
    std::vector<char*> p;
    for (const auto& s : strings) p.push_back(const_cast<char*>(s.c_str()));
    p.push_back(nullptr);
    return p;
}

// Starts argv with its standard output into a new pipe; the pipe's read end.
pid_t spawnWithOutput(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                      int* out) {
    int pipefd[2];
    // Close-on-exec keeps both pipe ends out of the child; the copy that dup2 puts on descriptor 1
    // does not inherit the flag and stays open.
    if (::pipe2(pipefd, O_CLOEXEC) != 0) throw Failure("pipe");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipefd[1], 1);
    const std::vector<std::string> envs = withEnv(env);
    std::vector<char*> a = pointers(argv), e = pointers(envs);
    pid_t pid = -1;
    const int r = ::posix_spawnp(&pid, a[0], &actions, nullptr, a.data(), e.data());
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipefd[1]);
    if (r != 0) {
        ::close(pipefd[0]);
        throw Failure("cannot start " + argv[0]);
    }
    *out = pipefd[0];
    return pid;
}

} // namespace

bool havePyserial() {
    return ::system("/usr/bin/python3 -I -c 'import serial' 2>/dev/null") == 0;
}

Timed timedRun(const std::vector<std::string>& argv, const std::vector<std::string>& env,
               int deadlineMs) {
    Timed t;
    int out = -1;
    t.start = Clock::now();
    const pid_t pid = spawnWithOutput(argv, env, &out);
    // A pidfd turns readable when the process exits, so one poll waits for the exit and the
    // deadline together, and the child stays unreaped for waitpid.
    const int pidfd = int(::syscall(SYS_pidfd_open, pid, 0));
    pollfd p{pidfd, POLLIN, 0};
    const int ready = pidfd < 0 ? -1 : ::poll(&p, 1, deadlineMs);
    // Taken before reaping and reading, so neither counts in the time.
    t.ms = msSince(t.start);
    if (pidfd >= 0) ::close(pidfd);
    if (ready != 1) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
        ::close(out);
        throw Failure(argv[0] + (pidfd < 0 ? std::string(": pidfd_open failed")
                                           : " did not exit within " +
                                                 std::to_string(deadlineMs) + " ms"));
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    // The output waited in the pipe until now, so it has to fit the pipe's buffer: a child blocked
    // on a full one would run into the deadline.
    char buf[512];
    ssize_t n;
    while ((n = ::read(out, buf, sizeof buf)) > 0) t.out.append(buf, size_t(n));
    ::close(out);
    // The message carries the raw wait status: exit code 2 reads as 512.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        throw Failure(argv[0] + " failed, status " + std::to_string(status));
    return t;
}

Sim::Sim(const std::vector<std::string>& args) {
    std::vector<std::string> argv{QARN5RS_SIM};
    argv.insert(argv.end(), args.begin(), args.end());
    int out = -1;
    pid_ = spawnWithOutput(argv, {}, &out);
    // Read a byte at a time to stop at the line's end; the 5 s apply to each byte, and a timeout
    // or end of file leaves the path short.
    pollfd p{out, POLLIN, 0};
    char c;
    while (::poll(&p, 1, 5000) == 1 && ::read(out, &c, 1) == 1 && c != '\n') path_ += c;
    ::close(out);
    if (path_.rfind("/dev/", 0) != 0) {
        // A constructor that throws gets no destructor call, so the child is ended here.
        end(pid_);
        throw Failure("the simulator gave no pty");
    }
}

Sim::~Sim() {
    end(pid_);
}

void end(pid_t pid) {
    // kill() takes 0 and -1 as groups of processes, not as one child.
    if (pid <= 0) return;
    ::kill(pid, SIGTERM);
    for (const auto start = Clock::now(); msSince(start) < 2000;) {
        if (::waitpid(pid, nullptr, WNOHANG) == pid) return;
        ::usleep(5000);
    }
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
}

} // namespace bench
