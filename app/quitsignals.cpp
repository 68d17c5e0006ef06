#include "quitsignals.h"
#include <QCoreApplication>
#include <QSocketNotifier>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace {
int wake[2] = {-1, -1};
constexpr int kSignals[] = {SIGTERM, SIGHUP, SIGINT};

// The code this interrupts may be between a failed call and its look at
// errno: a full pipe's EAGAIN must not reach it.
void note(int sig) {
    const int saved = errno;
    const unsigned char byte = static_cast<unsigned char>(sig);
    [[maybe_unused]] const ssize_t n = ::write(wake[1], &byte, 1);
    errno = saved;
}
} // namespace

void unloadOnQuitSignals(std::function<void()> unload) {
    // A second call changes nothing; without a pipe the signals keep their actions.
    if (wake[0] >= 0 || ::pipe2(wake, O_CLOEXEC | O_NONBLOCK) != 0) return;
    auto* notifier =
        new QSocketNotifier(wake[0], QSocketNotifier::Read, QCoreApplication::instance());
    QObject::connect(notifier, &QSocketNotifier::activated, notifier, [unload] {
        unsigned char sig = 0;
        if (::read(wake[0], &sig, 1) != 1) return;
        unload();
        // With the default action back, raise() ends the program instead of re-entering note().
        std::signal(sig, SIG_DFL);
        ::raise(sig);
    });
    struct sigaction sa {};
    sa.sa_handler = note;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    for (int sig : kSignals) {
        // Ignored when we started (nohup, a shell's background job): the
        // signal was not meant to end us, so it stays ignored.
        struct sigaction found {};
        if (::sigaction(sig, nullptr, &found) == 0 && found.sa_handler == SIG_IGN) continue;
        ::sigaction(sig, &sa, nullptr);
    }
}
