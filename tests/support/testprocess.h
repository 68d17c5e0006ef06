#pragma once
// A child process that ends with its test. It runs in a process group of its
// own (so a terminal program that signals its group reaches only itself),
// is killed by the kernel should the test die first, and its whole group,
// grandchildren included, is killed when the object goes.
#include <QByteArray>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

class TestProcess : public QProcess {
public:
    explicit TestProcess(QObject* parent = nullptr);
    ~TestProcess() override;
    // SIGKILL to the whole group, then reaps the child.
    void killGroup();
    // waitForStarted, then until the kernel names the child after the
    // program: exec closes the pipe that waitForStarted watches a moment
    // before it renames the process, and /proc/PID/comm read in between
    // still gives the test's own name (seen on an emulated arm64 machine).
    bool waitForExec(int msec = 30000);
    // Before start: the program gets the tty at ttyPath (a pty's slave) as
    // its controlling terminal and as stdin, stdout and stderr, as a
    // full-screen terminal program needs; the test reads its screen on the
    // pty's master.
    void setTerminal(const QString& ttyPath);
    // Before start: the program starts with sig ignored, as nohup starts it
    // with SIGHUP ignored.
    void setIgnoredSignal(int sig) { ignored_ = sig; }

private:
    qint64 group_ = 0;
    int ignored_ = 0;
    QByteArray terminal_;
};

// A program run to its end (killed after 30 s): its exit status (-1 when it
// did not exit normally) and everything it wrote.
struct ProgramRun {
    int exitCode;
    QString out, err;
};
ProgramRun runToEnd(const QString& program, const QStringList& args,
                    const QProcessEnvironment& env);

// Removes every lock file that names pid, in each lock directory: what a
// program of the test's that was killed outright leaves behind.
void removeLocksOf(qint64 pid);
