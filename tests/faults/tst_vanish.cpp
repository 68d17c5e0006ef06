// The device goes away in the middle of a stream (a USB adapter pulled:
// the pty's master closes) and comes back at the same path. The window
// keeps what came before, says the line is lost, and the operator gets the
// port back by choosing its option again.
#include "pluggeddevice.h"
#include "portsetup.h"
#include "windowfixture.h"
#include "windowtexts.h"
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <csignal>
#include <unistd.h>

namespace {
// Printable, no CR, and no stretch of it repeats: a piece of it shows where
// in the stream it was cut.
QByteArray counting(qsizetype size) {
    QByteArray out;
    for (int n = 0; out.size() < size; ++n)
        out += QByteArray::number(n).rightJustified(5, '0') + ' ';
    return out.left(size);
}
} // namespace

class TestVanish : public QObject {
    Q_OBJECT
private slots:
    void vanishesAndComesBack_data();
    void vanishesAndComesBack();
    void chosenAgainWhileGone();
};

void TestVanish::vanishesAndComesBack_data() {
    QTest::addColumn<QString>("device");
    QTest::addColumn<QString>("back");
    for (const char* device : {"simulator ended", "simulator killed", "pty behind a link"})
        for (const char* back : {"by its option", "via COM2", "by port search"})
            QTest::addRow("%s, back %s", device, back) << QString(device) << QString(back);
}

void TestVanish::vanishesAndComesBack() {
    QFETCH(QString, device);
    QFETCH(QString, back);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString link = dir.filePath(ownName("ttyQARN"));
    const bool simulated = device.startsWith("simulator");
    PluggedDevice com1(simulated, link);
    Pty com2;
    QVERIFY(com2.ok());

    // At the line rate the stream lasts long enough to be cut in its middle.
    const QByteArray stream = counting(20000);
    QVERIFY(com1.plug(stream, dir.filePath("stream")));
    WindowFixture f(QStringLiteral("COM1=%1,COM2=%2").arg(link, com2.slavePath()).toLocal8Bit());
    f.loadAndShow();
    QVERIFY(f.comm().PortOpen());

    QTimer feeder; // our own pty: 16 bytes every 2 ms
    qsizetype fed = 0;
    connect(&feeder, &QTimer::timeout, [&] {
        com1.feed(stream.mid(fed, 16));
        fed += 16;
    });
    if (!simulated) feeder.start(2);
    QTRY_VERIFY_WITH_TIMEOUT(f.pane().size() >= 300, 60000);
    com1.stop(device == "simulator ended" ? SIGTERM : SIGKILL);
    feeder.stop();

    const QString lost = portLostText(1);
    QTRY_COMPARE_WITH_TIMEOUT(f.status(), lost, 30000);
    QVERIFY(!f.comm().PortOpen());
    QVERIFY(f.recorder.messages.isEmpty());
    // What came before is shown, in order, nothing lost between or doubled.
    // (The simulator streams from its start; what came before the port
    // opened was dropped at the open.)
    const QString before = f.pane();
    QVERIFY(before.size() >= 300);
    const QByteArray shown = before.toLatin1();
    QVERIFY2(simulated ? stream.contains(shown) : stream.startsWith(shown),
             qPrintable(before.left(200)));
    QTest::qWait(200);
    QCOMPARE(f.pane(), before);
    QCOMPARE(f.status(), lost);

    // A killed simulator leaves its link behind, and another pty may have
    // taken the number it names meanwhile: the device comes back as a new
    // node would, under the same name.
    if (device == "simulator killed") QFile::remove(link);
    QVERIFY(com1.plug({}, {}));
    if (back == "by port search") {
        f.click("cmd_port_search");
        QCOMPARE(f.ports(), (QStringList{"COM1", "COM2"}));
    } else if (back == "via COM2") {
        f.click("Optcom2");
        QCOMPARE(f.status(), QString("COM2 PORT ON"));
    }
    f.click("Optcom1");
    QVERIFY(f.comm().PortOpen());
    QCOMPARE(f.status(), QString("COM1 PORT ON"));
    QVERIFY(f.recorder.messages.isEmpty());

    // Both ways again: a command out, its answer (or our bytes) back.
    f.click("cmdread");
    if (simulated) {
        QTRY_COMPARE(f.pane(), QString("[STX]SAMPLE CARD 0000-TEST[ETX][CR]"));
    } else {
        QCOMPARE(com1.pty()->read(5), QByteArray("/RD1/"));
        com1.feed("back");
        QTRY_COMPARE(f.pane(), QString("back"));
    }
}

// Chosen again before it is back, the lost port takes the usual failure
// path; once that has run, choosing the same number is a no-op again.
void TestVanish::chosenAgainWhileGone() {
    // Behind links, removed once their device is gone, so that no new pty
    // of another test can turn up at a path we expect to be missing.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString link1 = dir.filePath(ownName("ttyCOM1")),
                  link3 = dir.filePath(ownName("ttyCOM3"));
    PluggedDevice com1(false, link1), com3(false, link3);
    QVERIFY(com1.plug({}, {}) && com3.plug({}, {}));
    WindowFixture f(QStringLiteral("COM1=%1,COM3=%2").arg(link1, link3).toLocal8Bit());
    f.loadAndShow();
    f.click("Optcom3");
    QVERIFY(f.comm().PortOpen());
    com3.stop(SIGKILL);
    QFile::remove(link3);
    QTRY_COMPARE(f.status(), portLostText(3));
    QVERIFY(!f.comm().PortOpen());

    f.click("Optcom3");
    QCOMPARE(f.recorder.texts(), QStringList{messageText(LineMessage::NoSuchPort)});
    QCOMPARE(f.recorder.messages.at(0).status, QString("COM3 PORT ON"));
    QVERIFY(f.comm().PortOpen());
    QCOMPARE(f.comm().CommPort(), short(1));
    QCOMPARE(f.status(), QString("9600,n,8,1"));
    QCOMPARE(f.selectedOption(), QString("Optcom1"));

    // COM1 lost now, and the fallback gone with it: both messages, then quiet.
    com1.stop(SIGKILL);
    QFile::remove(link1);
    QTRY_COMPARE(f.status(), portLostText(1));
    f.click("Optcom1");
    const QStringList both{messageText(LineMessage::NoSuchPort), messageText(LineMessage::NoCom1)};
    QCOMPARE(f.recorder.texts().mid(1), both);
    QVERIFY(!f.comm().PortOpen());
    QCOMPARE(f.status(), QString("COM1 PORT ON"));
    f.click("Optcom1");
    QCOMPARE(f.recorder.messages.size(), 3);
    QCOMPARE(f.status(), QString("COM1 PORT ON"));
}

QTEST_MAIN(TestVanish)
#include "tst_vanish.moc"
