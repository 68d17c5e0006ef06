/*
 * Starts a program with posix_spawnp, follows it with waitpid and ends it when the Child is
 * destroyed; beside that it reads a process's CPU time from /proc and searches PATH. The
 * destructor leans on running(), which reaps the process when it sees the exit and remembers it in
 * reaped_, so that a pid the kernel may have handed out again is not signalled.
 */
#include "child.h"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace bench {

Child::Child(const std::vector<std::string>& argv, const std::vector<std::string>& extraEnv) {
    // A variable given replaces the one inherited.
    const auto given = [&extraEnv](const std::string& entry) {
        // The '=' is part of the comparison: a given "PATH=/x" replaces "PATH=/bin" but leaves
        // "PATHEXT=1" alone.
        for (const std::string& e : extraEnv)
            if (entry.compare(0, e.find('=') + 1, e, 0, e.find('=') + 1) == 0) return true;
        return false;
    };
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e)
        if (!given(*e)) env.emplace_back(*e);
    env.insert(env.end(), extraEnv.begin(), extraEnv.end());
    // These point into argv and env, so env must be complete by now: adding to it later could move
    // its strings.
    std::vector<char*> args, envp;
    for (const std::string& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    for (const std::string& e : env)
        envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawnp(&pid, args[0], nullptr, nullptr, args.data(), envp.data()) == 0) pid_ = pid;
}

bool Child::running() {
    if (pid_ <= 0 || reaped_) return false;
    int status = 0;
    // With WNOHANG this gives 0 while the process lives and its pid once, at the exit.
    if (waitpid(pid_, &status, WNOHANG) == pid_) reaped_ = true;
    return !reaped_;
}

Child::~Child() {
    if (!running()) return;
    kill(pid_, SIGTERM);
    const auto give = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (running() && std::chrono::steady_clock::now() < give)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // Asks again, since the process may have ended during the last sleep.
    if (!running()) return;
    kill(pid_, SIGKILL);
    int status = 0;
    // May block without a limit, as SIGKILL cannot be caught or ignored.
    waitpid(pid_, &status, 0);
}

double cpuSeconds(pid_t pid) {
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%d/stat", int(pid));
    FILE* f = std::fopen(path, "r");
    if (!f) return -1;
    char buf[1024] = {};
    const size_t n = std::fread(buf, 1, sizeof buf - 1, f);
    std::fclose(f);
    buf[n] = 0;
    // The name in parentheses may hold blanks: count fields after its end.
    const char* p = std::strrchr(buf, ')');
    if (!p) return -1;
    unsigned long long utime = 0, stime = 0;
    // state ppid pgrp session tty tpgid flags minflt cminflt majflt cmajflt utime stime
    if (std::sscanf(p + 2, "%*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %llu %llu", &utime,
                    &stime) != 2)
        return -1;
    // The kernel counts in clock ticks: at 100 a second, 250 ticks are 2.5 s.
    return double(utime + stime) / double(sysconf(_SC_CLK_TCK));
}

std::string onPath(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::string dirs = path ? path : "/usr/bin:/bin";
    for (size_t start = 0; start <= dirs.size();) {
        size_t end = dirs.find(':', start);
        if (end == std::string::npos) end = dirs.size();
        const std::string candidate = dirs.substr(start, end - start) + "/" + name;
        if (access(candidate.c_str(), X_OK) == 0) return candidate;
        start = end + 1;
    }
    return {};
}

} // namespace bench
