/*
 * Remembers in a text file which COM number each device identity has, so a device that comes back
 * gets the same one. assign() is the way in: it asks for the lock, reads the file anew with
 * load(), keeps the numbers of present devices, finds numbers for new ones with numberFor(), and
 * calls save() only when dirty_ says the file must change. The lock object lives until assign()
 * returns, so reading and writing fall under the same lock.
 */
#include "portnumbers.h"
#include "openreason.h"
#include "portmap.h"
#include "privatefile.h"
#include "report.h"
#include <QCoreApplication>
#include <QSet>
#include <cstdio>
#include <utility>

namespace {
// A present identity's time is written again only when it is older than
// this, so a start or a rescan does not rewrite the file each time.
constexpr qint64 kSeenGrain = 60;

// Each line starts with "#", which is what makes load() skip it.
const char kHeader[] =
    "# qarn5rs: the COM numbers of serial devices. A line: the number, when its\n"
    "# device was last seen (seconds since 1970, UTC), the device's identity.\n"
    "# Delete a line to forget its device; the program rewrites this file.\n";

// As identity() makes them: short enough, and nothing that shownName()
// escapes but the backslash (which an escaped identity is full of).
bool isIdentity(const QString& text) {
    // Escaping an already escaped text again only doubles its backslashes, so that is the one
    // difference let through.
    return !text.isEmpty() && text.toUtf8().size() <= PortNumbers::kIdentityBytes &&
           shownName(text) == QString(text).replace(u'\\', QStringLiteral("\\\\"));
}
} // namespace

PortNumbers::PortNumbers(QString stateFile) : file_(std::move(stateFile)) {}

QString PortNumbers::identity(const QString& text) {
    const QString shown = shownName(text.trimmed());
    qsizetype bytes = 0, end = 0;
    // The limit counts UTF-8 bytes, the cut UTF-16 units: "é" adds 2 and 1, an emoji 4 and 2. A
    // character that would pass the limit is left out whole.
    for (const uint c : shown.toUcs4()) {
        const int size = c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4;
        if (bytes + size > kIdentityBytes) break;
        bytes += size;
        end += c < 0x10000 ? 1 : 2;
    }
    // The cut may leave a blank at the end; load() trims, so an identity saved with one would not
    // match its device again.
    return shown.left(end).trimmed();
}

void PortNumbers::load() {
    holders_.clear();
    dirty_ = false;
    if (file_.isEmpty()) return;
    QByteArray content;
    QString error;
    switch (privatefile::read(file_, kFileLimit, &content, &error)) {
    case privatefile::ReadResult::Missing:
        return;
    case privatefile::ReadResult::Failed:
        report(QCoreApplication::translate("PortNumbers", "%1; the port numbers start afresh")
                   .arg(error));
        dirty_ = true;
        return;
    case privatefile::ReadResult::Read:
        break;
    }
    QSet<QString> identities;
    QStringList bad;
    const QList<QByteArray> lines = content.split('\n');
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QString line = QString::fromUtf8(lines[i]);
        if (line.trimmed().isEmpty() || line.startsWith(u'#')) continue;
        // "COM3 1700000000 0403:6001 FT1234": the identity is all that follows the second blank,
        // so it may hold blanks itself.
        const short number = portNumber(line.section(u' ', 0, 0));
        bool ok = false;
        const qint64 seen = line.section(u' ', 1, 1).toLongLong(&ok);
        // An editor may have left a CR or blanks at the end.
        const QString identity = line.section(u' ', 2).trimmed();
        // Number and identity must both be new, which keeps the table one to one; of two lines
        // that clash the earlier stays.
        if (number < kFirst || !ok || seen < 0 || !isIdentity(identity) ||
            holders_.contains(number) || identities.contains(identity)) {
            bad << QString::number(i + 1);
            continue;
        }
        identities.insert(identity);
        holders_.insert(number, {identity, seen});
    }
    if (!bad.isEmpty()) {
        report(QCoreApplication::translate(
                   "PortNumbers", "%1: line %2 not understood; the file is written anew without it")
                   .arg(file_, bad.join(QStringLiteral(", "))));
        dirty_ = true;
    }
}

void PortNumbers::save() {
    QByteArray text = kHeader;
    for (auto it = holders_.cbegin(); it != holders_.cend(); ++it)
        text += QStringLiteral("%1 %2 %3\n")
                    .arg(portText(it.key()))
                    .arg(it->lastSeen)
                    .arg(it->identity)
                    .toUtf8();
    // Stands as the reason when there is no file name, since write() is then not called.
    QString error = QCoreApplication::translate("PortNumbers", "there is no home directory");
    if (file_.isEmpty() || !privatefile::write(file_, text, &error))
        report(QCoreApplication::translate("PortNumbers", "the port numbers are not kept: %1")
                   .arg(error));
    dirty_ = false;
}

short PortNumbers::numberFor(short first, short last, const QHash<QString, short>& given,
                             const QSet<short>& reserved) const {
    // A number nobody holds goes first, the lowest one; only when there is none does an absent
    // device lose its own.
    for (short n = first; n <= last; ++n)
        if (!holders_.contains(n) && !reserved.contains(n)) return n;
    short oldest = 0;
    qint64 seen = 0;
    // Holders in given are present and keep their numbers. With absent ones last seen at 500 on
    // COM1 and 300 on COM2, COM2 is taken; on equal times the lower number is. 0 means none can be
    // had.
    for (auto it = holders_.lowerBound(first); it != holders_.upperBound(last); ++it)
        if (!given.contains(it->identity) && !reserved.contains(it.key()) &&
            (!oldest || it->lastSeen < seen)) {
            oldest = it.key();
            seen = it->lastSeen;
        }
    return oldest;
}

QHash<QString, short> PortNumbers::assign(const QStringList& present, qint64 now,
                                          const QSet<short>& reserved) {
    // With nothing to number, a file to rewrite can only be one that is
    // there: no directory is made for the lock (--help makes none).
    const privatefile::Lock lock(file_, !present.isEmpty());
    if (lock.state() == privatefile::Lock::Busy)
        report(QCoreApplication::translate(
                   "PortNumbers", "%1: another process has held its directory's lock for %2 s; "
                                  "the numbers are given without it")
                   .arg(file_)
                   .arg(privatefile::Lock::kWaitMsec / 1000));
    load();
    QHash<QString, short> given;
    // Present devices are settled before any new one is numbered, for numberFor() takes a holder
    // that is not in given to be absent.
    for (auto it = holders_.begin(); it != holders_.end();) {
        if (!present.contains(it->identity)) {
            ++it;
        } else if (reserved.contains(it.key())) {
            // A remote port has its number now: the device moves for good.
            it = holders_.erase(it);
            dirty_ = true;
        } else {
            given.insert(it->identity, it.key());
            ++it;
        }
    }
    for (const QString& identity : present) {
        // Passes over a repeated identity, and one that load() would refuse to read back.
        if (given.contains(identity) || !isIdentity(identity)) continue;
        // Up to kLastButton even an absent device's number is taken before a free one above it.
        short number = numberFor(kFirst, kLastButton, given, reserved);
        if (!number) number = numberFor(kLastButton + 1, kLast, given, reserved);
        if (!number) continue; // twelve present already
        holders_[number] = {identity, now};
        given.insert(identity, number);
        dirty_ = true;
    }
    for (auto it = given.cbegin(); it != given.cend(); ++it) {
        Holder& h = holders_[it.value()];
        // With now at 1000, a time of 940 is renewed and 941 left alone. A time ahead of the clock
        // is set to now, or its device would pass for recently seen until the clock caught up.
        if (h.lastSeen <= now - kSeenGrain || h.lastSeen > now) {
            h.lastSeen = now;
            dirty_ = true;
        }
    }
    if (dirty_) save();
    return given;
}
