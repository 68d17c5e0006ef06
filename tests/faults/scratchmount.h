#pragma once
// File systems a test makes for itself: a small tmpfs it can fill up or turn
// read-only, mounted in a mount namespace of the test's own so that nothing
// of it shows outside, and it goes when the process ends, even on a crash.
#include <QString>
#include <QTemporaryDir>

// Call first thing in main, before any thread starts; false when the
// system does not let us (no privilege): tests that need it then skip.
bool enterPrivateMounts();
bool privateMounts(); // what enterPrivateMounts gave

class ScratchMount {
public:
    explicit ScratchMount(qint64 bytes); // a tmpfs of this size
    ~ScratchMount();
    ScratchMount(const ScratchMount&) = delete;
    ScratchMount& operator=(const ScratchMount&) = delete;

    bool ok() const { return mounted_; }
    QString path() const { return dir_.path(); }
    bool makeReadOnly();
    // Writes a file of filler until the file system refuses more.
    bool fill(const QString& name);

private:
    QTemporaryDir dir_;
    bool mounted_ = false;
};
