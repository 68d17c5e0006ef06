// The receive pane: received text goes on at the end, in place, without a
// line break and without disturbing what the operator does in the pane.
#include "recvpane.h"

#include <QInputMethodEvent>
#include <QTextBlock>
#include <QTextLayout>
#include <QtTest>
#include <memory>

class TestRecvPane : public QObject {
    Q_OBJECT
private slots:
    void init() {
        pane = std::make_unique<RecvPane>();
        pane->resize(697, 145);
    }
    void cleanup() { pane.reset(); }

    void keepsCaretAndSelection_data();
    void keepsCaretAndSelection();
    void appendsInPlace();
    void neverBreaksLines();
    void keepsEveryCharacter();
    void typedTextStays();
    void wrapsAtWidth();
    void clearPane();

private:
    void type(const QString& text) {
        // Hangul comes through the input method, as an operator types it.
        QInputMethodEvent commit;
        commit.setCommitString(text);
        QApplication::sendEvent(pane.get(), &commit);
    }
    std::unique_ptr<RecvPane> pane;
};

void TestRecvPane::keepsCaretAndSelection_data() {
    QTest::addColumn<int>("anchor");
    QTest::addColumn<int>("position");
    QTest::newRow("caret at start") << 0 << 0;
    QTest::newRow("caret inside") << 3 << 3;
    QTest::newRow("caret at end") << 11 << 11;
    QTest::newRow("selection inside") << 2 << 7;
    QTest::newRow("selection to end") << 6 << 11;
    QTest::newRow("selection from end backwards") << 11 << 4;
    QTest::newRow("all selected") << 0 << 11;
}

void TestRecvPane::keepsCaretAndSelection() {
    QFETCH(int, anchor);
    QFETCH(int, position);
    pane->putData(QStringLiteral("hello world"));
    QTextCursor c = pane->textCursor();
    c.setPosition(anchor);
    c.setPosition(position, QTextCursor::KeepAnchor);
    pane->setTextCursor(c);
    pane->putData(QStringLiteral("[CR]abc"));
    pane->putData(QStringLiteral("def"));
    QCOMPARE(pane->text(), QStringLiteral("hello world[CR]abcdef"));
    QCOMPARE(pane->textCursor().anchor(), anchor);
    QCOMPARE(pane->textCursor().position(), position);
}

void TestRecvPane::appendsInPlace() {
    pane->putData(QStringLiteral("0123456789"));
    QList<QList<int>> changes;
    connect(pane->document(), &QTextDocument::contentsChange, this,
            [&](int at, int removed, int added) {
                changes.append({at, removed, added});
            });
    pane->putData(QStringLiteral("[STX]AB"));
    // One insertion at the end; what was there is not rewritten.
    QCOMPARE(changes, (QList<QList<int>>{{10, 0, 7}}));
    changes.clear();
    pane->putData(QString());
    QVERIFY(changes.isEmpty());
    QCOMPARE(pane->text(), QStringLiteral("0123456789[STX]AB"));
}

void TestRecvPane::neverBreaksLines() {
    for (int i = 0; i < 50; ++i)
        pane->putData(QStringLiteral("[CR][LF]"));
    QCOMPARE(pane->document()->blockCount(), 1);
    QVERIFY(!pane->text().contains(u'\n'));
    QCOMPARE(pane->text().size(), 50 * 8);
}

void TestRecvPane::keepsEveryCharacter() {
    // A0 is a received byte like any other: it must not come back as a blank.
    const QString text =
        QString(QChar(0xA0)) + QChar(0xFF) + QChar(0x20AC) + QChar(0xFFFD) + QStringLiteral("~ ");
    pane->putData(text);
    QCOMPARE(pane->text(), text);
}

void TestRecvPane::typedTextStays() {
    pane->show();
    pane->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(pane.get()));
    pane->setFocus();
    QTest::keyClicks(pane.get(), "abc");
    type(QStringLiteral("한글"));
    pane->putData(QStringLiteral("[ACK]"));
    QCOMPARE(pane->text(), QStringLiteral("abc한글[ACK]"));
    // The caret stayed where the typing left it.
    QTest::keyClicks(pane.get(), "d");
    QCOMPARE(pane->text(), QStringLiteral("abc한글d[ACK]"));
    // An Enter the operator types is the pane's only line break.
    QTest::keyClick(pane.get(), Qt::Key_Return);
    QCOMPARE(pane->text(), QStringLiteral("abc한글d\n[ACK]"));
}

void TestRecvPane::wrapsAtWidth() {
    pane->show();
    QVERIFY(QTest::qWaitForWindowExposed(pane.get()));
    pane->putData(QString(2000, u'A')); // no blank to break at
    QTextLayout* layout = pane->document()->firstBlock().layout();
    QVERIFY2(layout->lineCount() > 5, qPrintable(QString::number(layout->lineCount())));
    for (int i = 0; i < layout->lineCount(); ++i)
        QVERIFY(layout->lineAt(i).naturalTextWidth() <= pane->viewport()->width());
}

void TestRecvPane::clearPane() {
    pane->putData(QStringLiteral("abc"));
    pane->clearPane();
    QCOMPARE(pane->text(), QString());
    pane->putData(QStringLiteral("x"));
    QCOMPARE(pane->text(), QStringLiteral("x"));
}

QTEST_MAIN(TestRecvPane)
#include "tst_recvpane.moc"
