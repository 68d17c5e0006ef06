/*
 * Gives the window one save action, reached by shortcut or from the pane's context menu, and words
 * the outcome. Both ways end in the same triggered signal, which runs the save callback and hands
 * a single message to the tell callback. A CaptureError is turned into text from its path, code
 * and detail; other exceptions pass through. The text functions hold no state, so they can be
 * called without an action.
 */
#include "saveaction.h"

#include "capturefile.h"
#include "report.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QMenu>
#include <QPlainTextEdit>
#include <cerrno>
#include <memory>

SaveAction::SaveAction(QWidget* window, QPlainTextEdit* pane, std::function<void()> save,
                       std::function<void(const QString&)> tell)
    : QAction(window), save_(std::move(save)), tell_(std::move(tell)) {
    setObjectName(QStringLiteral("savedata"));
    setText(saveEntryText());
    setShortcut(QKeySequence::Save);
    setShortcutContext(Qt::WindowShortcut);
    // A shortcut works only while its action belongs to a widget, and the context menu exists only
    // while it is open, so the window has to hold the action.
    window->addAction(this);
    connect(this, &QAction::triggered, this, &SaveAction::run);
    // Under this policy the pane emits customContextMenuRequested instead of opening its own menu.
    pane->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(pane, &QWidget::customContextMenuRequested, this,
            [this, pane](const QPoint& pos) { showMenu(pane, pos); });
}

void SaveAction::run() {
    try {
        save_();
    } catch (const CaptureError& e) {
        tell_(saveFailedText(e));
        return;
    }
    tell_(savedText(capturePath()));
}

// The pane's own menu, so that the toolkit's entries and their words stay
// as on every other text box of the desktop.
void SaveAction::showMenu(QPlainTextEdit* pane, const QPoint& pos) {
    // The caller owns the standard menu, and exec blocks until it closes, so it can be deleted on
    // return. The actions added below are not owned by it and survive.
    const std::unique_ptr<QMenu> menu(pane->createStandardContextMenu());
    menu->addSeparator();
    menu->addAction(this);
    menu->addActions(more_);
    // For a scroll area pos is in viewport coordinates, so mapping from the pane itself would be
    // off by its frame.
    menu->exec(pane->viewport()->mapToGlobal(pos));
}

QString saveEntryText() {
    return QCoreApplication::translate("SaveAction", "&Save to savemsr.txt");
}

QString savedText(const QString& path) {
    return QCoreApplication::translate("SaveAction", "Saved: %1")
        .arg(QDir::toNativeSeparators(path));
}

namespace {
// The strings are only marked for translation here; saveFailedText translates them. Codes without
// a sentence, 0 included, give null.
const char* reason(int code) {
    switch (code) {
    case ENOSPC:
        return QT_TRANSLATE_NOOP("SaveAction", "No space left on the disk.");
    case EDQUOT:
        return QT_TRANSLATE_NOOP("SaveAction", "Disk quota exceeded.");
    case EFBIG:
        return QT_TRANSLATE_NOOP("SaveAction", "File size limit exceeded.");
    case EACCES:
    case EPERM:
        return QT_TRANSLATE_NOOP("SaveAction", "No permission to write.");
    case EROFS:
        return QT_TRANSLATE_NOOP("SaveAction", "Read-only file system.");
    case ENOENT:
        return QT_TRANSLATE_NOOP("SaveAction", "The folder does not exist.");
    case ENOTDIR:
        return QT_TRANSLATE_NOOP("SaveAction", "Part of the path is not a folder.");
    case EISDIR:
        return QT_TRANSLATE_NOOP("SaveAction", "A folder of that name is in the way.");
    case EIO:
        return QT_TRANSLATE_NOOP("SaveAction", "Input/output error.");
    default:
        return nullptr;
    }
}
} // namespace

// The path, the reason in the operator's language with the system's own
// words beside it, and, where there was an earlier capture, that it is kept.
QString saveFailedText(const CaptureError& error) {
    if (error.path().isEmpty())
        return QCoreApplication::translate("SaveAction",
                                           "savemsr.txt was not saved: there is no home "
                                           "directory to save it in.\n%1")
            .arg(error.detail());
    QString why = error.detail();
    // ENOSPC gives our sentence with the system's in brackets, an unlisted code the system's
    // alone, and code 0 leaves the error's detail.
    if (const char* text = reason(error.code()))
        why = QStringLiteral("%1 (%2)").arg(QCoreApplication::translate("SaveAction", text),
                                            errnoText(error.code()));
    else if (error.code() != 0)
        why = errnoText(error.code());
    QString text = QCoreApplication::translate("SaveAction", "Could not save: %1")
                       .arg(QDir::toNativeSeparators(error.path())) +
                   u'\n' + why;
    // False for a folder, so EISDIR adds no such line.
    if (QFileInfo(error.path()).isFile())
        text += u'\n' + QCoreApplication::translate("SaveAction", "The earlier file is unchanged.");
    return text;
}
