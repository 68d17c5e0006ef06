// The command line of qarn5rs-sim, parsed without starting it.
#include "options.h"
#include <QTest>

namespace {
ParsedOptions parse(const QStringList& words) {
    std::vector<std::string> owned;
    for (const QString& w : words)
        owned.push_back(w.toStdString());
    // The views point into the strings of owned, so they are taken only once owned is full: a
    // later push_back could move the strings and leave them dangling.
    std::vector<std::string_view> args(owned.begin(), owned.end());
    return parseOptions(args);
}

// Every field in one line, so a row states the whole expected outcome.
QString describe(const SimOptions& o) {
    // Each arg() call fills the lowest marker left, so the calls keep the order of the fields, and
    // a path in a row must not hold a % followed by a digit, which a later call would fill. An
    // absent random count prints as -, which keeps it apart from a given count of 0.
    return QStringLiteral(
               "variant=%1 link=%2 pacing=%3 stream=%4 random=%5 seed=%6 delay=%7 help=%8")
        .arg(o.variant == Variant::Rsu ? "rsu" : "rs")
        .arg(QString::fromStdString(o.link))
        .arg(o.pacing)
        .arg(QString::fromStdString(o.streamFile))
        .arg(o.randomCount ? QString::number(*o.randomCount) : QString("-"))
        .arg(o.seed)
        .arg(o.streamDelayMs)
        .arg(o.help);
}
} // namespace

// Each row goes through parse(): a good one must match the whole line from describe(), a bad one
// the exact error text.
class TestSimOptions : public QObject {
    Q_OBJECT

private slots:
    void good_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("expected");
        const QString defaults = "variant=rs link= pacing=1 stream= random=- seed=1 delay=0 help=0";
        QTest::newRow("nothing") << QStringList{} << defaults;
        QTest::newRow("rsu") << QStringList{"--variant", "rsu"}
                             << "variant=rsu link= pacing=1 stream= random=- seed=1 delay=0 help=0";
        // Covers both spellings of a value, after = and as the next word; the second sets rs
        // again, so nothing differs from the defaults.
        QTest::newRow("rs after rsu: the last wins")
            << QStringList{"--variant=rsu", "--variant", "rs"} << defaults;
        QTest::newRow("link and no pacing")
            << QStringList{"--link", "/tmp/COM1", "--no-pacing"}
            << "variant=rs link=/tmp/COM1 pacing=0 stream= random=- seed=1 delay=0 help=0";
        QTest::newRow("stream with delay")
            << QStringList{"--stream=/tmp/f", "--stream-delay", "250"}
            << "variant=rs link= pacing=1 stream=/tmp/f random=- seed=1 delay=250 help=0";
        // The seed is 2^64 - 1, the largest a 64-bit unsigned number holds, and a count of 0 is a
        // valid one.
        QTest::newRow("random with seed")
            << QStringList{"--random", "0", "--seed=18446744073709551615"}
            << "variant=rs link= pacing=1 stream= random=0 seed=18446744073709551615 delay=0 "
               "help=0";
        // A seed without --random is an error in bad_data(), but with -h the options are returned,
        // and the seed read before it is kept.
        QTest::newRow("help wins over the rest")
            << QStringList{"--seed", "3", "-h"}
            << "variant=rs link= pacing=1 stream= random=- seed=3 delay=0 help=1";
        QTest::newRow("--help")
            << QStringList{"--help"}
            << "variant=rs link= pacing=1 stream= random=- seed=1 delay=0 help=1";
    }

    void good() {
        QFETCH(QStringList, args);
        QFETCH(QString, expected);
        ParsedOptions parsed = parse(args);
        QVERIFY2(parsed.options, parsed.error.c_str());
        QCOMPARE(describe(*parsed.options), expected);
    }

    void bad_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("error");
        QTest::newRow("unknown") << QStringList{"--baud"} << "unknown option: --baud";
        QTest::newRow("word") << QStringList{"COM1"} << "unknown option: COM1";
        QTest::newRow("short unknown") << QStringList{"-v"} << "unknown option: -v";
        QTest::newRow("variant") << QStringList{"--variant", "RS"}
                                 << "--variant: rs or rsu, not RS";
        QTest::newRow("variant missing") << QStringList{"--variant"} << "--variant needs a value";
        // Nothing after the = counts as a missing value, with the same message as when no word
        // follows.
        QTest::newRow("empty link") << QStringList{"--link="} << "--link needs a value";
        QTest::newRow("stream missing") << QStringList{"--stream"} << "--stream needs a value";
        // The word after --random is taken as its value even with a leading dash, so the error is
        // about the number, not an unknown option.
        QTest::newRow("negative") << QStringList{"--random", "-1"} << "--random: not a number: -1";
        QTest::newRow("trailing junk")
            << QStringList{"--random", "5x"} << "--random: not a number: 5x";
        // This is 2^64, one more than fits in 64 bits; it must be refused, not wrapped round to 0.
        QTest::newRow("too big") << QStringList{"--random", "18446744073709551616"}
                                 << "--random: not a number: 18446744073709551616";
        QTest::newRow("flag with value")
            << QStringList{"--no-pacing=1"} << "--no-pacing takes no value";
        QTest::newRow("version with value")
            << QStringList{"--version=2"} << "--version takes no value";
        QTest::newRow("both streams") << QStringList{"--stream", "f", "--random", "3"}
                                      << "--stream and --random exclude each other";
        QTest::newRow("seed alone") << QStringList{"--seed", "3"} << "--seed needs --random";
        QTest::newRow("delay alone")
            << QStringList{"--stream-delay", "3"} << "--stream-delay needs --stream or --random";
    }

    void bad() {
        QFETCH(QStringList, args);
        QFETCH(QString, error);
        ParsedOptions parsed = parse(args);
        QVERIFY(!parsed.options);
        QCOMPARE(QString::fromStdString(parsed.error), error);
    }
};

QTEST_GUILESS_MAIN(TestSimOptions)
#include "tst_simoptions.moc"
