/*
 * Turns one checkable action into the switch for the session log. Triggering it stops a running
 * log, or asks for a path and passes it to startAt, which the command line's path enters directly.
 * The log alone holds whether recording is on; the check mark is set again from it after a start,
 * a stop or an end the log reports.
 */
#include "recordaction.h"

#include "sessionlog.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>
#include <cstdio>

namespace {
void say(const QString& text) {
    std::fprintf(stderr, "qarn5rs: %s\n", qPrintable(text));
}
} // namespace

RecordAction::RecordAction(QWidget* window, SessionLog& log, std::function<QString()> askPath,
                           std::function<void(const QString&)> tell)
    : QAction(window), log_(log), askPath_(std::move(askPath)), tell_(std::move(tell)) {
    setObjectName(QStringLiteral("recordsession"));
    setText(recordEntryText());
    setCheckable(true);
    setShortcut(QKeySequence(QStringLiteral("Ctrl+L")));
    setShortcutContext(Qt::WindowShortcut);
    // Without this the shortcut would have no widget in the window to work from.
    window->addAction(this);
    connect(this, &QAction::triggered, this, &RecordAction::run);
    connect(&log_, &SessionLog::ended, this, [this](const QString& why) {
        // Both values go in with one call, so a "%2" inside why is not taken for the path's place.
        say(QStringLiteral("%1 (%2)").arg(why, QDir::toNativeSeparators(log_.path())));
        sync();
    });
}

bool RecordAction::startAt(const QString& path, QString* why) {
    QString error;
    const bool started = log_.start(path, &error);
    if (why) *why = error;
    if (started)
        say(QCoreApplication::translate("RecordAction", "recording the session to %1")
                .arg(QDir::toNativeSeparators(path)));
    else
        say(QCoreApplication::translate("RecordAction", "the session is not recorded: %1")
                .arg(error));
    sync();
    return started;
}

void RecordAction::run() {
    // Qt has already flipped the check mark when triggered arrives, so the log is asked instead.
    if (log_.recording()) {
        log_.stop();
        say(QCoreApplication::translate("RecordAction", "recording stopped: %1")
                .arg(QDir::toNativeSeparators(log_.path())));
        sync();
        return;
    }
    sync(); // unchecked until a file is given
    const QString path = askPath_ ? askPath_() : QString();
    if (path.isEmpty()) return;
    QString error;
    if (!startAt(path, &error))
        tell_(QCoreApplication::translate("RecordAction", "The session is not recorded:\n%1")
                  .arg(error));
}

// setChecked emits toggled, not triggered, so this cannot start run again.
void RecordAction::sync() {
    setChecked(log_.recording());
}

QString recordEntryText() {
    return QCoreApplication::translate("RecordAction", "&Record session…");
}

// A cancelled dialog gives an empty string, which run takes as no start.
QString askLogPath(QWidget* parent) {
    return QFileDialog::getSaveFileName(
        parent, QCoreApplication::translate("RecordAction", "Record session"),
        QDir::home().filePath(QStringLiteral("qarn5rs-session.log")),
        QCoreApplication::translate("RecordAction", "Session logs (*.log);;All files (*)"), nullptr,
        QFileDialog::DontConfirmOverwrite);
}
