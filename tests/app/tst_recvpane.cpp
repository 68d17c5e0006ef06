// The receive pane: received text goes on at the end, in place, without a
// line break and without disturbing what the operator does in the pane. It
// is held one block per wrapped line, which nobody may see: not in its text,
// not on the screen, not in what is copied, not under the operator's keys.
#include "panemenu.h"
#include "recvpane.h"
#include "render.h"
#include "stderrcapture.h"

#include <QAbstractTextDocumentLayout>
#include <QClipboard>
#include <QInputMethodEvent>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextLayout>
#include <QtTest>
#include <memory>
#include <random>

namespace {

constexpr QSize kPaneSize(697, 145);

// The text the line gives for random bytes drawn from [low, high].
QString received(int bytes, quint32 seed, int low = 0, int high = 255) {
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> pick(low, high);
    QByteArray block(bytes, Qt::Uninitialized);
    for (char& c : block)
        c = char(quint8(pick(rng)));
    RecvState state;
    return renderBlock(block, state).text;
}

// Words of random letters between blanks, as text with places to wrap.
QString words(int chars, quint32 seed) {
    std::mt19937 rng(seed);
    QString out;
    while (out.size() < chars)
        out += rng() % 7 ? QChar(u'a' + int(rng() % 26)) : QChar(u' ');
    return out;
}

// Letters among soft hyphens, no-break spaces, hyphens, brackets and blanks:
// the places where a line may or may not break.
QString breakers(int chars, quint32 seed) {
    static const char16_t kinds[] = {u'\u00AD', u'\u00A0', u'-', u'[', u']', u'/', u' ', u'W'};
    std::mt19937 rng(seed);
    QString out;
    while (out.size() < chars)
        out += rng() % 3 ? QChar(u'A' + int(rng() % 26)) : QChar(kinds[rng() % std::size(kinds)]);
    return out;
}

// Letters that a font kerns against each other, and stops to break after.
QString kerning(int chars, quint32 seed) {
    static const char16_t letters[] = u"AVWYTLPFJ.,oaey";
    std::mt19937 rng(seed);
    QString out;
    while (out.size() < chars)
        out += QChar(letters[rng() % (std::size(letters) - 1)]);
    return out;
}

// Letters, digits and stops with no blank between them, as a device's
// numbers run on: where a line may break after one of them depends on the
// text before it ("6;1" runs on, ";1" breaks after the stop).
QString numberRuns(int chars, quint32 seed) {
    static const char* const kinds[] = {"a", "b", "6", "1", ";", ",", ".", "Z", "[SOH]", "ab"};
    std::mt19937 rng(seed);
    QString out;
    while (out.size() < chars)
        out += QLatin1String(kinds[rng() % std::size(kinds)]);
    return out;
}

// Letters, digits, signs, quotes, brackets and blanks, one or two at a time:
// where a line may break, and whether its last letter fits, depends on
// the characters on either side.
QString punctuated(int chars, quint32 seed) {
    static const char16_t* const kinds[] = {u"a", u"b",     u"6",  u"1", u";", u",",     u".",
                                            u"Z", u"[SOH]", u"ab", u"(", u" ", u"\"",    u"'",
                                            u"-", u"/",     u"  ", u"%", u"$", u"\u00a0"};
    std::mt19937 rng(seed);
    QString out;
    while (out.size() < chars)
        out += QString::fromUtf16(kinds[rng() % std::size(kinds)]);
    return out;
}

// Where each line on the screen starts, counted in the document's characters
// without its block boundaries.
QList<int> lineStarts(const QPlainTextEdit& edit) {
    QList<int> starts;
    int offset = 0;
    const QTextDocument* doc = edit.document();
    for (QTextBlock b = doc->begin(); b.isValid(); b = b.next()) {
        doc->documentLayout()->blockBoundingRect(b); // lays it out if it is not yet
        const QTextLayout* layout = b.layout();
        for (int i = 0; i < layout->lineCount(); ++i)
            starts << offset + layout->lineAt(i).textStart();
        offset += b.length() - 1;
    }
    return starts;
}

QList<qreal> lineHeights(const QPlainTextEdit& edit) {
    QList<qreal> heights;
    for (QTextBlock b = edit.document()->begin(); b.isValid(); b = b.next()) {
        const QTextLayout* layout = b.layout();
        for (int i = 0; i < layout->lineCount(); ++i)
            heights << layout->lineAt(i).height();
    }
    return heights;
}

// The caret blinks in whichever box has the focus; it is not the text's look.
QImage shot(QPlainTextEdit& edit) {
    edit.verticalScrollBar()->setValue(0);
    const int caret = edit.cursorWidth();
    edit.setCursorWidth(0);
    QImage image = edit.viewport()->grab().toImage();
    edit.setCursorWidth(caret);
    return image;
}

QString lineSeparated(QString text) {
    return text.replace(QStringLiteral("\r\n"), QString(QChar(QChar::LineSeparator)));
}

} // namespace

class TestRecvPane : public QObject {
    Q_OBJECT
private slots:
    void init() {
        pane = std::make_unique<RecvPane>();
        pane->resize(kPaneSize);
    }
    void cleanup() { pane.reset(); }

    void keepsCaretAndSelection_data();
    void keepsCaretAndSelection();
    void appendsInPlace();
    void neverBreaksLines();
    void keepsEveryCharacter();
    void textExactAcrossWrapPoints_data();
    void textExactAcrossWrapPoints();
    void looksLikeOneParagraph_data();
    void looksLikeOneParagraph();
    void newWidthWrapsAgain();
    void wrapsAsOneParagraphAtWidths_data();
    void wrapsAsOneParagraphAtWidths();
    void typedTextStays();
    void operatorEditsAtWrapPoints_data();
    void operatorEditsAtWrapPoints();
    void compositionAtTheEnd();
    void copyLeavesOutWrapPoints();
    void pasteKeepsLineBreaks();
    void wrapsAtWidth();
    void clearPane();
    void emptyingRepaintsWhatChanged_data();
    void emptyingRepaintsWhatChanged();
    void queuedOncePerFrame();
    void queuedAsPutInOrder_data();
    void queuedAsPutInOrder();
    void operatorSeesQueued_data();
    void operatorSeesQueued();
    void copyCarriesWhatIsShown();
    void boundDropsOldestLines_data();
    void boundDropsOldestLines();
    void boundKeepsCaretSelectionAndView_data();
    void boundKeepsCaretSelectionAndView();
    void boundSaysSoOnce();
    void boundHoldsWhatWaits();
    void boundCutsBetweenRenderings_data();
    void boundHoldsWhatTheOperatorAdds_data();
    void boundHoldsWhatTheOperatorAdds();
    void boundCutsBetweenRenderings();

private:
    void showPane() {
        pane->show();
        QVERIFY(QTest::qWaitForWindowExposed(pane.get()));
    }
    void type(const QString& text) {
        // Hangul comes through the input method, as an operator types it.
        QInputMethodEvent commit;
        commit.setCommitString(text);
        QApplication::sendEvent(pane.get(), &commit);
    }
    // Every block boundary takes a position of the document and no place in
    // the text; at a boundary the position at the end of the line is taken.
    int docPosition(int offset) const {
        int before = 0;
        for (QTextBlock b = pane->document()->begin(); b.isValid(); b = b.next()) {
            if (offset <= before + b.length() - 1) return b.position() + offset - before;
            before += b.length() - 1;
        }
        return pane->document()->characterCount() - 1;
    }
    int textOffset(int position) const {
        return position - pane->document()->findBlock(position).blockNumber();
    }
    void putInPieces(const QString& text, int piece) {
        for (qsizetype i = 0; i < text.size(); i += piece)
            pane->putData(text.mid(i, piece));
    }
    // The same text as one paragraph in a plain text box like the pane.
    std::unique_ptr<QPlainTextEdit> paragraph(const QString& text) {
        auto edit = std::make_unique<QPlainTextEdit>();
        edit->setFont(pane->font());
        edit->setLineWrapMode(QPlainTextEdit::WidgetWidth);
        edit->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        edit->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        edit->resize(pane->size());
        edit->show();
        if (!QTest::qWaitForWindowExposed(edit.get())) return nullptr;
        edit->setPlainText(text);
        return edit;
    }
    // The pane wraps where the one paragraph wraps, its lines stand as high,
    // and its top, what the window shows, is the same pixel for pixel.
    void compareWithParagraph(const QString& text) {
        // What scrolling goes by, before anything is laid out to look.
        const int lineCount = pane->document()->lineCount();
        const auto reference = paragraph(lineSeparated(text));
        QVERIFY(reference);
        const QList<int> expected = lineStarts(*reference);
        QVERIFY2(expected.size() > 8, "the text does not wrap");
        QCOMPARE(lineCount, expected.size());
        QCOMPARE(lineStarts(*pane), expected);
        QCOMPARE(lineHeights(*pane), lineHeights(*reference));
        QVERIFY(shot(*pane) == shot(*reference));
    }
    // "ABCD" in the pane, the caret at its end, and "EF" queued behind it
    // for the next frame: the pane was not quiet.
    void holdQueued() {
        pane->putData(QStringLiteral("ABC"));
        pane->queueData(QStringLiteral("D"));
        QVERIFY(pane->applyPending());
        pane->queueData(QStringLiteral("EF"));
        QVERIFY(pane->hasPending());
        QCOMPARE(pane->toPlainText(), QStringLiteral("ABCD"));
    }
    // Where each block starts, counted in the text.
    QList<qint64> blockStarts() const {
        QList<qint64> starts;
        qint64 offset = 0;
        for (QTextBlock b = pane->document()->begin(); b.isValid(); b = b.next()) {
            starts << offset;
            offset += b.length() - 1;
        }
        return starts;
    }
    // Puts text from *at on, a piece at a time, until the pane has cut once
    // more; starts gets where the blocks started just before the cut. False
    // when the text ran out first.
    bool putUntilCut(const QString& text, qsizetype* at, QList<qint64>* starts = nullptr) {
        constexpr qsizetype kPut = 4096;
        const qint64 before = pane->droppedChars();
        while (pane->droppedChars() == before && *at < text.size()) {
            const qint64 held = pane->text().size();
            if (starts && held + kPut > RecvPane::kMaxChars) *starts = blockStarts();
            pane->putData(text.mid(*at, kPut));
            *at += kPut;
        }
        return pane->droppedChars() > before;
    }
    std::unique_ptr<RecvPane> pane;
};

void TestRecvPane::keepsCaretAndSelection_data() {
    QTest::addColumn<QString>("before");
    QTest::addColumn<int>("anchor");
    QTest::addColumn<int>("position");
    const QString hello = QStringLiteral("hello world");
    QTest::newRow("caret at start") << hello << 0 << 0;
    QTest::newRow("caret inside") << hello << 3 << 3;
    QTest::newRow("caret at end") << hello << 11 << 11;
    QTest::newRow("selection inside") << hello << 2 << 7;
    QTest::newRow("selection to end") << hello << 6 << 11;
    QTest::newRow("selection from end backwards") << hello << 11 << 4;
    QTest::newRow("all selected") << hello << 0 << 11;
    // Positions on the last line, which the next blocks split further.
    const QString wrapped = words(400, 7);
    QTest::newRow("wrapped: caret at end") << wrapped << 400 << 400;
    QTest::newRow("wrapped: caret on last line") << wrapped << 390 << 390;
    QTest::newRow("wrapped: selection over lines to end") << wrapped << 20 << 400;
    QTest::newRow("wrapped: selection from end backwards") << wrapped << 400 << 150;
}

// Positions are counted in the text, without the wrap points.
void TestRecvPane::keepsCaretAndSelection() {
    QFETCH(QString, before);
    QFETCH(int, anchor);
    QFETCH(int, position);
    showPane();
    pane->putData(before);
    const auto select = [this](int a, int p) {
        QTextCursor c = pane->textCursor();
        c.setPosition(docPosition(a));
        c.setPosition(docPosition(p), QTextCursor::KeepAnchor);
        pane->setTextCursor(c);
    };
    select(anchor, position);
    const QString more = words(500, 8);
    for (int i = 0; i < more.size(); i += 16)
        pane->putData(more.mid(i, 16));
    QCOMPARE(pane->text(), before + more);
    const QTextCursor c = pane->textCursor();
    QCOMPARE(textOffset(c.anchor()), anchor);
    QCOMPARE(textOffset(c.position()), position);
    QCOMPARE(c.selectedText().remove(QChar::ParagraphSeparator),
             (before + more).mid(std::min(anchor, position), std::abs(anchor - position)));
}

void TestRecvPane::appendsInPlace() {
    showPane();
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

    // In a full pane a block changes the last line and nothing before it.
    pane->putData(received(20000, 3));
    const int lastLine = pane->document()->lastBlock().position();
    pane->putData(received(16, 4));
    QCOMPARE(changes.size(), 2);
    QVERIFY2(changes.back()[0] >= lastLine, qPrintable(QString::number(changes.back()[0])));
}

void TestRecvPane::neverBreaksLines() {
    showPane();
    for (int i = 0; i < 50; ++i)
        pane->putData(QStringLiteral("[CR][LF]"));
    QVERIFY(!pane->text().contains(u'\n'));
    QVERIFY(!pane->text().contains(u'\r'));
    QCOMPARE(pane->text().size(), 50 * 8);
}

void TestRecvPane::keepsEveryCharacter() {
    // A0 is a received byte like any other: it must not come back as a blank.
    const QString text =
        QString(QChar(0xA0)) + QChar(0xFF) + QChar(0x20AC) + QChar(0xFFFD) + QStringLiteral("~ ");
    pane->putData(text);
    QCOMPARE(pane->text(), text);
}

void TestRecvPane::textExactAcrossWrapPoints_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("piece");
    QTest::addColumn<bool>("shown");
    const QString bytes = received(30000, 1);
    QTest::newRow("received, 16 at a time") << bytes << 16 << true;
    QTest::newRow("received, 1 at a time") << bytes.first(3000) << 1 << true;
    QTest::newRow("received, all at once") << bytes << int(bytes.size()) << true;
    QTest::newRow("no blanks, 333 at a time") << received(30000, 2, 'A', 'Z') << 333 << true;
    QTest::newRow("longer than a piece") << received(200000, 5) << 70000 << true;
    QTest::newRow("not shown") << bytes << 64 << false;
}

void TestRecvPane::textExactAcrossWrapPoints() {
    QFETCH(QString, text);
    QFETCH(int, piece);
    QFETCH(bool, shown);
    if (shown) showPane();
    putInPieces(text, piece);
    QCOMPARE(pane->text(), text);
    if (shown) QVERIFY(pane->document()->blockCount() > 10);
    // Saving reads the text; it changes nothing.
    QCOMPARE(pane->text(), text);
}

void TestRecvPane::looksLikeOneParagraph_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("piece");
    const QString bytes = received(12000, 11);
    QTest::newRow("received, 16 at a time") << bytes << 16;
    QTest::newRow("received, all at once") << bytes << int(bytes.size());
    QTest::newRow("no blanks, 7 at a time") << received(6000, 12, 'A', 'Z') << 7;
    QTest::newRow("words, 5 at a time") << words(10000, 13) << 5;
    QTest::newRow("soft hyphens and no-break spaces") << breakers(10000, 14) << 3;
    QTest::newRow("soft hyphens only")
        << received(6000, 16, 'A', 'Z').replace(u'Q', QChar(0xAD)) << 9;
    QTest::newRow("letters that kern") << kerning(60000, 17) << 16;
    QTest::newRow("printable ASCII") << received(10000, 15, 0x20, 0x7E) << 16;
}

void TestRecvPane::looksLikeOneParagraph() {
    QFETCH(QString, text);
    QFETCH(int, piece);
    showPane();
    putInPieces(text, piece);
    compareWithParagraph(text);
}

// Text that came before the pane had its width, and a new width, wrap anew.
void TestRecvPane::newWidthWrapsAgain() {
    const QString text = received(15000, 21);
    putInPieces(text, 16);
    showPane();
    compareWithParagraph(text);
    pane->resize(400, 145);
    QTRY_COMPARE(pane->viewport()->width(), 398);
    compareWithParagraph(text);
    pane->resize(kPaneSize);
    QTRY_COMPARE(pane->viewport()->width(), kPaneSize.width() - 2);
    compareWithParagraph(text);
    QCOMPARE(pane->text(), text);
}

// The pane's layout leans on how Qt's plain text layout takes a change
// (recvpane.cpp): at widths from a few mnemonics to a wide screen, filled,
// emptied and filled again, it breaks its lines where a plain one-block box
// does, and looks the same.
void TestRecvPane::wrapsAsOneParagraphAtWidths_data() {
    QTest::addColumn<int>("width");
    QTest::addColumn<QString>("first");
    QTest::addColumn<int>("piece");
    const QString mixed = received(4000, 91) + words(3000, 92) + breakers(2000, 93);
    for (int width : {61, 150, 333, 697, 1280})
        QTest::addRow("received, words, breaks, %d px", width) << width << mixed << 16;
    QTest::newRow("numbers run on, 697 px") << 697 << numberRuns(12000, 9) << 16;
    QTest::newRow("numbers run on, 150 px") << 150 << numberRuns(4000, 10) << 16;
    // Two lines in turn that do not stand alone, and a line that ends in a
    // letter the next piece lets fit.
    QTest::newRow("signs and quotes, 150 px") << 150 << punctuated(4000, 14) << 15;
    QTest::newRow("signs and quotes, 61 px") << 61 << punctuated(4000, 54) << 4;
}

void TestRecvPane::wrapsAsOneParagraphAtWidths() {
    QFETCH(int, width);
    QFETCH(QString, first);
    QFETCH(int, piece);
    pane->resize(width, kPaneSize.height());
    showPane();
    putInPieces(first, piece);
    compareWithParagraph(first);
    pane->clearPane();
    const QString second = words(2000, 94) + received(3000, 95, 'A', 'Z') + received(3000, 96);
    putInPieces(second, 7);
    compareWithParagraph(second);
}

void TestRecvPane::typedTextStays() {
    showPane();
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
    // An Enter the operator types is the pane's only line break; the text
    // gives it as the capture file ends its lines.
    QTest::keyClick(pane.get(), Qt::Key_Return);
    QCOMPARE(pane->text(), QStringLiteral("abc한글d\r\n[ACK]"));
    pane->putData(words(600, 3));
    QTest::keyClick(pane.get(), Qt::Key_Return, Qt::ShiftModifier);
    QCOMPARE(pane->text(), QStringLiteral("abc한글d\r\n\r\n[ACK]") + words(600, 3));
}

void TestRecvPane::operatorEditsAtWrapPoints_data() {
    QTest::addColumn<QString>("key");
    QTest::addColumn<int>("at");       // characters after the 6th line's start
    QTest::addColumn<bool>("lineEnd"); // at 0: the caret at the end of the 5th line instead
    QTest::addColumn<int>("selected"); // characters selected from the caret on
    QTest::addColumn<QString>("typed");
    QTest::newRow("Backspace at the start of a line") << "backspace" << 0 << false << 0 << "";
    QTest::newRow("Backspace at the end of a line") << "backspace" << 0 << true << 0 << "";
    QTest::newRow("Delete at the end of a line") << "delete" << 0 << true << 0 << "";
    QTest::newRow("Delete at the start of a line") << "delete" << 0 << false << 0 << "";
    QTest::newRow("Delete over three lines") << "delete" << -50 << false << 200 << "";
    QTest::newRow("typing at the start of a line") << "type" << 0 << false << 0 << "xyz";
    QTest::newRow("typing at the end of a line") << "type" << 0 << true << 0 << "xyz";
    QTest::newRow("typing a long word into a line")
        << "type" << 40 << false << 0 << QString(40, u'w');
    QTest::newRow("typing over three lines") << "type" << -50 << false << 200 << "abc";
    QTest::newRow("Enter at a wrap point") << "enter" << 0 << false << 0 << "\r\n";
    QTest::newRow("Enter at the end of a line") << "enter" << 0 << true << 0 << "\r\n";
    QTest::newRow("Enter in a line") << "enter" << 30 << false << 0 << "\r\n";
}

// What the operator does next to a wrap point acts on the text as it would
// on the one paragraph, and the lines wrap as the paragraph does afterwards.
void TestRecvPane::operatorEditsAtWrapPoints() {
    QFETCH(QString, key);
    QFETCH(int, at);
    QFETCH(bool, lineEnd);
    QFETCH(int, selected);
    QFETCH(QString, typed);
    showPane();
    pane->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(pane.get()));
    pane->setFocus();
    QString text = words(3000, 31);
    putInPieces(text, 16);
    const QTextBlock sixth = pane->document()->findBlockByNumber(5);
    QVERIFY(sixth.isValid());
    const int offset = textOffset(sixth.position()) + at;
    QTextCursor c = pane->textCursor();
    c.setPosition(lineEnd   ? sixth.position() - 1
                  : at >= 0 ? sixth.position() + at
                            : docPosition(offset));
    if (selected) c.setPosition(docPosition(offset + selected), QTextCursor::KeepAnchor);
    pane->setTextCursor(c);

    text.remove(offset, selected);
    int caret = offset; // in the document's characters, a line break being one
    if (key == "backspace") {
        QTest::keyClick(pane.get(), Qt::Key_Backspace);
        if (!selected) text.remove(--caret, 1);
    } else if (key == "delete") {
        QTest::keyClick(pane.get(), Qt::Key_Delete);
        if (!selected) text.remove(offset, 1);
    } else if (key == "type") {
        QTest::keyClicks(pane.get(), typed);
        text.insert(offset, typed);
        caret += int(typed.size());
    } else {
        QTest::keyClick(pane.get(), Qt::Key_Return);
        text.insert(offset, typed);
        caret += 1;
    }
    QCOMPARE(pane->text(), text);
    QCoreApplication::processEvents(); // the lines are put right after the change
    compareWithParagraph(text);
    QCOMPARE(textOffset(pane->textCursor().position()), caret);
    // Received text still goes on at the end.
    pane->putData(QStringLiteral("[ETX]"));
    QCOMPARE(pane->text(), text + QStringLiteral("[ETX]"));
}

// Text comes in while the operator composes a syllable at the end.
void TestRecvPane::compositionAtTheEnd() {
    showPane();
    pane->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(pane.get()));
    pane->setFocus();
    // The syllable goes into a word that the text coming in makes too long
    // for its line.
    const QString before = words(1000, 61) + QStringLiteral(" longword");
    putInPieces(before, 16);
    QTextCursor c = pane->textCursor();
    c.movePosition(QTextCursor::End);
    pane->setTextCursor(c);
    QInputMethodEvent preedit(QStringLiteral("ㅎ"), {});
    QApplication::sendEvent(pane.get(), &preedit);
    const QString more = QString(60, u'x') + words(800, 62);
    putInPieces(more, 16);
    QCOMPARE(pane->textCursor().block().layout()->preeditAreaText(), QStringLiteral("ㅎ"));
    type(QStringLiteral("한"));
    QCoreApplication::processEvents();
    QCOMPARE(pane->text(), before + QStringLiteral("한") + more);
    compareWithParagraph(before + QStringLiteral("한") + more);
}

void TestRecvPane::copyLeavesOutWrapPoints() {
    showPane();
    const QString text = received(5000, 41, 0x21, 0x7E);
    putInPieces(text, 16);
    QVERIFY(pane->document()->blockCount() > 20);
    QTextCursor c = pane->textCursor();
    c.setPosition(docPosition(100));
    c.setPosition(docPosition(4000), QTextCursor::KeepAnchor);
    pane->setTextCursor(c);
    pane->copy();
    QCOMPARE(QGuiApplication::clipboard()->text(), text.mid(100, 3900));
    // A line break of the operator's is copied as a line break.
    c.setPosition(docPosition(10));
    pane->setTextCursor(c);
    pane->setFocus();
    QTest::keyClick(pane.get(), Qt::Key_Return);
    pane->selectAll();
    pane->copy();
    QCOMPARE(QGuiApplication::clipboard()->text(), text.first(10) + u'\n' + text.mid(10));
}

void TestRecvPane::pasteKeepsLineBreaks() {
    showPane();
    pane->putData(QStringLiteral("abcdef"));
    QTextCursor c = pane->textCursor();
    c.setPosition(3);
    pane->setTextCursor(c);
    QGuiApplication::clipboard()->setText(QStringLiteral("1\r\n2\n3\r4"));
    pane->paste();
    QCOMPARE(pane->text(), QStringLiteral("abc1\r\n2\r\n3\r\n4def"));
    QCOMPARE(pane->document()->blockCount(), 1);
}

void TestRecvPane::wrapsAtWidth() {
    showPane();
    pane->putData(QString(2000, u'A')); // no blank to break at
    QVERIFY2(pane->document()->blockCount() > 5,
             qPrintable(QString::number(pane->document()->blockCount())));
    for (QTextBlock b = pane->document()->begin(); b.isValid(); b = b.next()) {
        QCOMPARE(b.layout()->lineCount(), 1);
        QVERIFY(b.layout()->lineAt(0).naturalTextWidth() <= pane->viewport()->width());
    }
}

void TestRecvPane::clearPane() {
    showPane();
    pane->putData(words(3000, 51));
    QTextCursor c = pane->textCursor();
    c.setPosition(100);
    c.setPosition(2000, QTextCursor::KeepAnchor);
    pane->setTextCursor(c);
    pane->verticalScrollBar()->setValue(pane->verticalScrollBar()->maximum());
    pane->clearPane();
    QCOMPARE(pane->text(), QString());
    QCOMPARE(pane->document()->blockCount(), 1);
    QCOMPARE(pane->textCursor().position(), 0);
    QVERIFY(!pane->textCursor().hasSelection());
    QCOMPARE(pane->verticalScrollBar()->value(), 0);
    RecvPane fresh;
    fresh.resize(kPaneSize);
    fresh.show();
    QVERIFY(QTest::qWaitForWindowExposed(&fresh));
    QVERIFY(shot(*pane) == shot(fresh));
    pane->putData(QStringLiteral("x"));
    QCOMPARE(pane->text(), QStringLiteral("x"));
}

// What the window system shows after the pane is emptied and filled anew is
// what a fresh pane shows with that text: nothing of the old text is left on
// the screen. Emptying a pane that held one line repaints that line only.
void TestRecvPane::emptyingRepaintsWhatChanged_data() {
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("after"); // empties first; "-" marks the operator deleting all
    QTest::addColumn<bool>("oneLine");  // only the first line is painted again
    QTest::newRow("an answer, then the next") << "[STX]W1:+0036.1kg[ETX][CR]"
                                              << "[STX]W2:" << true;
    QTest::newRow("an answer, then a longer line")
        << "[STX]W1[ETX][CR]"
        << "[STX]W2:+0036.1kg W3:+0012.5kg[ETX][CR]" << true;
    QTest::newRow("an answer, then nothing") << "[STX]W1:+0036.1kg[ETX][CR]"
                                             << "" << true;
    QTest::newRow("lines, then a short one") << words(400, 7) << "[STX]" << false;
    QTest::newRow("the operator deletes a line") << "[STX]W1:+0036.1kg[ETX][CR]"
                                                 << "-" << false;
    QTest::newRow("the operator deletes lines") << words(400, 8) << "-" << false;
}

void TestRecvPane::emptyingRepaintsWhatChanged() {
    QFETCH(QString, before);
    QFETCH(QString, after);
    QFETCH(bool, oneLine);
    showPane();
    pane->putData(before);
    QTRY_VERIFY(!pane->screen()->grabWindow(pane->winId()).isNull());
    QCoreApplication::processEvents();

    QRegion painted;
    struct Recorder : QObject {
        QRegion* into;
        explicit Recorder(QRegion* r) : into(r) {}
        bool eventFilter(QObject*, QEvent* e) override {
            if (e->type() == QEvent::Paint) *into += static_cast<QPaintEvent*>(e)->region();
            return false;
        }
    } recorder(&painted);
    pane->viewport()->installEventFilter(&recorder);
    if (after == QStringLiteral("-")) {
        pane->setFocus();
        QTest::keyClick(pane.get(), Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(pane.get(), Qt::Key_Delete);
        after.clear();
    } else {
        pane->queueClear();
        pane->queueData(after);
        QVERIFY(pane->applyPending());
    }
    QTRY_VERIFY(!painted.isEmpty());
    QCoreApplication::processEvents();
    pane->viewport()->removeEventFilter(&recorder);
    QCOMPARE(pane->text(), after);

    const int line = pane->fontMetrics().lineSpacing();
    if (oneLine)
        QVERIFY2(painted.boundingRect().height() <= 2 * line,
                 qPrintable(QStringLiteral("%1 px painted").arg(painted.boundingRect().height())));
    RecvPane fresh;
    fresh.resize(kPaneSize);
    fresh.show();
    QVERIFY(QTest::qWaitForWindowExposed(&fresh));
    fresh.putData(after);
    if (pane->hasFocus()) fresh.setFocus();
    QCoreApplication::processEvents();
    // The backing stores, as painted: a repaint of the whole would hide stale ink.
    const int caret = pane->cursorWidth();
    pane->setCursorWidth(0);
    fresh.setCursorWidth(0);
    QCoreApplication::processEvents();
    const QImage shown = pane->screen()->grabWindow(pane->winId()).toImage();
    const QImage expected = fresh.screen()->grabWindow(fresh.winId()).toImage();
    pane->setCursorWidth(caret);
    QCOMPARE(shown.size(), expected.size());
    QVERIFY(shown == expected);
}

// A byte a millisecond changes the document at most once a frame, and none
// is lost; after a quiet frame the first goes in as soon as events run.
void TestRecvPane::queuedOncePerFrame() {
    showPane();
    pane->queueData(QStringLiteral("A"));
    QVERIFY(pane->hasPending()); // not inside the handler that queued it
    QTRY_COMPARE(pane->toPlainText(), QStringLiteral("A"));

    int changes = 0;
    // Each text the document takes on counts once, however many signals say so.
    QString seen = pane->toPlainText();
    connect(pane->document(), &QTextDocument::contentsChanged, [this, &changes, &seen] {
        if (pane->toPlainText() == seen) return;
        seen = pane->toPlainText();
        ++changes;
    });
    QString sent;
    QElapsedTimer clock;
    clock.start();
    for (int i = 0; i < 100; ++i) {
        const QString c(QChar(u'a' + i % 26));
        pane->queueData(c);
        sent += c;
        QTest::qWait(1);
    }
    QTRY_VERIFY(!pane->hasPending());
    const qint64 ms = clock.elapsed();
    QCOMPARE(pane->toPlainText(), QStringLiteral("A") + sent);
    QVERIFY(changes >= 1);
    QVERIFY2(changes <= ms / RecvPane::kFrameMs + 2,
             qPrintable(QStringLiteral("%1 changes in %2 ms").arg(changes).arg(ms)));
}

// Queued or put at once, the same changes leave the same text, caret and
// selection: an emptying drops what came before it, nothing after it.
void TestRecvPane::queuedAsPutInOrder_data() {
    QTest::addColumn<QStringList>("steps"); // "+text" appends, "clear" empties
    QTest::addColumn<int>("anchor");
    QTest::addColumn<int>("position");
    QTest::addColumn<QString>("text");
    QTest::newRow("text") << QStringList{"+AB", "+C"} << 2 << 10 << "0123456789ABC";
    QTest::newRow("caret at the end stays")
        << QStringList{"+AB", "+C"} << 10 << 10 << "0123456789ABC";
    QTest::newRow("clear drops the text before it")
        << QStringList{"+AB", "clear", "+C"} << 2 << 10 << "C";
    QTest::newRow("clear then nothing") << QStringList{"+AB", "clear", "+"} << 10 << 3 << "";
    QTest::newRow("clear, clear, text")
        << QStringList{"clear", "clear", "+[STX]W1"} << 0 << 10 << "[STX]W1";
    QTest::newRow("answers in turn")
        << QStringList{"+[STX]W1", "+:+0036.1kg[ETX]", "+[CR]", "clear", "+[STX]", "clear", "+W2"}
        << 4 << 4 << "W2";
}

void TestRecvPane::queuedAsPutInOrder() {
    QFETCH(QStringList, steps);
    QFETCH(int, anchor);
    QFETCH(int, position);
    QFETCH(QString, text);
    showPane();
    RecvPane atOnce;
    atOnce.resize(kPaneSize);
    for (RecvPane* p : {pane.get(), &atOnce}) {
        p->putData(QStringLiteral("0123456789"));
        QTextCursor c = p->textCursor();
        c.setPosition(anchor);
        c.setPosition(position, QTextCursor::KeepAnchor);
        p->setTextCursor(c);
    }
    for (const QString& step : steps) {
        if (step == QStringLiteral("clear")) {
            pane->queueClear();
            atOnce.clearPane();
        } else {
            pane->queueData(step.mid(1));
            atOnce.putData(step.mid(1));
        }
    }
    QVERIFY(pane->hasPending());
    QCOMPARE(pane->text(), text); // sees what is queued
    QVERIFY(!pane->hasPending());
    QCOMPARE(atOnce.text(), text);
    QCOMPARE(pane->textCursor().anchor(), atOnce.textCursor().anchor());
    QCOMPARE(pane->textCursor().position(), atOnce.textCursor().position());
}

// Whatever the operator does to the pane acts on it with the queued text in
// it: keys, the mouse, the menu, a copy, a capture, the pane's own setters.
void TestRecvPane::operatorSeesQueued_data() {
    QTest::addColumn<QString>("action");
    QTest::addColumn<QString>("text"); // the pane's text afterwards
    QTest::newRow("End, then a letter") << "end"
                                        << "ABCDEFx";
    QTest::newRow("select all by key, then a letter") << "selectall"
                                                      << "x";
    QTest::newRow("click past the end, then a letter") << "click"
                                                       << "ABCDEFx";
    QTest::newRow("wheel") << "wheel"
                           << "ABCDEF";
    QTest::newRow("select all from the menu, copy") << "menu"
                                                    << "ABCDEF";
    QTest::newRow("copy by key") << "copy"
                                 << "ABCDEF";
    QTest::newRow("text()") << "text"
                            << "ABCDEF";
    QTest::newRow("putData") << "put"
                             << "ABCDEFG";
    QTest::newRow("clearPane") << "clear"
                               << "";
}

void TestRecvPane::operatorSeesQueued() {
    QFETCH(QString, action);
    QFETCH(QString, text);
    showPane();
    pane->activateWindow();
    pane->setFocus();
    holdQueued();
    QWidget* viewport = pane->viewport();
    QGuiApplication::clipboard()->clear();
    if (action == QStringLiteral("end")) {
        QTest::keyClick(pane.get(), Qt::Key_End, Qt::ControlModifier);
        QTest::keyClick(pane.get(), Qt::Key_X);
    } else if (action == QStringLiteral("selectall")) {
        QTest::keyClick(pane.get(), Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(pane.get(), Qt::Key_X);
    } else if (action == QStringLiteral("click")) {
        QTest::mouseClick(viewport, Qt::LeftButton, {},
                          QPoint(viewport->width() - 5, viewport->height() - 5));
        QTest::keyClick(pane.get(), Qt::Key_X);
    } else if (action == QStringLiteral("wheel")) {
        QWheelEvent wheel(QPointF(20, 20), viewport->mapToGlobal(QPointF(20, 20)), {},
                          QPoint(0, -120), Qt::NoButton, {}, Qt::NoScrollPhase, false);
        QApplication::sendEvent(viewport, &wheel);
        QVERIFY(!pane->hasPending());
    } else if (action == QStringLiteral("menu")) {
        // As the window asks for it: the pane's own menu at the click.
        pane->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(pane.get(), &QWidget::customContextMenuRequested, [this](const QPoint& at) {
            const std::unique_ptr<QMenu> menu(pane->createStandardContextMenu());
            menu->exec(pane->viewport()->mapToGlobal(at));
        });
        QVERIFY(withPaneMenu(pane.get(), [](QMenu* menu) {
            for (QAction* a : menu->actions())
                if (a->objectName() == QStringLiteral("select-all")) a->trigger();
        }));
        pane->copy();
        QCOMPARE(QGuiApplication::clipboard()->text(), text);
    } else if (action == QStringLiteral("copy")) {
        QTest::keyClick(pane.get(), Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(pane.get(), Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(QGuiApplication::clipboard()->text(), text);
    } else if (action == QStringLiteral("put")) {
        pane->putData(QStringLiteral("G"));
    } else if (action == QStringLiteral("clear")) {
        pane->clearPane();
    }
    QVERIFY(!pane->hasPending() || action == QStringLiteral("text"));
    QCOMPARE(pane->text(), text);
}

// A copy made while text waits carries the selection as the screen shows
// it; what waits goes in after it, or empties the pane, afterwards.
void TestRecvPane::copyCarriesWhatIsShown() {
    showPane();
    pane->putData(QStringLiteral("ABC"));
    pane->selectAll(); // before anything waits: selecting applies it
    pane->queueData(QStringLiteral("D"));
    QVERIFY(pane->applyPending());
    pane->queueData(QStringLiteral("EF"));
    QVERIFY(pane->hasPending());
    pane->copy();
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("ABC"));
    QVERIFY(pane->hasPending());
    pane->queueClear();
    pane->copy();
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("ABC"));
    QCOMPARE(pane->text(), QString());
}

// Past its limit the pane drops its oldest lines, whole, a quarter of the
// limit at a time; the lines that stay are the ones that were, unchanged,
// and what the pane holds is the end of what it was given.
void TestRecvPane::boundDropsOldestLines_data() {
    QTest::addColumn<bool>("shown"); // else it has no width: lines are cut where nothing wraps
    QTest::newRow("shown") << true;
    QTest::newRow("not shown yet") << false;
}

void TestRecvPane::boundDropsOldestLines() {
    QFETCH(bool, shown);
    if (shown) showPane();
    const QString text = received(1200000, 61);
    QVERIFY(text.size() > RecvPane::kMaxChars + RecvPane::kMaxChars / 2); // two cuts
    qsizetype at = 0;
    qint64 cutAt = 0;
    for (int cut = 0; cut < 2; ++cut) {
        QList<qint64> starts;
        QVERIFY2(putUntilCut(text, &at, &starts), "the pane did not cut");
        const qint64 dropped = pane->droppedChars();
        const QString held = pane->text();
        QCOMPARE(held, text.mid(dropped, at - dropped));
        // At a line start, and all at once.
        const qint64 gone = dropped - cutAt;
        QVERIFY2(starts.contains(gone), qPrintable(QString::number(gone)));
        QVERIFY(gone > RecvPane::kMaxChars / 4);
        QVERIFY(held.size() <= RecvPane::kKeepChars + 4096);
        QVERIFY(held.size() > RecvPane::kKeepChars - 2 * 4096);
        // The lines that stay start where they started (the last one grew).
        QList<qint64> kept;
        for (qint64 s : std::as_const(starts))
            if (s >= gone) kept << s - gone;
        QCOMPARE(blockStarts().mid(0, kept.size() - 1), kept.mid(0, kept.size() - 1));
        cutAt = dropped;
    }
}

// A cut moves nothing the operator holds off its text: the caret, the
// selection and the lines on show stay on the same text; what was on the
// dropped text goes to the start.
void TestRecvPane::boundKeepsCaretSelectionAndView_data() {
    QTest::addColumn<int>("anchor"); // text offsets, before the cut
    QTest::addColumn<int>("position");
    QTest::newRow("caret in the kept text") << 700000 << 700000;
    QTest::newRow("selection in the kept text") << 600000 << 750000;
    QTest::newRow("selection backwards in the kept text") << 750000 << 600000;
    QTest::newRow("caret in the dropped text") << 1000 << 1000;
    QTest::newRow("selection from the dropped into the kept text") << 1000 << 700000;
    QTest::newRow("caret at the end") << -1 << -1;
}

void TestRecvPane::boundKeepsCaretSelectionAndView() {
    QFETCH(int, anchor);
    QFETCH(int, position);
    showPane();
    const QString text = received(1200000, 62);
    const qsizetype first = RecvPane::kMaxChars - 20000;
    pane->putData(text.first(first));
    QCOMPARE(pane->droppedChars(), 0);
    if (anchor < 0) anchor = position = int(first);
    QTextCursor c = pane->textCursor();
    c.setPosition(docPosition(anchor));
    c.setPosition(docPosition(position), QTextCursor::KeepAnchor);
    pane->setTextCursor(c);
    // The line of the caret at the top of the view.
    const int line = pane->document()->findBlock(c.position()).firstLineNumber();
    pane->verticalScrollBar()->setValue(line);
    QCoreApplication::processEvents();
    const QTextCursor topBefore = pane->cursorForPosition(QPoint(2, 2));
    const int topOffset = textOffset(topBefore.block().position());

    qsizetype at = first;
    QVERIFY2(putUntilCut(text, &at), "the pane did not cut");
    QCoreApplication::processEvents();
    const int dropped = int(pane->droppedChars());
    const auto after = [dropped](int offset) { return std::max(0, offset - dropped); };
    c = pane->textCursor();
    QCOMPARE(textOffset(c.anchor()), after(anchor));
    QCOMPARE(textOffset(c.position()), after(position));
    QCOMPARE(c.selectedText().remove(QChar::ParagraphSeparator),
             text.mid(dropped + std::min(after(anchor), after(position)),
                      std::abs(after(anchor) - after(position))));
    const QTextCursor topAfter = pane->cursorForPosition(QPoint(2, 2));
    if (topOffset >= dropped) {
        QCOMPARE(textOffset(topAfter.block().position()), topOffset - dropped);
        QCOMPARE(topAfter.block().text(), topBefore.block().text());
    } else {
        QCOMPARE(pane->verticalScrollBar()->value(), 0);
    }
}

// The first cut says so on standard error, once; the next ones say nothing.
void TestRecvPane::boundSaysSoOnce() {
    showPane();
    const QString text = received(1500000, 63);
    StderrCapture err;
    qsizetype at = 0;
    for (int cut = 0; cut < 3; ++cut)
        QVERIFY2(putUntilCut(text, &at), "the pane did not cut");
    const QStringList lines = err.lines();
    QCOMPARE(lines.size(), 1);
    QVERIFY2(lines[0].contains(QString::number(RecvPane::kMaxChars)), qPrintable(lines[0]));
}

// What waits for the next frame waits no longer once it is more than the
// pane holds, events or none.
void TestRecvPane::boundHoldsWhatWaits() {
    showPane();
    const QString text = received(1000000, 64);
    qsizetype queued = 0;
    for (; pane->droppedChars() == 0 && queued < text.size(); queued += 4096)
        pane->queueData(text.mid(queued, 4096));
    QVERIFY(pane->droppedChars() > 0);
    QVERIFY(!pane->hasPending());
    QVERIFY(queued <= RecvPane::kMaxChars + 4096);
    QCOMPARE(pane->text(), text.first(queued).sliced(pane->droppedChars()));
}

// The bound never cuts into a byte's rendering: what stays, and a capture
// of it, starts with a whole mnemonic. Where nothing breaks ("ab[SOH]ab"),
// a line wraps inside a mnemonic as often as not, and before the pane has
// its width the last line is cut where its length says.
void TestRecvPane::boundCutsBetweenRenderings_data() {
    QTest::addColumn<QByteArray>("pattern"); // repeated; empty: random bytes
    QTest::addColumn<int>("width");          // 0: not shown
    QTest::newRow("nowhere to break") << QByteArray("ab\x01") << kPaneSize.width();
    QTest::newRow("nowhere to break, narrow") << QByteArray("ab\x01") << 301;
    QTest::newRow("nowhere to break, not shown") << QByteArray("ab\x01") << 0;
    QTest::newRow("letters and two mnemonics") << QByteArray("W1:\x02\x1b") << 455;
    QTest::newRow("random bytes") << QByteArray() << kPaneSize.width();
    QTest::newRow("random bytes, not shown") << QByteArray() << 0;
}

void TestRecvPane::boundCutsBetweenRenderings() {
    QFETCH(QByteArray, pattern);
    QFETCH(int, width);
    if (width > 0) {
        pane->resize(width, kPaneSize.height());
        showPane();
    }
    // The text and where each byte's rendering starts in it.
    QString text;
    QList<bool> boundary;
    RecvState state;
    std::mt19937 rng(71);
    for (qsizetype i = 0; text.size() < RecvPane::kMaxChars * 8 / 5; ++i) {
        const char byte = pattern.isEmpty() ? char(quint8(rng())) : pattern[i % pattern.size()];
        const QString r = renderBlock(QByteArrayView(&byte, 1), state).text;
        boundary << true;
        boundary.insert(boundary.size(), r.size() - 1, false);
        text += r;
    }
    boundary << true;
    qsizetype at = 0;
    for (int cut = 0; cut < 2; ++cut) {
        QVERIFY2(putUntilCut(text, &at), "the pane did not cut");
        const qint64 dropped = pane->droppedChars();
        QVERIFY2(boundary[dropped],
                 qPrintable(text.mid(dropped - 4, 4) + u'|' + text.mid(dropped, 8)));
        QCOMPARE(pane->text(), text.mid(dropped, at - dropped));
    }
}

// The operator may type and paste into the pane, and the bound holds for
// every insert: seven pastes of a full pane's copy in a row, with no event
// in between, leave no more than a full pane, the end of what was there,
// and the caret still on show.
void TestRecvPane::boundHoldsWhatTheOperatorAdds_data() {
    QTest::addColumn<QString>("how"); // "paste", "type"
    QTest::addColumn<int>("at");      // a text offset; -1: the end
    QTest::addColumn<int>("times");
    QTest::addColumn<int>("copied"); // characters on the clipboard; 0: the pane's copy
    QTest::newRow("pastes of the pane's copy at the end") << "paste" << -1 << 7 << 0;
    QTest::newRow("a paste of the pane's copy at the start") << "paste" << 0 << 1 << 0;
    QTest::newRow("a paste of more than the pane holds") << "paste" << -1 << 1 << 1500000;
    QTest::newRow("typing at the end") << "type" << -1 << 1 << 0;
    QTest::newRow("typing in the text that stays") << "type" << 700000 << 1 << 0;
}

void TestRecvPane::boundHoldsWhatTheOperatorAdds() {
    QFETCH(QString, how);
    QFETCH(int, at);
    QFETCH(int, times);
    QFETCH(int, copied);
    showPane();
    pane->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(pane.get()));
    pane->setFocus();
    QString expected = received(800000, 81).first(RecvPane::kMaxChars - 2);
    pane->putData(expected);
    QCOMPARE(pane->droppedChars(), 0);
    const QString added = copied ? words(copied, 82) : how == "type" ? "abcd" : expected;
    QGuiApplication::clipboard()->setText(added);
    if (at < 0) at = int(expected.size());
    QTextCursor c = pane->textCursor();
    c.setPosition(docPosition(at));
    pane->setTextCursor(c);
    pane->ensureCursorVisible();
    const auto held = [this] {
        return pane->document()->characterCount() - pane->document()->blockCount();
    };
    // Of a paste longer than the pane, what could not stay is not put in to
    // be laid out first: the document never holds more than two panes.
    qsizetype most = 0;
    connect(pane->document(), &QTextDocument::contentsChanged,
            [&] { most = std::max<qsizetype>(most, held()); });
    for (int i = 0; i < times; ++i) {
        if (how == "paste") {
            pane->paste();
        } else {
            QTest::keyClicks(pane.get(), added);
            QCoreApplication::processEvents(); // the lines are put right after the keys
        }
        QVERIFY2(held() <= RecvPane::kMaxChars, qPrintable(QString::number(held())));
        expected.insert(at, added);
        at += int(added.size());
        const QString text = pane->text();
        QVERIFY(text.size() >= RecvPane::kKeepChars - 4096);
        QVERIFY(expected.endsWith(text));
        QVERIFY(pane->viewport()->rect().contains(pane->cursorRect().center()));
    }
    QCOMPARE(pane->droppedChars(), expected.size() - pane->text().size());
    QVERIFY2(most <= 2 * RecvPane::kMaxChars, qPrintable(QString::number(most)));
}

QTEST_MAIN(TestRecvPane)
#include "tst_recvpane.moc"
