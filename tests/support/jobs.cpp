/*
 * Runs test steps as jobs of a SerialComm, turning the event loop in the caller's thread until a
 * shared flag says the job has run or the time is up.
 */
#include "jobs.h"
#include "commerror.h"
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <memory>

// Shared with the job: one that never ran may still run after we gave up.
bool runAsJob(SerialComm& com, std::function<void()> body, const QList<short>& ports, int msec) {
    const auto ran = std::make_shared<bool>(false);
    com.whenReady(ports, [ran, body = std::move(body)] {
        body();
        *ran = true;
    });
    const QDeadlineTimer deadline(msec);
    while (!*ran && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 20);
    return *ran;
}

QString openInJob(SerialComm& com, int msec) {
    const auto why = std::make_shared<QString>();
    const bool ran = runAsJob(
        com,
        [&com, why] {
            // Caught inside the body: an exception leaving it would skip runAsJob's flag, and the
            // reason would never reach the caller. A late job still uses com.
            try {
                com.setPortOpen(true);
            } catch (const CommError& e) {
                *why = e.why();
            }
        },
        {1}, msec);
    return ran ? *why : QStringLiteral("the job did not run");
}
