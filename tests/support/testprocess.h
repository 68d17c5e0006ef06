#pragma once
// A child process that ends with its test. It runs in a process group of its
// own (so a terminal program that signals its group reaches only itself),
// is killed by the kernel should the test die first, and its whole group,
// grandchildren included, is killed when the object goes.
#include <QProcess>

class TestProcess : public QProcess {
public:
    explicit TestProcess(QObject* parent = nullptr);
    ~TestProcess() override;
    // SIGKILL to the whole group, then reaps the child.
    void killGroup();

private:
    qint64 group_ = 0;
};
