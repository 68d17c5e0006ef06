#pragma once
// The small layer over Qt's buttons that the window's handlers are written
// against: Click comes from the operator and, nested inside the call, from
// code that selects an option or changes a box, as the handlers expect.
#include <QCheckBox>
#include <QPushButton>
#include <QRadioButton>
#include <vector>

// One option of a group. An operator's click always selects it and raises
// Click, also when it was selected already; the handler decides what to do.
// The arrow keys move to the group's next or previous option and select it.
class OptionButton : public QRadioButton {
    Q_OBJECT
public:
    using QRadioButton::QRadioButton;

signals:
    void Click();
    void arrowPressed(bool forward);

protected:
    void nextCheckState() override; // a click selects, never deselects
    void keyPressEvent(QKeyEvent* event) override;
};

// Exclusivity of a set of options, kept by hand: Qt's exclusive groups do
// not let code clear the selection, and none is selected at start. The
// group is one stop of the Tab key: the selected option, or the first when
// none is; the arrow keys move within it.
class OptionGroup : public QObject {
    Q_OBJECT
public:
    explicit OptionGroup(QObject* parent = nullptr);
    void add(OptionButton* button);

    // Selects, deselects the others and raises the option's Click before it
    // returns; selecting the option that is selected already raises nothing.
    void select(OptionButton* button);
    void clear(OptionButton* button); // raises nothing
    OptionButton* selected() const;   // nullptr when none is

private:
    void clearOthers(OptionButton* keep);
    void step(OptionButton* from, bool forward);
    void updateTabStop();
    std::vector<OptionButton*> buttons_;
};

// A command button that Enter and Return press as Space does; a held key
// presses it once.
class CommandButton : public QPushButton {
    Q_OBJECT
public:
    using QPushButton::QPushButton;

protected:
    void keyPressEvent(QKeyEvent* event) override;
};

// A check box with the states 0 clear, 1 checked and 2 grayed; only code
// can gray it. An operator's click goes 0 -> 1 and 1 or 2 -> 0.
class CheckBox : public QCheckBox {
    Q_OBJECT
public:
    explicit CheckBox(QWidget* parent = nullptr);
    int state() const;
    // Raises Click, nested, when the state changes. Throws std::invalid_argument
    // for a state other than 0, 1 or 2.
    void setState(int state);

signals:
    void Click();

protected:
    void nextCheckState() override;
};
