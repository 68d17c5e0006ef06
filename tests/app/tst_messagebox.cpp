// The window's messages: their words, the real modal box once, and the sink
// that tests use in its place.
#include "portmaps.h"
#include "qarn5rs.h"
#include "recordingsink.h"
#include "windowtexts.h"

#include <QAbstractButton>
#include <QLabel>
#include <QMessageBox>
#include <QShortcut>
#include <QTimer>
#include <QtTest>

class TestMessageBox : public QObject {
    Q_OBJECT
private slots:
    void words_data();
    void words();
    void realBox();
    void sinkReplacesBox();
    void searchKeyWhileABoxIsOpen();
};

void TestMessageBox::words_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("utf8");
    QTest::newRow("no COM1") << messageText(LineMessage::NoCom1)
                             << QByteArray("COM 1 통신포트 없습니다.");
    QTest::newRow("no such port") << messageText(LineMessage::NoSuchPort)
                                  << QByteArray("존제 하지 않는 통신포트 입니다.");
    // The program's own, untranslated here (tst_language has them in Korean).
    QTest::newRow("port not open")
        << messageText(DeviceMessage::PortNotOpen) << QByteArray("The port is not open.");
    // A two-digit port shows that the number is put into the text whole.
    QTest::newRow("port lost") << portLostText(12) << QByteArray("Connection to port COM12 lost.");
}

// Byte for byte as the operator has always read them; ours in English.
void TestMessageBox::words() {
    QFETCH(QString, text);
    QFETCH(QByteArray, utf8);
    QCOMPARE(text.toUtf8(), utf8);
}

// message() does not return while its box is open, so the checks can't simply follow it. A timer,
// still served by the box's own event loop, reads the box and closes it.
void TestMessageBox::realBox() {
    QARN5RS window{PortMap()};
    // The defaults differ from the expected values, for example Critical against NoIcon, so a
    // struct that was never filled in cannot pass.
    struct Seen {
        bool found = false;
        QString title, text;
        QMessageBox::Icon icon = QMessageBox::Critical;
        QMessageBox::StandardButtons buttons;
        int buttonCount = 0;
        bool modal = false;
    } seen;
    // Look for the box while exec() runs, note what it shows, press OK.
    QTimer poll;
    QElapsedTimer waited;
    waited.start();
    connect(&poll, &QTimer::timeout, this, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box) {
            // Gives up after 30 seconds: exit() ends the running event loop, message() returns,
            // and the check on seen.found reports the failure instead of the test hanging.
            if (waited.elapsed() > 30000) {
                poll.stop();
                QApplication::exit(1);
            }
            return;
        }
        poll.stop();
        // Everything is copied before the click, since the click closes the box.
        seen = {true,          box->windowTitle(),     box->text(),
                box->icon(),   box->standardButtons(), int(box->buttons().size()),
                box->isModal()};
        box->button(QMessageBox::Ok)->click();
    });
    // Must be started before message(), which blocks until the box is closed.
    poll.start(20);
    window.view().message(LineMessage::NoCom1);
    QVERIFY(seen.found);
    QCOMPARE(seen.title, QString("qarn-5rs"));
    QCOMPARE(seen.text, QString::fromUtf8("COM 1 통신포트 없습니다."));
    QCOMPARE(seen.icon, QMessageBox::NoIcon);
    QCOMPARE(seen.buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
    QCOMPARE(seen.buttonCount, 1);
    QVERIFY(seen.modal);
    // The box must be gone once message() has returned.
    QCOMPARE(QApplication::activeModalWidget(), nullptr);
}

void TestMessageBox::sinkReplacesBox() {
    QARN5RS window{PortMap()};
    RecordingSink sink;
    window.view().setMessageSink(&sink);
    window.view().message(LineMessage::NoSuchPort);
    window.view().message(DeviceMessage::PortNotOpen);
    // Both kinds of message reach the sink, in the order sent and with the same words as
    // messageText() gives.
    QCOMPARE(sink.messages, (QStringList{messageText(LineMessage::NoSuchPort),
                                         messageText(DeviceMessage::PortNotOpen)}));
    QCOMPARE(QApplication::activeModalWidget(), nullptr);
}

// Ctrl+Shift+F can reach the window behind an open box where no window
// manager moves the focus to the box (a second press queued before the box
// took it): a search started there raises its own box inside this one,
// which the operator may never see. The shortcut is activated here as such
// a key activates it (offscreen, the key itself goes to the box); it does
// nothing while a box is up, and works once the box is closed.
void TestMessageBox::searchKeyWhileABoxIsOpen() {
    Pty com1, com2;
    QVERIFY(com1.ok() && com2.ok());
    QARN5RS window{mapOnto({{1, &com1}, {2, &com2}})};
    RecordingSink sink;
    window.view().setMessageSink(&sink);
    window.load();
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QVERIFY(window.comm().PortOpen());
    window.view().setMessageSink(nullptr); // the real box from here on
    const auto status = [&] { return window.findChild<QLabel*>("Label")->text(); };
    QShortcut* key = nullptr;
    for (QShortcut* s : window.findChildren<QShortcut*>())
        if (s->key() == QKeySequence(QStringLiteral("Ctrl+Shift+F"))) key = s;
    QVERIFY(key);
    QStringList boxes;
    QString statusInTheBox;
    QTimer poll;
    connect(&poll, &QTimer::timeout, this, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box) return;
        boxes << box->text();
        if (boxes.size() == 1) {
            emit key->activated();
            statusInTheBox = status();
        }
        box->button(QMessageBox::Ok)->click();
    });
    poll.start(20);
    window.view().message(LineMessage::NoSuchPort);
    poll.stop();
    QCOMPARE(boxes, QStringList{messageText(LineMessage::NoSuchPort)});
    QCOMPARE(statusInTheBox, QString("9600,n,8,1"));
    QCOMPARE(window.comm().CommPort(), short(1));
    emit key->activated();
    QCOMPARE(status(), QString("COM2 PORT ON"));
}

QTEST_MAIN(TestMessageBox)
#include "tst_messagebox.moc"
