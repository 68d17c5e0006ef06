// Line pacing and what goes out on the line: the outbox and its sources.
#include "linepacer.h"
#include "outbox.h"
#include <QTemporaryFile>
#include <QTest>

namespace {
constexpr Nanos kMs = 1'000'000;

QByteArray takeAll(Outbox& box, std::size_t chunk) {
    QByteArray out;
    std::vector<std::uint8_t> buf(chunk);
    while (!box.empty()) {
        const std::ptrdiff_t n = box.take(buf.data(), buf.size());
        if (n < 0) return "error";
        out.append(reinterpret_cast<const char*>(buf.data()), n);
    }
    return out;
}

QByteArray readAll(ByteSource& source, std::size_t chunk) {
    QByteArray out;
    std::vector<std::uint8_t> buf(chunk);
    for (;;) {
        const std::ptrdiff_t n = source.read(buf.data(), buf.size());
        if (n <= 0) return n < 0 ? "error" : out;
        out.append(reinterpret_cast<const char*>(buf.data()), n);
    }
}

// Fails at the read it is told to, as a disk might.
class FailingSource : public ByteSource {
public:
    explicit FailingSource(int goodReads) : left_(goodReads) {}
    std::ptrdiff_t read(std::uint8_t* out, std::size_t max) override {
        if (left_-- <= 0) return -1;
        std::fill_n(out, max, std::uint8_t('s'));
        return std::ptrdiff_t(max);
    }

private:
    int left_;
};
} // namespace

class TestSimLine : public QObject {
    Q_OBJECT

private slots:
    void due_data() {
        QTest::addColumn<Nanos>("at");
        QTest::addColumn<quint64>("expected");
        // One byte is 10 bits at 9600 baud: 1041666.67 ns.
        QTest::newRow("start") << Nanos(0) << quint64(0);
        QTest::newRow("just before the first byte ends") << Nanos(1'041'666) << quint64(0);
        QTest::newRow("first byte ends") << Nanos(1'041'667) << quint64(1);
        QTest::newRow("99.9 ms") << Nanos(99'900'000) << quint64(95);
        QTest::newRow("100 ms") << 100 * kMs << quint64(96);
        QTest::newRow("1 s") << 1000 * kMs << quint64(960);
        QTest::newRow("1 h") << 3'600'000 * kMs << quint64(3'456'000);
        QTest::newRow("30 days") << Nanos(30LL * 86'400'000 * kMs) << quint64(30LL * 86'400 * 960);
    }

    void due() {
        QFETCH(Nanos, at);
        QFETCH(quint64, expected);
        const Nanos origin = 123'456'789;
        LinePacer pacer;
        pacer.begin(origin);
        QCOMPARE(pacer.due(origin + at), expected);
        pacer.sent(expected);
        QCOMPARE(pacer.due(origin + at), quint64(0));
        QVERIFY(pacer.nextDue() > origin + at);
        QCOMPARE(pacer.due(pacer.nextDue()), quint64(1));
        QCOMPARE(pacer.due(pacer.nextDue() - 1), quint64(0));
    }

    // A late wake-up sends what is due at once, so late bytes do not push
    // back the ones after them.
    void lateWakeUpCatchesUp() {
        LinePacer pacer;
        pacer.begin(0);
        QCOMPARE(pacer.due(10 * kMs), quint64(9));
        pacer.sent(9);
        QCOMPARE(pacer.due(100 * kMs), quint64(87));
    }

    // A new run starts no earlier than the end of the last byte of the
    // previous one, so answers close together still go at the line rate.
    void runsDoNotOverlap() {
        LinePacer pacer;
        pacer.begin(0);
        pacer.sent(96); // the line is busy until 100 ms
        pacer.begin(50 * kMs);
        QCOMPARE(pacer.due(100 * kMs), quint64(0));
        QCOMPARE(pacer.due(100 * kMs + 1'041'667), quint64(1));
        pacer.sent(1);
        pacer.begin(500 * kMs); // idle line: starts now
        QCOMPARE(pacer.due(500 * kMs + 1'041'666), quint64(0));
        QCOMPARE(pacer.due(500 * kMs + 1'041'667), quint64(1));
    }

    void answersOvertakeTheStream() {
        Outbox box;
        box.setStream(std::make_unique<RandomSource>(10, 1));
        QVERIFY(box.streamWaiting());
        box.addAnswer(std::vector<std::uint8_t>{0x06});
        std::uint8_t buf[4];
        QCOMPARE(box.take(buf, 4), std::ptrdiff_t(1)); // the stream has not started
        QVERIFY(box.empty());
        box.startStream();
        QCOMPARE(box.take(buf, 4), std::ptrdiff_t(4));
        box.addAnswer(std::vector<std::uint8_t>{'A', 'B'});
        QCOMPARE(box.take(buf, 1), std::ptrdiff_t(1));
        QCOMPARE(buf[0], std::uint8_t('A'));
        QCOMPARE(box.take(buf, 4), std::ptrdiff_t(4));
        QCOMPARE(buf[0], std::uint8_t('B'));
        QCOMPARE(takeAll(box, 4).size(), 3); // the rest of the 10
        QVERIFY(box.empty() && !box.streamWaiting());
    }

    void streamFailureIsReported() {
        Outbox box;
        box.setStream(std::make_unique<FailingSource>(2));
        box.startStream();
        std::uint8_t buf[8];
        QCOMPARE(box.take(buf, 8), std::ptrdiff_t(8));
        QCOMPARE(box.take(buf, 8), std::ptrdiff_t(8));
        QCOMPARE(box.take(buf, 8), std::ptrdiff_t(-1));
    }

    void fileSource() {
        QByteArray bytes;
        for (int i = 0; i < 5000; ++i)
            bytes += char(i * 7);
        QTemporaryFile f;
        QVERIFY(f.open() && f.write(bytes) == bytes.size() && f.flush());
        std::string error;
        auto source = FileSource::open(f.fileName().toStdString(), error);
        QVERIFY(source);
        QCOMPARE(readAll(*source, 333), bytes);
        QVERIFY(!FileSource::open("/nonexistent/stream", error));
        QVERIFY(QByteArray::fromStdString(error).contains("/nonexistent/stream"));
    }

    // The bytes depend on the seed only, not on how they are read.
    void randomSource() {
        RandomSource whole(1000, 7), pieces(1000, 7), other(1000, 8);
        const QByteArray a = readAll(whole, 1000);
        QCOMPARE(a.size(), 1000);
        QCOMPARE(readAll(pieces, 3), a);
        QVERIFY(readAll(other, 1000) != a);
        RandomSource none(0, 7);
        QCOMPARE(readAll(none, 10), QByteArray());
    }
};

QTEST_GUILESS_MAIN(TestSimLine)
#include "tst_simline.moc"
