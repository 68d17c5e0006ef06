#include "filewatch.h"
#include <QFile>
#include <QSocketNotifier>
#include <cerrno>
#include <sys/inotify.h>
#include <unistd.h>
#include <utility>

namespace {
// In the file's directory: the file made, written and closed, renamed in
// or out (an editor's save), removed or given another mode; the directory
// itself removed or renamed.
constexpr quint32 kFileEvents = IN_CREATE | IN_CLOSE_WRITE | IN_MOVED_FROM | IN_MOVED_TO |
                                IN_DELETE | IN_ATTRIB | IN_DELETE_SELF | IN_MOVE_SELF;
// Above it: a directory on the way made or renamed in.
constexpr quint32 kAboveEvents = IN_CREATE | IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF;
} // namespace

FileWatch::FileWatch(QString path, QObject* parent)
    : QObject(parent), path_(std::move(path)), dir_(path_.section(u'/', 0, -2)),
      name_(path_.section(u'/', -1)), fd_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
    if (fd_ < 0 || path_.isEmpty()) return;
    notifier_ = std::make_unique<QSocketNotifier>(fd_, QSocketNotifier::Read);
    connect(notifier_.get(), &QSocketNotifier::activated, this, &FileWatch::eventsArrived);
    place();
}

FileWatch::~FileWatch() {
    notifier_.reset();
    if (fd_ >= 0) ::close(fd_);
}

// The file's directory when it exists, else the nearest one above it. The
// same directory keeps its watch; the old one's IN_IGNORED, which removing
// it brings, is not the current watch's and so is passed over.
void FileWatch::place() {
    QString dir = dir_;
    int wd = -1;
    for (;;) {
        const QString at = dir.isEmpty() ? QStringLiteral("/") : dir;
        const quint32 events = (dir == dir_ ? kFileEvents : kAboveEvents) | IN_ONLYDIR;
        wd = ::inotify_add_watch(fd_, QFile::encodeName(at).constData(), events);
        if (wd >= 0) {
            watching_ = at;
            break;
        }
        if ((errno != ENOENT && errno != ENOTDIR) || dir.isEmpty()) {
            watching_.clear();
            break;
        }
        dir = dir.section(u'/', 0, -2);
    }
    if (wd_ >= 0 && wd_ != wd) (void)::inotify_rm_watch(fd_, wd_);
    wd_ = wd;
}

void FileWatch::eventsArrived() {
    alignas(inotify_event) char buffer[4096];
    const QByteArray name = QFile::encodeName(name_);
    const bool here = watching_ == dir_;
    bool changed = false, move = false;
    for (;;) {
        const ssize_t n = ::read(fd_, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        for (const char* p = buffer; p < buffer + n;) {
            const auto* e = reinterpret_cast<const inotify_event*>(p);
            p += sizeof(inotify_event) + e->len;
            if (e->mask & IN_Q_OVERFLOW) {
                changed = move = true;
            } else if (e->wd != wd_) {
                continue; // a watch given up
            } else if (e->mask & (IN_DELETE_SELF | IN_MOVE_SELF | IN_IGNORED)) {
                move = true;
                changed = changed || here;
            } else if (!here) {
                move = true; // a directory on the way, perhaps
            } else if (e->len && qstrcmp(e->name, name.constData()) == 0) {
                changed = true;
            }
        }
    }
    if (move) {
        place();
        // Made with the file already in it, before the watch was there.
        if (!here && watching_ == dir_) changed = true;
    }
    if (changed) emit touched();
}
