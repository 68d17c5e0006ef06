// The window as the operator first sees it: every control's kind, place,
// caption and settings, the tab order, and what resizing does to them.
#include "controls.h"
#include "qarn5rs.h"
#include "recordingsink.h"
#include "recvpane.h"

#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QtTest>

namespace {
// One row of the table that both controls() and maximiseMovesNothing() work from. The name is the
// widget's object name and also becomes the test row's tag, so it has to be unique in the table.
struct Expected {
    const char* name;
    const char* kind;
    const char* in; // "" for the window
    const char* caption;
    // Relative to the container, not to the window: Optcom1 at (16, 24) inside comport at (24,
    // 208) stands at (40, 232) in the window.
    QRect geometry;
    // Whether it is to be seen once the window is shown; before that no child counts as visible.
    bool visible;
};

// clang-format off
const Expected kControls[] = {
    {"Label",               "QLabel",       "",        "",                    {24,  16, 697,  25}, true},
    {"txtrecv",             "RecvPane",     "",        "",                    {24,  48, 697, 145}, true},
    {"comport",             "QGroupBox",    "",        "통신포트",            {24, 208, 161, 129}, true},
    {"Optcom1",             "OptionButton", "comport", "COM1",                {16,  24,  65,  17}, true},
    {"Optcom2",             "OptionButton", "comport", "COM2",                {16,  48,  65,  17}, true},
    {"Optcom3",             "OptionButton", "comport", "COM3",                {16,  72,  65,  17}, true},
    {"Optcom4",             "OptionButton", "comport", "COM4",                {16,  96,  65,  17}, true},
    {"Optcom5",             "OptionButton", "comport", "COM5",                {88,  24,  65,  17}, true},
    {"Optcom6",             "OptionButton", "comport", "COM6",                {88,  48,  65,  17}, true},
    {"Optcom7",             "OptionButton", "comport", "COM7",                {88,  72,  65,  17}, true},
    {"Optcom8",             "OptionButton", "comport", "COM8",                {88,  96,  65,  17}, true},
    {"Frame2",              "QGroupBox",    "",        "",                   {192, 208,  73, 129}, true},
    {"chkdtr",              "CheckBox",     "Frame2",  "DTR",                 {16,  24,  49,  17}, true},
    {"chkrts",              "CheckBox",     "Frame2",  "RTS",                 {16,  48,  49,  17}, true},
    {"Frame1",              "QGroupBox",    "",        "검색 통신포트",      {272, 208, 121, 129}, true},
    {"list_port",           "QListWidget",  "Frame1",  "",                    {16,  24,  89,  88}, true},
    {"cmd_search_qarn5rsu", "QPushButton",  "",        "QARN-5RSU 포트 검색", {400, 216, 145,  25}, false},
    {"cmdread",             "QPushButton",  "",        "READ명령",           {616, 216, 105,  25}, true},
    {"cmd_enq",             "QPushButton",  "",        "Enq",                {616, 248, 105,  25}, true},
    {"cmd_rsusb_version",   "QPushButton",  "",        "RS-USB Version",     {616, 280, 105,  25}, true},
    {"cmd_port_search",     "QPushButton",  "",        "포트검색",           {616, 312, 105,  25}, true},
};
// clang-format on

// Where Tab goes from the receive pane, one press at a time, round to it.
// The option group is one stop, at the selected option's place in the
// order, or at the first option's when none is selected.
const char* const kTabStopsNoneSelected[] = {
    "Optcom1", "cmdread",   "cmd_enq",         "cmd_rsusb_version", "chkdtr",
    "chkrts",  "list_port", "cmd_port_search", "txtrecv",
};
// Same ring as above, with Optcom2 standing where Optcom1 stood: a selection within the same
// stretch of the order moves no other stop.
const char* const kTabStopsCom2[] = {
    "Optcom2", "cmdread",   "cmd_enq",         "cmd_rsusb_version", "chkdtr",
    "chkrts",  "list_port", "cmd_port_search", "txtrecv",
};
// Here the group's stop changes place: Optcom5 comes after cmdread in the order, so the pane's
// next stop is cmdread and the option follows it.
const char* const kTabStopsCom5[] = {
    "cmdread", "Optcom5",   "cmd_enq",         "cmd_rsusb_version", "chkdtr",
    "chkrts",  "list_port", "cmd_port_search", "txtrecv",
};

// Takes the array by reference so that its length is deduced; a plain pointer would not match.
template <std::size_t N> QStringList names(const char* const (&list)[N]) {
    QStringList out;
    for (const char* name : list)
        out << QString::fromLatin1(name);
    return out;
}

// The pane's text applies what is queued for it, so it is read through a
// pane that may change.
QString caption(QWidget* w) {
    // A group box keeps its caption as a title and has no "text" property, so the generic read at
    // the end would give an empty string for it.
    if (auto* box = qobject_cast<const QGroupBox*>(w)) return box->title();
    if (auto* pane = qobject_cast<RecvPane*>(w)) return pane->text();
    // Read by property name, which serves labels, buttons and options alike. A widget without such
    // a property, as the port list, yields an invalid variant and so an empty string, which is
    // what its row expects.
    return w->property("text").toString();
}
} // namespace

// Each test function, and each data row of one, gets a window of its own from init(), built but
// never loaded, and loses it in cleanup(). Only the sink lives through the whole run, and its
// messages are not cleared between tests.
class TestLayout : public QObject {
    Q_OBJECT
private slots:
    void init() {
        window = std::make_unique<QARN5RS>(PortMap());
        // Set before a test can raise a message: a real modal box would hold the run until
        // somebody closed it.
        window->view().setMessageSink(&sink);
    }
    void cleanup() { window.reset(); }

    void controls_data();
    void controls();
    void window_();
    void beforeLoad();
    void settings();
    void statusReadableOnDarkTheme_data();
    void statusReadableOnDarkTheme();
    void centredWhenShown();
    void tabOrder_data();
    void tabOrder();
    void maximiseMovesNothing();

private:
    // Searches the whole tree under the window, so controls inside a group box are found as well;
    // an unknown name gives null.
    QWidget* control(const char* name) const {
        return window->findChild<QWidget*>(QString::fromLatin1(name));
    }
    // Keyboard focus exists only in an active window; without the wait QApplication::focusWidget()
    // could still be null when the first key is sent. A failed check here leaves this helper, not
    // the test that called it.
    void showActive() {
        window->show();
        window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window.get()));
    }
    RecordingSink sink;
    std::unique_ptr<QARN5RS> window;
};

void TestLayout::controls_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("in");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QRect>("geometry");
    QTest::addColumn<bool>("visible");
    for (const Expected& e : kControls)
        QTest::newRow(e.name) << QString::fromLatin1(e.kind) << QString::fromLatin1(e.in)
                              << QString::fromUtf8(e.caption) << e.geometry << e.visible;
}

void TestLayout::controls() {
    QFETCH(QString, kind);
    QFETCH(QString, in);
    QFETCH(QString, caption);
    QFETCH(QRect, geometry);
    QFETCH(bool, visible);
    // All matches are taken, not just the first, so that a second widget of the same name fails
    // the test.
    const QList<QWidget*> found =
        window->findChildren<QWidget*>(QString::fromLatin1(QTest::currentDataTag()));
    QCOMPARE(found.size(), 1);
    QWidget* w = found.first();
    QVERIFY2(w->inherits(kind.toLatin1()), w->metaObject()->className());
    QWidget* container = in.isEmpty() ? window.get() : window->findChild<QWidget*>(in);
    QCOMPARE(w->parentWidget(), container);
    // The qualifier is needed: the fetched column of the same name hides the function.
    QCOMPARE(::caption(w), caption);
    QCOMPARE(w->geometry(), geometry);
    window->show();
    QCOMPARE(w->isVisible(), visible);
    QVERIFY(w->isEnabled());
}

// The underscore keeps the slot's name apart from the window member.
void TestLayout::window_() {
    QCOMPARE(window->windowTitle(), QString::fromUtf8("QARN-5RS DEMO PROGRAM 2007년10월15일"));
    QCOMPARE(window->size(), QSize(738, 345));
    // An ordinary sizable top-level window with the usual buttons.
    QVERIFY(window->isWindow());
    QCOMPARE(window->windowType(), Qt::Window);
    // Qt's own default for a widget without a maximum, so the window may grow freely.
    QCOMPARE(window->maximumSize(), QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX));
    QVERIFY(window->minimumSize().width() < 738 && window->minimumSize().height() < 345);
    // Without a layout nothing moves the children when the window changes size;
    // maximiseMovesNothing() depends on it.
    QVERIFY(window->layout() == nullptr);
    QCOMPARE(window->locale().language(), QLocale::Korean);
    const QList<QSize> sizes = window->windowIcon().availableSizes();
    QVERIFY2(sizes.contains(QSize(16, 16)) && sizes.contains(QSize(32, 32)),
             qPrintable(QDebug::toString(sizes)));
}

void TestLayout::beforeLoad() {
    QCOMPARE(window->findChild<QLabel*>("Label")->text(), QString());
    QCOMPARE(window->findChild<RecvPane*>("txtrecv")->text(), QString());
    QCOMPARE(window->findChild<QListWidget*>("list_port")->count(), 0);
    QCOMPARE(window->view().portCount(), 0);
    for (const OptionButton* option : window->findChildren<OptionButton*>())
        QVERIFY2(!option->isChecked(), qPrintable(option->objectName()));
    // The view's own record for both line boxes; the check box widget is looked at separately
    // below.
    for (LineBox box : {LineBox::Dtr, LineBox::Rts})
        QCOMPARE(window->view().boxState(box), 0);
    QCOMPARE(window->findChild<CheckBox*>("chkdtr")->checkState(), Qt::Unchecked);
    QCOMPARE(window->state().crflag, 0);
    QCOMPARE(window->state().ackwait, 0);
    QCOMPARE(window->state().searchport, 0);
    QVERIFY(sink.messages.isEmpty());
}

void TestLayout::settings() {
    auto* label = window->findChild<QLabel*>("Label");
    QVERIFY(label->autoFillBackground());
    QCOMPARE(label->palette().color(QPalette::Window), QColor(255, 192, 128));
    QCOMPARE(label->frameShape(), QFrame::NoFrame);
    // The alignment is a set of flags: only the horizontal one is tested, whatever the vertical
    // one is.
    QVERIFY(label->alignment() & Qt::AlignLeft);

    auto* pane = window->findChild<RecvPane*>("txtrecv");
    QCOMPARE(pane->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    QCOMPARE(pane->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    QCOMPARE(pane->lineWrapMode(), QPlainTextEdit::WidgetWidth);
    QVERIFY(!pane->isReadOnly());
    // The pane is editable, so without this Tab would be typed into it and tabOrder() could not
    // leave it.
    QVERIFY(pane->tabChangesFocus());

    auto* list = window->findChild<QListWidget*>("list_port");
    QCOMPARE(list->selectionMode(), QAbstractItemView::SingleSelection);
    QVERIFY(!list->isSortingEnabled());
    // Added so that a sort by number would swap them. A sort by text would leave them as they are,
    // since "COM10" comes before "COM2" there; that case is covered by the flag checked above.
    window->view().addPort("COM10");
    window->view().addPort("COM2");
    QCOMPARE(window->view().portAt(0), QString("COM10"));
    QCOMPARE(window->view().portAt(1), QString("COM2"));

    for (const char* name : {"Label", "comport", "Frame1", "Frame2"})
        QCOMPARE(control(name)->focusPolicy(), Qt::NoFocus);
}

void TestLayout::statusReadableOnDarkTheme_data() {
    QTest::addColumn<bool>("beforeWindow"); // the theme was there first, or came later
    QTest::newRow("dark from the start") << true;
    QTest::newRow("dark while running") << false;
}

// Only the status line keeps colours of its own; the rest follows the theme.
void TestLayout::statusReadableOnDarkTheme() {
    QFETCH(bool, beforeWindow);
    const QPalette saved = QApplication::palette();
    QPalette dark;
    for (auto [role, colour] : {std::pair{QPalette::Window, QColor(0x2d, 0x2d, 0x2d)},
                                {QPalette::WindowText, QColor(0xee, 0xee, 0xee)},
                                {QPalette::Base, QColor(0x1e, 0x1e, 0x1e)},
                                {QPalette::Text, QColor(0xee, 0xee, 0xee)},
                                {QPalette::Button, QColor(0x3c, 0x3c, 0x3c)},
                                {QPalette::ButtonText, QColor(0xee, 0xee, 0xee)}})
        dark.setColor(role, colour);
    // The palette belongs to the application, not the window, and a failing check returns early.
    // The guard restores it on every way out, so that the next row starts from the former theme.
    auto restore = qScopeGuard([&] { QApplication::setPalette(saved); });
    if (beforeWindow) {
        QApplication::setPalette(dark);
        // init() has already built a window under the former palette, so this row needs a new one,
        // and the new one needs the sink again.
        window = std::make_unique<QARN5RS>(PortMap());
        window->view().setMessageSink(&sink);
    } else {
        // The window from init() stays, and has to take up the change while it exists.
        QApplication::setPalette(dark);
    }
    auto* label = window->findChild<QLabel*>("Label");
    // There must be some text to draw, or the pixel check at the end would find only the
    // background.
    window->view().setStatus(QStringLiteral("9600,n,8,1"));
    showActive();
    QCOMPARE(label->palette().color(QPalette::Window), QColor(255, 192, 128));
    QCOMPARE(label->palette().color(QPalette::WindowText), QColor(Qt::black));
    QCOMPARE(control("txtrecv")->palette().color(QPalette::Base), dark.color(QPalette::Base));
    QCOMPARE(control("cmdread")->palette().color(QPalette::ButtonText),
             dark.color(QPalette::ButtonText));
    QCOMPARE(window->palette().color(QPalette::Window), dark.color(QPalette::Window));

    // As drawn: the darkest pixel of the line is its text, and it is dark.
    const QImage image = label->grab().toImage();
    // Starts at the brightest grey, so any pixel can lower it. The background (255, 192, 128) has
    // a qGray of 203 and the theme's light text 238, so with that text the result could not come
    // below 203; black strokes bring it under the limit of 64.
    int darkest = 255;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            darkest = std::min(darkest, qGray(image.pixel(x, y)));
    QVERIFY2(darkest < 64, qPrintable(QString::number(darkest)));
}

void TestLayout::centredWhenShown() {
    showActive();
    // The area left free by panels, and below the window with its frame, since that is what is
    // seen as centred. Centres are whole pixels, so each axis may be off by one through rounding,
    // which makes two in the sum.
    const QRect screen = window->screen()->availableGeometry();
    const QPoint offset = window->frameGeometry().center() - screen.center();
    QVERIFY2(offset.manhattanLength() <= 2, qPrintable(QDebug::toString(offset)));
}

void TestLayout::tabOrder_data() {
    QTest::addColumn<int>("selected"); // the option selected before, 0 for none
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("no option selected") << 0 << names(kTabStopsNoneSelected);
    QTest::newRow("COM2 selected") << 2 << names(kTabStopsCom2);
    QTest::newRow("COM5 selected") << 5 << names(kTabStopsCom5);
}

void TestLayout::tabOrder() {
    QFETCH(int, selected);
    QFETCH(QStringList, expected);
    // Selected without its Click: no port is tried, nothing else changes.
    if (selected)
        window->findChild<OptionButton*>(QStringLiteral("Optcom%1").arg(selected))
            ->setChecked(true);
    showActive();
    QCOMPARE(QApplication::focusWidget(), control("txtrecv"));
    QStringList forward;
    // As many presses as there are stops, so the last one has to land on the pane again. Each key
    // goes to whichever widget has the focus by then.
    for (qsizetype i = 0; i < expected.size(); ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        forward << QApplication::focusWidget()->objectName();
    }
    QCOMPARE(forward, expected);

    // Backwards: the same stops in reverse, round to the pane again.
    QStringList backward;
    for (qsizetype i = 0; i < expected.size(); ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
        backward << QApplication::focusWidget()->objectName();
    }
    // The forward list ends with the pane, where the backward walk starts, so it is skipped at the
    // front and put at the end: with no option selected, cmd_port_search, list_port and so on to
    // Optcom1, then txtrecv.
    QStringList expectedBack(expected.rbegin() + 1, expected.rend());
    expectedBack << QStringLiteral("txtrecv");
    QCOMPARE(backward, expectedBack);
    // Tab passes over hidden widgets, which is why this button is in none of the lists.
    QVERIFY(!control("cmd_search_qarn5rsu")->isVisible());
}

void TestLayout::maximiseMovesNothing() {
    showActive();
    QHash<QString, QRect> before;
    // Taken after showing, so that only the maximising lies between the two readings. Unnamed
    // widgets are left out because the comparison looks them up by name.
    for (QWidget* w : window->findChildren<QWidget*>())
        if (!w->objectName().isEmpty()) before.insert(w->objectName(), w->geometry());
    window->showMaximized();
    QTRY_VERIFY(window->isMaximized());
    // The state can change before the new size arrives, so the size is waited for too. On a screen
    // whose free area is just the window's opening size it cannot grow, and that counts as done.
    QTRY_VERIFY(window->width() > 738 || window->height() > 345 ||
                window->screen()->availableGeometry().size() == QSize(738, 345));
    for (const Expected& e : kControls) {
        QWidget* w = control(e.name);
        QCOMPARE(w->geometry(), before.value(QString::fromLatin1(e.name)));
        // Nested controls are brought to window coordinates first: list_port at (16, 24) in Frame1
        // at (272, 208) becomes (288, 232), and with its 89 by 88 it must lie within the opening
        // 738 by 345.
        const QRect inWindow(w->mapTo(window.get(), QPoint(0, 0)), w->size());
        QVERIFY(QRect(0, 0, 738, 345).contains(inWindow));
    }
}

// Widgets need a full QApplication, which this macro creates.
QTEST_MAIN(TestLayout)
#include "tst_layout.moc"
