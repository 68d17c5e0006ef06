#include "controls.h"

#include <algorithm>
#include <stdexcept>

void OptionButton::nextCheckState() {
    // clicked() follows and the group clears the others from there.
    setChecked(true);
}

OptionGroup::OptionGroup(QObject* parent) : QObject(parent) {}

void OptionGroup::add(OptionButton* button) {
    button->setAutoExclusive(false);
    buttons_.push_back(button);
    connect(button, &QAbstractButton::clicked, this, [this, button] {
        clearOthers(button);
        emit button->Click();
    });
}

void OptionGroup::select(OptionButton* button) {
    if (button->isChecked()) return;
    button->setChecked(true);
    clearOthers(button);
    emit button->Click();
}

void OptionGroup::clear(OptionButton* button) { button->setChecked(false); }

OptionButton* OptionGroup::selected() const {
    const auto it =
        std::find_if(buttons_.begin(), buttons_.end(), [](auto* b) { return b->isChecked(); });
    return it == buttons_.end() ? nullptr : *it;
}

void OptionGroup::clearOthers(OptionButton* keep) {
    for (auto* b : buttons_)
        if (b != keep) b->setChecked(false);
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
    static constexpr Qt::CheckState kStates[] = {Qt::Unchecked, Qt::Checked,
                                                 Qt::PartiallyChecked};
    if (state < 0 || state > 2) throw std::invalid_argument("check box state must be 0, 1 or 2");
    if (state == this->state()) return;
    setCheckState(kStates[state]);
    emit Click();
}

void CheckBox::nextCheckState() {
    setCheckState(checkState() == Qt::Unchecked ? Qt::Checked : Qt::Unchecked);
}
