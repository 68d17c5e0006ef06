// The QARN-5RSU port search's wait, in the real window on ptys: any ACK
// that comes while it waits completes it, whichever command it answers and
// on whichever port it comes, and the status line then names the port the
// search moved to. That text is the window's own, the same byte for byte
// under every locale: CTest runs this test under an English and a Korean
// one (tst_searchwait, tst_searchwait_ko).
#include "commandline.h"
#include "windowfixture.h"
#include "windowtexts.h"

namespace {
const QString kConnected12 = QString::fromUtf8("QARN-5RSU 연결된 포트 COM12");

void startSearch(WindowFixture& f, Pty& com12) {
    QTest::keyClick(f.window.get(), Qt::Key_F, Qt::ControlModifier | Qt::ShiftModifier);
    QCOMPARE(f.status(), QString("COM12 PORT ON"));
    QCOMPARE(f.window->state().ackwait, qint16(1));
    QCOMPARE(f.window->state().searchport, qint16(12));
    QCOMPARE(com12.read(1), QByteArray("\x05"));
}
} // namespace

class TestSearchWait : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void enqAnsweredCompletesTheSearch();
    void ackOnAnotherPortCompletesTheWait();
};

// The locale the run was started in is the one the program's words are in.
void TestSearchWait::initTestCase() {
    const bool korean = QLocale::system().language() == QLocale::Korean;
    QCOMPARE(messageText(DeviceMessage::PortNotOpen),
             korean ? QString::fromUtf8("통신포트가 열려 있지 않습니다.")
                    : QStringLiteral("The port is not open."));
}

// The device does not answer the search's ENQ; the operator presses "Enq"
// and the ACK to that completes the search, shown in no pane.
void TestSearchWait::enqAnsweredCompletesTheSearch() {
    Pty com1, com12;
    WindowFixture f({{1, &com1}, {12, &com12}});
    f.loadAndShow();
    startSearch(f, com12);
    QCOMPARE(com12.drain(200), QByteArray()); // no answer
    QCOMPARE(f.status(), QString("COM12 PORT ON"));
    QCOMPARE(f.window->state().ackwait, qint16(1));

    f.click("cmd_enq");
    QCOMPARE(com12.read(1), QByteArray("\x05"));
    com12.write("\x06");
    QTRY_COMPARE(f.status(), kConnected12);
    QCOMPARE(f.window->state().ackwait, qint16(0));
    QCOMPARE(f.pane(), QString());
    QCOMPARE(com1.drain(50), QByteArray());
}

// No answer; the operator moves to COM3, and an ACK there completes the
// wait all the same, naming the port the search moved to, not COM3.
void TestSearchWait::ackOnAnotherPortCompletesTheWait() {
    Pty com1, com3, com12;
    WindowFixture f({{1, &com1}, {3, &com3}, {12, &com12}});
    f.loadAndShow();
    startSearch(f, com12);
    QCOMPARE(com12.drain(200), QByteArray());

    f.click("Optcom3");
    QCOMPARE(f.status(), QString("COM3 PORT ON"));
    QCOMPARE(f.comm().CommPort(), short(3));
    QVERIFY(f.comm().PortOpen());
    QCOMPARE(f.window->state().ackwait, qint16(1)); // a port change leaves the wait
    com3.write("AB\x06" "C");
    QTRY_COMPARE(f.status(), kConnected12);
    QCOMPARE(f.window->state().ackwait, qint16(0));
    QCOMPARE(f.window->state().searchport, qint16(12));
    QTRY_COMPARE(f.pane(), QString("ABC"));
    com3.write("\x06"); // the wait is over: an ACK shows again
    QTRY_COMPARE(f.pane(), QString("ABC[ACK]"));
    QCOMPARE(f.status(), kConnected12);
}

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    installTranslations(app);
    TestSearchWait test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_searchwait.moc"
