#pragma once
// What a backend has been given to write and its line has not taken yet.
// Writes never wait: what the line does not take at once waits here, in
// order, and goes out whenever the line has room again (the backend calls
// flush() from its write notifier). Bytes that wait stallMsec without the
// line taking any fail, as does a write past kWriteQueueBytes.
#include "commerror.h"
#include <QByteArray>
#include <QTimer>
#include <deque>
#include <functional>

class OutputQueue {
public:
    // send hands the line what it takes now and returns how much (0: no
    // room), or throws WriteFailed; watch switches the write notifier.
    OutputQueue(int stallMsec, std::function<qsizetype(QByteArrayView)> send,
                std::function<void(bool)> watch);

    void setLine(const QString& name) { line_ = name; } // named in the errors
    void write(const QByteArray& bytes);                  // throws WriteFailed
    void flush();                                         // failures go to onFailed
    void clear();                                         // drops what waits
    qsizetype size() const { return size_; }

    std::function<void(const CommError&)> onFailed;

private:
    void fail(const CommError& error);

    std::function<qsizetype(QByteArrayView)> send_;
    std::function<void(bool)> watch_;
    QString line_;
    std::deque<QByteArray> chunks_; // one for each write, its bytes together
    qsizetype sent_ = 0;            // of the first chunk
    qsizetype size_ = 0;            // waiting, over all chunks
    QTimer stall_;                  // runs while bytes wait; restarted by each taken
};
