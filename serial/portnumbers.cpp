/*
 * Gives devices lasting numbers by keeping a table of number, identity and time last seen in a
 * text file. assign() runs the whole cycle: load() fills the table from the file, present
 * identities are matched to the numbers they hold, newcomers get free or reclaimed ones, and
 * save() writes the table back if dirty_ was set on the way. Trouble with the file is reported and
 * does not keep assign() from returning numbers.
 */
#include "portnumbers.h"
#include "portmap.h"
#include "privatefile.h"
#include <QCoreApplication>
#include <QSet>
#include <cstdio>
#include <utility>

namespace {
constexpr qint64 kLimit = 64 * 1024;
// A present identity's time is written again only when it is older than
// this, so a start or a rescan does not rewrite the file each time.
constexpr qint64 kSeenGrain = 60;

const char kHeader[] =
    "# qarn5rs: the COM numbers of serial devices. A line: the number, when its\n"
    "# device was last seen (seconds since 1970, UTC), the device's identity.\n"
    "# Delete a line to forget its device; the program rewrites this file.\n";

void report(const QString& text) {
    std::fprintf(stderr, "qarn5rs: %s\n", qPrintable(text));
    std::fflush(stderr);
}
} // namespace

PortNumbers::PortNumbers(QString stateFile) : file_(std::move(stateFile)) {}

void PortNumbers::load() {
    // The file decides, not what an earlier assign() left in memory, so a line deleted between two
    // calls is forgotten.
    holders_.clear();
    dirty_ = false;
    QByteArray content;
    QString error;
    switch (privatefile::read(file_, kLimit, &content, &error)) {
    case privatefile::ReadResult::Missing:
        return;
    case privatefile::ReadResult::Failed:
        report(QCoreApplication::translate("PortNumbers", "%1; the port numbers start afresh")
                   .arg(error));
        // Has assign() write a new file even if no device is present. A missing file leaves dirty_
        // clear, so none is created until a number is given out.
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
        const short number = portNumber(line.section(u' ', 0, 0));
        bool ok = false;
        const qint64 seen = line.section(u' ', 1, 1).toLongLong(&ok);
        // An editor may have left a CR or blanks at the end.
        const QString identity = line.section(u' ', 2).trimmed();
        // portNumber() also accepts COM1 to COM4, and the first test refuses those along with its
        // 0. Of two lines with the same number or identity the first stays, so an identity never
        // holds two numbers.
        if (number < kFirst || !ok || seen < 0 || identity.isEmpty() ||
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
    // The identity is filled in last, so a "%1" within it is not taken for a place marker by a
    // later arg().
    for (auto it = holders_.cbegin(); it != holders_.cend(); ++it)
        text += QStringLiteral("%1 %2 %3\n")
                    .arg(portText(it.key()))
                    .arg(it->lastSeen)
                    .arg(it->identity)
                    .toUtf8();
    QString error;
    if (!privatefile::write(file_, text, &error))
        report(QCoreApplication::translate("PortNumbers", "the port numbers are not kept: %1")
                   .arg(error));
    dirty_ = false;
}

QHash<QString, short> PortNumbers::assign(const QStringList& present, qint64 now) {
    load();
    QHash<QString, short> given;
    // Known devices are matched before newcomers are served, so that a newcomer cannot be given
    // the number of a device that is present.
    for (auto it = holders_.cbegin(); it != holders_.cend(); ++it)
        if (present.contains(it->identity)) given.insert(it->identity, it.key());
    for (const QString& identity : present) {
        if (given.contains(identity)) continue;
        short number = 0;
        for (short n = kFirst; n <= kLast && !number; ++n)
            if (!holders_.contains(n)) number = n;
        // All held: the number of the absent identity unseen longest.
        for (auto it = holders_.cbegin(); it != holders_.cend() && !number; ++it) {
            if (given.contains(it->identity)) continue;
            // Starts from the first absent holder and looks for an older one after it; a tie keeps
            // the lower number. With COM5 absent since 300, COM6 absent since 100 and COM7
            // present, COM6 is taken and its former identity forgotten.
            short oldest = it.key();
            for (auto o = it; o != holders_.cend(); ++o)
                if (!given.contains(o->identity) && o->lastSeen < holders_.value(oldest).lastSeen)
                    oldest = o.key();
            number = oldest;
        }
        if (!number) continue; // twelve present already
        holders_[number] = {identity, now};
        given.insert(identity, number);
        dirty_ = true;
    }
    for (auto it = given.cbegin(); it != given.cend(); ++it) {
        Holder& h = holders_[it.value()];
        // With a last time of 1000, a scan at 1059 changes nothing and one at 1060 writes. A time
        // ahead of now, as after the clock was set back, is corrected at once; otherwise that
        // device would go on counting as recently seen.
        if (h.lastSeen <= now - kSeenGrain || h.lastSeen > now) {
            h.lastSeen = now;
            dirty_ = true;
        }
    }
    if (dirty_) save();
    return given;
}
