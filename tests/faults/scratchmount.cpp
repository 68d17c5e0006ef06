/*
 * Mounts small tmpfs file systems that a test can fill or turn read-only. enterPrivateMounts notes
 * in g_private whether the process got a mount namespace of its own. A ScratchMount mounts nothing
 * without that, so the call has to come before the first one is built.
 */
#include "scratchmount.h"
#include <QFile>
#include <cerrno>
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

namespace {
bool g_private = false;
}

bool enterPrivateMounts() {
    // Private propagation too, or our mounts would still reach the parent.
    g_private = ::unshare(CLONE_NEWNS) == 0 &&
                ::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
    return g_private;
}

bool privateMounts() {
    return g_private;
}

ScratchMount::ScratchMount(qint64 bytes) {
    if (!g_private || !dir_.isValid()) return;
    const QByteArray options = "size=" + QByteArray::number(bytes) + ",mode=0755";
    mounted_ = ::mount("tmpfs", QFile::encodeName(dir_.path()).constData(), "tmpfs", 0,
                       options.constData()) == 0;
}

ScratchMount::~ScratchMount() {
    // This runs before dir_ is destroyed, so the directory is no mount point when it is removed;
    // MNT_DETACH works even while files there are still open.
    if (mounted_) ::umount2(QFile::encodeName(dir_.path()).constData(), MNT_DETACH);
}

bool ScratchMount::makeReadOnly() {
    return mounted_ && ::mount("tmpfs", QFile::encodeName(dir_.path()).constData(), "tmpfs",
                               MS_REMOUNT | MS_RDONLY, nullptr) == 0;
}

bool ScratchMount::fill(const QString& name) {
    const QByteArray path = QFile::encodeName(dir_.path() + u'/' + name);
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    const QByteArray block(4096, 'f');
    int err = 0;
    for (;;) {
        const ssize_t n = ::write(fd, block.constData(), size_t(block.size()));
        // A short write counts as progress: the next write reports the error.
        if (n > 0) continue;
        err = n < 0 ? errno : ENOSPC;
        if (err != EINTR) break;
    }
    ::close(fd);
    return err == ENOSPC;
}
