#pragma once
// A remote port is opened inside a job (SerialComm::whenReady), once its
// connection has been made or has failed; these run a test's steps so.
#include "serialcomm.h"
#include <QList>
#include <QString>
#include <functional>

// body run as a job of com's, ports prepared first: the event loop turns
// until it has run or msec have passed. False when it did not run.
bool runAsJob(SerialComm& com, std::function<void()> body, const QList<short>& ports = {1},
              int msec = 10000);
// Port 1 opened in a job: empty when it opened, else why not.
QString openInJob(SerialComm& com, int msec = 10000);
