// The widget layer: option buttons that code can select and clear, check
// boxes with three states, and a Click for every change, nested inside the
// call that made it, as the window's handlers expect.
#include "controls.h"

#include <QtTest>
#include <memory>

// Each test gets a fresh form with three options, a check box and a button, and counts their
// clicks through handlers connected in init(). Qt Test runs init() and cleanup() around every test
// function and every data row, so no count or selection carries over.
class TestControls : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup() { form.reset(); }

    void codeSelectRaisesClickNested();
    void codeSelectOfSelectedAndClearRaiseNothing();
    void clickInsideClick();
    void operatorClicksOption_data();
    void operatorClicksOption();
    void keyboardSelectsOption();
    void groupIsOneTabStop();
    void commandButtonKeys_data();
    void commandButtonKeys();
    void checkBox_data();
    void checkBox();
    void operatorNeverGraysBox();
    void badStateRefused();

private:
    // Deleting the form deletes its child widgets, so the raw pointers below are good only between
    // init() and cleanup().
    std::unique_ptr<QWidget> form;
    OptionGroup* group = nullptr;
    std::vector<OptionButton*> options;
    // One count per option, at the same index as in options.
    std::vector<int> optionClicks;
    CheckBox* box = nullptr;
    int boxClicks = 0;
    CommandButton* button = nullptr;
    int buttonClicks = 0;
    // Returns indices rather than one option, so a comparison also fails when two options are
    // checked at once.
    std::vector<int> checked() const {
        std::vector<int> out;
        for (std::size_t i = 0; i < options.size(); ++i)
            if (options[i]->isChecked()) out.push_back(int(i));
        return out;
    }
};

void TestControls::init() {
    form = std::make_unique<QWidget>();
    form->resize(200, 200);
    group = new OptionGroup(form.get());
    options.clear();
    // Must be sized before any Click arrives, because the handlers index it without a check.
    optionClicks.assign(3, 0);
    for (int i = 0; i < 3; ++i) {
        auto* option = new OptionButton(QStringLiteral("COM%1").arg(i + 1), form.get());
        // Tops at 10, 34 and 58 with a height of 17 keep the options apart, so a mouse click at
        // the centre of one cannot land on another.
        option->setGeometry(10, 10 + 24 * i, 65, 17);
        group->add(option);
        // Captures i by value; a reference would dangle once the loop is over.
        connect(option, &OptionButton::Click, this, [this, i] { ++optionClicks[i]; });
        options.push_back(option);
    }
    box = new CheckBox(form.get());
    box->setText(QStringLiteral("DTR"));
    box->setGeometry(100, 10, 49, 17);
    boxClicks = 0;
    connect(box, &CheckBox::Click, this, [this] { ++boxClicks; });
    button = new CommandButton(QStringLiteral("Enq"), form.get());
    button->setGeometry(100, 40, 80, 25);
    buttonClicks = 0;
    connect(button, &QPushButton::clicked, this, [this] { ++buttonClicks; });
    form->show();
    // Mouse and focus tests need a window that is really on screen.
    QVERIFY(QTest::qWaitForWindowExposed(form.get()));
}

void TestControls::codeSelectRaisesClickNested() {
    QVERIFY(checked().empty()); // none at start
    // True only while the second select() runs. A Click delivered later, from the event loop,
    // would find it false again and leave sawSelected false.
    bool inside = false;
    bool sawSelected = false;
    connect(options[1], &OptionButton::Click, this,
            [&] { sawSelected = inside && options[1]->isChecked() && !options[0]->isChecked(); });
    group->select(options[0]);
    inside = true;
    group->select(options[1]);
    inside = false;
    QVERIFY(sawSelected); // raised before select() returned, already selected
    // Option 0 has the one Click from its own selection; being deselected by option 1 adds none.
    QCOMPARE(optionClicks, (std::vector<int>{1, 1, 0}));
    QCOMPARE(checked(), std::vector<int>{1});
    QCOMPARE(group->selected(), options[1]);
}

void TestControls::codeSelectOfSelectedAndClearRaiseNothing() {
    group->select(options[2]);
    // The repeat is the point: the count below must stay at 1.
    group->select(options[2]);
    QCOMPARE(optionClicks, (std::vector<int>{0, 0, 1}));
    group->clear(options[2]);
    QCOMPARE(optionClicks, (std::vector<int>{0, 0, 1}));
    QVERIFY(checked().empty());
    QCOMPARE(group->selected(), nullptr);
    // Clearing one that is not selected leaves the selected one alone.
    group->select(options[0]);
    group->clear(options[1]);
    QCOMPARE(checked(), std::vector<int>{0});
}

void TestControls::clickInsideClick() {
    // A handler that changes other controls: their Clicks run inside it.
    QStringList order;
    // The handler in init() only counts, so this second one can record the order without
    // disturbing it.
    connect(options[0], &OptionButton::Click, this, [&] {
        order << "option begin";
        box->setState(1);
        order << "option end";
    });
    connect(box, &CheckBox::Click, this, [&] { order << "box"; });
    QTest::mouseClick(options[0], Qt::LeftButton);
    // A queued Click would put "box" after "option end".
    QCOMPARE(order, (QStringList{"option begin", "box", "option end"}));
    QCOMPARE(boxClicks, 1);
    QCOMPARE(optionClicks[0], 1);
}

void TestControls::operatorClicksOption_data() {
    QTest::addColumn<int>("selectedBefore"); // -1: none
    QTest::addColumn<int>("clicked");
    QTest::newRow("none selected") << -1 << 1;
    QTest::newRow("another selected") << 0 << 2;
    QTest::newRow("itself selected") << 1 << 1; // stays selected, Click all the same
}

void TestControls::operatorClicksOption() {
    QFETCH(int, selectedBefore);
    QFETCH(int, clicked);
    if (selectedBefore >= 0) group->select(options[selectedBefore]);
    // Copied after the preparing select(), which raises a Click of its own. For "another selected"
    // the counts go from {1, 0, 0} to an expected {1, 0, 1}; for "itself selected" from {0, 1, 0}
    // to {0, 2, 0}.
    std::vector<int> expected = optionClicks;
    ++expected[clicked];
    QTest::mouseClick(options[clicked], Qt::LeftButton);
    QCOMPARE(optionClicks, expected);
    QCOMPARE(checked(), std::vector<int>{clicked});
}

void TestControls::keyboardSelectsOption() {
    // Keyboard focus needs an active window, not just a visible one.
    form->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(form.get()));
    options[2]->setFocus();
    QTest::keyClick(options[2], Qt::Key_Space);
    QCOMPARE(optionClicks, (std::vector<int>{0, 0, 1}));
    QCOMPARE(checked(), std::vector<int>{2});
    // The arrows move through the group, round at its ends, selecting as
    // they go, each with one Click.
    QTest::keyClick(options[2], Qt::Key_Down);
    QCOMPARE(QApplication::focusWidget(), options[0]);
    QCOMPARE(checked(), std::vector<int>{0});
    QTest::keyClick(options[0], Qt::Key_Up);
    // Up has wrapped from option 0 to option 2, so Left is sent there and ends on option 1.
    QTest::keyClick(options[2], Qt::Key_Left);
    QCOMPARE(QApplication::focusWidget(), options[1]);
    QCOMPARE(checked(), std::vector<int>{1});
    // Space gives option 2 its first Click, Down gives option 0 one, Up gives option 2 its second
    // and Left gives option 1 one.
    QCOMPARE(optionClicks, (std::vector<int>{1, 1, 2}));
}

// Tab reaches the group once, at the selected option or else the first;
// the arrows still move inside it. The form's chain: the three options,
// the box, the button.
void TestControls::groupIsOneTabStop() {
    form->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(form.get()));
    // Sends the key to whatever has the focus now and returns where the focus went, so each call
    // below continues from the one before.
    auto tab = [](bool forward) {
        QTest::keyClick(QApplication::focusWidget(), forward ? Qt::Key_Tab : Qt::Key_Backtab,
                        forward ? Qt::NoModifier : Qt::ShiftModifier);
        return QApplication::focusWidget();
    };
    // Starting at the end of the chain makes the first Tab wrap round to the group.
    button->setFocus();
    QTRY_COMPARE(QApplication::focusWidget(), button);
    QCOMPARE(tab(true), options[0]);
    QCOMPARE(tab(true), box);
    QCOMPARE(tab(false), options[0]);
    QTest::keyClick(options[0], Qt::Key_Down);
    QCOMPARE(QApplication::focusWidget(), options[1]);
    QCOMPARE(checked(), std::vector<int>{1});
    QCOMPARE(tab(true), box);
    QCOMPARE(tab(false), options[1]);
    // Going back from option 1 must skip option 0 and wrap to the button.
    QCOMPARE(tab(false), button);
    QCOMPARE(tab(true), options[1]);
    // A selection that code clears gives the stop back to the first.
    group->clear(options[1]);
    // The focus is still on option 1 although it is no longer selected; leaving and coming back
    // shows where the stop is now.
    QCOMPARE(tab(true), box);
    QCOMPARE(tab(false), options[0]);
    // Code that selects moves the stop too.
    group->select(options[2]);
    // The focus is on option 0 while option 2 is selected, and Shift+Tab still leaves the group in
    // one step.
    QCOMPARE(tab(false), button);
    QCOMPARE(tab(true), options[2]);
    QCOMPARE(tab(true), box);
    // A click still takes the focus to any option.
    QTest::mouseClick(options[0], Qt::LeftButton);
    QCOMPARE(QApplication::focusWidget(), options[0]);
}

void TestControls::commandButtonKeys_data() {
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("repeats"); // auto-repeated presses after the first
    QTest::addColumn<int>("clicks");
    QTest::newRow("Space") << int(Qt::Key_Space) << 0 << 1;
    QTest::newRow("Return") << int(Qt::Key_Return) << 0 << 1;
    QTest::newRow("Enter (keypad)") << int(Qt::Key_Enter) << 0 << 1;
    // Six presses in all, the first and five repeats, for one click.
    QTest::newRow("Return held") << int(Qt::Key_Return) << 5 << 1;
    QTest::newRow("other key") << int(Qt::Key_A) << 0 << 0;
}

// A focused command button; nothing here makes it a dialog's default.
void TestControls::commandButtonKeys() {
    QFETCH(int, key);
    QFETCH(int, repeats);
    QFETCH(int, clicks);
    form->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(form.get()));
    button->setFocus();
    QTRY_COMPARE(QApplication::focusWidget(), button);
    QVERIFY(!button->isDefault());
    const auto k = Qt::Key(key);
    const QString text = k == Qt::Key_Space ? " " : k == Qt::Key_A ? "a" : "\r";
    // The events are built by hand because the auto-repeat flag has to be set on some of them.
    QKeyEvent press(QEvent::KeyPress, k, Qt::NoModifier, text);
    QApplication::sendEvent(button, &press);
    for (int i = 0; i < repeats; ++i) {
        // The last argument marks the press as auto-repeat; no release comes between, as with a
        // key held down.
        QKeyEvent again(QEvent::KeyPress, k, Qt::NoModifier, text, true);
        QApplication::sendEvent(button, &again);
    }
    QKeyEvent release(QEvent::KeyRelease, k, Qt::NoModifier, text);
    QApplication::sendEvent(button, &release);
    // Checked after the release, since a Qt button clicks on the release of Space, not on its
    // press.
    QCOMPARE(buttonClicks, clicks);
}

void TestControls::checkBox_data() {
    QTest::addColumn<int>("before");
    QTest::addColumn<int>("set"); // -1: the operator clicks it
    QTest::addColumn<int>("after");
    QTest::addColumn<int>("clicks");
    // The columns read before, set, after, clicks: this row goes from 0 to 1 with one Click, while
    // the next sets 1 over 1 and expects none.
    QTest::newRow("code 0 -> 1") << 0 << 1 << 1 << 1;
    QTest::newRow("code 1 -> 1") << 1 << 1 << 1 << 0;
    QTest::newRow("code 1 -> 0") << 1 << 0 << 0 << 1;
    QTest::newRow("code 0 -> 0") << 0 << 0 << 0 << 0;
    QTest::newRow("code 1 -> 2") << 1 << 2 << 2 << 1;
    QTest::newRow("code 2 -> 2") << 2 << 2 << 2 << 0;
    QTest::newRow("code 2 -> 0") << 2 << 0 << 0 << 1;
    QTest::newRow("click 0") << 0 << -1 << 1 << 1;
    QTest::newRow("click 1") << 1 << -1 << 0 << 1;
    // The operator's click on a grayed box clears it, the same result as on a checked one.
    QTest::newRow("click 2") << 2 << -1 << 0 << 1;
}

void TestControls::checkBox() {
    QFETCH(int, before);
    QFETCH(int, set);
    QFETCH(int, after);
    QFETCH(int, clicks);
    QCOMPARE(box->state(), 0);
    box->setState(before);
    // Reaching the starting state may itself raise a Click, as for before = 1, and that one must
    // not count.
    boxClicks = 0;
    if (set < 0)
        QTest::mouseClick(box, Qt::LeftButton);
    else
        box->setState(set);
    QCOMPARE(box->state(), after);
    QCOMPARE(boxClicks, clicks);
    // Indexed by the state number, to check that what Qt displays agrees with state().
    static constexpr Qt::CheckState shown[] = {Qt::Unchecked, Qt::Checked, Qt::PartiallyChecked};
    QCOMPARE(box->checkState(), shown[after]);
}

void TestControls::operatorNeverGraysBox() {
    for (int i = 0; i < 6; ++i) {
        QTest::mouseClick(box, Qt::LeftButton);
        // Clicks 1, 3 and 5 check the box and 2, 4 and 6 clear it, so 2 never appears.
        QCOMPARE(box->state(), i % 2 == 0 ? 1 : 0);
    }
    box->setFocus();
    QTest::keyClick(box, Qt::Key_Space);
    QCOMPARE(box->state(), 1);
    // Six mouse clicks and one Space.
    QCOMPARE(boxClicks, 7);
}

void TestControls::badStateRefused() {
    QVERIFY_THROWS_EXCEPTION(std::invalid_argument, box->setState(3));
    QVERIFY_THROWS_EXCEPTION(std::invalid_argument, box->setState(-1));
    // A refused value must leave both the state and the Click count untouched.
    QCOMPARE(box->state(), 0);
    QCOMPARE(boxClicks, 0);
}

QTEST_MAIN(TestControls)
#include "tst_controls.moc"
