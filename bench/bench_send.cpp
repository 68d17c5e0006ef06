// One `qarn5rs --send read` from start to exit against the wire time of its
// bytes at 9600 baud (5 written, 24 answered, 10 bits each: 30.2 ms), beside
// a pyserial script that opens the port, writes the command and reads to
// the CR (Debian's /usr/bin/python3 with python3-serial). The paced
// simulator plays the device. Every wait has a deadline;
// a wrong answer or a missed deadline prints why and exits non-zero.
#include "spawn.h"

#include <cstdio>
#include <cstring>

namespace {
constexpr double kWireMs = (5 + 24) * 10 * 1000.0 / 9600;
} // namespace

int main(int argc, char* argv[]) try {
    const int runs = argc > 1 && std::strcmp(argv[1], "--small") == 0 ? 3 : 40;
    const bench::Sim sim;
    const std::vector<std::string> env{"QARN5RS_PORTS=COM1=" + sim.path(),
                                       "QT_QPA_PLATFORM=offscreen"};
    std::vector<double> send, py;
    const bool havePy = bench::havePyserial();
    for (int i = 0; i < runs; ++i) {
        const bench::Timed s = bench::timedRun({QARN5RS_PROGRAM, "--send", "read", "--hex"}, env);
        if (s.out != bench::kReadAnswerHex) throw bench::Failure("--send answered " + s.out);
        send.push_back(s.ms);
        if (!havePy) continue;
        const bench::Timed p =
            bench::timedRun({"/usr/bin/python3", "-I", "-c", bench::kPyserialRead, sim.path()}, {});
        if (p.out != bench::kReadAnswerHex) throw bench::Failure("pyserial read " + p.out);
        py.push_back(p.ms);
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
} catch (const bench::Failure& e) {
    std::fprintf(stderr, "bench_send: %s\n", e.what());
    return 1;
}
