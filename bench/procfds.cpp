// What a process holds open, from /proc: a file, a TCP connection.
#include "remoteparts.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <set>
#include <unistd.h>

namespace bench {

namespace {
// What each descriptor of pid names, as the kernel says it ("/dev/pts/3",
// "socket:[1234]": not a path, so not resolved as one).
QStringList links(pid_t pid) {
    const QString dir = QStringLiteral("/proc/%1/fd").arg(pid);
    QStringList targets;
    for (const QString& fd : QDir(dir).entryList(QDir::System | QDir::NoDotAndDotDot)) {
        char target[256];
        const ssize_t n = ::readlink(QFile::encodeName(dir + u'/' + fd).constData(), target,
                                     sizeof target);
        if (n > 0) targets << QString::fromLocal8Bit(target, n);
    }
    return targets;
}
} // namespace

bool holdsFile(pid_t pid, const std::string& path) {
    const QString canonical = QFileInfo(QString::fromStdString(path)).canonicalFilePath();
    return links(pid).contains(canonical);
}

bool connectedTo(pid_t pid, std::uint16_t port) {
    std::set<QByteArray> sockets;
    for (const QString& target : links(pid))
        if (target.startsWith(u"socket:[")) sockets.insert(target.mid(8).chopped(1).toLatin1());
    if (sockets.empty()) return false;
    // "sl local remote st tx:rx tr:when retrnsmt uid timeout inode": st 01 is
    // ESTABLISHED. Qt's sockets may be IPv6 ones, to 127.0.0.1 mapped
    // (::ffff:127.0.0.1, "0000000000000000FFFF00000100007F").
    const QByteArray remote =
        QStringLiteral("0100007F:%1").arg(port, 4, 16, QChar(u'0')).toUpper().toLatin1();
    for (const char* name : {"/proc/net/tcp", "/proc/net/tcp6"}) {
        QFile table{QString::fromLatin1(name)};
        if (!table.open(QIODevice::ReadOnly)) continue;
        for (const QByteArray& line : table.readAll().split('\n')) {
            const QList<QByteArray> f = line.simplified().split(' ');
            if (f.size() > 9 && f[2].endsWith(remote) && f[3] == "01" && sockets.count(f[9]))
                return true;
        }
    }
    return false;
}

} // namespace bench
