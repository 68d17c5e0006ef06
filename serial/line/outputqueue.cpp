/*
 * Tries the line first and stores only what it leaves over, so an idle queue costs nothing. The
 * write notifier and the stall timer run just while chunks_ holds something: write() starts both
 * with the first leftover, flush() drains from the front, and clear() stops both. Errors met in
 * write() reach its caller as exceptions, those met later drop the whole queue before onFailed
 * hears of them.
 */
#include "outputqueue.h"
#include "serialbackend.h"
#include <QCoreApplication>

OutputQueue::OutputQueue(int stallMsec, std::function<qsizetype(QByteArrayView)> send,
                         std::function<void(bool)> watch)
    : send_(std::move(send)), watch_(std::move(watch)) {
    stall_.setSingleShot(true);
    // A coarse timer may fire some 5% early: no sooner than the limit.
    stall_.setTimerType(Qt::PreciseTimer);
    stall_.setInterval(stallMsec);
    QObject::connect(&stall_, &QTimer::timeout, [this] {
        fail(CommError(CommError::WriteFailed, line_ + QStringLiteral(": line stalled"),
                       CommError::NoCause,
                       QCoreApplication::translate("WriteReason",
                                                   "the line has stopped taking bytes")));
    });
}

void OutputQueue::write(const QByteArray& bytes) {
    if (bytes.isEmpty()) return;
    // Tested before anything is sent, so a refused write has put no part of its bytes on the line.
    if (size_ + bytes.size() > kWriteQueueBytes)
        throw CommError(CommError::WriteFailed, line_ + QStringLiteral(": output queue full"),
                        CommError::NoCause,
                        QCoreApplication::translate("WriteReason",
                                                    "more than %1 bytes wait for the line")
                            .arg(kWriteQueueBytes));
    qsizetype taken = 0;
    // Behind bytes that wait, these wait too: the order is the line's.
    if (chunks_.empty()) taken = send_(bytes);
    if (taken == bytes.size()) return;
    if (chunks_.empty()) {
        sent_ = taken;
        stall_.start();
        watch_(true);
    }
    // The chunk is kept whole and sent_ marks where to go on: of 10 bytes with 4 taken, sent_ is 4
    // and size_ grows by 6.
    chunks_.push_back(bytes);
    size_ += bytes.size() - taken;
}

void OutputQueue::flush() {
    try {
        while (!chunks_.empty()) {
            const QByteArray& head = chunks_.front();
            const qsizetype n = send_(QByteArrayView(head).sliced(sent_));
            // Returning without a restart lets the stall timer run on from the last progress.
            if (n == 0) return;
            stall_.start();
            size_ -= n;
            sent_ += n;
            if (sent_ < head.size()) return; // the line is full again
            chunks_.pop_front();
            sent_ = 0;
        }
        clear();
    } catch (const CommError& e) {
        fail(e);
    }
}

void OutputQueue::clear() {
    chunks_.clear();
    sent_ = size_ = 0;
    stall_.stop();
    watch_(false);
}

void OutputQueue::fail(const CommError& error) {
    // Emptied first, so the handler finds an idle queue and may write again.
    clear();
    if (onFailed) onFailed(error);
}
