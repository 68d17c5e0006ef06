/*
 * Turns Qt's button signals into Click and keeps a set of options exclusive. An operator's click
 * runs nextCheckState() and then reaches clicked(), from which Click is raised. Code changes state
 * through select() or setState(), where Qt emits no clicked(), so these raise Click themselves,
 * after the change and before they return. Handlers on both paths therefore see the new state.
 */
#include "controls.h"

#include <QKeyEvent>
#include <algorithm>
#include <stdexcept>

void OptionButton::nextCheckState() {
    // clicked() follows and the group clears the others from there.
    setChecked(true);
}

void OptionButton::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
    case Qt::Key_Down:
    case Qt::Key_Right:
        emit arrowPressed(true);
        return;
    case Qt::Key_Up:
    case Qt::Key_Left:
        emit arrowPressed(false);
        return;
    default:
        QRadioButton::keyPressEvent(event);
    }
}

OptionGroup::OptionGroup(QObject* parent) : QObject(parent) {}

void OptionGroup::add(OptionButton* button) {
    // Radio buttons under one parent exclude each other by default, and Qt then refuses to uncheck
    // the checked one, so clear() would have no effect.
    button->setAutoExclusive(false);
    buttons_.push_back(button);
    connect(button, &QAbstractButton::clicked, this, [this, button] {
        clearOthers(button);
        emit button->Click();
    });
    // toggled() comes from operator and code alike, so the Tab stop also follows clear(). While
    // the old and new option are briefly both checked, the stop may be the old one; unchecking it
    // toggles again and corrects that.
    connect(button, &QAbstractButton::toggled, this, &OptionGroup::updateTabStop);
    connect(button, &OptionButton::arrowPressed, this,
            [this, button](bool forward) { step(button, forward); });
    updateTabStop();
}

// The others still take the focus from a click or an arrow key.
void OptionGroup::updateTabStop() {
    OptionButton* stop = selected();
    if (!stop && !buttons_.empty()) stop = buttons_.front();
    for (auto* b : buttons_)
        b->setFocusPolicy(b == stop ? Qt::StrongFocus : Qt::ClickFocus);
}

// As an operator's click on the option reached: it takes the focus and is
// selected, with its Click.
void OptionGroup::step(OptionButton* from, bool forward) {
    const auto it = std::find(buttons_.begin(), buttons_.end(), from);
    if (it == buttons_.end()) return;
    const auto n = std::ptrdiff_t(buttons_.size());
    // Going back is n - 1 steps forward, which keeps the remainder from being negative. With 8
    // options, back from index 0 gives 7 % 8 = 7, and forward from 7 gives 8 % 8 = 0.
    const auto at = (it - buttons_.begin() + (forward ? 1 : n - 1)) % n;
    OptionButton* to = buttons_[std::size_t(at)];
    to->setFocus(Qt::TabFocusReason);
    to->click();
}

void OptionGroup::select(OptionButton* button) {
    if (button->isChecked()) return;
    button->setChecked(true);
    clearOthers(button);
    emit button->Click();
}

void OptionGroup::clear(OptionButton* button) {
    button->setChecked(false);
}

OptionButton* OptionGroup::selected() const {
    const auto it =
        std::find_if(buttons_.begin(), buttons_.end(), [](auto* b) { return b->isChecked(); });
    return it == buttons_.end() ? nullptr : *it;
}

void OptionGroup::clearOthers(OptionButton* keep) {
    for (auto* b : buttons_)
        if (b != keep) b->setChecked(false);
}

void CommandButton::keyPressEvent(QKeyEvent* event) {
    if (event->key() != Qt::Key_Return && event->key() != Qt::Key_Enter) {
        QPushButton::keyPressEvent(event);
        return;
    }
    // Repeats of a held key are swallowed too: accepting them below keeps them from travelling on
    // to the parent widget.
    if (!event->isAutoRepeat()) click();
    event->accept();
}

CheckBox::CheckBox(QWidget* parent) : QCheckBox(parent) {
    setTristate(true);
    connect(this, &QAbstractButton::clicked, this, &CheckBox::Click);
}

int CheckBox::state() const {
    switch (checkState()) {
    case Qt::Unchecked:
        return 0;
    case Qt::Checked:
        return 1;
    case Qt::PartiallyChecked:
        return 2;
    }
    return 0;
}

void CheckBox::setState(int state) {
    static constexpr Qt::CheckState kStates[] = {Qt::Unchecked, Qt::Checked, Qt::PartiallyChecked};
    if (state < 0 || state > 2) throw std::invalid_argument("check box state must be 0, 1 or 2");
    // The parameter hides the method of the same name, hence this->. Setting the present state
    // again raises no Click, which also ends a handler that sets it from inside Click.
    if (state == this->state()) return;
    setCheckState(kStates[state]);
    emit Click();
}

void CheckBox::nextCheckState() {
    // A three-state box would by default let clicks reach gray; this override leaves that state to
    // setState().
    setCheckState(checkState() == Qt::Unchecked ? Qt::Checked : Qt::Unchecked);
}
