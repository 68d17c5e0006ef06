/*
 * Turns what is known about a port that would not open into one sentence for the operator.
 * flockOwner() finds a holder by matching the device node against the kernel's lock list, and
 * heldWhy() words that result or an Owner found from a lock file. Names put into heldWhy()'s
 * sentences go through shownName() first. permissionWhy() works from the node's own group and
 * mode. Lookups that fail lead to a shorter sentence or an empty Owner, not to an error.
 */
#include "openreason.h"
#include <QCoreApplication>
#include <QFile>
#include <QStringList>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

uucplock::Owner flockOwner(const QString& devicePath) {
    uucplock::Owner owner;
    struct stat st {};
    if (::stat(QFile::encodeName(devicePath).constData(), &st) != 0) return owner;
    QFile locks(QStringLiteral("/proc/locks"));
    if (!locks.open(QIODevice::ReadOnly)) return owner;
    // "1: FLOCK  ADVISORY  WRITE 4242 00:1a:3 0 EOF"; waiters carry "->".
    for (const QByteArray& line : locks.readAll().split('\n')) {
        const QList<QByteArray> f = line.simplified().split(' ');
        // A waiter's line has "->" as its second field, so this test drops it along with locks of
        // other kinds.
        if (f.size() < 6 || f[1] != "FLOCK") continue;
        const QList<QByteArray> id = f[5].split(':');
        bool ok[3] = {};
        if (id.size() != 3) continue;
        // The two device numbers are hexadecimal and the inode decimal: "00:1a:3" is major 0,
        // minor 26, inode 3. They name the file system the node lives on, hence st_dev below and
        // not st_rdev.
        const uint major = id[0].toUInt(&ok[0], 16), minor = id[1].toUInt(&ok[1], 16);
        const qulonglong inode = id[2].toULongLong(&ok[2]);
        if (!ok[0] || !ok[1] || !ok[2] || major != ::major(st.st_dev) ||
            minor != ::minor(st.st_dev) || inode != st.st_ino)
            continue;
        owner.pid = f[4].toLongLong();
        // Zero stands for an unknown process; the program's name is then not looked up.
        if (owner.pid <= 0) owner.pid = 0;
        break;
    }
    if (owner.pid > 0) owner.program = uucplock::programOf(owner.pid);
    return owner;
}

QString shownName(const QString& name) {
    QString out;
    for (const uint u : name.toUcs4()) {
        const auto c = char32_t(u);
        // Not printable, for Qt: controls (C0, DEL, C1), format characters
        // (bidi overrides and isolates, zero-width ones), surrogates,
        // private and unassigned code points.
        if (c == U'\\')
            out += QStringLiteral("\\\\");
        else if (QChar::isPrint(c) && c != U'\u2028' && c != U'\u2029')
            out += QString::fromUcs4(&c, 1);
        else if (c < 0x100)
            out += QStringLiteral("\\x%1").arg(uint(c), 2, 16, QChar(u'0'));
        else
            out += QStringLiteral("\\u%1").arg(uint(c), 4, 16, QChar(u'0'));
    }
    return out;
}

namespace {
QString notALock(const QString& file, mode_t type) {
    // The macro only marks the texts for the translation tools; the lookup happens once, at the
    // end. type must hold the file type bits alone, since permission bits left in it would match
    // no case.
    const char* text = nullptr;
    switch (type) {
    case S_IFIFO: text = QT_TRANSLATE_NOOP("OpenReason", "held: %1 is a FIFO, not a lock file"); break;
    case S_IFLNK:
        text = QT_TRANSLATE_NOOP("OpenReason", "held: %1 is a symbolic link, not a lock file");
        break;
    case S_IFDIR:
        text = QT_TRANSLATE_NOOP("OpenReason", "held: %1 is a directory, not a lock file");
        break;
    case S_IFSOCK:
        text = QT_TRANSLATE_NOOP("OpenReason", "held: %1 is a socket, not a lock file");
        break;
    case S_IFCHR:
    case S_IFBLK:
        text = QT_TRANSLATE_NOOP("OpenReason", "held: %1 is a device, not a lock file");
        break;
    default: text = QT_TRANSLATE_NOOP("OpenReason", "held: %1 is not a lock file");
    }
    return QCoreApplication::translate("OpenReason", text).arg(shownName(file));
}

QString userName(uid_t uid) {
    const passwd* pw = ::getpwuid(uid);
    // A user with no account entry is shown by number.
    return pw ? shownName(QString::fromLocal8Bit(pw->pw_name)) : QString::number(uid);
}
} // namespace

QString heldWhy(const uucplock::Owner& owner) {
    // These two kinds come first because neither has a running holder to name.
    if (owner.kind == uucplock::Owner::NotALockFile)
        return notALock(owner.lockFile, owner.type);
    if (owner.kind == uucplock::Owner::StaleLock)
        return QCoreApplication::translate(
                   "OpenReason", "held by a stale lock of user %1 that we may not remove: "
                                 "lock file %2 (pid %3 has ended)")
            .arg(userName(owner.fileUid), shownName(owner.lockFile))
            .arg(owner.pid);
    QString who;
    if (!owner.program.isEmpty())
        who = QStringLiteral("%1 (pid %2)").arg(shownName(owner.program)).arg(owner.pid);
    else if (owner.pid > 0)
        who = QStringLiteral("pid %1").arg(owner.pid);
    // Either part may be missing: a pid of 4242 with no program name and no lock file gives "held
    // by another program: pid 4242".
    QStringList parts;
    if (!who.isEmpty()) parts << who;
    if (!owner.lockFile.isEmpty())
        parts << QCoreApplication::translate("OpenReason", "lock file %1")
                     .arg(shownName(owner.lockFile));
    // With nothing known, as when flockOwner() finds no entry, the sentence ends without a colon.
    if (parts.isEmpty())
        return QCoreApplication::translate("OpenReason", "held by another program");
    return QCoreApplication::translate("OpenReason", "held by another program: %1")
        .arg(parts.join(QStringLiteral(", ")));
}

QString consoleWhy() {
    return QCoreApplication::translate("OpenReason", "the system console");
}

QString permissionWhy(const QString& devicePath) {
    const QString text = QCoreApplication::translate("OpenReason", "permission denied");
    struct stat st {};
    if (::stat(QFile::encodeName(devicePath).constData(), &st) != 0) return text;
    // Only a group that may read and write the device is worth joining.
    const group* g = ::getgrgid(st.st_gid);
    // Both group bits are needed: mode 0660 passes, 0640 does not. Group 0 is never suggested, and
    // a group id without a name cannot be.
    if (!g || st.st_gid == 0 || (st.st_mode & (S_IRGRP | S_IWGRP)) != (S_IRGRP | S_IWGRP))
        return text;
    const QString name = QString::fromLocal8Bit(g->gr_name);
    // The one argument fills both places of %1, while $USER stays as it is for the operator's
    // shell to expand.
    return QCoreApplication::translate("OpenReason",
                                       "permission denied: the device is for group %1; join it "
                                       "(sudo adduser $USER %1) and log in again")
        .arg(name);
}
