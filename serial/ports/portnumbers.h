#pragma once
// PortNumbers: the numbers COM5 to COM16 that devices not built into the
// machine hold, by identity, kept in a small text file:
//
//   # comment lines, then one line a number:
//   COM5 1766620800 0403:6001 FT1234
//
// the number, when its identity was last seen (seconds since 1970, UTC) and
// the identity to the end of the line. Deleting a line forgets its device.
// The file is replaced atomically (a new file renamed over it) in a
// directory of our own; a symbolic link in its place is not followed. A
// file that cannot be read as such is reported on standard error, what can
// be read of it is kept and the rest rebuilt; nothing stops the program.
// Reading, numbering and writing happen under a lock on that directory, so
// two instances starting at once do not each write what they read.
//
// An identity is made of what a device says of itself, so it is escaped
// (identity()) and bounded: it never holds a line break, and twelve lines
// always fit in what is read back.
#include <QHash>
#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>

class PortNumbers {
public:
    static constexpr short kFirst = 5;
    // The last number the window's option buttons reach.
    static constexpr short kLastButton = 8;
    static constexpr short kLast = 16;
    // In UTF-8, escaped: twelve lines of it stay far below the read limit.
    static constexpr qsizetype kIdentityBytes = 256;
    static constexpr qint64 kFileLimit = 64 * 1024;

    struct Holder {
        QString identity;
        qint64 lastSeen = 0;
        bool operator==(const Holder&) const = default;
    };

    // stateFile empty: there is no home to keep the numbers in; they are
    // given all the same and the save says so.
    explicit PortNumbers(QString stateFile);

    // text as an identity may hold it: escaped as shown names are (no
    // control character, no line break), without blanks at either end
    // (the file's lines are read trimmed), cut to kIdentityBytes.
    static QString identity(const QString& text);

    // Each identity of present (in that order) keeps the number it holds.
    // A new one takes the lowest free number of COM5 to COM8, which the
    // option buttons reach; with those four held, the one of them whose
    // holder is absent and unseen longest (that holder is forgotten); only
    // with all four present, the same in COM9 to COM16. Present identities
    // are seen at now. The file is read first and saved when that changed
    // it. Returns identity to number; an identity left without one (all
    // twelve present) is not in it, nor one that identity() cannot have made.
    // The numbers in reserved (remote ports') are never given: a present
    // holder of one takes another, an absent one keeps it for when it is
    // free again.
    QHash<QString, short> assign(const QStringList& present, qint64 now,
                                 const QSet<short>& reserved = {});

    // The numbers held after the last assign.
    const QMap<short, Holder>& holders() const { return holders_; }

private:
    void load();
    void save();
    // The lowest free number of first to last, else the one whose holder
    // is not in given and unseen longest; 0 when all of them are given.
    // None of reserved.
    short numberFor(short first, short last, const QHash<QString, short>& given,
                    const QSet<short>& reserved) const;

    QString file_;
    QMap<short, Holder> holders_;
    bool dirty_ = false;
};
