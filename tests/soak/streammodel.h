#pragma once
// What the receive pane must show, worked out apart from the program: the
// device's line carries a known stream with each command's answer put in
// somewhere after the command went out, and each receive event turns the
// pane from one text into another. The model finds the bytes that explain
// every event exactly (the next bytes of the line, rendered, appended, or
// replacing the pane after a CR) and so knows what the pane holds.
#include <QByteArray>
#include <QString>
#include <vector>

// The rendering of one byte: mnemonics for controls, the code page's
// character for the rest. Written from the table, not from the program.
QString renderOffline(QByteArrayView bytes);

class StreamModel {
public:
    explicit StreamModel(QByteArray stream) : stream_(std::move(stream)) {}

    // A command emptied the pane; its answer may come from now on.
    void commandSent(const QByteArray& answer);
    // One receive event took the pane from before to after; false when no
    // run of the line's next bytes explains it (error() says what was seen).
    bool received(const QString& before, const QString& after);

    // Every byte of the stream and of every answer has been shown.
    bool complete() const;
    // The bytes shown since the pane was last emptied, by the explanation
    // that consumed the whole line (or the furthest one).
    QByteArray sinceLastEmptying() const;
    qint64 streamConsumed() const; // of the furthest explanation
    qint64 answerBytes() const;    // of every answer sent for
    qsizetype explanations() const { return cands_.size(); }
    qint64 blocks() const { return blocks_; } // receive events seen
    qsizetype largestBlock() const { return largestBlock_; }
    QString error() const { return error_; }

private:
    struct Cand {
        qint64 r = 0;    // next byte of the stream
        int answer = 0;  // next answer not yet shown
        int k = 0;       // bytes of it shown; an answer goes out in one piece
        int crflag = 0;  // 1: the next block starts on an empty pane
        QByteArray tail; // shown since the pane was last emptied
        bool operator==(const Cand&) const = default;
    };
    void addUnique(std::vector<Cand>& to, Cand c) const;
    const Cand* furthest() const;

    QByteArray stream_;
    std::vector<QByteArray> answers_;
    std::vector<Cand> cands_{Cand{}};
    qint64 blocks_ = 0;
    qsizetype largestBlock_ = 0;
    QString error_;
};
