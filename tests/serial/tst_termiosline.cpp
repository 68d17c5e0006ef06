// The read-back after tcsetattr: whether what a tty kept is the framing and
// rate that were asked, for termios states built here and for what a pty
// keeps of a request.
#include "pty.h"
#include "termiosline.h"
#include <QtTest>
#include <termios.h>

namespace {
// A raw line as applyLineSettings asks for it, with the given rate and framing.
termios line(speed_t speed, tcflag_t framing) {
    termios t{};
    ::cfmakeraw(&t);
    t.c_cflag &= ~tcflag_t(CSIZE | PARENB | PARODD | CSTOPB | CMSPAR);
    t.c_cflag |= CREAD | CLOCAL | framing;
    t.c_cc[VMIN] = 1;
    ::cfsetispeed(&t, speed);
    ::cfsetospeed(&t, speed);
    return t;
}
} // namespace

class TstTermiosLine : public QObject {
    Q_OBJECT
private slots:
    void keptState_data();
    void keptState();
    void onAPty_data();
    void onAPty();
};

void TstTermiosLine::keptState_data() {
    QTest::addColumn<uint>("askedSpeed");
    QTest::addColumn<uint>("askedFraming");
    QTest::addColumn<uint>("keptSpeed");
    QTest::addColumn<uint>("keptFraming");
    QTest::addColumn<uint>("keptOther"); // c_cflag bits beside the framing, set on the kept state
    QTest::addColumn<bool>("taken");
    const uint cs8 = CS8, even = CS8 | PARENB, odd = CS8 | PARENB | PARODD;
    QTest::newRow("9600,n,8,1 as asked") << uint(B9600) << cs8 << uint(B9600) << cs8 << 0u << true;
    QTest::newRow("57600,e,7,2 as asked") << uint(B57600) << uint(CS7 | PARENB | CSTOPB)
                                          << uint(B57600) << uint(CS7 | PARENB | CSTOPB) << 0u
                                          << true;
    QTest::newRow("rate kept lower (the clock's limit)")
        << uint(B230400) << cs8 << uint(B115200) << cs8 << 0u << false;
    QTest::newRow("rate kept higher") << uint(B9600) << cs8 << uint(B19200) << cs8 << 0u << false;
    QTest::newRow("7 data bits kept as 8") << uint(B9600) << uint(CS7) << uint(B9600) << cs8 << 0u
                                           << false;
    QTest::newRow("6 data bits kept as 8") << uint(B9600) << uint(CS6) << uint(B9600) << cs8 << 0u
                                           << false;
    QTest::newRow("parity dropped") << uint(B9600) << even << uint(B9600) << cs8 << 0u << false;
    QTest::newRow("parity where none was asked")
        << uint(B9600) << cs8 << uint(B9600) << even << 0u << false;
    QTest::newRow("odd kept as even") << uint(B9600) << odd << uint(B9600) << even << 0u << false;
    QTest::newRow("mark kept as odd") << uint(B9600) << uint(odd | CMSPAR) << uint(B9600) << odd
                                      << 0u << false;
    QTest::newRow("two stop bits dropped")
        << uint(B9600) << uint(CS8 | CSTOPB) << uint(B9600) << cs8 << 0u << false;
    QTest::newRow("other control flags do not count")
        << uint(B9600) << cs8 << uint(B9600) << cs8 << uint(HUPCL | CRTSCTS) << true;
}

void TstTermiosLine::keptState() {
    QFETCH(uint, askedSpeed);
    QFETCH(uint, askedFraming);
    QFETCH(uint, keptSpeed);
    QFETCH(uint, keptFraming);
    QFETCH(uint, keptOther);
    QFETCH(bool, taken);
    const termios asked = line(speed_t(askedSpeed), tcflag_t(askedFraming));
    termios kept = line(speed_t(keptSpeed), tcflag_t(keptFraming));
    kept.c_cflag |= tcflag_t(keptOther);
    QCOMPARE(lineTaken(asked, kept), taken);
    // What the line does beside its framing is no part of it.
    kept.c_lflag |= ECHO | ICANON;
    kept.c_iflag |= ICRNL | IXON;
    kept.c_cc[VMIN] = 0;
    QCOMPARE(lineTaken(asked, kept), taken);
    QVERIFY(lineTaken(asked, asked));
}

void TstTermiosLine::onAPty_data() {
    QTest::addColumn<uint>("speed");
    QTest::addColumn<uint>("framing");
    QTest::addColumn<bool>("taken");
    QTest::newRow("9600,n,8,1") << uint(B9600) << uint(CS8) << true;
    QTest::newRow("115200,n,8,1") << uint(B115200) << uint(CS8) << true;
    QTest::newRow("4000000,n,8,1") << uint(B4000000) << uint(CS8) << true;
    QTest::newRow("9600,n,8,2") << uint(B9600) << uint(CS8 | CSTOPB) << true;
    // A pty carries no framing: it keeps 8 bits and no parity.
    QTest::newRow("9600,n,7,1") << uint(B9600) << uint(CS7) << false;
    QTest::newRow("9600,e,8,1") << uint(B9600) << uint(CS8 | PARENB) << false;
    QTest::newRow("9600,o,7,1") << uint(B9600) << uint(CS7 | PARENB | PARODD) << false;
}

// What the kernel's pty kept of a request, read back as applyLineSettings does.
void TstTermiosLine::onAPty() {
    QFETCH(uint, speed);
    QFETCH(uint, framing);
    QFETCH(bool, taken);
    Pty pty;
    QVERIFY(pty.ok());
    if (pty.realLine()) QSKIP("a pty's own behaviour");
    const termios asked = line(speed_t(speed), tcflag_t(framing));
    QCOMPARE(::tcsetattr(pty.slaveFd(), TCSANOW, &asked), 0);
    termios kept{};
    QCOMPARE(::tcgetattr(pty.slaveFd(), &kept), 0);
    QCOMPARE(lineTaken(asked, kept), taken);
}

QTEST_GUILESS_MAIN(TstTermiosLine)
#include "tst_termiosline.moc"
