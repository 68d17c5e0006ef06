#pragma once
// The jobs behind SerialComm::whenReady, one after another: each has the
// backend prepare its paths, and runs its then from the event loop once
// they have settled, not while held() says to wait (a modal box is up).
#include "linesettings.h"
#include <QObject>
#include <QStringList>
#include <deque>
#include <functional>

class SerialBackend;

class PortJobs : public QObject {
public:
    static constexpr int kHoldStepMsec = 50; // how often a held job looks again

    // settings: what the line holds when a job's preparation starts.
    PortJobs(SerialBackend& backend, std::function<LineSettings()> settings);

    // Nothing is added while a job with the same non-empty key waits.
    void add(const QStringList& paths, std::function<void()> then, const QString& key = {});
    bool idle() const { return !busy_ && jobs_.empty(); }
    void drop(); // every job whose then has not begun
    void setHold(std::function<bool()> held) { held_ = std::move(held); }

private:
    struct Job {
        QStringList paths;
        std::function<void()> then;
        QString key;
    };
    void start();
    void run();

    SerialBackend& backend_;
    const std::function<LineSettings()> settings_;
    std::function<bool()> held_;
    std::deque<Job> jobs_; // the first prepares while busy_, unless running_
    bool busy_ = false;
    bool running_ = false;   // a job's then runs (it is off the queue)
    quint64 generation_ = 0; // counts drops: a dropped job's done runs nothing
};
