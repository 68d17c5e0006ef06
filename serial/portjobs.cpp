/*
 * Runs queued jobs one at a time: the backend prepares the paths of the first, then its callback
 * runs from the event loop, the backend is released and the next one starts. busy_ spans
 * preparation and callback, and generation_ turns away callbacks left over from a dropped job.
 */
#include "portjobs.h"
#include "serialbackend.h"
#include <QPointer>
#include <QTimer>
#include <algorithm>

PortJobs::PortJobs(SerialBackend& backend, std::function<LineSettings()> settings)
    : backend_(backend), settings_(std::move(settings)) {}

void PortJobs::add(const QStringList& paths, std::function<void()> then, const QString& key) {
    if (!key.isEmpty() &&
        std::any_of(jobs_.begin(), jobs_.end(), [&key](const Job& j) { return j.key == key; }))
        return;
    jobs_.push_back({paths, std::move(then), key});
    start();
}

void PortJobs::drop() {
    jobs_.clear();
    // While a then runs, run() itself still releases the backend and clears busy_ afterwards.
    if (running_ || !std::exchange(busy_, false)) return;
    backend_.release(); // its done, if it comes, is dropped with it
    ++generation_;
}

void PortJobs::start() {
    if (busy_ || jobs_.empty()) return;
    busy_ = true;
    QPointer<PortJobs> self(this);
    // Queued: done may come from inside prepare or one of a socket's signals.
    backend_.prepare(jobs_.front().paths, settings_(), [self, generation = generation_] {
        if (self)
            QTimer::singleShot(0, self, [self, generation] {
                if (self->generation_ == generation) self->run();
            });
    });
}

void PortJobs::run() {
    if (held_ && held_()) {
        QTimer::singleShot(kHoldStepMsec, this, [this, generation = generation_] {
            if (generation_ == generation) run();
        });
        return;
    }
    const std::function<void()> then = std::move(jobs_.front().then);
    // Off the queue before it is called, since then may itself call add() or drop().
    jobs_.pop_front();
    QPointer<PortJobs> self(this);
    running_ = true;
    then();
    // then may have destroyed this object; no member may be touched after that.
    if (!self) return;
    running_ = false;
    backend_.release();
    busy_ = false;
    start();
}
