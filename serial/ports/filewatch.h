#pragma once
// FileWatch: says when one file is made, written, replaced, removed or
// given another mode, through inotify on its directory, without polling.
// Its directory may come later (an operator's first ~/.config/qarn5rs):
// until then the nearest directory above it that exists is watched, and
// the watch moves down as the missing ones are made; a directory removed
// or renamed away moves it up again.
#include <QObject>
#include <QString>
#include <memory>

class QSocketNotifier;

class FileWatch : public QObject {
    Q_OBJECT
public:
    explicit FileWatch(QString path, QObject* parent = nullptr);
    ~FileWatch() override;

    // The directory watched now: the file's own, or the nearest one above
    // it that exists; empty when none could be watched.
    QString watching() const { return watching_; }

signals:
    // The file may have changed (or come, or gone).
    void touched();

private:
    void place();
    void eventsArrived();

    QString path_, dir_, name_;
    int fd_ = -1;
    int wd_ = -1;
    QString watching_;
    std::unique_ptr<QSocketNotifier> notifier_;
};
