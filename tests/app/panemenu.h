#pragma once
// Opens the receive pane's context menu as a right click does and runs
// inside(menu) while it is up; inside may pick an entry, else it is closed.
#include <QApplication>
#include <QContextMenuEvent>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTimer>
#include <functional>

// False when no menu came up.
inline bool withPaneMenu(QPlainTextEdit* pane, const std::function<void(QMenu*)>& inside) {
    bool shown = false;
    // The menu runs its own loop: look at it from inside.
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!menu) return;
        poll.stop();
        shown = true;
        inside(menu);
        if (menu->isVisible()) menu->close();
    });
    poll.start(10);
    QWidget* viewport = pane->viewport();
    const QPoint at(20, 20);
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, viewport->mapToGlobal(at));
    QApplication::sendEvent(viewport, &event);
    return shown;
}
