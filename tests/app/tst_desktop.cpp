// The desktop entry names the window's class, so that a dock groups the
// running window with its launcher: the real program on a real X server
// (Xvfb), reached through the toolkit's own -display option, and its
// WM_CLASS as xwininfo reads it.
#include "testprocess.h"
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QtTest>

namespace {
QString entryValue(const QString& key) {
    QFile f(QStringLiteral(QARN5RS_RESOURCES "/qarn5rs.desktop"));
    if (!f.open(QIODevice::ReadOnly)) return QString();
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith(key.toUtf8() + '=')) return QString::fromUtf8(line.mid(key.size() + 1));
    return QString();
}
} // namespace

class TestDesktop : public QObject {
    Q_OBJECT
private slots:
    void startupWmClassMatchesWindow();
};

void TestDesktop::startupWmClassMatchesWindow() {
    const QString wanted = entryValue("StartupWMClass");
    QCOMPARE(wanted, QStringLiteral("qarn-5rs"));
    const QString xvfb = QStandardPaths::findExecutable("Xvfb");
    const QString xwininfo = QStandardPaths::findExecutable("xwininfo");
    if (xvfb.isEmpty() || xwininfo.isEmpty())
        QSKIP("needs Xvfb and xwininfo (Debian: xvfb, x11-utils; scripts/deps installs them)");

    TestProcess server;
    server.start(xvfb, {"-displayfd", "1", "-nolisten", "tcp", "-screen", "0", "1024x768x24"});
    QVERIFY(server.waitForStarted());
    QTRY_VERIFY_WITH_TIMEOUT(server.canReadLine(), 20000);
    const QString display = ":" + QString::fromLatin1(server.readLine().trimmed());

    TestProcess program;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove("QT_QPA_PLATFORM");
    env.remove("DISPLAY");
    env.insert("QARN5RS_PORTS", ""); // no COM1: the first message box stays up
    program.setProcessEnvironment(env);
    program.start(QStringLiteral(QARN5RS_BINARY), {"-platform", "xcb", "-display", display});
    QVERIFY(program.waitForStarted());

    // xwininfo -tree: 0x200009 "title": ("instance" "class")  ...
    const QRegularExpression classOf(QStringLiteral("\\(\"([^\"]*)\" \"([^\"]*)\"\\)"));
    QStringList classes;
    const auto look = [&] {
        TestProcess x;
        x.start(xwininfo, {"-display", display, "-root", "-tree"});
        x.waitForFinished(10000);
        classes.clear();
        for (const QString& line : QString::fromUtf8(x.readAllStandardOutput()).split(u'\n'))
            if (const auto m = classOf.match(line); m.hasMatch()) classes << m.captured(2);
        return !classes.isEmpty();
    };
    QTRY_VERIFY_WITH_TIMEOUT(look(), 20000);
    QCOMPARE(program.state(), QProcess::Running);
    for (const QString& c : classes)
        QCOMPARE(c, wanted);
}

QTEST_GUILESS_MAIN(TestDesktop)
#include "tst_desktop.moc"
