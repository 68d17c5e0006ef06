/*
 * Drives a minicom child on a pty: start launches it, and each wait polls drain, which appends
 * what the master yields to screen_. Since screen_ only grows, a text once shown goes on matching
 * in waitFor and holdsPort.
 */
#include "minicom.h"
#include <QDeadlineTimer>
#include <QStandardPaths>
#include <QThread>

QString Minicom::binary() {
    return QStandardPaths::findExecutable(QStringLiteral("minicom"));
}

bool Minicom::start(const QString& device) {
    if (!terminal_.ok() || binary().isEmpty()) return false;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("TERM", "vt100");
    env.insert("LANG", "C");
    process_.setProcessEnvironment(env);
    process_.setTerminal(terminal_.slavePath());
    process_.start(binary(), {"-D", device, "-b", "9600"});
    if (!process_.waitForStarted(30000)) return false;
    QDeadlineTimer deadline(30000);
    while (!deadline.hasExpired()) {
        drain();
        // A refusal over a lock ends the wait as well, so true does not mean the port is held;
        // holdsPort tells the two apart.
        if (holdsPort() || screen_.contains("is locked")) return true;
        if (process_.state() == QProcess::NotRunning) return true;
        QThread::msleep(10);
    }
    return false;
}

bool Minicom::waitFor(const QByteArray& text, int msec) {
    QDeadlineTimer deadline(msec);
    // The screen is searched before the deadline is looked at, so text already collected succeeds
    // even with msec 0.
    while (!screen_.contains(text)) {
        if (deadline.hasExpired()) return false;
        QThread::msleep(10);
        drain();
    }
    return true;
}

bool Minicom::end() {
    process_.terminate();
    QDeadlineTimer deadline(30000);
    while (process_.state() != QProcess::NotRunning && !deadline.hasExpired()) {
        drain(); // a full screen would keep it from getting to its end
        process_.waitForFinished(20);
    }
    return process_.state() == QProcess::NotRunning;
}

void Minicom::drain() {
    screen_ += terminal_.drain(1);
    process_.readAll();
}
