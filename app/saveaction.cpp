#include "saveaction.h"

#include "capturefile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QMenu>
#include <QPlainTextEdit>
#include <cerrno>
#include <cstring>
#include <memory>

SaveAction::SaveAction(QWidget* window, QPlainTextEdit* pane, std::function<void()> save,
                       std::function<void(const QString&)> tell)
    : QAction(window), save_(std::move(save)), tell_(std::move(tell)) {
    setObjectName(QStringLiteral("savedata"));
    setText(QString::fromUtf8("savemsr.txt로 저장(&S)"));
    setShortcut(QKeySequence::Save);
    setShortcutContext(Qt::WindowShortcut);
    window->addAction(this);
    connect(this, &QAction::triggered, this, &SaveAction::run);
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
    const std::unique_ptr<QMenu> menu(pane->createStandardContextMenu());
    menu->addSeparator();
    menu->addAction(this);
    menu->exec(pane->viewport()->mapToGlobal(pos));
}

QString savedText(const QString& path) {
    return QString::fromUtf8("저장했습니다: %1").arg(QDir::toNativeSeparators(path));
}

namespace {
const char* reason(int code) {
    switch (code) {
    case ENOSPC:
        return "디스크에 남은 공간이 없습니다.";
    case EDQUOT:
        return "디스크 사용 한도를 넘었습니다.";
    case EFBIG:
        return "파일 크기 한도를 넘었습니다.";
    case EACCES:
    case EPERM:
        return "쓰기 권한이 없습니다.";
    case EROFS:
        return "읽기 전용 파일 시스템입니다.";
    case ENOENT:
        return "폴더가 없습니다.";
    case ENOTDIR:
        return "경로에 폴더가 아닌 것이 있습니다.";
    case EISDIR:
        return "같은 이름의 폴더가 있습니다.";
    case EIO:
        return "입출력 오류입니다.";
    default:
        return nullptr;
    }
}
} // namespace

// The path, the reason in the window's language with the system's own
// words beside it, and, where there was an earlier capture, that it is kept.
QString saveFailedText(const CaptureError& error) {
    if (error.path().isEmpty())
        return QCoreApplication::translate("SaveAction",
                                           "savemsr.txt was not saved: there is no home "
                                           "directory to save it in.\n%1")
            .arg(error.detail());
    QString why = error.detail();
    if (const char* text = reason(error.code()))
        why = QStringLiteral("%1 (%2)").arg(QString::fromUtf8(text),
                                            QString::fromLocal8Bit(std::strerror(error.code())));
    else if (error.code() != 0)
        why = QString::fromLocal8Bit(std::strerror(error.code()));
    QString text = QString::fromUtf8("저장하지 못했습니다: %1\n%2")
                       .arg(QDir::toNativeSeparators(error.path()), why);
    if (QFileInfo(error.path()).isFile())
        text += QString::fromUtf8("\n이전 파일은 바뀌지 않았습니다.");
    return text;
}
