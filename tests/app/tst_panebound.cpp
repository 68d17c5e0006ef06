// Where the pane's bound cuts, on documents laid out by hand: one block a
// line, as the soft wrap holds them, wrapped where a test wants it, also
// where no real width wraps (every line inside a mnemonic).
#include "panebound.h"

#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QtTest>

namespace {

const QChar kBreak(QChar::LineSeparator);

// One block a line, each line's count as the layout finds it: one more
// than its line breaks, none after a break that ends it.
void build(QTextDocument& doc, const QStringList& lines) {
    QTextCursor c(&doc);
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (i > 0) c.insertBlock();
        c.insertText(lines[i]);
    }
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next())
        b.setLineCount(int(b.text().count(kBreak)) + 1);
}

} // namespace

class TestPaneBound : public QObject {
    Q_OBJECT
private slots:
    void cuts_data();
    void cuts();
};

void TestPaneBound::cuts_data() {
    QTest::addColumn<QStringList>("lines"); // "|" is a line break inside a line
    QTest::addColumn<int>("atLeast");
    QTest::addColumn<int>("reach");
    QTest::addColumn<int>("chars"); // where the text that stays starts; -1: nothing goes
    QTest::addColumn<int>("gone");  // lines on the screen that go
    const QStringList plain{"aaaa", "bbbb", "cccc"};
    QTest::newRow("the next line start") << plain << 3 << 100 << 4 << 1;
    QTest::newRow("a line start just so") << plain << 4 << 100 << 4 << 1;
    QTest::newRow("no line starts past it: the last line stays") << plain << 9 << 100 << 8 << 2;
    QTest::newRow("the last line stays, inside a line")
        << QStringList{"aaaa", "bb|b|b"} << 10 << 100 << 9 << 3;
    QTest::newRow("the last line starts inside a mnemonic")
        << QStringList{"aa", "[S", "OH]"} << 7 << 100 << 2 << 1;
    QTest::newRow("one line") << QStringList{"aaaaaaaa"} << 2 << 100 << -1 << 0;
    const QStringList split{"ab[S", "OH]ab", "[SOH]ab"};
    QTest::newRow("a line start inside a mnemonic is passed") << split << 1 << 100 << 9 << 2;
    QTest::newRow("a two-letter mnemonic") << QStringList{"ab[B", "S]c", "d"} << 1 << 100 << 7 << 2;
    const QStringList inside{"ab[S", "OH]ab[S", "OH]ab[S", "OH]ab"};
    QTest::newRow("every line start inside: past the first one's mnemonic")
        << inside << 1 << 100 << 7 << 1;
    QTest::newRow("further than the reach") << inside << 1 << 5 << 7 << 1;
    QTest::newRow("a safe line start within the reach")
        << QStringList{"ab[S", "OH]ab[S", "OH]ab", "cc"} << 1 << 12 << 16 << 3;
    QTest::newRow("a safe line start beyond the reach")
        << QStringList{"ab[S", "OH]ab[S", "OH]ab", "cc"} << 1 << 6 << 7 << 1;
    QTest::newRow("a mnemonic over lines narrower than it")
        << QStringList{"a[", "S", "OH", "]b[", "S", "OH]b"} << 1 << 3 << 6 << 3;
    QTest::newRow("after a line break inside a line")
        << QStringList{"aa|bb|cc", "dd"} << 1 << 100 << 3 << 1;
    QTest::newRow("after the second line break")
        << QStringList{"aa|bb|cc", "dd"} << 4 << 100 << 6 << 2;
    QTest::newRow("past the line breaks, the next line")
        << QStringList{"aa|bb|cc", "dd"} << 7 << 100 << 8 << 3;
    QTest::newRow("a line break ends the last line") << QStringList{"aa|"} << 1 << 100 << -1 << 0;
    QTest::newRow("a line break after a line start inside a mnemonic")
        << QStringList{"ab[S", "OH]|c", "[SOH]"} << 1 << 100 << 8 << 2;
}

void TestPaneBound::cuts() {
    QFETCH(QStringList, lines);
    QFETCH(int, atLeast);
    QFETCH(int, reach);
    QFETCH(int, chars);
    QFETCH(int, gone);
    for (QString& line : lines)
        line.replace(u'|', kBreak);
    QTextDocument doc;
    build(doc, lines);
    const QString text = lines.join(QString());
    const panebound::Cut cut = panebound::oldestLines(doc, atLeast, reach);
    if (chars < 0) {
        QCOMPARE(cut.position, 0);
        return;
    }
    QCOMPARE(cut.chars, chars);
    QCOMPARE(cut.lines, gone);
    // What stays from the position on is the text from its character on.
    QTextCursor rest(&doc);
    rest.setPosition(cut.position);
    rest.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
    QCOMPARE(rest.selectedText().remove(QChar::ParagraphSeparator), text.mid(chars));
}

QTEST_MAIN(TestPaneBound)
#include "tst_panebound.moc"
