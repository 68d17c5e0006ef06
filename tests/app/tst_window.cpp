// The loaded window on pseudo-terminals: what it tells the operator about
// the devices behind the ports, and the hidden search button staying hidden.
#include "controls.h"
#include "portmaps.h"
#include "qarn5rs.h"
#include "recordingsink.h"

#include <QListWidget>
#include <QPushButton>
#include <QtTest>

class TestWindow : public QObject {
    Q_OBJECT
private slots:
    void tooltipsNameTheDevices();
    void searchButtonStaysHidden();
};

void TestWindow::tooltipsNameTheDevices() {
    Pty com1, com3;
    QVERIFY(com1.ok() && com3.ok());
    QARN5RS window(mapOnto({{1, &com1}, {3, &com3}}));
    RecordingSink sink;
    window.view().setMessageSink(&sink);
    window.load();
    QVERIFY(sink.messages.isEmpty());
    auto* list = window.findChild<QListWidget*>("list_port");
    QCOMPARE(list->count(), 2);
    QCOMPARE(list->item(0)->toolTip(), com1.slavePath());
    QCOMPARE(list->item(1)->toolTip(), com3.slavePath());
    QCOMPARE(window.findChild<OptionButton*>("Optcom1")->toolTip(), com1.slavePath());
    QCOMPARE(window.findChild<OptionButton*>("Optcom3")->toolTip(), com3.slavePath());
    // Discovery found nothing behind COM2, and its option says so.
    QCOMPARE(window.findChild<OptionButton*>("Optcom2")->toolTip(),
             QString("no device in the port map"));
}

void TestWindow::searchButtonStaysHidden() {
    Pty com1, com2;
    QVERIFY(com1.ok() && com2.ok());
    QARN5RS window(mapOnto({{1, &com1}, {2, &com2}}));
    RecordingSink sink;
    window.view().setMessageSink(&sink);
    auto* hidden = window.findChild<QPushButton*>("cmd_search_qarn5rsu");
    window.load();
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // The search runs from the keyboard and leaves its button as it was.
    window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    QTest::keyClick(&window, Qt::Key_F, Qt::ControlModifier | Qt::ShiftModifier);
    QCOMPARE(window.state().searchport, qint16(2));
    QCOMPARE(com2.read(1), QByteArray("\x05"));
    QVERIFY(!hidden->isVisible());
    QVERIFY(!hidden->isVisibleTo(&window));
    QVERIFY(sink.messages.isEmpty());
}

QTEST_MAIN(TestWindow)
#include "tst_window.moc"
