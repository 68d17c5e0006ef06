// The operator's language: the real qarn5rs binary under a Korean and an
// English system locale. Its own words (a refused port's reason in the
// tooltip and on standard error, the port map's problems, ignored
// arguments, --help) follow the locale; the window's fixed texts (title,
// captions, status line, message boxes and their caption) are the same
// byte for byte under every one. The driver plugin's texts round
// (driver/textsdriver.h) reports what the window shows.
#include "pty.h"
#include "testprocess.h"

#include <QProcess>
#include <QTest>
#include <sys/file.h>
#include <unistd.h>

namespace {
// The locale variables as a session sets them; the rest are cleared.
using Locale = QList<std::pair<QString, QString>>;

struct Run {
    int exitCode = -1;
    QStringList out; // the driver's KEY=value lines
    QString err;
};

enum class Mode { Driven, Plain, NoDisplay };

Run runProgram(const Locale& locale, const QString& ports, const QStringList& args,
               Mode mode = Mode::Driven) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"LANG", "LANGUAGE", "LC_ALL", "LC_MESSAGES"})
        env.remove(QLatin1String(name));
    for (const auto& [name, value] : locale)
        env.insert(name, value);
    env.insert("QARN5RS_PORTS", ports);
    if (mode == Mode::NoDisplay)
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
            env.remove(QLatin1String(name));
    if (mode == Mode::Driven) {
        env.insert("QT_PLUGIN_PATH", QStringLiteral(DRIVER_PLUGIN_PATH));
        env.insert("QT_QPA_GENERIC_PLUGINS", "qarn5rsdriver:texts");
    }
    TestProcess p;
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(QARN5RS_BIN), args);
    Run r;
    if (!p.waitForFinished(30000)) return r;
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = QString::fromUtf8(p.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}

QString value(const QStringList& lines, const QString& key) {
    for (const QString& l : lines)
        if (l.startsWith(key + u'=')) return l.mid(key.size() + 1).replace("\\n", "\n");
    return QStringLiteral("<no %1>").arg(key);
}

// The driver's lines without the tooltips, which are the program's words.
QStringList shown(const QStringList& lines) {
    QStringList kept;
    for (const QString& l : lines)
        if (!l.startsWith("TIP ")) kept << l;
    return kept;
}

QStringList utf8(std::initializer_list<const char*> lines) {
    QStringList list;
    for (const char* l : lines)
        list << QString::fromUtf8(l);
    return list;
}

// What every run shows once the window is up, before its status line.
const QStringList kWindow = utf8({
    "TITLE=QARN-5RS DEMO PROGRAM 2007년10월15일",
    "SIZE=738x345",
    "CAPTION Frame1=검색 통신포트",
    "CAPTION Frame2=",
    "CAPTION Optcom1=COM1",
    "CAPTION Optcom2=COM2",
    "CAPTION Optcom3=COM3",
    "CAPTION Optcom4=COM4",
    "CAPTION Optcom5=COM5",
    "CAPTION Optcom6=COM6",
    "CAPTION Optcom7=COM7",
    "CAPTION Optcom8=COM8",
    "CAPTION chkdtr=DTR",
    "CAPTION chkrts=RTS",
    "CAPTION cmd_enq=Enq",
    "CAPTION cmd_port_search=포트검색",
    "CAPTION cmd_rsusb_version=RS-USB Version",
    "CAPTION cmd_search_qarn5rsu=QARN-5RSU 포트 검색",
    "CAPTION cmdread=READ명령",
    "CAPTION comport=통신포트",
});
const QString kNoCom1 = QString::fromUtf8("BOX=qarn-5rs|COM 1 통신포트 없습니다.");
const QString kNoSuchPort = QString::fromUtf8("BOX=qarn-5rs|존제 하지 않는 통신포트 입니다.");
const QString kVersion = QString::fromUtf8("STATUS=QARN-5RSUSB Version 확인 [ ESC + # ]");
} // namespace

class TestLanguage : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void ownWordsFollowTheLocale_data();
    void ownWordsFollowTheLocale();
    void fixedTextsStay_data();
    void fixedTextsStay();
    void help_data();
    void help();
    void noDisplay_data();
    void noDisplay();

private:
    void locales();
};

void TestLanguage::initTestCase() {
    // Held by us: the lock list names this process, as it would the other program.
    QCOMPARE(QFileInfo(QCoreApplication::applicationFilePath()).fileName(),
             QStringLiteral("tst_language"));
}

// Which variable wins is the system's rule: LC_ALL, then LC_MESSAGES, then LANG.
void TestLanguage::locales() {
    QTest::addColumn<Locale>("locale");
    QTest::addColumn<bool>("korean");
    QTest::newRow("LANG=ko_KR.UTF-8") << Locale{{"LANG", "ko_KR.UTF-8"}} << true;
    QTest::newRow("LANG=en_US.UTF-8") << Locale{{"LANG", "en_US.UTF-8"}} << false;
    QTest::newRow("LANG=C") << Locale{{"LANG", "C"}} << false;
    QTest::newRow("LC_MESSAGES=ko_KR over LANG=en_GB")
        << Locale{{"LANG", "en_GB.UTF-8"}, {"LC_MESSAGES", "ko_KR.UTF-8"}} << true;
    QTest::newRow("LC_ALL=en_US over LANG=ko_KR")
        << Locale{{"LANG", "ko_KR.UTF-8"}, {"LC_ALL", "en_US.UTF-8"}} << false;
}

void TestLanguage::ownWordsFollowTheLocale_data() {
    locales();
}

// COM4 is a pty that this test holds by flock, as a terminal program would;
// COM3 has no device; a map entry and an argument are wrong.
void TestLanguage::ownWordsFollowTheLocale() {
    QFETCH(Locale, locale);
    QFETCH(bool, korean);
    Pty com1, com4;
    QVERIFY(com1.ok() && com4.ok());
    QCOMPARE(::flock(com4.slaveFd(), LOCK_EX | LOCK_NB), 0);
    const QString ports = "COM1=" + com1.slavePath() + ",COM4=" + com4.slavePath() + ",COM20=x";
    const Run r = runProgram(locale, ports, {"extra"});
    QCOMPARE(r.exitCode, 0);

    const QString held =
        (korean ? QString::fromUtf8("다른 프로그램이 사용 중: tst_language (pid %1)")
                : QStringLiteral("held by another program: tst_language (pid %1)"))
            .arg(::getpid());
    QCOMPARE(value(r.out, "TIP Optcom4"), com4.slavePath() + u'\n' + held);
    QCOMPARE(value(r.out, "TIP Optcom1"), com1.slavePath());
    QCOMPARE(value(r.out, "TIP Optcom3"), korean ? QString::fromUtf8("포트 대응표에 장치 없음")
                                                 : QStringLiteral("no device in the port map"));
    const QStringList expectedErr{
        korean ? QString::fromUtf8("QARN5RS_PORTS: 무시한 항목 \"COM20=x\": 포트는 COM1부터 "
                                   "COM16까지입니다")
               : QStringLiteral("QARN5RS_PORTS: ignored \"COM20=x\": port must be COM1 to COM16"),
        korean ? QString::fromUtf8(
                     "qarn5rs: 인수 'extra'은(는) 무시합니다: 이 프로그램은 인수를 받지 않습니다")
               : QStringLiteral("qarn5rs: argument 'extra' ignored: the program takes none"),
        "qarn5rs: COM4 " + com4.slavePath() + ": " + held,
    };
    for (const QString& line : expectedErr)
        QVERIFY2(r.err.split(u'\n').contains(line), qPrintable(line + "\nnot in:\n" + r.err));
}

void TestLanguage::fixedTextsStay_data() {
    locales();
}

// The whole round, twice: with the ports there, and with none.
void TestLanguage::fixedTextsStay() {
    QFETCH(Locale, locale);
    QFETCH(bool, korean);
    Pty com1, com2;
    QVERIFY(com1.ok() && com2.ok());
    const Run there =
        runProgram(locale, "COM1=" + com1.slavePath() + ",COM2=" + com2.slavePath(), {});
    QCOMPARE(there.exitCode, 0);
    const QStringList thereShown =
        kWindow + QStringList{"STATUS=9600,n,8,1", "STATUS=COM2 PORT ON",  kVersion,
                              kNoSuchPort,         "BOX_BEFORE_WINDOW=no", "STATUS=9600,n,8,1"};
    QCOMPARE(shown(there.out), thereShown);

    const Run none = runProgram(locale, "", {});
    QCOMPARE(none.exitCode, 0);
    // Sending with no port open is the program's own message, in the locale's words.
    const QString notOpen = korean
                                ? QString::fromUtf8("BOX=qarn-5rs|통신포트가 열려 있지 않습니다.")
                                : QStringLiteral("BOX=qarn-5rs|The port is not open.");
    const QStringList noneShown = QStringList{kNoCom1, "BOX_BEFORE_WINDOW=yes"} + kWindow +
                                  QStringList{"STATUS=",
                                              kNoSuchPort,
                                              "BOX_BEFORE_WINDOW=no",
                                              kNoCom1,
                                              "BOX_BEFORE_WINDOW=no",
                                              "STATUS=COM2 PORT ON",
                                              notOpen,
                                              "BOX_BEFORE_WINDOW=no",
                                              "STATUS=COM2 PORT ON",
                                              kNoSuchPort,
                                              "BOX_BEFORE_WINDOW=no",
                                              kNoCom1,
                                              "BOX_BEFORE_WINDOW=no",
                                              "STATUS=COM3 PORT ON"};
    QCOMPARE(shown(none.out), noneShown);
}

void TestLanguage::help_data() {
    locales();
}

void TestLanguage::help() {
    QFETCH(Locale, locale);
    QFETCH(bool, korean);
    const Run r = runProgram(locale, "COM1=/dev/null", {"--help"}, Mode::Plain);
    QCOMPARE(r.exitCode, 0);
    const QString text = r.out.join(u'\n');
    const QStringList expected =
        korean ? utf8({"저장: Ctrl+S를 누르거나 수신 창의 문맥 메뉴에서 \"savemsr.txt로 저장\"을 "
                       "고르면",
                       "지금 쓰는 대응표 (QARN5RS_PORTS에서 읽음):", "  COM1=/dev/null"})
               : QStringList{"Saving: Ctrl+S, or \"Save to savemsr.txt\" in the receive pane's "
                             "context menu,",
                             "A number it does not list has no device. The map in effect (from "
                             "QARN5RS_PORTS):",
                             "  COM1=/dev/null"};
    for (const QString& line : expected)
        QVERIFY2(text.contains(line), qPrintable(line + "\nnot in:\n" + text));
    bool hangul = false;
    for (QChar c : text)
        hangul = hangul || (c.unicode() >= 0xAC00 && c.unicode() <= 0xD7A3);
    QCOMPARE(hangul, korean);
}

void TestLanguage::noDisplay_data() {
    locales();
}

void TestLanguage::noDisplay() {
    QFETCH(Locale, locale);
    QFETCH(bool, korean);
    const Run r = runProgram(locale, "", {}, Mode::NoDisplay);
    QCOMPARE(r.exitCode, 1);
    QCOMPARE(r.err.startsWith(korean ? QString::fromUtf8("qarn5rs: 디스플레이를 찾지 못했습니다: ")
                                     : QStringLiteral("qarn5rs: no display found: ")),
             true);
}

QTEST_GUILESS_MAIN(TestLanguage)
#include "tst_language.moc"
