#include "uucplock.h"
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <limits>
#include <sys/types.h>

namespace uucplock {

qint64 pidOf(const QByteArray& content) {
    const bool text = std::all_of(content.begin(), content.end(), [](char c) {
        const auto b = static_cast<unsigned char>(c);
        return (b >= 0x20 && b < 0x7f) || b == '\n' || b == '\r' || b == '\t';
    });
    // Old UUCP wrote the pid as the machine's int.
    if (!text && content.size() == qsizetype(sizeof(qint32))) {
        qint32 binary = 0;
        std::memcpy(&binary, content.constData(), sizeof binary);
        return binary > 0 ? binary : 0;
    }
    bool ok = false;
    const qsizetype end = content.indexOf('\n');
    const qint64 pid = (end < 0 ? content : content.left(end)).trimmed().toLongLong(&ok);
    return ok && pid > 0 ? pid : 0;
}

QString lockPath(const QString& devicePath, const QString& lockDir) {
    return lockDir + QStringLiteral("/LCK..") + QFileInfo(devicePath).fileName();
}

bool heldByOther(const QString& devicePath, const QString& lockDir) {
    QFile file(lockPath(devicePath, lockDir));
    if (!file.open(QIODevice::ReadOnly)) return false; // no lock file
    const qint64 pid = pidOf(file.read(128));
    if (pid <= 0 || pid > std::numeric_limits<pid_t>::max()) return false;
    // EPERM: alive, only not ours to signal.
    return ::kill(pid_t(pid), 0) == 0 || errno == EPERM;
}

} // namespace uucplock
