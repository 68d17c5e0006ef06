// The simulator's answer rules, without a pty.
#include "protocol.h"
#include <QRandomGenerator>
#include <QTest>

namespace {
const QByteArray kAck("\x06");
const QByteArray kRead("\x02SAMPLE CARD 0000-TEST\x03\r");
const QByteArray kVersion("QARN-5RSU SIM 1.0\r");

// The span only borrows the array's bytes, so the QByteArray must outlive its use; feedAll() keeps
// the chunk alive for the whole feed() call.
std::span<const std::uint8_t> bytesOf(const QByteArray& b) {
    return {reinterpret_cast<const std::uint8_t*>(b.constData()), std::size_t(b.size())};
}

QByteArray toQt(const Bytes& b) {
    return QByteArray(reinterpret_cast<const char*>(b.data()), qsizetype(b.size()));
}

// One parser takes all the chunks, so a command begun in one chunk can end in a later one. The
// parser is new on each call, so no half-read command leaks from one row or round into the next.
QByteArray feedAll(Variant variant, const QList<QByteArray>& chunks) {
    CommandParser parser(variant);
    Bytes out;
    for (const QByteArray& c : chunks)
        parser.feed(bytesOf(c), out);
    return toQt(out);
}
} // namespace

// Lets QtTest carry Variant through addColumn() and QFETCH. The macro has to stand outside any
// namespace.
Q_DECLARE_METATYPE(Variant)

class TestSimParser : public QObject {
    Q_OBJECT

private slots:
    void answers_data() {
        QTest::addColumn<Variant>("variant");
        QTest::addColumn<QList<QByteArray>>("chunks");
        QTest::addColumn<QByteArray>("expected");
        const Variant rs = Variant::Rs, rsu = Variant::Rsu;
        using L = QList<QByteArray>;
        QTest::newRow("ENQ") << rs << L{"\x05"} << kAck;
        QTest::newRow("read") << rs << L{"/RD1/"} << kRead;
        QTest::newRow("version, rsu") << rsu << L{"\x1b+#"} << kVersion;
        QTest::newRow("version, rs") << rs << L{"\x1b+#"} << QByteArray();
        QTest::newRow("ENQ and read, rsu") << rsu << L{"\x05/RD1/"} << kAck + kRead;
        QTest::newRow("read, byte by byte") << rs << L{"/", "R", "D", "1", "/"} << kRead;
        QTest::newRow("version split") << rsu << L{"\x1b+", "#"} << kVersion;
        QTest::newRow("incomplete read") << rs << L{"/RD1"} << QByteArray();
        QTest::newRow("doubled slash") << rs << L{"//RD1/"} << kRead;
        QTest::newRow("doubled ESC") << rsu << L{"\x1b\x1b+#"} << kVersion;
        // The middle slash closes the first read and is used up by it; the second RD1/ then has no
        // opening slash, so one answer is expected, not two.
        QTest::newRow("reads share no slash") << rs << L{"/RD1/RD1/"} << kRead;
        QTest::newRow("two reads") << rs << L{"/RD1//RD1/"} << kRead + kRead;
        QTest::newRow("wrong unit") << rs << L{"/RD2//RD1/"} << kRead;
        QTest::newRow("lower case") << rs << L{"/rd1/"} << QByteArray();
        // The control byte is answered at once and breaks off the read, so the later 1/ completes
        // nothing. In a single literal the 1 would be taken as a further digit of the hex escape.
        QTest::newRow("ENQ inside a read") << rs << L{"/RD\x05", "1/"} << kAck;
        QTest::newRow("ENQ inside the version query") << rsu << L{"\x1b+\x05#"} << kAck;
        QTest::newRow("read resumes after noise") << rs << L{"/R\xff", "/RD1/"} << kRead;
        // Bytes with the top bit set are not their 7-bit twins.
        QTest::newRow("high bytes")
            << rsu << L{"\x85\xaf\xd2\xc4\xb1\xaf\x9b\xab\xa3"} << QByteArray();
        // The length is given because the string begins with NUL; without it the array would be
        // built as a C string and come out empty.
        QTest::newRow("NUL and line ends") << rs << L{QByteArray("\x00\r\n\x05", 4)} << kAck;
        QTest::newRow("ACK is no command") << rsu << L{"\x06\x02\x03"} << QByteArray();
    }

    void answers() {
        QFETCH(Variant, variant);
        QFETCH(QList<QByteArray>, chunks);
        QFETCH(QByteArray, expected);
        QCOMPARE(feedAll(variant, chunks), expected);
    }

    // However the line cuts the bytes into reads, the answers are the same,
    // and they are whole answers only.
    void splitDoesNotMatter() {
        // Fragments of all three commands, plus x as noise and 0x85, which is ENQ (0x05) with the
        // top bit set.
        const QByteArray alphabet("\x05/RD1\x1b+#x\x85", 10);
        // The fixed seed makes a failure repeatable. Both variants draw from the one generator, so
        // a change in the draws shifts all later inputs.
        QRandomGenerator rng(42);
        for (Variant variant : {Variant::Rs, Variant::Rsu}) {
            for (int round = 0; round < 2000; ++round) {
                QByteArray input;
                const int size = rng.bounded(1, 40);
                for (int i = 0; i < size; ++i)
                    input += alphabet[rng.bounded(alphabet.size())];
                const QByteArray whole = feedAll(variant, {input});

                QList<QByteArray> pieces;
                // Pieces are 1 to 5 bytes long, as the upper bound is exclusive. mid() clips the
                // last one: with 7 bytes and draws of 5 and 4, the second piece holds 2 bytes and
                // at ends at 9.
                for (qsizetype at = 0; at < input.size();) {
                    const qsizetype n = rng.bounded(1, 6);
                    pieces << input.mid(at, n);
                    at += n;
                }
                QCOMPARE(feedAll(variant, pieces), whole);

                // Takes the output apart answer by answer. The three answers start with different
                // bytes, so at most one fits, and none is empty, so the loop gets shorter on each
                // pass.
                QByteArray rest = whole;
                while (!rest.isEmpty()) {
                    const QByteArray* next = nullptr;
                    for (const QByteArray* a : {&kAck, &kRead, &kVersion})
                        if (rest.startsWith(*a)) next = a;
                    // Leaves the test when no answer fits, before next is dereferenced below.
                    QVERIFY2(next, rest.toHex().constData());
                    QVERIFY(variant == Variant::Rsu || next != &kVersion);
                    rest.remove(0, next->size());
                }
            }
        }
    }
};

QTEST_GUILESS_MAIN(TestSimParser)
#include "tst_simparser.moc"
