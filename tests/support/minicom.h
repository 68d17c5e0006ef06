#pragma once
// minicom on a terminal of its own: a pty whose master the test reads as
// minicom's screen. Started without -o, it reads and writes UUCP lock files
// as it does for a user at a terminal.
#include "pty.h"
#include "testprocess.h"
#include <QByteArray>
#include <QString>

class Minicom {
public:
    static QString binary(); // empty when minicom is not installed

    // Starts minicom on device; true once it says it has the port or ends.
    bool start(const QString& device);
    bool waitFor(const QByteArray& text, int msec = 30000);
    bool holdsPort() const { return screen_.contains("Welcome to minicom"); }
    QByteArray screen() const { return screen_; }
    qint64 pid() const { return process_.processId(); }
    TestProcess& process() { return process_; }
    const TestProcess& process() const { return process_; }
    // SIGTERM, its own way out (it removes its lock file); true once ended.
    bool end();

private:
    void drain();
    Pty terminal_;
    TestProcess process_;
    QByteArray screen_;
};
