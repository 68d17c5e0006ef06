#pragma once
// A kernel pseudo-terminal pair standing in for the device: the program
// opens slavePath() as its serial port; the test plays the device on the
// master side. It is never a number that a lock file already claims: a
// stale lock left by another user would keep the port from the program.
//
// QARN5RS_TEST_LINES="PORT=DEVICE,..." puts real serial lines in their place
// (scripts/drivertest does, inside its virtual machine, where each PORT is
// wired to its DEVICE): the nth Pty alive takes the nth pair, the program
// opens PORT and the test plays the device on DEVICE.
#include <QByteArray>
#include <QString>
#include <atomic>
#include <mutex>

class Pty {
public:
    // Raw: both sides raw, as a device's line is once set up. AsMade: the
    // slave keeps the settings the kernel gives a new tty (echo, lines, CR
    // read as LF), as an adapter that nobody set up; on a real line both
    // sides are raw all the same.
    enum class Slave { Raw, AsMade };
    explicit Pty(Slave slave = Slave::Raw); // QFAIL-free: check ok()
    ~Pty(); // closes both sides
    Pty(const Pty&) = delete;
    Pty& operator=(const Pty&) = delete;

    bool ok() const { return master_ >= 0; }
    // A real serial line from QARN5RS_TEST_LINES, not a pty.
    bool realLine() const { return real_; }
    QString slavePath() const { return path_; }
    int masterFd() const { return master_; }
    // Our own descriptor of the slave: the tty's termios, and what waits on it.
    int slaveFd() const { return slave_; }
    // Bytes the device sent that nobody on the slave side has read yet; -1 on error.
    int pending() const;
    // Bytes a real line's driver has received on the slave's side since it
    // was plugged in (its counters); -1 on a pty, which keeps none.
    qint64 arrived() const;

    void write(const QByteArray& bytes);
    // Stalls the line toward the device: writes 'x' through our own slave
    // descriptor until the kernel takes no more, so that the program's next
    // write finds no room until the device side reads. Bytes written; -1 on error.
    qsizetype fill();
    // Reads from the master until `count` bytes came or `msec` passed.
    QByteArray read(int count, int msec = 2000);
    // Everything the master can read within msec of quiet.
    QByteArray drain(int msec = 100);
    // The device goes away: closes the master, and the slave node with it.
    // Our slave descriptor is kept until the Pty ends, so that the kernel
    // cannot give the number to another test's pty meanwhile: a test that
    // opens the path again must find nothing there, not someone else.
    // Another thread may be in write() or read() meanwhile: that call
    // returns, and never touches a descriptor that closing freed.
    void hangUp();

private:
    // write() and read() may run on a thread of their own: they use master_
    // only under masterLock_, which hangUp() takes to close it, and look at
    // hungUp_ between waits, so that one cannot keep the lock from it.
    int master_ = -1;
    std::mutex masterLock_;
    std::atomic<bool> hungUp_ = false;
    int slave_ = -1; // held so the slave keeps its settings between opens
    int gone_ = -1;  // the slave after hangUp(): holds the number
    QString path_;
    bool real_ = false;
    int index_ = -1; // which of the test lines, when real_
};

// True once count bytes wait on the pty's slave side (at most 10 s). It
// does not run the event loop, so the line under test cannot take them first.
bool waitPending(const Pty& pty, int count);
