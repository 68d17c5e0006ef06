#pragma once
// The real qarn5rs-sim binary under test, and the program's side of its pty.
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

    static QString binary();

private:
    QProcess process_;
    QString path_;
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
    // True once the master side is gone (hang-up or end of file).
    bool waitHangUp(int msec);
    void close();

private:
    int fd_ = -1;
};
