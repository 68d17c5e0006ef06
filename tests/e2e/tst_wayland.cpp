// The window on Wayland, as Debian 12's GNOME runs it: a headless weston of
// the test's own, its socket in a private runtime directory, and the real
// qarn5rs binary on it through Qt's wayland platform, driven by the driver
// plugin. With the simulated device on COM1 the window shows, "READ명령"
// gets its answer, and the compositor's own picture of its screen has the
// window drawn in it; with no COM1 the start box comes before the window,
// which then opens at its fixed size. Weston and everything it started end
// with each test.
#include "simprocess.h"
#include "testprocess.h"

#include <QDir>
#include <QImage>
#include <QLibraryInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <csignal>
#include <unistd.h>

namespace {
QString platformPlugin() {
    return QLibraryInfo::path(QLibraryInfo::PluginsPath) + "/platforms/libqwayland-generic.so";
}

// Processes in the process group `group`, from /proc.
QStringList groupMembers(qint64 group) {
    QStringList found;
    for (const QString& pid : QDir("/proc").entryList(QDir::Dirs)) {
        QFile stat("/proc/" + pid + "/stat");
        if (!pid.toLongLong() || !stat.open(QIODevice::ReadOnly)) continue;
        // "pid (comm) state ppid pgrp ...": comm may hold blanks, so from the last ')'.
        const QByteArray line = stat.readAll();
        const QList<QByteArray> f = line.mid(line.lastIndexOf(')') + 2).split(' ');
        if (f.size() > 2 && f[2].toLongLong() == group)
            found << pid + " " +
                         QString::fromUtf8(line.mid(line.indexOf('('),
                                                    line.lastIndexOf(')') - line.indexOf('(') + 1));
    }
    return found;
}

// A headless weston with the pixel renderer (so that it can take a picture
// of its screen) and its own runtime directory, mode 0700 as a session's is.
class Weston {
public:
    bool start() {
        if (!runtime_.isValid()) return false;
        QFile::setPermissions(runtime_.path(),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        socket_ = QStringLiteral("qarn5rs-test-%1").arg(::getpid());
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("XDG_RUNTIME_DIR", runtime_.path());
        env.remove("WAYLAND_DISPLAY");
        env.remove("DISPLAY");
        process_.setProcessEnvironment(env);
        process_.setProcessChannelMode(QProcess::MergedChannels);
        process_.start(QStandardPaths::findExecutable("weston"),
                       {"--backend=headless-backend.so", "--use-pixman", "--no-config",
                        "--socket=" + socket_, "--width=1024", "--height=768", "--idle-time=0",
                        "--debug"});
        if (!process_.waitForStarted(10000)) return false;
        group_ = process_.processId();
        // Listening once its socket is there.
        QDeadlineTimer deadline(20000);
        while (!QFileInfo::exists(runtime_.filePath(socket_))) {
            if (deadline.hasExpired() || process_.state() != QProcess::Running) return false;
            QTest::qWait(20);
        }
        return true;
    }
    // Ends weston the way a session does, then makes sure that nothing of
    // its group (the shell's clients) is left; true when nothing was.
    bool stop() {
        if (process_.state() == QProcess::Running) {
            process_.terminate();
            process_.waitForFinished(10000);
        }
        QDeadlineTimer deadline(10000);
        while (!groupMembers(group_).isEmpty() && !deadline.hasExpired())
            QTest::qWait(20);
        left_ = groupMembers(group_);
        process_.killGroup();
        return left_.isEmpty();
    }
    QStringList left() const { return left_; }
    QString log() { return QString::fromLocal8Bit(process_.readAll()); }

    // The environment of a client of this weston.
    QProcessEnvironment client() const {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("XDG_RUNTIME_DIR", runtime_.path());
        env.insert("WAYLAND_DISPLAY", socket_);
        env.remove("DISPLAY");
        return env;
    }
    // weston's picture of its screen, taken by its screenshooter client.
    QImage screenshot(const QString& keepAs) {
        QTemporaryDir into;
        TestProcess shooter;
        shooter.setProcessEnvironment(client());
        shooter.setWorkingDirectory(into.path());
        shooter.start(QStandardPaths::findExecutable("weston-screenshooter"), {});
        if (!shooter.waitForFinished(20000) || shooter.exitCode() != 0) return {};
        const QStringList files = QDir(into.path()).entryList({"*.png"});
        if (files.isEmpty()) return {};
        const QString path = into.filePath(files.constFirst());
        QFile::remove(keepAs);
        QFile::copy(path, keepAs);
        return QImage(path);
    }

private:
    QTemporaryDir runtime_;
    QString socket_;
    TestProcess process_;
    qint64 group_ = 0;
    QStringList left_;
};

struct Run {
    QStringList out;
    QString err;
};

// driver: the driver plugin's mode, what follows "qarn5rsdriver:" in
// QT_QPA_GENERIC_PLUGINS: "stay" or "texts" (driver/driver.cpp).
QProcessEnvironment programEnvironment(const Weston& weston, const QString& ports,
                                       const QString& driver) {
    QProcessEnvironment env = weston.client();
    env.insert("QT_QPA_PLATFORM", "wayland");
    env.insert("QARN5RS_PORTS", ports);
    env.insert("QT_PLUGIN_PATH", QStringLiteral(DRIVER_PLUGIN_PATH));
    env.insert("QT_QPA_GENERIC_PLUGINS", "qarn5rsdriver:" + driver);
    return env;
}

// The status line's light orange, as the compositor drew it.
int orangePixels(const QImage& image) {
    int count = 0;
    const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < rgb.height(); ++y)
        for (int x = 0; x < rgb.width(); ++x)
            if ((rgb.pixel(x, y) & 0xffffff) == 0xffc080) ++count;
    return count;
}
} // namespace

class TestWayland : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void readCommandAnswered();
    void startBoxBeforeWindow();

private:
    std::unique_ptr<Weston> weston_;
};

void TestWayland::initTestCase() {
    if (QStandardPaths::findExecutable("weston").isEmpty())
        QSKIP("needs weston (Debian: weston; scripts/deps installs it)");
    if (!QFile::exists(platformPlugin()))
        QSKIP("needs Qt's wayland platform (Debian: qt6-wayland; scripts/deps installs it)");
}

void TestWayland::init() {
    weston_ = std::make_unique<Weston>();
    QVERIFY2(weston_->start(), qPrintable("weston did not start:\n" + weston_->log()));
}

void TestWayland::cleanup() {
    const bool clean = weston_->stop();
    const QStringList left = weston_->left();
    weston_.reset();
    QVERIFY2(clean, qPrintable("left running after weston: " + left.join(", ")));
}

void TestWayland::readCommandAnswered() {
    SimProcess sim({});
    QVERIFY(sim.ok());

    TestProcess program;
    // The window stays up until the picture is taken.
    program.setProcessEnvironment(programEnvironment(*weston_, "COM1=" + sim.slavePath(), "stay"));
    program.start(QStringLiteral(QARN5RS_BIN), {});
    QByteArray out;
    const auto answered = [&] {
        out += program.readAllStandardOutput();
        const qsizetype pane = out.indexOf("PANE=");
        return pane >= 0 && out.indexOf('\n', pane) > 0;
    };
    QTRY_VERIFY_WITH_TIMEOUT(answered(), 30000);
    QVERIFY2(out.contains("SHOWN=738x345\n"), out.constData());
    QVERIFY2(out.contains("PANE=[STX]SAMPLE CARD 0000-TEST[ETX][CR]\n"), out.constData());

    if (QStandardPaths::findExecutable("weston-screenshooter").isEmpty())
        QSKIP("weston-screenshooter is missing: the window's picture is not checked");
    // Once weston's fade-in is over, the status line (697 x 25, less its
    // text) is on its screen in its own colour.
    QImage shot;
    QTRY_VERIFY_WITH_TIMEOUT(
        (shot = weston_->screenshot(QDir::current().filePath("wayland-window.png")),
         orangePixels(shot) > 697 * 25 / 2),
        20000);

    program.terminate();
    QVERIFY(program.waitForFinished(10000));
    const QString err = QString::fromUtf8(program.readAllStandardError());
    QVERIFY2(!err.contains("qt.qpa"), qPrintable(err));
}

// No COM1: the message box first, alone; the window after it, at its size.
void TestWayland::startBoxBeforeWindow() {
    TestProcess program;
    program.setProcessEnvironment(programEnvironment(*weston_, "", "texts"));
    program.start(QStringLiteral(QARN5RS_BIN), {});
    QVERIFY(program.waitForFinished(30000));
    QCOMPARE(program.exitCode(), 0);
    const QStringList out =
        QString::fromUtf8(program.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
    QVERIFY2(out.size() > 4, qPrintable(out.join(u'\n')));
    QCOMPARE(out.mid(0, 4),
             (QStringList{QString::fromUtf8("BOX=qarn-5rs|COM 1 통신포트 없습니다."),
                          "BOX_BEFORE_WINDOW=yes",
                          QString::fromUtf8("TITLE=QARN-5RS DEMO PROGRAM 2007년10월15일"),
                          "SIZE=738x345"}));
    const QString err = QString::fromUtf8(program.readAllStandardError());
    QVERIFY2(!err.contains("qt.qpa"), qPrintable(err));
}

QTEST_GUILESS_MAIN(TestWayland)
#include "tst_wayland.moc"
