// The Telnet client codec against the byte sequences of RFC 854/855 (the
// negotiation) and RFC 2217 (com-port control), each input also split at
// every byte so that a sequence cut between reads is decoded the same.
#include "telnetcodec.h"
#include <QtTest>
#include <initializer_list>

namespace {
QByteArray b(std::initializer_list<int> bytes) {
    QByteArray out;
    for (int v : bytes)
        out.append(char(quint8(v)));
    return out;
}
constexpr int IAC = 255, DONT = 254, DO = 253, WONT = 252, WILL = 251, SB = 250, SE = 240,
              NOP = 241, CPO = 44;

// Feeds input whole, then again cut into pieces of chunk bytes.
struct Fed {
    QByteArray data, replies;
};
Fed feed(TelnetCodec& codec, const QByteArray& input, int chunk) {
    Fed out;
    for (qsizetype i = 0; i < input.size(); i += chunk) {
        codec.feed(input.mid(i, chunk), out.data);
        out.replies += codec.takeReplies();
    }
    return out;
}
} // namespace

class TstTelnetCodec : public QObject {
    Q_OBJECT
private slots:
    void start();
    void decode_data();
    void decode();
    void answers_data();
    void answers();
    void commands_data();
    void commands();
    void bounds();
};

void TstTelnetCodec::start() {
    TelnetCodec codec;
    QCOMPARE(codec.start(),
             b({IAC, WILL, 0, IAC, WILL, CPO, IAC, WILL, 3, IAC, DO, 0, IAC, DO, 3}));
    // The server's acknowledgements put the options in force and ask no reply.
    QByteArray data;
    codec.feed(b({IAC, DO, 0, IAC, DO, CPO, IAC, WILL, 0, IAC, DO, 3, IAC, WILL, 3}), data);
    QVERIFY(data.isEmpty());
    QVERIFY(codec.takeReplies().isEmpty());
    QVERIFY(codec.local(0) && codec.local(CPO) && codec.local(3));
    QVERIFY(codec.remote(0) && codec.remote(3));
    QVERIFY(!codec.comPortRefused());
}

void TstTelnetCodec::decode_data() {
    QTest::addColumn<bool>("started");
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<QByteArray>("replies");
    QTest::newRow("plain data") << true << QByteArray("hello\r\n") << QByteArray("hello\r\n")
                                << QByteArray();
    QTest::newRow("doubled 0xFF is one data byte")
        << true << b({'a', IAC, IAC, 'b', IAC, IAC, IAC, IAC}) << b({'a', IAC, 'b', IAC, IAC})
        << QByteArray();
    QTest::newRow("NOP between data is dropped")
        << true << b({'a', IAC, NOP, 'b'}) << b({'a', 'b'}) << QByteArray();
    // RFC 854: a request for an option we do not know is refused, once.
    QTest::newRow("unknown DO refused with WONT")
        << true << b({IAC, DO, 24, IAC, DO, 24}) << QByteArray() << b({IAC, WONT, 24});
    QTest::newRow("unknown WILL refused with DONT")
        << true << b({IAC, WILL, 1, 'x'}) << QByteArray("x") << b({IAC, DONT, 1});
    QTest::newRow("server offering com-port control refused")
        << true << b({IAC, WILL, CPO}) << QByteArray() << b({IAC, DONT, CPO});
    // An option we did not ask for but want is agreed to.
    QTest::newRow("unasked DO BINARY agreed")
        << false << b({IAC, DO, 0}) << QByteArray() << b({IAC, WILL, 0});
    QTest::newRow("unasked WILL SGA agreed")
        << false << b({IAC, WILL, 3}) << QByteArray() << b({IAC, DO, 3});
    // Refusals of what we asked are taken silently (no loop, RFC 854).
    QTest::newRow("our WILL refused, no answer")
        << true << b({IAC, DONT, 0, IAC, WONT, 3}) << QByteArray() << QByteArray();
    // Leaving an option in force is acknowledged.
    QTest::newRow("BINARY switched off is acknowledged")
        << true << b({IAC, DO, 0, IAC, DONT, 0, IAC, WILL, 0, IAC, WONT, 0}) << QByteArray()
        << b({IAC, WONT, 0, IAC, DONT, 0});
    QTest::newRow("subnegotiation between data")
        << true << b({'a', IAC, SB, CPO, 101, 0, 0, 0x25, 0x80, IAC, SE, 'b'}) << b({'a', 'b'})
        << QByteArray();
    QTest::newRow("subnegotiation for another option dropped")
        << true << b({IAC, SB, 24, 1, IAC, SE, 'z'}) << QByteArray("z") << QByteArray();
    QTest::newRow("IAC command inside subnegotiation ends it")
        << true << b({IAC, SB, CPO, 105, 8, IAC, DO, 24, 'q'}) << QByteArray("q")
        << b({IAC, WONT, 24});
}

void TstTelnetCodec::decode() {
    QFETCH(bool, started);
    QFETCH(QByteArray, input);
    QFETCH(QByteArray, data);
    QFETCH(QByteArray, replies);
    for (int chunk : {int(input.size()), 1, 2, 3}) {
        TelnetCodec codec;
        if (started) codec.start();
        const Fed fed = feed(codec, input, chunk);
        QCOMPARE(fed.data, data);
        QCOMPARE(fed.replies, replies);
    }
}

void TstTelnetCodec::answers_data() {
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<int>("command");
    QTest::addColumn<QByteArray>("value");
    QTest::newRow("SET-BAUDRATE 9600")
        << b({IAC, SB, CPO, 101, 0, 0, 0x25, 0x80, IAC, SE}) << 1 << b({0, 0, 0x25, 0x80});
    QTest::newRow("SET-DATASIZE 8") << b({IAC, SB, CPO, 102, 8, IAC, SE}) << 2 << b({8});
    QTest::newRow("SET-PARITY none") << b({IAC, SB, CPO, 103, 1, IAC, SE}) << 3 << b({1});
    QTest::newRow("SET-STOPSIZE 1") << b({IAC, SB, CPO, 104, 1, IAC, SE}) << 4 << b({1});
    QTest::newRow("SET-CONTROL DTR off") << b({IAC, SB, CPO, 105, 9, IAC, SE}) << 5 << b({9});
    QTest::newRow("PURGE-DATA receive") << b({IAC, SB, CPO, 112, 1, IAC, SE}) << 12 << b({1});
    QTest::newRow("SIGNATURE") << (b({IAC, SB, CPO, 100}) + "ser2net" + b({IAC, SE})) << 0
                               << QByteArray("ser2net");
    // A baud rate with a 0xFF byte comes doubled inside the subnegotiation.
    QTest::newRow("SET-BAUDRATE with 0xFF")
        << b({IAC, SB, CPO, 101, 0, 0, IAC, IAC, 0, IAC, SE}) << 1 << b({0, 0, IAC, 0});
    QTest::newRow("NOTIFY-MODEMSTATE") << b({IAC, SB, CPO, 107, 0x30, IAC, SE}) << 7 << b({0x30});
    QTest::newRow("NOTIFY-LINESTATE") << b({IAC, SB, CPO, 106, 0x60, IAC, SE}) << 6 << b({0x60});
}

void TstTelnetCodec::answers() {
    QFETCH(QByteArray, input);
    QFETCH(int, command);
    QFETCH(QByteArray, value);
    for (int chunk : {int(input.size()), 1}) {
        TelnetCodec codec;
        const auto c = ComCommand(command);
        QVERIFY(!codec.answer(c));
        const Fed fed = feed(codec, input, chunk);
        QVERIFY(fed.data.isEmpty());
        QCOMPARE(codec.answer(c).value_or("none"), value);
        if (c == ComCommand::NotifyModemState) QCOMPARE(codec.modemState(), quint8(value[0]));
        if (c == ComCommand::NotifyLineState) QCOMPARE(codec.lineState(), quint8(value[0]));
        codec.forget(c);
        QVERIFY(!codec.answer(c));
    }
}

void TstTelnetCodec::commands_data() {
    QTest::addColumn<int>("command");
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("SIGNATURE request") << 0 << QByteArray() << b({IAC, SB, CPO, 0, IAC, SE});
    QTest::newRow("SET-BAUDRATE 115200")
        << 1 << TelnetCodec::baudValue(115200) << b({IAC, SB, CPO, 1, 0, 1, 0xC2, 0, IAC, SE});
    QTest::newRow("SET-BAUDRATE 0xFF doubled")
        << 1 << TelnetCodec::baudValue(0xFF) << b({IAC, SB, CPO, 1, 0, 0, 0, IAC, IAC, IAC, SE});
    QTest::newRow("SET-DATASIZE 7") << 2 << b({7}) << b({IAC, SB, CPO, 2, 7, IAC, SE});
    QTest::newRow("SET-PARITY even") << 3 << b({3}) << b({IAC, SB, CPO, 3, 3, IAC, SE});
    QTest::newRow("SET-STOPSIZE 2") << 4 << b({2}) << b({IAC, SB, CPO, 4, 2, IAC, SE});
    QTest::newRow("SET-CONTROL DTR on") << 5 << b({8}) << b({IAC, SB, CPO, 5, 8, IAC, SE});
    QTest::newRow("SET-CONTROL DTR off") << 5 << b({9}) << b({IAC, SB, CPO, 5, 9, IAC, SE});
    QTest::newRow("SET-CONTROL RTS on") << 5 << b({11}) << b({IAC, SB, CPO, 5, 11, IAC, SE});
    QTest::newRow("SET-CONTROL RTS off") << 5 << b({12}) << b({IAC, SB, CPO, 5, 12, IAC, SE});
    QTest::newRow("PURGE-DATA receive") << 12 << b({1}) << b({IAC, SB, CPO, 12, 1, IAC, SE});
}

void TstTelnetCodec::commands() {
    QFETCH(int, command);
    QFETCH(QByteArray, value);
    QFETCH(QByteArray, bytes);
    QCOMPARE(TelnetCodec::command(ComCommand(command), value), bytes);
    if (command == 1) QCOMPARE(TelnetCodec::baudOf(value) > 0, true);
    QCOMPARE(TelnetCodec::baudOf(TelnetCodec::baudValue(9600)), 9600u);
    QCOMPARE(TelnetCodec::escape(b({1, IAC, 2, IAC})), b({1, IAC, IAC, 2, IAC, IAC}));
    QCOMPARE(TelnetCodec::escape("plain"), QByteArray("plain"));
}

// Whatever the server sends, what the codec keeps stays within a fixed bound.
void TstTelnetCodec::bounds() {
    {
        // A subnegotiation that never ends: its content is not kept past the
        // bound, and nothing of it is taken for data or an answer.
        TelnetCodec codec;
        QByteArray data;
        codec.feed(b({IAC, SB, CPO, 100}), data);
        const QByteArray junk(64 * 1024, 'j');
        for (int i = 0; i < 64; ++i)
            codec.feed(junk, data);
        QVERIFY(data.isEmpty());
        codec.feed(b({IAC, SE, 'k'}), data);
        QCOMPARE(data, QByteArray("k"));
        QVERIFY(!codec.answer(ComCommand::Signature)); // too long to be one: dropped
    }
    {
        // A flood of requests for every option, never read: refusals are
        // sent once per option, and the replies kept stay bounded.
        TelnetCodec codec;
        codec.start();
        QByteArray flood, data;
        for (int round = 0; round < 50; ++round)
            for (int option = 0; option < 256; ++option)
                flood +=
                    b({IAC, DO, option, IAC, WILL, option, IAC, DONT, option, IAC, WONT, option});
        codec.feed(flood, data);
        QVERIFY(data.isEmpty());
        QVERIFY2(codec.takeReplies().size() <= 1024, "replies bounded");
    }
    {
        // Answers in one read are all kept in order, up to the bound.
        TelnetCodec codec;
        QByteArray input, data;
        input += b({IAC, SB, CPO, 105, 9, IAC, SE, IAC, SB, CPO, 105, 12, IAC, SE});
        codec.feed(input, data);
        const QList<ComAnswer> two = codec.takeAnswers();
        QCOMPARE(two.size(), 2);
        QCOMPARE(two[0].value, b({9}));
        QCOMPARE(two[1].value, b({12}));
        for (int i = 0; i < 1000; ++i)
            codec.feed(b({IAC, SB, CPO, 107, i & 0x7f, IAC, SE}), data);
        const QList<ComAnswer> kept = codec.takeAnswers();
        QCOMPARE(kept.size(), TelnetCodec::kMaxAnswers);
        QCOMPARE(kept.last().value, b({999 & 0x7f}));
        QVERIFY(codec.takeAnswers().isEmpty());
    }
    {
        // Each unknown option is refused once however often it is asked.
        TelnetCodec codec;
        QByteArray flood, data;
        for (int i = 0; i < 1000; ++i)
            flood += b({IAC, DO, 99});
        codec.feed(flood, data);
        QCOMPARE(codec.takeReplies(), b({IAC, WONT, 99}));
    }
}

QTEST_APPLESS_MAIN(TstTelnetCodec)
#include "tst_telnetcodec.moc"
