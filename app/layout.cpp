/*
 * Builds the main window's controls from one table. buildMainControls() first creates and places a
 * widget for each row, then chains them for the Tab key, and last looks them up by name to fill
 * the typed pointers it returns. The casts there are unchecked, so a row's name, its kind and the
 * pointer type have to be changed together. The widgets belong to their Qt parents, the window or
 * a frame, and the returned structure only points to them.
 */
#include "layout.h"

#include "controls.h"
#include "recvpane.h"

#include <QGroupBox>
#include <QHash>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <algorithm>
#include <vector>

namespace {
// Picks the widget class in create(); for instance, Option becomes an OptionButton and TextBox a
// RecvPane.
enum class Kind { Label, TextBox, Frame, Option, Check, List, Button };

// One control. Positions are in pixels from the corner of the parent, not of the window: Optcom1
// at 16,24 in comport, itself at 24,208, appears at 40,232 in the window.
struct Row {
    const char* name;
    Kind kind;
    // Otherwise the name of a frame whose row stands earlier in the table.
    const char* in; // nullptr: the window's client area
    const char* caption;
    int x, y, w, h;
    // Place in the Tab chain, independent of the row's place in the table: cmdread has 5 and so
    // comes between Optcom2 and Optcom3. Values are unique, since the sort promises no order among
    // equals.
    int tab;
};

// clang-format off
constexpr Row kRows[] = {
    {"Label",                Kind::Label,    nullptr,    "",                       24,  16, 697,  25,  1},
    {"txtrecv",              Kind::TextBox,  nullptr,    "",                       24,  48, 697, 145,  0},
    {"comport",              Kind::Frame,    nullptr,    kCaptionComport,          24, 208, 161, 129,  2},
    {"Optcom1",              Kind::Option,   "comport",  kCaptionOptcom[0],        16,  24,  65,  17,  3},
    {"Optcom2",              Kind::Option,   "comport",  kCaptionOptcom[1],        16,  48,  65,  17,  4},
    {"Optcom3",              Kind::Option,   "comport",  kCaptionOptcom[2],        16,  72,  65,  17,  6},
    {"Optcom4",              Kind::Option,   "comport",  kCaptionOptcom[3],        16,  96,  65,  17,  7},
    {"Optcom5",              Kind::Option,   "comport",  kCaptionOptcom[4],        88,  24,  65,  17,  8},
    {"Optcom6",              Kind::Option,   "comport",  kCaptionOptcom[5],        88,  48,  65,  17,  9},
    {"Optcom7",              Kind::Option,   "comport",  kCaptionOptcom[6],        88,  72,  65,  17, 10},
    {"Optcom8",              Kind::Option,   "comport",  kCaptionOptcom[7],        88,  96,  65,  17, 11},
    {"Frame2",               Kind::Frame,    nullptr,    "",                      192, 208,  73, 129, 15},
    {"chkdtr",               Kind::Check,    "Frame2",   kCaptionChkdtr,           16,  24,  49,  17, 16},
    {"chkrts",               Kind::Check,    "Frame2",   kCaptionChkrts,           16,  48,  49,  17, 17},
    {"Frame1",               Kind::Frame,    nullptr,    kCaptionFrame1,          272, 208, 121, 129, 14},
    {"list_port",            Kind::List,     "Frame1",   "",                       16,  24,  89,  88, 18},
    {"cmd_search_qarn5rsu",  Kind::Button,   nullptr,    kCaptionSearchQarn5rsu,  400, 216, 145,  25, 20},
    {"cmdread",              Kind::Button,   nullptr,    kCaptionCmdread,         616, 216, 105,  25,  5},
    {"cmd_enq",              Kind::Button,   nullptr,    kCaptionCmdEnq,          616, 248, 105,  25, 12},
    {"cmd_rsusb_version",    Kind::Button,   nullptr,    kCaptionCmdRsusbVersion, 616, 280, 105,  25, 13},
    {"cmd_port_search",      Kind::Button,   nullptr,    kCaptionCmdPortSearch,   616, 312, 105,  25, 19},
};
// clang-format on

QWidget* create(const Row& row, QWidget* parent) {
    // Captions are stored as UTF-8 bytes; kinds that show no caption ignore the result.
    const QString caption = QString::fromUtf8(row.caption);
    switch (row.kind) {
    case Kind::Label: {
        auto* label = new QLabel(caption, parent);
        // The status line is the one coloured control: opaque light orange,
        // and its text dark on every theme, or a dark one would draw it
        // light on the orange.
        label->setAutoFillBackground(true);
        // A copy of the label's palette, so the roles not set below keep the theme's colours; it
        // takes effect at setPalette().
        QPalette palette = label->palette();
        palette.setColor(QPalette::Window, QColor(255, 192, 128));
        palette.setColor(QPalette::WindowText, QColor(Qt::black));
        label->setPalette(palette);
        label->setFrameShape(QFrame::NoFrame);
        label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        return label;
    }
    case Kind::TextBox:
        return new RecvPane(parent);
    case Kind::Frame:
        return new QGroupBox(caption, parent);
    case Kind::Option:
        return new OptionButton(caption, parent);
    case Kind::Check: {
        // This constructor takes only a parent, so the caption is set afterwards.
        auto* box = new CheckBox(parent);
        box->setText(caption);
        return box;
    }
    case Kind::List: {
        auto* list = new QListWidget(parent);
        // Entries stay in the order in which they are added.
        list->setSortingEnabled(false);
        list->setSelectionMode(QAbstractItemView::SingleSelection);
        return list;
    }
    case Kind::Button:
        // The class matters here: a plain QPushButton would not get the Enter and Return handling
        // of CommandButton.
        return new CommandButton(caption, parent);
    }
    // No present kind gets here. One added without a case would, and the caller uses the pointer
    // at once, so a new kind needs its own case above.
    return nullptr;
}
} // namespace

MainControls buildMainControls(QWidget* window) {
    QHash<QString, QWidget*> made;
    for (const Row& row : kRows) {
        // The frame must already be made: a lookup that fails gives nullptr, and a widget without
        // a parent becomes a window of its own.
        QWidget* parent = row.in ? made.value(QString::fromLatin1(row.in)) : window;
        QWidget* w = create(row, parent);
        w->setObjectName(QString::fromLatin1(row.name));
        // Places are fixed and no layout manager is involved, so resizing the window moves
        // nothing.
        w->setGeometry(row.x, row.y, row.w, row.h);
        made.insert(w->objectName(), w);
    }

    // Tab visits the controls in the order of their tab index; those that
    // take no focus (status line, frames) and the hidden button are passed over.
    std::vector<const Row*> byTab;
    for (const Row& row : kRows)
        byTab.push_back(&row);
    // Sorts pointers, leaving the table itself in creation order, which the parent lookup depends
    // on.
    std::sort(byTab.begin(), byTab.end(), [](auto* a, auto* b) { return a->tab < b->tab; });
    // Each call puts the second widget right after the first, so the pairs must run from the
    // front: txtrecv then Label, Label then comport, and so on. It needs a pass of its own because
    // neighbours in this order may be made far apart.
    for (std::size_t i = 1; i < byTab.size(); ++i)
        QWidget::setTabOrder(made.value(QString::fromLatin1(byTab[i - 1]->name)),
                             made.value(QString::fromLatin1(byTab[i]->name)));

    // A name missing from the table gives nullptr here, with no error.
    auto get = [&made](const QString& name) { return made.value(name); };
    MainControls c{};
    c.Label = static_cast<QLabel*>(get(QStringLiteral("Label")));
    c.txtrecv = static_cast<RecvPane*>(get(QStringLiteral("txtrecv")));
    c.comport = static_cast<QGroupBox*>(get(QStringLiteral("comport")));
    // The array counts from 0 and the names from 1: Optcom[0] is "Optcom1" and Optcom[7] is
    // "Optcom8".
    for (int i = 0; i < 8; ++i)
        c.Optcom[i] = static_cast<OptionButton*>(get(QStringLiteral("Optcom%1").arg(i + 1)));
    c.Frame2 = static_cast<QGroupBox*>(get(QStringLiteral("Frame2")));
    c.chkdtr = static_cast<CheckBox*>(get(QStringLiteral("chkdtr")));
    c.chkrts = static_cast<CheckBox*>(get(QStringLiteral("chkrts")));
    c.Frame1 = static_cast<QGroupBox*>(get(QStringLiteral("Frame1")));
    c.list_port = static_cast<QListWidget*>(get(QStringLiteral("list_port")));
    // The buttons are made as CommandButton and held through its base class; their key handling is
    // virtual and still applies.
    c.cmd_search_qarn5rsu = static_cast<QPushButton*>(get(QStringLiteral("cmd_search_qarn5rsu")));
    c.cmdread = static_cast<QPushButton*>(get(QStringLiteral("cmdread")));
    c.cmd_enq = static_cast<QPushButton*>(get(QStringLiteral("cmd_enq")));
    c.cmd_rsusb_version = static_cast<QPushButton*>(get(QStringLiteral("cmd_rsusb_version")));
    c.cmd_port_search = static_cast<QPushButton*>(get(QStringLiteral("cmd_port_search")));

    // Created hidden, and nothing ever shows it.
    c.cmd_search_qarn5rsu->setVisible(false);
    // Hiding it explicitly matters: showing the window also shows its children, except those
    // hidden this way.
    return c;
}
