// The ways to savedata in the real window: Ctrl+S wherever the focus is,
// and the receive pane's context menu. Each writes the capture and says
// where it went, leaving the status line and the pane as they were; a
// refusal says which path and why.
#include "capturefile.h"
#include "files.h"
#include "home.h"
#include "panemenu.h"
#include "qarn5rs.h"
#include "recordingsink.h"
#include "recvpane.h"
#include "saveaction.h"

#include <QLabel>
#include <QMenu>
#include <QtTest>
#include <memory>
#include <unistd.h>

namespace {
struct MenuSeen {
    QStringList names; // object names, "|" for a separator
    QString text, shortcut;
    bool found = false;
};
} // namespace

class TestSaveAction : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void ctrlS_data();
    void ctrlS();
    void contextMenu();
    void refusalNamesPathAndReason();
    void refusalWithoutHome();

private:
    RecvPane* pane() const { return window->findChild<RecvPane*>("txtrecv"); }
    QLabel* label() const { return window->findChild<QLabel*>("Label"); }
    QString capture() const { return home->filePath("savemsr.txt"); }
    void fill() {
        pane()->putData(QStringLiteral("[STX]SAMPLE[ETX][CR]"));
        window->view().setStatus(QStringLiteral("9600,n,8,1"));
    }
    void verifyUnchanged() {
        QCOMPARE(pane()->text(), QStringLiteral("[STX]SAMPLE[ETX][CR]"));
        QCOMPARE(label()->text(), QStringLiteral("9600,n,8,1"));
    }
    std::unique_ptr<TempHome> home;
    RecordingSink sink;
    std::unique_ptr<QARN5RS> window;
};

void TestSaveAction::init() {
    home = std::make_unique<TempHome>();
    QVERIFY(home->ok());
    sink.messages.clear();
    window = std::make_unique<QARN5RS>(PortMap());
    window->view().setMessageSink(&sink);
    window->show();
    window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(window.get()));
}

void TestSaveAction::cleanup() {
    window.reset();
    home.reset();
}

void TestSaveAction::ctrlS_data() {
    QTest::addColumn<QString>("focus");
    QTest::newRow("receive pane") << "txtrecv";
    QTest::newRow("command button") << "cmdread";
    QTest::newRow("option") << "Optcom1";
    QTest::newRow("port list") << "list_port";
}

void TestSaveAction::ctrlS() {
    QFETCH(QString, focus);
    fill();
    auto* target = window->findChild<QWidget*>(focus);
    target->setFocus(Qt::OtherFocusReason);
    QTRY_COMPARE(QApplication::focusWidget(), target);
    QTest::keyClick(target, Qt::Key_S, Qt::ControlModifier);
    QCOMPARE(fileContent(capture()), QByteArray("[STX]SAMPLE[ETX][CR]\r\n"));
    QCOMPARE(sink.messages, QStringList{savedText(capture())});
    QVERIFY(sink.messages.constFirst().contains(capture()));
    verifyUnchanged();
}

void TestSaveAction::contextMenu() {
    fill();
    MenuSeen seen;
    QVERIFY(withPaneMenu(pane(), [&seen](QMenu* menu) {
        QAction* ours = nullptr;
        for (QAction* a : menu->actions()) {
            seen.names << (a->isSeparator() ? QStringLiteral("|") : a->objectName());
            if (a->objectName() == "savedata") ours = a;
        }
        if (!ours) return;
        seen.found = true;
        seen.text = ours->text();
        seen.shortcut = ours->shortcut().toString();
        QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(ours).center());
    }));
    QVERIFY2(seen.found, qPrintable(seen.names.join(u' ')));
    // The toolkit's entries first, ours last after a separator: the save,
    // then the session log's entry.
    QVERIFY2(seen.names.contains("edit-copy") && seen.names.contains("select-all"),
             qPrintable(seen.names.join(u' ')));
    QCOMPARE(seen.names.mid(seen.names.indexOf("select-all") + 1), (QStringList{"|", "savedata", "recordsession"}));
    QCOMPARE(seen.text, QStringLiteral("&Save to savemsr.txt"));
    QCOMPARE(seen.shortcut, QStringLiteral("Ctrl+S"));
    QCOMPARE(fileContent(capture()), QByteArray("[STX]SAMPLE[ETX][CR]\r\n"));
    QCOMPARE(sink.messages, QStringList{savedText(capture())});
    verifyUnchanged();
    QCOMPARE(QApplication::activePopupWidget(), nullptr);
}

// One refusal that needs no privilege; the file system's own (full,
// read-only, no permission) are in the fault tests.
void TestSaveAction::refusalNamesPathAndReason() {
    fill();
    const QString gone = home->filePath("gone");
    QVERIFY(home->point(gone));
    QTest::keyClick(pane(), Qt::Key_S, Qt::ControlModifier);
    QCOMPARE(sink.messages.size(), 1);
    const QString text = sink.messages.constFirst();
    QVERIFY2(text.contains(gone + "/savemsr.txt"), qPrintable(text));
    QVERIFY2(text.contains("The folder does not exist."), qPrintable(text));
    // No earlier capture, so none is said to be kept.
    QVERIFY2(!text.contains("earlier file"), qPrintable(text));
    QVERIFY(!QFileInfo::exists(gone));
    verifyUnchanged();
}

// No HOME and no home in the password database: the box says there is no
// home directory and why, rather than naming a path at the root.
void TestSaveAction::refusalWithoutHome() {
    fill();
    QVERIFY(home->unset());
    const QString why = QStringLiteral("HOME is not set and the password database has no home "
                                       "directory for user 4242");
    const QString box = QStringLiteral("savemsr.txt was not saved: there is no home directory "
                                       "to save it in.\n") +
                        why;
    QCOMPARE(saveFailedText(CaptureError(QString(), 0, why)), box);
    UnknownUser nobody;
    if (!nobody.ok()) QSKIP("only root can become a user the password database does not know");
    QTest::keyClick(pane(), Qt::Key_S, Qt::ControlModifier);
    QCOMPARE(sink.messages,
             QStringList{QString(box).replace(QStringLiteral("4242"), QString::number(::getuid()))});
    verifyUnchanged();
}

QTEST_MAIN(TestSaveAction)
#include "tst_saveaction.moc"
