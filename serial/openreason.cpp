/*
 * Puts into words why a port would not open. One function matches the device node against the
 * kernel's lock list and yields an Owner; another turns an Owner, from there or from a lock file,
 * into a sentence; the third reads the node's group and mode to suggest a remedy. Where a lookup
 * fails the answer only gets shorter.
 */
#include "openreason.h"
#include <QFile>
#include <QStringList>
#include <grp.h>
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
        // A waiter's line has "->" as its second field, so it is passed over here and only a
        // holder can match.
        if (f.size() < 6 || f[1] != "FLOCK") continue;
        const QList<QByteArray> id = f[5].split(':');
        bool ok[3] = {};
        if (id.size() != 3) continue;
        // Major and minor are hexadecimal, the inode decimal: "00:1a:3" is major 0, minor 26,
        // inode 3.
        const uint major = id[0].toUInt(&ok[0], 16), minor = id[1].toUInt(&ok[1], 16);
        const qulonglong inode = id[2].toULongLong(&ok[2]);
        // st_dev is the filesystem that the node lies on, which is what the list gives, not the
        // device the node stands for (st_rdev).
        if (!ok[0] || !ok[1] || !ok[2] || major != ::major(st.st_dev) ||
            minor != ::minor(st.st_dev) || inode != st.st_ino)
            continue;
        owner.pid = f[4].toLongLong();
        if (owner.pid <= 0) owner.pid = 0;
        break;
    }
    if (owner.pid > 0) owner.program = uucplock::programOf(owner.pid);
    return owner;
}

QString heldWhy(const uucplock::Owner& owner) {
    QString who;
    if (!owner.program.isEmpty())
        who = QStringLiteral("%1 (pid %2)").arg(owner.program).arg(owner.pid);
    else if (owner.pid > 0)
        who = QStringLiteral("pid %1").arg(owner.pid);
    QStringList parts;
    if (!who.isEmpty()) parts << who;
    if (!owner.lockFile.isEmpty()) parts << QStringLiteral("lock file ") + owner.lockFile;
    QString text = QStringLiteral("held by another program");
    if (!parts.isEmpty()) text += QStringLiteral(": ") + parts.join(QStringLiteral(", "));
    return text;
}

QString permissionWhy(const QString& devicePath) {
    QString text = QStringLiteral("permission denied");
    struct stat st {};
    if (::stat(QFile::encodeName(devicePath).constData(), &st) != 0) return text;
    // Only a group that may read and write the device is worth joining.
    const group* g = ::getgrgid(st.st_gid);
    // Group 0 is root's own, so joining it is not suggested either.
    if (!g || st.st_gid == 0 || (st.st_mode & (S_IRGRP | S_IWGRP)) != (S_IRGRP | S_IWGRP))
        return text;
    const QString name = QString::fromLocal8Bit(g->gr_name);
    return text + QStringLiteral(": the device is for group %1; join it "
                                 "(sudo adduser $USER %1) and log in again")
                      .arg(name);
}
