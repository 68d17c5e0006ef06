#pragma once
// The real qarn5rs-sim binary under test, and the program's side of its pty.
#include "testprocess.h"
#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>

// Starts qarn5rs-sim with `args` and reads the slave path off its first line.
class SimProcess {
public:
    explicit SimProcess(const QStringList& args);
    ~SimProcess(); // terminates it if it still runs
    SimProcess(const SimProcess&) = delete;
    SimProcess& operator=(const SimProcess&) = delete;

    bool ok() const { return !path_.isEmpty(); }
    QString slavePath() const { return path_; }
    QProcess& process() { return process_; }
    bool signal(int sig); // kill(2) on the simulator
    // True once the simulator has read `count` bytes from its pty since it
    // started (all a test wrote) and waits in its loop again: unpaced, its
    // answers to them are out by then. Not with --stream, whose reads count.
    bool waitTaken(qint64 count, int msec = 30000);

    static QString binary();

private:
    qint64 bytesRead() const; // by read(2) in all, from /proc; -1 unknown
    bool waiting() const;     // asleep in a system call, as in its poll

    TestProcess process_;
    QString path_;
    qint64 readAtStart_ = -1;
};

// The slave side as a program opens it: O_RDWR | O_NOCTTY | O_NONBLOCK, line
// settings left as the simulator made them.
class SlavePort {
public:
    explicit SlavePort(const QString& path);
    ~SlavePort() { close(); }
    SlavePort(const SlavePort&) = delete;
    SlavePort& operator=(const SlavePort&) = delete;

    bool ok() const { return fd_ >= 0; }
    int fd() const { return fd_; }
    bool write(const QByteArray& bytes);
    // Reads until `count` bytes came or `msec` passed.
    QByteArray read(qsizetype count, int msec = 10000);
    // Everything that arrives before `msec` of quiet.
    QByteArray drain(int msec = 200);
    bool flushInput(); // drops what waits unread
    // True once the line discipline's 4 KB read buffer is full, as it is
    // when the simulator's stream has filled the pty and waits.
    bool waitFull(int msec = 30000);
    // True once the master side is gone (hang-up or end of file).
    bool waitHangUp(int msec);
    void close();

private:
    int fd_ = -1;
};
