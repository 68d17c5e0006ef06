// A port that another program holds: port discovery leaves it out, choosing
// it fails as for a missing port and its tooltip names the holder, the
// holder and its lock file are left alone, and once the holder lets go the
// port is listed and works again, under a lock file of ours that goes when
// the port closes.
#include "holder.h"
#include "ownlock.h"
#include "portsetup.h"
#include "unclaimedpty.h"
#include "windowfixture.h"
#include "windowtexts.h"
#include <QDateTime>

namespace {
struct LockState {
    bool exists = false;
    QByteArray content;
    QDateTime modified;
    bool operator==(const LockState&) const = default;
};

LockState lockState(const QString& path) {
    LockState s;
    QFile file(path);
    s.exists = file.exists();
    if (s.exists && file.open(QIODevice::ReadOnly)) s.content = file.readAll();
    if (s.exists) s.modified = QFileInfo(path).lastModified();
    return s;
}
} // namespace

class TestHeldPorts : public QObject {
    Q_OBJECT
private slots:
    void heldThenReleased_data();
    void heldThenReleased();
};

void TestHeldPorts::heldThenReleased_data() {
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("release");
    QTest::newRow("picocom, ended") << int(Holder::Picocom) << int(Holder::Terminate);
    QTest::newRow("picocom, killed") << int(Holder::Picocom) << int(Holder::Kill);
    QTest::newRow("minicom, ended") << int(Holder::Minicom) << int(Holder::Terminate);
    QTest::newRow("minicom, killed") << int(Holder::Minicom) << int(Holder::Kill);
    QTest::newRow("UUCP lock, removed") << int(Holder::LockFile) << int(Holder::RemoveLockFile);
    QTest::newRow("UUCP lock, owner gone") << int(Holder::LockFile) << int(Holder::StaleLockFile);
    QTest::newRow("second qarn5rs, ended") << int(Holder::SecondInstance) << int(Holder::Terminate);
    QTest::newRow("second qarn5rs, hung up") << int(Holder::SecondInstance) << int(Holder::HangUp);
    QTest::newRow("second qarn5rs, killed") << int(Holder::SecondInstance) << int(Holder::Kill);
}

void TestHeldPorts::heldThenReleased() {
    QFETCH(int, kind);
    QFETCH(int, release);
    const auto unclaimed = unclaimedPty();
    QVERIFY(unclaimed);
    Pty com2;
    Pty& com3 = *unclaimed;
    QVERIFY(com2.ok() && com3.ok());
    Holder holder(Holder::Kind(kind), com3);
    const LockState noLock = lockState(holder.lockFile());
    QVERIFY2(!noLock.exists, qPrintable(holder.lockFile() + " is left from elsewhere"));
    const QString taken = holder.take();
    if (taken.contains("not installed")) QSKIP(qPrintable(taken));
    QVERIFY2(taken.isEmpty(), qPrintable(taken));
    const LockState held = lockState(holder.lockFile());
    // Lock files: minicom's, the announced one, and a second qarn5rs's own.
    QCOMPARE(held.exists, kind != Holder::Picocom);

    // No COM1 here: the load's default port fails with its message.
    WindowFixture f({{2, &com2}, {3, &com3}});
    f.loadAndShow();
    const QString noCom1 = messageText(LineMessage::NoCom1);
    QCOMPARE(f.ports(), QStringList{"COM2"});
    QCOMPARE(f.recorder.texts(), QStringList{noCom1});
    f.click("cmd_port_search");
    QCOMPARE(f.ports(), QStringList{"COM2"});

    f.click("Optcom3");
    QCOMPARE(f.recorder.texts(),
             (QStringList{noCom1, messageText(LineMessage::NoSuchPort), noCom1}));
    QVERIFY(!f.comm().PortOpen());
    QCOMPARE(f.status(), QString("COM3 PORT ON"));
    // The option says who has the port.
    const QString tip = f.button("Optcom3")->toolTip();
    QVERIFY2(tip.startsWith(com3.slavePath() + "\nheld by another program: " + holder.who()),
             qPrintable(tip));

    // The holder keeps what it had, and its lock file is as it was.
    QVERIFY(holder.running());
    QCOMPARE(lockState(holder.lockFile()), held);
    if (kind == Holder::Picocom || kind == Holder::SecondInstance)
        QVERIFY(flockHeld(com3.slavePath()));

    QVERIFY(holder.release(Holder::Release(release)));
    // Killed, a program that wrote a lock file leaves it behind, stale.
    const bool stale =
        release == Holder::StaleLockFile || (release == Holder::Kill && kind != Holder::Picocom);
    QCOMPARE(lockState(holder.lockFile()), stale ? held : noLock);

    // A stale lock is taken over like a free port's: ours while the port
    // is open, gone when it closes.
    f.click("cmd_port_search");
    QCOMPARE(f.ports(), (QStringList{"COM2", "COM3"}));
    QCOMPARE(lockState(holder.lockFile()), noLock);
    f.click("Optcom2");
    f.click("Optcom3");
    QVERIFY(f.comm().PortOpen());
    QCOMPARE(f.status(), QString("COM3 PORT ON"));
    QCOMPARE(f.recorder.messages.size(), 3);
    QCOMPARE(f.button("Optcom3")->toolTip(), com3.slavePath());
    QCOMPARE(lockState(holder.lockFile()).content, uucplock::ownLockText());
    com3.write("free again");
    QTRY_COMPARE(f.pane(), QString("free again"));
    f.click("cmd_enq");
    QCOMPARE(com3.read(1), QByteArray("\x05"));
    f.click("Optcom2");
    QCOMPARE(lockState(holder.lockFile()), noLock);
    // The unload closes the port, and our lock goes with it.
    f.click("Optcom3");
    QVERIFY(lockState(holder.lockFile()).exists);
    f.window->close();
    QCOMPARE(lockState(holder.lockFile()), noLock);
}

QTEST_MAIN(TestHeldPorts)
#include "tst_heldports.moc"
