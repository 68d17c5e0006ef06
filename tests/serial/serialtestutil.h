#pragma once
// Shared by the serial tests: the code or reason a call threw, and lock
// files as the lock tests make them.
#include "commerror.h"
#include "portmaps.h"
#include "testprocess.h"
#include "uucplock.h"
#include <QFileInfo>

// Runs fn and returns the CommError code it threw; -1 when it threw nothing.
template <typename Fn> int thrownCode(Fn&& fn) {
    try {
        fn();
    } catch (const CommError& e) {
        return int(e.code());
    }
    return -1;
}

// The why of the open that fn makes fail; "<opened>" when it did not.
template <typename Fn> QString thrownWhy(Fn&& fn) {
    try {
        fn();
    } catch (const CommError& e) {
        return e.why();
    }
    return QStringLiteral("<opened>");
}

// Where our own lock files go; empty when this user may write none there.
inline QString ourLockDir() {
    const QStringList dirs = uucplock::lockDirs();
    return !dirs.isEmpty() && QFileInfo(dirs.first()).isWritable() ? dirs.first() : QString();
}

// "%10d\n", as minicom writes a lock.
inline QByteArray lockText(qint64 pid) {
    return QByteArray::number(pid).rightJustified(10, ' ') + '\n';
}

// The pid of a process that has ended; 0 when none could be run.
inline qint64 deadPid() {
    TestProcess gone;
    gone.start("true", {});
    if (!gone.waitForStarted(30000)) return 0;
    const qint64 pid = gone.processId();
    return gone.waitForFinished(30000) ? pid : 0;
}
