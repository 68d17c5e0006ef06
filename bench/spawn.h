#pragma once
// Programs a benchmark runs to their end and times (the real program's
// --send, pyserial), and the paced simulator it plays the device with.
// Every wait has a deadline; what goes wrong throws Failure with why, and
// whatever was started ends on the way out.
#include "benchutil.h"

#include <stdexcept>
#include <string>
#include <sys/types.h>
#include <vector>

namespace bench {

// The simulator's answer to "/RD1/" as `--send read --hex` prints it.
inline constexpr const char* kReadAnswerHex = "0253414d504c45204341524420303030302d54455354030d\n";
// pyserial (Debian's /usr/bin/python3 with python3-serial) opening the port
// or URL in argv[1], writing the command and reading to the CR.
inline constexpr const char* kPyserialRead =
    "import serial, sys\n"
    "s = serial.serial_for_url(sys.argv[1], 9600, timeout=2)\n"
    "s.write(b'/RD1/')\n"
    "a = s.read_until(b'\\r')\n"
    "sys.stdout.write(a.hex() + '\\n')\n";
bool havePyserial();

struct Failure : std::runtime_error {
    using std::runtime_error::runtime_error;
};

struct Timed {
    Clock::time_point start; // just before the spawn
    double ms = 0;           // from then to its exit
    std::string out;         // its standard output
};

// Runs argv with env ("NAME=value", replacing the inherited ones) until it
// exits; fails on the deadline (the child killed) or a non-zero status.
Timed timedRun(const std::vector<std::string>& argv, const std::vector<std::string>& env,
               int deadlineMs = 5000);

// SIGTERM, SIGKILL after 2 s, and reaped.
void end(pid_t pid);

// The simulator (paced unless args say otherwise) on a pty of its own; the
// slave's path from its first line. Ended when it goes.
class Sim {
public:
    explicit Sim(const std::vector<std::string>& args = {});
    ~Sim();
    Sim(const Sim&) = delete;
    Sim& operator=(const Sim&) = delete;
    const std::string& path() const { return path_; }
    pid_t pid() const { return pid_; }

private:
    pid_t pid_ = -1;
    std::string path_;
};

} // namespace bench
