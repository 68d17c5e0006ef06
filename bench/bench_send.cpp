// One `qarn5rs --send read` from start to exit against the wire time of its
// bytes at 9600 baud (5 written, 24 answered, 10 bits each: 30.2 ms), beside
// a pyserial script that opens the port, writes the command and reads to
// the CR (Debian's /usr/bin/python3 with python3-serial). The paced
// simulator plays the device. Every wait has a deadline;
// a wrong answer or a missed deadline prints why and exits non-zero.
#include "benchutil.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {
constexpr double kWireMs = (5 + 24) * 10 * 1000.0 / 9600;
int runs = 40; // --small: 3
constexpr int kDeadlineMs = 5000;
const char* const kPyserial =
    "import serial, sys\n"
    "s = serial.Serial(sys.argv[1], 9600, timeout=2)\n"
    "s.write(b'/RD1/')\n"
    "a = s.read_until(b'\\r')\n"
    "sys.stdout.write(a.hex() + '\\n')\n";

pid_t simPid = -1; // ended on the way out, also by fail()

[[noreturn]] void fail(const std::string& why) {
    std::fprintf(stderr, "bench_send: %s\n", why.c_str());
    if (simPid > 0) {
        ::kill(simPid, SIGTERM);
        ::waitpid(simPid, nullptr, 0);
    }
    std::exit(1);
}

// Runs argv with env added, its standard output into out; the time from
// spawn to its exit in ms. Fails on a deadline or a non-zero status.
double timedRun(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                std::string* out) {
    int pipefd[2];
    if (::pipe2(pipefd, O_CLOEXEC) != 0) fail("pipe");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipefd[1], 1);
    std::vector<std::string> envs;
    // The given values replace the environment's.
    for (char** e = environ; *e; ++e) {
        const std::string entry(*e);
        const std::string name = entry.substr(0, entry.find('=') + 1);
        bool replaced = false;
        for (const auto& mine : env) replaced = replaced || mine.rfind(name, 0) == 0;
        if (!replaced) envs.push_back(entry);
    }
    envs.insert(envs.end(), env.begin(), env.end());
    std::vector<char*> a, e;
    for (const auto& s : argv) a.push_back(const_cast<char*>(s.c_str()));
    a.push_back(nullptr);
    for (const auto& s : envs) e.push_back(const_cast<char*>(s.c_str()));
    e.push_back(nullptr);
    pid_t pid = -1;
    const auto start = bench::Clock::now();
    if (::posix_spawnp(&pid, a[0], &actions, nullptr, a.data(), e.data()) != 0)
        fail("cannot start " + argv[0]);
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipefd[1]);
    const int pidfd = int(::syscall(SYS_pidfd_open, pid, 0));
    if (pidfd < 0) fail("pidfd_open");
    pollfd p{pidfd, POLLIN, 0};
    const int ready = ::poll(&p, 1, kDeadlineMs);
    const double ms = bench::msSince(start);
    if (ready != 1) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
        fail(argv[0] + " did not exit within " + std::to_string(kDeadlineMs) + " ms");
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    ::close(pidfd);
    out->clear();
    char buf[512];
    ssize_t n;
    while ((n = ::read(pipefd[0], buf, sizeof buf)) > 0) out->append(buf, size_t(n));
    ::close(pipefd[0]);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        fail(argv[0] + " failed, status " + std::to_string(status));
    return ms;
}

// The paced simulator; its pty's path from its first line.
struct Sim {
    pid_t pid = -1;
    std::string path;
    Sim() {
        int fd[2];
        if (::pipe(fd) != 0) fail("pipe");
        pid = ::fork();
        if (pid == 0) {
            ::dup2(fd[1], 1);
            ::execl(QARN5RS_SIM, QARN5RS_SIM, nullptr);
            ::_exit(127);
        }
        ::close(fd[1]);
        simPid = pid;
        pollfd p{fd[0], POLLIN, 0};
        char c;
        while (::poll(&p, 1, kDeadlineMs) == 1 && ::read(fd[0], &c, 1) == 1 && c != '\n') path += c;
        ::close(fd[0]);
        if (path.rfind("/dev/", 0) != 0) fail("the simulator gave no pty");
    }
    ~Sim() {
        ::kill(pid, SIGTERM);
        ::waitpid(pid, nullptr, 0);
        simPid = -1;
    }
};
} // namespace

int main(int argc, char* argv[]) {
    if (argc > 1 && std::strcmp(argv[1], "--small") == 0) runs = 3;
    const Sim sim;
    const std::vector<std::string> env{"QARN5RS_PORTS=COM1=" + sim.path, "QT_QPA_PLATFORM=offscreen"};
    std::vector<double> send, py;
    std::string out;
    const bool havePy = ::system("/usr/bin/python3 -I -c 'import serial' 2>/dev/null") == 0;
    for (int i = 0; i < runs; ++i) {
        send.push_back(timedRun({QARN5RS_PROGRAM, "--send", "read", "--hex"}, env, &out));
        if (out != "0253414d504c45204341524420303030302d54455354030d\n") fail("--send answered " + out);
        if (!havePy) continue;
        py.push_back(timedRun({"/usr/bin/python3", "-I", "-c", kPyserial, sim.path}, {}, &out));
        if (out != "0253414d504c45204341524420303030302d54455354030d\n") fail("pyserial read " + out);
    }
    bench::figure("send_wire_time", kWireMs, "ms");
    bench::figure("send_read_median", bench::median(send), "ms");
    bench::figure("send_read_p90", bench::quantile(send, 0.9), "ms");
    bench::figure("send_read_ratio", bench::median(send) / kWireMs, "x");
    if (havePy) {
        bench::figure("pyserial_read_median", bench::median(py), "ms");
        bench::figure("pyserial_read_ratio", bench::median(py) / kWireMs, "x");
    } else {
        std::printf("pyserial not installed (python3-serial): no comparison\n");
    }
    return 0;
}
