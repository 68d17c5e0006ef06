// qarn5rs-sim: a simulated QARN-5RS or QARN-5RSU on a pseudo-terminal, for
// trying the program without a device and for its end-to-end tests.
#include "options.h"
#include "ptyendpoint.h"
#include "simloop.h"
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <unistd.h>
#include <vector>

namespace {
volatile std::sig_atomic_t gStop = 0;
constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP};

void onStop(int) {
    gStop = 1;
}

// A write may take only part of the text, so what is left is tried again until none remains; a
// call cut short by a signal is repeated.
bool writeAll(int fd, std::string_view text) {
    while (!text.empty()) {
        ssize_t n = ::write(fd, text.data(), text.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        text.remove_prefix(std::size_t(n));
    }
    return true;
}

void complain(const std::string& what) {
    writeAll(STDERR_FILENO, "qarn5rs-sim: " + what + "\n");
}

// Stop signals stay blocked except while the loop waits, so they can only
// interrupt the wait and cleanup always runs. Fills `waitMask` for the wait.
bool catchStopSignals(sigset_t& waitMask) {
    struct sigaction sa {};
    sa.sa_handler = onStop;
    sigemptyset(&sa.sa_mask);
    sigset_t stops;
    sigemptyset(&stops);
    for (int s : kStopSignals) {
        sigaddset(&stops, s);
        if (sigaction(s, &sa, nullptr) != 0) return false;
    }
    if (std::signal(SIGPIPE, SIG_IGN) == SIG_ERR) return false; // EPIPE instead of death
    // The previous mask goes into waitMask and the stop signals are then taken out of it, so they
    // get through during the wait even if the process was started with them blocked.
    if (sigprocmask(SIG_BLOCK, &stops, &waitMask) != 0) return false;
    for (int s : kStopSignals)
        sigdelset(&waitMask, s);
    return true;
}

// Null means either that no stream was asked for, with error untouched, or that the file could not
// be opened. The caller tells these apart by wantStream. With --random 0 there is still a source,
// since the optional is tested and not the count.
std::unique_ptr<ByteSource> openStream(const SimOptions& o, std::string& error) {
    if (!o.streamFile.empty()) return FileSource::open(o.streamFile, error);
    if (o.randomCount) return std::make_unique<RandomSource>(*o.randomCount, o.seed);
    return nullptr;
}

int simulate(const SimOptions& o) {
    sigset_t waitMask;
    // This comes before the pty and its link exist: from here on a stop signal stays pending until
    // the loop waits, instead of killing the process with the link left behind.
    if (!catchStopSignals(waitMask)) {
        complain(std::string("signals: ") + std::strerror(errno));
        return 1;
    }
    std::string error;
    Outbox outbox;
    const bool wantStream = !o.streamFile.empty() || o.randomCount;
    auto stream = openStream(o, error);
    if (wantStream && !stream) {
        complain(error);
        return 1;
    }
    outbox.setStream(std::move(stream));

    PtyEndpoint pty;
    if (!pty.open(error) || (!o.link.empty() && !pty.link(o.link, error))) {
        complain(error);
        return 1;
    }
    // Printed only once the link is made, so whoever waits for this line can open either name at
    // once.
    if (!writeAll(STDOUT_FILENO, pty.slavePath() + "\n")) {
        complain(std::string("stdout: ") + std::strerror(errno));
        return 1;
    }

    SimLoop loop(pty.master(), o.variant, o.pacing, outbox, Nanos(o.streamDelayMs) * 1'000'000,
                 waitMask, gStop);
    bool ok = loop.run(error);
    if (!ok) complain(error);
    // close() removes the link too but drops the error; asking here lets a failed removal turn the
    // exit status into 1.
    if (!pty.removeLink(error)) {
        complain(error);
        ok = false;
    }
    pty.close();
    return ok ? 0 : 1;
}
} // namespace

int main(int argc, char** argv) {
    std::vector<std::string_view> args(argv + 1, argv + argc);
    ParsedOptions parsed = parseOptions(args);
    if (!parsed.options) {
        complain(parsed.error);
        writeAll(STDERR_FILENO, usageText());
        writeAll(STDERR_FILENO, "Try 'qarn5rs-sim --help'.\n");
        return 2;
    }
    // Help is tested first, so it wins over --version when both are given.
    if (parsed.options->help) {
        bool ok = writeAll(STDOUT_FILENO, usageText()) && writeAll(STDOUT_FILENO, "\n") &&
                  writeAll(STDOUT_FILENO, helpText());
        return ok ? 0 : 1;
    }
    if (parsed.options->version)
        return writeAll(STDOUT_FILENO, "qarn5rs-sim " QARN5RS_VERSION "\n") ? 0 : 1;
    return simulate(*parsed.options);
}
