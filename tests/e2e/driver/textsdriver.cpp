/*
 * A 10 ms timer drives the window from inside the program's own event loop. Each tick first
 * answers an open message box; when none is up and no stage is running, it queues the next stage
 * on the visible main window. stage_ counts the stages, and the last one stops the timer and
 * closes the window. busy_ is held for the whole stage, because a click may return only after
 * later ticks have answered its boxes.
 */
#include "textsdriver.h"

#include <QAbstractButton>
#include <QApplication>
#include <QGroupBox>
#include <QLabel>
#include <QMap>
#include <QMessageBox>
#include <cstdio>

namespace {
// Backslashes are doubled first, so the ones added for line breaks stay single: a, line break, b
// prints as a\nb. The flush gets the line to a reader on a pipe at once.
void print(const QString& key, QString value) {
    value.replace(u'\\', QStringLiteral("\\\\")).replace(u'\n', QStringLiteral("\\n"));
    std::printf("%s=%s\n", key.toUtf8().constData(), value.toUtf8().constData());
    std::fflush(stdout);
}

// The window is known by its cmdread button, which sets it apart from a message box. Null means it
// is not built yet or, with visibleOnly, not shown.
QWidget* mainWindow(bool visibleOnly) {
    for (QWidget* w : QApplication::topLevelWidgets())
        if ((!visibleOnly || w->isVisible()) &&
            w->findChild<QAbstractButton*>(QStringLiteral("cmdread")))
            return w;
    return nullptr;
}

QString statusLine(QWidget* window) {
    return window->findChild<QLabel*>(QStringLiteral("Label"))->text();
}

void click(QWidget* window, const char* name) {
    window->findChild<QAbstractButton*>(QString::fromLatin1(name))->click();
}
} // namespace

TextsDriver::TextsDriver() {
    connect(&tick_, &QTimer::timeout, this, &TextsDriver::step);
    tick_.start(10);
}

void TextsDriver::step() {
    // Must come before the busy_ test: a box opened by a stage's click is up while busy_ is true,
    // and that click waits for this OK.
    if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
        const QWidget* w = mainWindow(false);
        print(QStringLiteral("BOX"), box->windowTitle() + u'|' + box->text());
        print(QStringLiteral("BOX_BEFORE_WINDOW"),
              w && w->isVisible() ? QStringLiteral("no") : QStringLiteral("yes"));
        box->button(QMessageBox::Ok)->click();
        return;
    }
    if (busy_) return;
    QWidget* w = mainWindow(true);
    if (!w) return;
    // Outside the tick: a timer does not fire again inside its own handler,
    // and a click's message box needs the tick to be answered.
    busy_ = true;
    QMetaObject::invokeMethod(
        this,
        [this, w] {
            stage(w);
            busy_ = false;
        },
        Qt::QueuedConnection);
}

void TextsDriver::stage(QWidget* w) {
    switch (stage_++) {
    case 0: {
        print(QStringLiteral("TITLE"), w->windowTitle());
        print(QStringLiteral("SIZE"), QStringLiteral("%1x%2").arg(w->width()).arg(w->height()));
        QMap<QString, QString> captions; // by name, whatever the order of creation
        for (const QAbstractButton* b : w->findChildren<QAbstractButton*>())
            captions.insert(b->objectName(), b->text());
        for (const QGroupBox* g : w->findChildren<QGroupBox*>())
            captions.insert(g->objectName(), g->title());
        for (auto it = captions.cbegin(); it != captions.cend(); ++it)
            if (!it.key().isEmpty()) print(QStringLiteral("CAPTION ") + it.key(), it.value());
        print(QStringLiteral("STATUS"), statusLine(w));
        for (const char* name : {"Optcom1", "Optcom4", "Optcom5"})
            print(QStringLiteral("TIP ") + QLatin1String(name),
                  w->findChild<QWidget*>(QLatin1String(name))->toolTip());
        return;
    }
    case 1:
        click(w, "Optcom2");
        break;
    case 2:
        click(w, "cmd_rsusb_version");
        break;
    case 3:
        click(w, "Optcom3");
        print(QStringLiteral("TIP Optcom3"),
              w->findChild<QWidget*>(QStringLiteral("Optcom3"))->toolTip());
        break;
    default:
        tick_.stop();
        w->close();
        return;
    }
    // Reached once the click has returned, so the BOX lines of its modal boxes come before this
    // STATUS line.
    print(QStringLiteral("STATUS"), statusLine(w));
}
