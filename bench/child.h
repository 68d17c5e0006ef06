#pragma once
// A program the line-rate benchmark starts (the X server, the window under
// test) and ends with itself, and the CPU time a process has used.
#include <string>
#include <sys/types.h>
#include <vector>

namespace bench {

class Child {
public:
    // Starts argv[0] (looked up on PATH) with extraEnv ("NAME=value") added
    // to this process's environment; ok() says whether it started.
    Child(const std::vector<std::string>& argv, const std::vector<std::string>& extraEnv);
    ~Child(); // SIGTERM, then SIGKILL after 2 s; always reaped
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    bool ok() const { return pid_ > 0; }
    pid_t pid() const { return pid_; }
    bool running(); // false once it has exited

private:
    pid_t pid_ = -1;
    bool reaped_ = false;
};

// User plus system time of a whole process (every thread) in seconds; -1
// when it cannot be read.
double cpuSeconds(pid_t pid);

// Where a program would be found on PATH; empty when it is not.
std::string onPath(const std::string& name);

} // namespace bench
