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
#include <QHash>
#include <QMap>
#include <QString>
#include <QStringList>

class PortNumbers {
public:
    static constexpr short kFirst = 5;
    static constexpr short kLast = 16;

    struct Holder {
        QString identity;
        qint64 lastSeen = 0;
        bool operator==(const Holder&) const = default;
    };

    explicit PortNumbers(QString stateFile);

    // Each identity of present (in that order) keeps the number it holds;
    // a new one takes the lowest number nobody holds, and once COM5 to
    // COM16 are all held, the number of the identity unseen longest that is
    // not present. Present identities are seen at now. The file is read
    // first and saved when that changed it. Returns identity to number; an
    // identity left without one (all twelve present) is not in it.
    QHash<QString, short> assign(const QStringList& present, qint64 now);

    // The numbers held after the last assign.
    const QMap<short, Holder>& holders() const { return holders_; }

private:
    void load();
    void save();

    QString file_;
    QMap<short, Holder> holders_;
    bool dirty_ = false;
};
