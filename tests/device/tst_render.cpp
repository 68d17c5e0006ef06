/*
 * Checks how received blocks turn into pane text, one byte at a time, in sequences and in long or
 * random blocks. The expected text is built apart from the program's own table: control bytes come
 * from a list kept here, high bytes from iconv. Three values pass through the calls in RecvState:
 * crflag (the next block replaces the pane), ackwait (an ACK is due from a search) and searchport.
 * renderBlock updates them in place, so the order of blocks matters and each test sets its own
 * starting state. The last tests take the finished text and ask at which places it may be cut.
 */
#include "render.h"
#include <QRandomGenerator>
#include <QTest>
#include <array>
#include <iconv.h>

namespace {

// The text includes its brackets, so its length is what the byte adds to the pane: 4 for [BS], 5
// for [SOH].
struct Mnemonic {
    quint8 byte;
    const char* text;
};

// What the operator sees for each control byte.
constexpr Mnemonic kMnemonics[] = {
    {0x00, "[NUL]"}, {0x01, "[SOH]"}, {0x02, "[STX]"}, {0x03, "[ETX]"}, {0x04, "[EOT]"},
    {0x05, "[ENQ]"}, {0x06, "[ACK]"}, {0x07, "[BEL]"}, {0x08, "[BS]"},  {0x09, "[HT]"},
    {0x0A, "[LF]"},  {0x0B, "[VT]"},  {0x0C, "[FF]"},  {0x0D, "[CR]"},  {0x0E, "[SO]"},
    {0x0F, "[SI]"},  {0x10, "[DLE]"}, {0x11, "[DC1]"}, {0x12, "[DC2]"}, {0x13, "[DC3]"},
    {0x14, "[DC4]"}, {0x15, "[NAK]"}, {0x16, "[SYN]"}, {0x17, "[ETB]"}, {0x18, "[CAN]"},
    {0x19, "[EM]"},  {0x1A, "[SUB]"}, {0x1B, "[ESC]"}, {0x1C, "[FS]"},  {0x1D, "[GS]"},
    {0x1E, "[RS]"},  {0x1F, "[US]"},  {0x7F, "[DEL]"},
};

// The bytes that show as one character and set crflag to 0. It is the exact complement of
// kMnemonics: 0x00 to 0x1F and 0x7F are out. Bytes the code page leaves undefined, such as 0x81,
// are in, since they show as one replacement character.
bool isCharByte(quint8 b) {
    return (b >= 0x20 && b <= 0x7E) || b >= 0x80;
}

// Gives -1 for a byte without a mnemonic. randomBlocks adds the result to a length, so it must
// rule out character bytes with isCharByte first.
qsizetype mnemonicLength(quint8 b) {
    for (const Mnemonic& m : kMnemonics)
        if (m.byte == b) return qsizetype(qstrlen(m.text));
    return -1;
}

// The window as far as the rendering drives it: what showrecv does with a
// Rendered.
struct Screen {
    QString pane;
    // A marker that survives as long as no block brings a status. The rows of sequences_data use
    // the same word to say that the status stayed as it was.
    QString status = QStringLiteral("before");
    RecvState state;

    void receive(const QByteArray& block) {
        Rendered r = renderBlock(block, state);
        // Clearing has to come before the append, or the new block's own text would be lost. With
        // "ABC[CR][LF]" in the pane and crflag 1, the block "12" leaves just "12".
        if (r.clearFirst) pane.clear();
        if (r.status) status = *r.status;
        pane += r.text;
    }
};

// The system's code page as glibc knows it, as an oracle independent of the
// program's table. Empty when glibc has no mapping for the byte.
QString cp1252(quint8 byte) {
    // iconv_open takes the target encoding first and the source second.
    iconv_t cd = iconv_open("UTF-8", "CP1252");
    // A missing converter gets its own text, because an empty result already means that the byte
    // has no mapping.
    if (cd == iconv_t(-1)) return QStringLiteral("no-iconv");
    char in[1] = {char(byte)};
    // One CP1252 character needs at most three bytes in UTF-8: 0x80 becomes E2 82 AC.
    char out[8] = {};
    char* ip = in;
    char* op = out;
    size_t il = 1, ol = sizeof out;
    // iconv moves op past what it wrote, so op - out is the length of the result.
    const size_t rc = iconv(cd, &ip, &il, &op, &ol);
    // Closed before the result is looked at, so that both returns below release the descriptor.
    iconv_close(cd);
    if (rc == size_t(-1)) return {};
    return QString::fromUtf8(out, op - out);
}

// What each byte should show as, built from the mnemonic list and glibc.
// Empty entries when glibc has no CP1252 converter.
const std::array<QString, 256>& oracle() {
    // Built on the first call and kept for the rest of the run, so that the iconv converter isn't
    // opened again for each byte compared.
    static const std::array<QString, 256> table = [] {
        std::array<QString, 256> t;
        for (int b = 0x20; b <= 0x7E; ++b)
            t[b] = QString(QChar(b));
        for (const Mnemonic& m : kMnemonics)
            t[m.byte] = QString::fromLatin1(m.text);
        for (int b = 0x80; b <= 0xFF; ++b) {
            const QString c = cp1252(quint8(b));
            // One failure empties the whole table, the ASCII and control entries too. Callers can
            // therefore test a single high entry, oracle()[0x80], to learn whether the table is
            // usable.
            if (c == QStringLiteral("no-iconv")) return std::array<QString, 256>{};
            // A byte without a mapping is expected as U+FFFD, so a usable table has no empty
            // entry.
            t[b] = c.isEmpty() ? QString(QChar(QChar::ReplacementCharacter)) : c;
        }
        return t;
    }();
    return table;
}

// The oracle's rendering of a block, leaving out the byte at `skip`.
QString expectedText(QByteArrayView block, qsizetype skip = -1) {
    QString text;
    for (qsizetype i = 0; i < block.size(); ++i)
        if (i != skip) text += oracle()[quint8(block[i])];
    return text;
}

// Takes the bytes as numbers so that a block can hold 0x00, which would end a plain string literal
// passed to QByteArray.
QByteArray bytes(std::initializer_list<quint8> list) {
    QByteArray b;
    for (quint8 x : list)
        b.append(char(x));
    return b;
}

} // namespace

class TestRender : public QObject {
    Q_OBJECT
private slots:
    void mnemonicTable_data();
    void mnemonicTable();
    void asciiBytes();
    void highBytes_data();
    void highBytes();
    void sequences_data();
    void sequences();
    void wideBlocks_data();
    void wideBlocks();
    void randomBlocks();
    void connectedTextForm();
    void renderingBoundaries_data();
    void renderingBoundaries();
    void everyBoundaryOfRandomBytes();
};

void TestRender::mnemonicTable_data() {
    QTest::addColumn<int>("byte");
    QTest::addColumn<QString>("text");
    for (const Mnemonic& m : kMnemonics)
        QTest::addRow("0x%02X", m.byte) << int(m.byte) << QString::fromLatin1(m.text);
}

void TestRender::mnemonicTable() {
    QFETCH(int, byte);
    QFETCH(QString, text);
    const QByteArray block(1, char(byte));
    // Both starting values are needed: from 0 it shows that CR sets crflag, from 1 that the other
    // control bytes don't clear it.
    for (qint16 before : {0, 1}) {
        // The fields are crflag, ackwait and searchport. With ackwait 0 no search is waiting, so
        // 0x06 shows as [ACK] like any other mnemonic.
        RecvState state{before, 0, 0};
        Rendered r = renderBlock(block, state);
        QCOMPARE(r.text, text);
        QVERIFY(!r.status);
        QCOMPARE(state.crflag, byte == 0x0D ? 1 : before);
        QCOMPARE(state.ackwait, 0);
    }
    // A mnemonic doesn't fit in one QChar, so byteChar answers with the replacement character for
    // control bytes.
    QCOMPARE(byteChar(quint8(byte)), QChar(QChar::ReplacementCharacter));
}

void TestRender::asciiBytes() {
    for (int b = 0x20; b <= 0x7E; ++b) {
        // Starts from crflag 1, since from 0 the check below would pass even if the byte left
        // crflag alone.
        RecvState state{1, 0, 0};
        Rendered r = renderBlock(QByteArray(1, char(b)), state);
        QCOMPARE(r.text, QString(QChar(b)));
        QCOMPARE(state.crflag, 0);
        QCOMPARE(byteChar(quint8(b)), QChar(b));
    }
}

void TestRender::highBytes_data() {
    QTest::addColumn<int>("byte");
    for (int b = 0x80; b <= 0xFF; ++b)
        QTest::addRow("0x%02X", b) << b;
}

void TestRender::highBytes() {
    QFETCH(int, byte);
    // The five bytes without a character in CP1252. The list is checked against glibc below before
    // either is used to judge the program.
    const bool undefined =
        byte == 0x81 || byte == 0x8D || byte == 0x8F || byte == 0x90 || byte == 0x9D;
    const QString oracle = cp1252(quint8(byte));
    // Must come before the next check: the text "no-iconv" isn't empty and would pass for a
    // mapping.
    if (oracle == QStringLiteral("no-iconv")) QSKIP("glibc has no CP1252 converter");
    QCOMPARE(oracle.isEmpty(), undefined);
    const QString expected = undefined ? QString(QChar(QChar::ReplacementCharacter)) : oracle;

    RecvState state{1, 0, 0};
    Rendered r = renderBlock(QByteArray(1, char(byte)), state);
    QCOMPARE(r.text, expected);
    // One UTF-16 unit for each high byte, which is why at(0) below stands for the whole expected
    // text.
    QCOMPARE(r.text.size(), 1);
    QCOMPARE(state.crflag, 0);
    QCOMPARE(byteChar(quint8(byte)), expected.at(0));
}

// The three numbers after the blocks are the starting state, then come the pane before and what is
// expected after the last block. searchport has no column for its later value because it must stay
// as it was.
void TestRender::sequences_data() {
    QTest::addColumn<QByteArrayList>("blocks");
    QTest::addColumn<int>("crflag");
    QTest::addColumn<int>("ackwait");
    QTest::addColumn<int>("searchport");
    QTest::addColumn<QString>("paneBefore");
    QTest::addColumn<QString>("pane");
    QTest::addColumn<QString>("status");
    QTest::addColumn<int>("crflagAfter");
    QTest::addColumn<int>("ackwaitAfter");

    const QString before = QStringLiteral("before");
    const QString com3 = QStringLiteral("QARN-5RSU 연결된 포트 COM3");
    const QString com12 = QStringLiteral("QARN-5RSU 연결된 포트 COM12");
    const QByteArray abc = bytes({0x41, 0x42, 0x43, 0x0D, 0x0A});

    // Traced: A, B and C set crflag to 0, CR sets it to 1, and LF, being a mnemonic, leaves it.
    // The 1 at the end is what makes the next block replace the pane.
    QTest::newRow("CR ends the message") << QByteArrayList{abc} << 0 << 0 << 0 << QString()
                                         << QStringLiteral("ABC[CR][LF]") << before << 1 << 0;
    QTest::newRow("block after CR replaces the pane")
        << QByteArrayList{abc, "12"} << 0 << 0 << 0 << QString() << QStringLiteral("12") << before
        << 0 << 0;
    // The B after the CR sets crflag back to 0 within the same block, so nothing is cleared when
    // "C" arrives. The flag counts as it stands at the start of a block.
    QTest::newRow("CR inside a block waits for the next block")
        << QByteArrayList{bytes({0x41, 0x0D, 0x42}), "C"} << 0 << 0 << 0 << QStringLiteral("x")
        << QStringLiteral("xA[CR]BC") << before << 0 << 0;
    // The ACK block replaces the pane since crflag was 1, but a mnemonic doesn't reset the flag,
    // so the block after it replaces the pane once more.
    QTest::newRow("lone ACK after CR keeps crflag")
        << QByteArrayList{bytes({0x41, 0x0D}), bytes({0x06})} << 0 << 0 << 0 << QString()
        << QStringLiteral("[ACK]") << before << 1 << 0;
    QTest::newRow("block after lone ACK after CR replaces again")
        << QByteArrayList{bytes({0x41, 0x0D}), bytes({0x06}), "Z"} << 0 << 0 << 0 << QString()
        << QStringLiteral("Z") << before << 0 << 0;
    // With ackwait 1 the first ACK becomes the status text and sets ackwait to 0. The second then
    // finds no search waiting and shows as [ACK].
    QTest::newRow("first ACK ends the search, second shows")
        << QByteArrayList{bytes({0x06, 0x06})} << 0 << 1 << 3 << QStringLiteral("x")
        << QStringLiteral("x[ACK]") << com3 << 0 << 0;
    // Waiting lasts across blocks: "AB" leaves ackwait at 1, and the ACK between C and D is taken
    // without a trace in the pane.
    QTest::newRow("ACK ending the search in a later block")
        << QByteArrayList{"AB", bytes({0x43, 0x06, 0x44}), bytes({0x06})} << 0 << 1 << 12
        << QString() << QStringLiteral("ABCD[ACK]") << com12 << 0 << 0;
    // The consumed ACK adds no text, yet the block still empties the pane because crflag was 1.
    // Not being a character byte, it leaves the flag at 1.
    QTest::newRow("lone ACK while waiting, crflag 1")
        << QByteArrayList{bytes({0x06})} << 1 << 1 << 12 << QStringLiteral("old") << QString()
        << com12 << 1 << 0;
    QTest::newRow("lone ACK while waiting, crflag 0")
        << QByteArrayList{bytes({0x06})} << 0 << 1 << 12 << QStringLiteral("old")
        << QStringLiteral("old") << com12 << 0 << 0;
    // Clearing depends on crflag alone, so a block without bytes empties the pane as well.
    QTest::newRow("empty block, crflag 1")
        << QByteArrayList{QByteArray()} << 1 << 0 << 0 << QStringLiteral("old") << QString()
        << before << 1 << 0;
    QTest::newRow("empty block, crflag 0")
        << QByteArrayList{QByteArray()} << 0 << 0 << 0 << QStringLiteral("old")
        << QStringLiteral("old") << before << 0 << 0;
    QTest::newRow("empty block while waiting")
        << QByteArrayList{QByteArray()} << 0 << 1 << 3 << QStringLiteral("old")
        << QStringLiteral("old") << before << 0 << 1;
    QTest::newRow("NUL DEL HT keep crflag 1")
        << QByteArrayList{bytes({0x00, 0x7F, 0x09})} << 1 << 0 << 0 << QStringLiteral("old")
        << QStringLiteral("[NUL][DEL][HT]") << before << 1 << 0;
    QTest::newRow("NUL DEL HT keep crflag 0")
        << QByteArrayList{bytes({0x00, 0x7F, 0x09})} << 0 << 0 << 0 << QStringLiteral("old")
        << QStringLiteral("old[NUL][DEL][HT]") << before << 0 << 0;
    // The second block clears [CR] away, 0x80 sets crflag to 0 and LF keeps it there, so "q" is
    // appended rather than replacing.
    QTest::newRow("high byte clears crflag")
        << QByteArrayList{bytes({0x0D}), bytes({0x80, 0x0A}), "q"} << 0 << 0 << 0 << QString()
        << QStringLiteral("€[LF]q") << before << 0 << 0;
    // Only exactly 1 counts as set.
    QTest::newRow("crflag 2 is not set")
        << QByteArrayList{"A"} << 2 << 0 << 0 << QStringLiteral("old") << QStringLiteral("oldA")
        << before << 0 << 0;
    QTest::newRow("crflag 2 survives a mnemonic")
        << QByteArrayList{bytes({0x02})} << 2 << 0 << 0 << QStringLiteral("old")
        << QStringLiteral("old[STX]") << before << 2 << 0;
    // As with crflag, only exactly 1 counts: the ACK is shown, and the odd value is kept, not
    // reset to 0.
    QTest::newRow("ackwait 2 is not waiting")
        << QByteArrayList{bytes({0x06})} << 0 << 2 << 3 << QString() << QStringLiteral("[ACK]")
        << before << 0 << 2;
    QTest::newRow("ackwait -1 is not waiting")
        << QByteArrayList{bytes({0x06})} << 0 << -1 << 3 << QString() << QStringLiteral("[ACK]")
        << before << 0 << -1;

    // Past the 16-bit count nothing is cut off.
    QByteArray big(40000, 'A');
    // Marks the first and the last byte so that a loss at either end would show. The 39998 bytes
    // between them give the same number of letters.
    big[0] = 0x02;
    big[39999] = 0x0D;
    QTest::newRow("40000 bytes whole")
        << QByteArrayList{big} << 0 << 0 << 0 << QString()
        << QStringLiteral("[STX]") + QString(39998, QLatin1Char('A')) + QStringLiteral("[CR]")
        << before << 1 << 0;
    QByteArray bigAck(40000, 'B');
    // Position 35000 is past the largest signed 16-bit value, 32767. The ACK must still be found
    // there and consumed, which leaves 39999 letters.
    bigAck[35000] = 0x06;
    QTest::newRow("40000 bytes, ACK past 32767")
        << QByteArrayList{bigAck} << 0 << 1 << 3 << QString() << QString(39999, QLatin1Char('B'))
        << com3 << 0 << 0;
}

void TestRender::sequences() {
    QFETCH(QByteArrayList, blocks);
    QFETCH(int, crflag);
    QFETCH(int, ackwait);
    QFETCH(int, searchport);
    QFETCH(QString, paneBefore);
    QFETCH(QString, pane);
    QFETCH(QString, status);
    QFETCH(int, crflagAfter);
    QFETCH(int, ackwaitAfter);

    Screen screen;
    screen.pane = paneBefore;
    // The data columns are int because QFETCH needs the exact column type; the state itself holds
    // 16-bit values.
    screen.state = RecvState{qint16(crflag), qint16(ackwait), qint16(searchport)};
    for (const QByteArray& block : blocks)
        screen.receive(block);
    QCOMPARE(screen.pane, pane);
    QCOMPARE(screen.status, status);
    QCOMPARE(screen.state.crflag, crflagAfter);
    QCOMPARE(screen.state.ackwait, ackwaitAfter);
    QCOMPARE(screen.state.searchport, searchport);
}

// Long blocks: every byte must still show as it does alone, wherever it
// falls.
void TestRender::wideBlocks_data() {
    QTest::addColumn<QByteArray>("block");
    QByteArray up, down, high, sparse;
    for (int round = 0; round < 4; ++round)
        for (int b = 0; b < 256; ++b) {
            up.append(char(b));
            down.append(char(255 - b));
        }
    // 0x80 to 0x9F is where CP1252 departs from Latin-1. Each of these bytes stands between plain
    // letters here.
    for (int round = 0; round < 8; ++round)
        for (int b = 0x80; b < 0xA0; ++b)
            high.append(char(b)).append("xy");
    // Each 37th byte is a control byte and the others are letters. Since 37 and 32 share no
    // factor, the control value changes each time: 0 at 0, 5 at 37, 10 at 74.
    for (int i = 0; i < 3000; ++i)
        sparse.append(i % 37 == 0 ? char(i % 32) : char(0x41 + i % 26));
    QTest::newRow("every byte ascending") << up;
    QTest::newRow("every byte descending") << down;
    QTest::newRow("80..9F between text") << high;
    QTest::newRow("text with sparse controls") << sparse;
    // Bytes 0x41 to 0x61, a run without any control or high byte.
    QTest::newRow("33 bytes from the middle") << up.sliced(0x41, 33);
}

void TestRender::wideBlocks() {
    QFETCH(QByteArray, block);
    if (oracle()[0x80].isEmpty()) QSKIP("glibc has no CP1252 converter");
    // The expected text has [ACK] for each 0x06, so this relies on a default state in which no
    // search is waiting.
    RecvState state;
    QCOMPARE(renderBlock(block, state).text, expectedText(block));
}

// Whatever arrives, in whatever blocks: no raw control character reaches the
// pane, each character byte is one character, and crflag follows the last CR
// or character byte. A search is started now and then so ACKs get consumed.
void TestRender::randomBlocks() {
    // The fixed seed gives the same blocks on every run, so a failing round can be repeated.
    QRandomGenerator rng(0x5EED5);
    const quint8 tricky[] = {0x06, 0x0D, 0x0A, 0x00, 0x41, 0x7F, 0x80, 0x81, 0x9F, 0xA0, 0xFF};
    const bool haveOracle = !oracle()[0x80].isEmpty();
    RecvState state;
    for (int round = 0; round < 5000; ++round) {
        // Sets only ackwait and searchport. crflag runs on from the round before, so the blocks
        // form one long session.
        if (rng.bounded(8) == 0) {
            state.ackwait = 1;
            // The upper bound is exclusive: ports 1 to 16.
            state.searchport = qint16(rng.bounded(1, 17));
        }
        // Mostly short blocks, up to 63 bytes, with some of up to 7999. Size 0 can come up in both
        // cases, so empty blocks are covered too.
        const int size = rng.bounded(10) == 0 ? rng.bounded(8000) : rng.bounded(64);
        const bool skewed = rng.bounded(2) == 0;
        QByteArray block(size, Qt::Uninitialized);
        for (char& c : block)
            c = char(skewed ? tricky[rng.bounded(int(sizeof tricky))] : rng.bounded(256));

        // Copied because renderBlock changes state. All expectations below are worked out from
        // this copy.
        const RecvState before = state;
        qsizetype expectedLength = 0;
        qint16 expectedCr = before.crflag;
        bool consumed = false;
        qsizetype consumedAt = -1;
        // A second, plain model of the rules. Character bytes add one and set the flag to 0, the
        // first ACK of a waiting search adds nothing, and the rest add their mnemonic's length, CR
        // also setting the flag.
        for (qsizetype at = 0; at < block.size(); ++at) {
            const quint8 b = quint8(block[at]);
            if (isCharByte(b)) {
                ++expectedLength;
                expectedCr = 0;
            } else if (b == 0x06 && before.ackwait == 1 && !consumed) {
                consumed = true;
                consumedAt = at;
            } else {
                // Never adds -1, as isCharByte has already taken the bytes without a mnemonic.
                expectedLength += mnemonicLength(b);
                if (b == 0x0D) expectedCr = 1;
            }
        }

        const Rendered r = renderBlock(block, state);
        for (QChar ch : r.text)
            if (ch.unicode() < 0x20 || ch.unicode() == 0x7F)
                QFAIL(qPrintable(QStringLiteral("round %1: raw U+%2 in the rendering")
                                     .arg(round)
                                     .arg(ch.unicode(), 4, 16, QLatin1Char('0'))));
        QCOMPARE(r.text.size(), expectedLength);
        // When nothing was consumed, consumedAt is still -1 and the full block is expected.
        if (haveOracle) QCOMPARE(r.text, expectedText(block, consumedAt));
        QCOMPARE(r.clearFirst, before.crflag == 1);
        QCOMPARE(state.crflag, expectedCr);
        QCOMPARE(bool(r.status), consumed);
        QCOMPARE(state.ackwait, consumed ? 0 : before.ackwait);
        if (consumed) QCOMPARE(*r.status, connectedText(before.searchport));

        // Rendering goes byte by byte: split anywhere, the pieces join up.
        if (!consumed && size > 1) {
            // The cut lies between 0 and size - 1, so the first piece may be empty and the second
            // never is.
            const int cut = rng.bounded(size);
            RecvState split = before;
            QString joined = renderBlock(QByteArrayView(block).first(cut), split).text;
            // Only the texts are joined. If the first piece ends in CR, the second starts with
            // crflag 1, which concerns the pane and not the text compared here.
            joined += renderBlock(QByteArrayView(block).sliced(cut), split).text;
            QCOMPARE(joined, r.text);
            QCOMPARE(split.crflag, state.crflag);
        }
    }
}

// One port with a single digit and one with two, so that padding or cutting of the number would
// show.
void TestRender::connectedTextForm() {
    QCOMPARE(connectedText(1), QStringLiteral("QARN-5RSU 연결된 포트 COM1"));
    QCOMPARE(connectedText(16), QStringLiteral("QARN-5RSU 연결된 포트 COM16"));
}

// Where rendered text may be cut: between two bytes' renderings, never
// inside a mnemonic; text that only looks like one is treated as one.
void TestRender::renderingBoundaries_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("at");
    QTest::addColumn<int>("inside"); // characters to the mnemonic's end
    QTest::newRow("start") << "[SOH]ab" << 0 << 0;
    // The mnemonic ends at 5, so from 1 there are 4 characters to go.
    QTest::newRow("after the bracket") << "[SOH]ab" << 1 << 4;
    QTest::newRow("before the last bracket") << "[SOH]ab" << 4 << 1;
    QTest::newRow("after a mnemonic") << "[SOH]ab" << 5 << 0;
    QTest::newRow("between letters") << "ab[SOH]ab" << 1 << 0;
    QTest::newRow("in a two-letter name") << "x[BS]" << 3 << 2;
    QTest::newRow("in [DEL]") << "[DEL]" << 2 << 3;
    QTest::newRow("at the end") << "a[CR]" << 5 << 0;
    QTest::newRow("in a name that is none") << "[XYZ]" << 2 << 0;
    // Place 1 lies between the two brackets. The first is ordinary text and the mnemonic starts at
    // the second, so this is a boundary; one place further, 4 characters remain.
    QTest::newRow("in letters after a bracket") << "[[SOH]" << 1 << 0;
    QTest::newRow("in the second of two brackets") << "[[SOH]" << 2 << 4;
    // Without the closing bracket there is no mnemonic, and the place between S and O may be cut.
    QTest::newRow("a mnemonic cut short") << "ab[SO" << 4 << 0;
    QTest::newRow("in lower case") << "[soh]" << 2 << 0;
}

void TestRender::renderingBoundaries() {
    QFETCH(QString, text);
    QFETCH(int, at);
    QFETCH(int, inside);
    QCOMPARE(insideRendering(text, at), inside);
}

// In the rendering of random bytes each byte's rendering starts at a
// boundary and every place inside a mnemonic is inside.
void TestRender::everyBoundaryOfRandomBytes() {
    QRandomGenerator rng(91);
    QString text;
    QList<qsizetype> ends; // of each byte's rendering
    RecvState state;
    for (int i = 0; i < 20000; ++i) {
        const char byte = char(quint8(rng.bounded(256)));
        // Only the text is gathered and clearFirst is passed over, so the renderings of all the
        // bytes stand one after another.
        text += renderBlock(QByteArrayView(&byte, 1), state).text;
        ends << text.size();
    }
    qsizetype start = 0;
    // start is the end of the rendering before, so each pass covers one byte's text. For [SOH] the
    // inner places must give 4, 3, 2 and 1.
    for (qsizetype end : std::as_const(ends)) {
        QCOMPARE(insideRendering(text, start), 0);
        // Character bytes between brackets can look like a mnemonic; the
        // table's mnemonics themselves are inside at every inner place.
        if (end - start > 1)
            for (qsizetype at = start + 1; at < end; ++at)
                QCOMPARE(insideRendering(text, at), end - at);
        start = end;
    }
}

// Runs without an application object; the tests here need no event loop.
QTEST_APPLESS_MAIN(TestRender)
#include "tst_render.moc"
