// The life of the qarn5rs-sim process: its command line, its link, and
// how it ends.
#include "files.h"
#include "simanswers.h"
#include "pty.h"
#include "simprocess.h"
#include "uucplock.h"
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>
#include <csignal>
#include <memory>
#include <unistd.h>
#include <vector>

class TestSimLifecycle : public QObject {
    Q_OBJECT

private:
    QTemporaryDir dir_;

    // The file's path, or empty when it could not be written.
    QString writeFile(const QString& name, const QByteArray& bytes) {
        const QString path = dir_.filePath(name);
        return putFile(path, bytes) ? path : QString();
    }

private slots:
    void initTestCase() { QVERIFY(dir_.isValid()); }

    void stopSignal_data() {
        QTest::addColumn<int>("sig");
        QTest::addColumn<QString>("state");
        for (auto [sig, name] :
             {std::pair{SIGTERM, "SIGTERM"}, {SIGINT, "SIGINT"}, {SIGHUP, "SIGHUP"}}) {
            for (const char* state : {"never opened", "idle", "mid answer", "pty full"})
                QTest::addRow("%s, %s", name, state) << sig << QString(state);
        }
    }

    // The simulator ends with status 0, its link gone, its pty closed.
    void stopSignal() {
        QFETCH(int, sig);
        QFETCH(QString, state);
        const QString link = dir_.filePath("COM1");
        const QString big = writeFile("big", pattern(1 << 20));
        QStringList args{"--link", link};
        if (state == "pty full")
            args << "--no-pacing"
                 << "--stream" << big;
        SimProcess sim(args);
        QVERIFY(sim.ok());
        QCOMPARE(QFileInfo(link).symLinkTarget(), sim.slavePath());

        SlavePort port(state == "never opened" ? QString() : sim.slavePath());
        if (state == "mid answer") QVERIFY(port.write(kReadCommand.repeated(40)));
        if (state == "mid answer") QCOMPARE(port.read(1), kRead.left(1));
        if (state == "pty full") QVERIFY(port.waitFull());
        if (state == "never opened") QVERIFY(sim.waitTaken(0));
        // Opened now, if not before, to see the pty go away.
        SlavePort watch(sim.slavePath());
        QVERIFY(watch.ok());
        QVERIFY(sim.signal(sig));

        QVERIFY(sim.process().waitForFinished(10000));
        QCOMPARE(sim.process().exitStatus(), QProcess::NormalExit);
        QCOMPARE(sim.process().exitCode(), 0);
        QCOMPARE(sim.process().readAllStandardError(), QByteArray());
        QVERIFY(!QFileInfo::exists(link) && !QFileInfo(link).isSymLink());
        QVERIFY(watch.waitHangUp(5000));
    }

    void commandLine_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QByteArray>("stderrHas");
        QTest::newRow("unknown option")
            << QStringList{"--baud", "9600"} << 2 << QByteArray("Usage: qarn5rs-sim");
        QTest::newRow("bad variant")
            << QStringList{"--variant", "rsx"} << 2 << QByteArray("Usage: qarn5rs-sim");
        QTest::newRow("stray word") << QStringList{"COM1"} << 2 << QByteArray("Usage: qarn5rs-sim");
        QTest::newRow("missing stream file") << QStringList{"--stream", "/nonexistent/qarn5rs-sim"}
                                             << 1 << QByteArray("/nonexistent/qarn5rs-sim");
        QTest::newRow("link in a missing directory")
            << QStringList{"--link", "/nonexistent/COM1"} << 1 << QByteArray("/nonexistent/COM1");
    }

    // Nothing is printed on standard output, so no caller takes an error for
    // a pty path.
    void commandLine() {
        QFETCH(QStringList, args);
        QFETCH(int, exitCode);
        QFETCH(QByteArray, stderrHas);
        TestProcess p;
        p.start(SimProcess::binary(), args);
        QVERIFY(p.waitForFinished(10000));
        QCOMPARE(p.exitStatus(), QProcess::NormalExit);
        QCOMPARE(p.exitCode(), exitCode);
        QCOMPARE(p.readAllStandardOutput(), QByteArray());
        QVERIFY(p.readAllStandardError().contains(stderrHas));
    }

    void help() {
        TestProcess p;
        p.start(SimProcess::binary(), {"--help"});
        QVERIFY(p.waitForFinished(10000));
        QCOMPARE(p.exitCode(), 0);
        const QByteArray text = p.readAllStandardOutput();
        for (const char* word : {"--variant", "--link", "--no-pacing", "--stream", "--random",
                                 "--seed", "--stream-delay", "SIGTERM", "SIGINT", "9600",
                                 "SAMPLE CARD 0000-TEST", "QARN-5RSU SIM 1.0", "lock"})
            QVERIFY2(text.contains(word), word);
    }

    // As the program's own --version: the command's name and the project's version.
    void version() {
        TestProcess p;
        p.start(SimProcess::binary(), {"--version", "--variant", "rsu"});
        QVERIFY(p.waitForFinished(10000));
        QCOMPARE(p.exitCode(), 0);
        QCOMPARE(p.readAllStandardOutput(), QByteArray("qarn5rs-sim " QARN5RS_VERSION "\n"));
        QCOMPARE(p.readAllStandardError(), QByteArray());
    }

    void existingLinkIsKept() {
        const QString taken = writeFile("taken", "keep me");
        TestProcess p;
        p.start(SimProcess::binary(), {"--link", taken});
        QVERIFY(p.waitForFinished(10000));
        QCOMPARE(p.exitCode(), 1);
        QCOMPARE(p.readAllStandardOutput(), QByteArray());
        QFile f(taken);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), QByteArray("keep me"));
    }

    // A simulator killed outright leaves its link dangling; the next one
    // takes the name over.
    void danglingLinkIsReplaced() {
        const QString link = dir_.filePath("COM5");
        QVERIFY(QFile::link(dir_.filePath("gone"), link));
        SimProcess sim({"--link", link});
        QVERIFY(sim.ok());
        QCOMPARE(QFileInfo(link).symLinkTarget(), sim.slavePath());
        QVERIFY(sim.signal(SIGTERM));
        QVERIFY(sim.process().waitForFinished(10000));
        QCOMPARE(sim.process().exitCode(), 0);
        QVERIFY(!QFileInfo(link).isSymLink());
    }

    // A pty number that a lock file claims is not the simulator's: a stale
    // lock of another user's there would keep the program from its port.
    void claimedPtyNumbersAreSkipped() {
        const QStringList dirs = uucplock::lockDirs();
        if (dirs.isEmpty() || !QFileInfo(dirs.first()).isWritable())
            QSKIP("no lock directory we may write");
        // The kernel hands out the lowest free number: claim a few while
        // they are ours, then free them. Claimed before they are freed, none
        // of them can go meanwhile to a test running beside this one, which
        // our lock would then keep from its own pty.
        QStringList locks;
        std::vector<std::unique_ptr<Pty>> ptys;
        for (int i = 0; i < 4; ++i) {
            ptys.push_back(std::make_unique<Pty>());
            QVERIFY(ptys.back()->ok());
            locks << uucplock::lockPath(ptys.back()->slavePath(), dirs.first());
        }
        const QByteArray ours = QByteArray::number(qint64(::getpid())).rightJustified(10, ' ') + '\n';
        QStringList written;
        const auto cleanup = qScopeGuard([&] {
            for (const QString& lock : std::as_const(written))
                if (fileContent(lock) == ours) QFile::remove(lock);
        });
        for (const QString& lock : std::as_const(locks)) {
            QFile file(lock);
            QVERIFY2(file.open(QIODevice::WriteOnly | QIODevice::NewOnly), qPrintable(lock));
            written << lock;
            QCOMPARE(file.write(ours), qint64(ours.size()));
        }
        ptys.clear();
        SimProcess sim({});
        QVERIFY(sim.ok());
        const QString taken = uucplock::lockPath(sim.slavePath(), dirs.first());
        QVERIFY2(!locks.contains(taken), qPrintable(sim.slavePath()));
    }
};

QTEST_GUILESS_MAIN(TestSimLifecycle)
#include "tst_simlifecycle.moc"
