// savedata where the file system itself refuses: a home that has become
// read-only and a disk that is full. Neither is stopped by permission bits,
// so both hold for root. The earlier capture must stay whole, nothing may be
// left beside it, and the failure must reach the caller.
#include "capturefile.h"
#include "files.h"
#include "home.h"
#include "scratchmount.h"
#include "windowfixture.h"
#include <QApplication>
#include <optional>

namespace {
// A printable run the device sends; no CR, so the pane only grows.
QByteArray printable(qsizetype size) {
    QByteArray out(size, Qt::Uninitialized);
    for (qsizetype i = 0; i < size; ++i)
        out[i] = char('A' + i % 26);
    return out;
}
} // namespace

class TestCaptureFaults : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void refusedKeepsEarlierCapture_data();
    void refusedKeepsEarlierCapture();

private:
    std::optional<HomeOverride> home_;
};

void TestCaptureFaults::init() {
    home_.emplace();
}

void TestCaptureFaults::cleanup() {
    home_.reset();
}

void TestCaptureFaults::refusedKeepsEarlierCapture_data() {
    QTest::addColumn<QString>("fault");
    QTest::addColumn<int>("size"); // bytes the device sends after the first capture
    // A short text stays in the file's buffer until commit, a long one is
    // written at once: the refusal comes at a different call each time.
    QTest::newRow("home read-only, short text") << "read-only" << 40;
    QTest::newRow("home read-only, 64 KB") << "read-only" << 65536;
    QTest::newRow("disk full, short text") << "full" << 40;
    QTest::newRow("disk full, 64 KB") << "full" << 65536;
}

void TestCaptureFaults::refusedKeepsEarlierCapture() {
    QFETCH(QString, fault);
    QFETCH(int, size);
    if (!privateMounts()) QSKIP("no mount namespace of our own here: cannot mount a tmpfs");
    ScratchMount home(256 * 1024);
    QVERIFY(home.ok());
    QVERIFY(home_->point(home.path()));

    Pty com1;
    QVERIFY(com1.ok());
    WindowFixture f({{1, &com1}});
    f.loadAndShow();
    com1.write("earlier capture");
    QTRY_COMPARE(f.pane(), QString("earlier capture"));
    f.window->savedata();
    QCOMPARE(fileContent(capturePath()), QByteArray("earlier capture\r\n"));

    if (fault == "read-only")
        QVERIFY(home.makeReadOnly());
    else
        QVERIFY(home.fill("filler"));
    const auto before = snapshot(home.path());

    const QByteArray more = printable(size);
    QString shown = "earlier capture";
    // In pieces the pty takes whole, each shown before the next goes.
    for (qsizetype at = 0; at < more.size(); at += 1024) {
        const QByteArray piece = more.mid(at, 1024);
        com1.write(piece);
        shown += QString::fromLatin1(piece);
        QTRY_COMPARE(f.pane().size(), shown.size());
    }
    QCOMPARE(f.pane(), shown);
    QString error;
    try {
        f.window->savedata();
    } catch (const CaptureError& e) {
        error = QString::fromUtf8(e.what());
    }
    // The capture whole, and no temporary left beside it.
    QCOMPARE(snapshot(home.path()).keys(), before.keys());
    QCOMPARE(fileContent(capturePath()), QByteArray("earlier capture\r\n"));
    QVERIFY(snapshot(home.path()) == before);
    QVERIFY2(!error.isEmpty(), "savedata reported success");
    QVERIFY2(error.contains("savemsr.txt"), qPrintable(error));
    QCOMPARE(f.pane(), shown);
    QVERIFY(f.recorder.messages.isEmpty());
}

int main(int argc, char** argv) {
    enterPrivateMounts(); // before QApplication starts any thread
    QApplication app(argc, argv);
    TestCaptureFaults test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_capturefaults.moc"
