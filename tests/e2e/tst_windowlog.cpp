// The session log of a session in the window, line by line: started as
// --log starts it, the commands and the answer's blocks, DTR and RTS
// switched, the device pulled, and the pane's menu entry and Ctrl+L that
// stop and start it.
#include "panemenu.h"
#include "pty.h"
#include "recordaction.h"
#include "windowfixture.h"

#include <QFile>
#include <QTemporaryDir>

namespace {
// The log's lines without their stamps, once its writer has written them.
QStringList logged(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return {"<unreadable>"};
    QStringList out;
    for (const QString& line : QString::fromUtf8(f.readAll()).split(u'\n', Qt::SkipEmptyParts))
        out << (line.startsWith("# ") ? "# " + line.section(u' ', 2) : line.section(u' ', 1));
    return out;
}

QAction* entry(QMenu* menu) {
    for (QAction* a : menu->actions())
        if (a->text() == recordEntryText()) return a;
    return nullptr;
}
} // namespace

class TestWindowLog : public QObject {
    Q_OBJECT
private slots:
    void sessionInTheWindow();
    void menuEntryAndCtrlL();
};

void TestWindowLog::sessionInTheWindow() {
    Pty com1;
    QVERIFY(com1.ok());
    QTemporaryDir dir;
    const QString path = dir.filePath("window.log");
    WindowFixture f({{1, &com1}});
    QVERIFY(f.window->recordAction().startAt(path));
    f.loadAndShow();
    f.click("cmdread");
    QCOMPARE(com1.read(5), QByteArray("/RD1/"));
    com1.write("\x02SA");
    QTRY_COMPARE(f.pane(), QString("[STX]SA"));
    com1.write("MP\x03\r");
    QTRY_COMPARE(f.pane(), QString("[STX]SAMP[ETX][CR]"));
    f.click("cmd_enq");
    QCOMPARE(com1.read(1), QByteArray("\x05"));
    com1.write("\x06");
    QTRY_COMPARE(f.pane(), QString("[ACK]"));
    f.click("chkdtr");
    f.click("chkrts");
    com1.hangUp();
    QTRY_VERIFY(!f.comm().PortOpen());
    f.window->sessionLog().stop();
    const QString dev = com1.slavePath();
    const QStringList expected{
        "# qarn5rs " + QCoreApplication::applicationVersion(),
        "# recording started",
        "# port opened COM1 " + dev + " 9600,n,8,1 DTR off RTS off",
        "# lines DTR on RTS off",
        "# lines DTR on RTS on",
        "> 2f5244312f  /RD1/",
        "< 025341  [STX]SA",
        "< 4d50030d  MP[ETX][CR]",
        "> 05  [ENQ]",
        "< 06  [ACK]",
        "# lines DTR off RTS on",
        "# lines DTR off RTS off",
        "# port lost COM1 " + dev,
        "# recording stopped",
    };
    QTRY_COMPARE(logged(path), expected);
}

void TestWindowLog::menuEntryAndCtrlL() {
    Pty com1;
    QVERIFY(com1.ok());
    QTemporaryDir dir;
    const QString path = dir.filePath("menu.log");
    WindowFixture f({{1, &com1}});
    f.loadAndShow();
    int asked = 0;
    QString answer; // the file dialog's answer; empty: cancelled
    f.window->recordAction().setPathAsker([&] {
        ++asked;
        return answer;
    });
    auto* pane = f.find<QPlainTextEdit>("txtrecv");
    // Not recording: unchecked; picking it asks, and a cancel starts nothing.
    QVERIFY(withPaneMenu(pane, [&](QMenu* menu) {
        QAction* a = entry(menu);
        QVERIFY(a && a->isCheckable() && !a->isChecked());
        a->trigger();
    }));
    QCOMPARE(asked, 1);
    QVERIFY(!f.window->sessionLog().recording());
    QVERIFY(!f.window->recordAction().isChecked());
    // Ctrl+L with a file: recording, and the entry checked.
    answer = path;
    QTest::keyClick(f.window.get(), Qt::Key_L, Qt::ControlModifier);
    QCOMPARE(asked, 2);
    QVERIFY(f.window->sessionLog().recording());
    QVERIFY(withPaneMenu(pane, [&](QMenu* menu) {
        QAction* a = entry(menu);
        QVERIFY(a && a->isChecked());
    }));
    f.click("cmd_enq");
    QCOMPARE(com1.read(1), QByteArray("\x05"));
    // The entry again stops it, without asking.
    QVERIFY(withPaneMenu(pane, [&](QMenu* menu) { entry(menu)->trigger(); }));
    QCOMPARE(asked, 2);
    QVERIFY(!f.window->sessionLog().recording());
    QVERIFY(!f.window->recordAction().isChecked());
    const QStringList expected{
        "# qarn5rs " + QCoreApplication::applicationVersion(),
        "# recording started",
        "# port open COM1 " + com1.slavePath() + " 9600,n,8,1 DTR on RTS on",
        "> 05  [ENQ]",
        "# recording stopped",
    };
    QTRY_COMPARE(logged(path), expected);
    QVERIFY(f.recorder.messages.isEmpty());
}

QTEST_MAIN(TestWindowLog)
#include "tst_windowlog.moc"
