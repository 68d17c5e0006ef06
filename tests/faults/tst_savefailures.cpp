// Ctrl+S in the real window when the file system refuses the capture: the
// box names the path and the reason, the earlier capture stays whole, and
// the status line and the pane stay as they were. Root too: the full and
// read-only disks are a tmpfs of our own, and for "permission denied" root
// gives up the capabilities that pass over permission bits.
#include "capturefile.h"
#include "files.h"
#include "home.h"
#include "saveaction.h"
#include "scratchmount.h"
#include "windowfixture.h"

#include <QApplication>
#include <linux/capability.h>
#include <optional>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {
// This thread without the capabilities that let root write anywhere, for
// its lifetime; a no-op for other users, whom the bits stop already.
class WithoutOverride {
public:
    WithoutOverride() {
        header_.version = _LINUX_CAPABILITY_VERSION_3;
        if (syscall(SYS_capget, &header_, saved_) != 0) return;
        __user_cap_data_struct less[2] = {saved_[0], saved_[1]};
        for (int cap : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH, CAP_FOWNER})
            less[cap / 32].effective &= ~(1u << (cap % 32));
        ok_ = syscall(SYS_capset, &header_, less) == 0;
    }
    ~WithoutOverride() {
        if (ok_) syscall(SYS_capset, &header_, saved_);
    }
    bool ok() const { return ok_; }

private:
    __user_cap_header_struct header_{};
    __user_cap_data_struct saved_[2]{};
    bool ok_ = false;
};
} // namespace

class TestSaveFailures : public QObject {
    Q_OBJECT
private slots:
    void init() { home_.emplace(); }
    void cleanup() { home_.reset(); }
    void boxNamesPathAndReason_data();
    void boxNamesPathAndReason();

private:
    std::optional<HomeOverride> home_;
};

void TestSaveFailures::boxNamesPathAndReason_data() {
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QString>("reason");
    QTest::newRow("no space left") << "full" << QString("No space left on the disk.");
    QTest::newRow("read-only file system") << "read-only" << QString("Read-only file system.");
    QTest::newRow("permission denied") << "no permission" << QString("No permission to write.");
}

void TestSaveFailures::boxNamesPathAndReason() {
    QFETCH(QString, fault);
    QFETCH(QString, reason);
    const bool needsMount = fault != "no permission";
    if (needsMount && !privateMounts())
        QSKIP("no mount namespace of our own here: cannot mount a tmpfs");
    std::unique_ptr<ScratchMount> mount;
    QTemporaryDir plain;
    QString home = plain.path();
    if (needsMount) {
        mount = std::make_unique<ScratchMount>(256 * 1024);
        QVERIFY(mount->ok());
        home = mount->path();
    }
    QVERIFY(home_->point(home));

    Pty com1;
    QVERIFY(com1.ok());
    WindowFixture f({{1, &com1}});
    f.loadAndShow();
    com1.write("earlier");
    QTRY_COMPARE(f.pane(), QString("earlier"));
    QTest::keyClick(f.window.get(), Qt::Key_S, Qt::ControlModifier);
    QCOMPARE(f.recorder.texts(), QStringList{savedText(capturePath())});
    f.recorder.messages.clear();

    if (fault == "full") QVERIFY(mount->fill("filler"));
    if (fault == "read-only") QVERIFY(mount->makeReadOnly());
    if (fault == "no permission") QCOMPARE(::chmod(QFile::encodeName(home).constData(), 0555), 0);
    com1.write(" and later");
    QTRY_COMPARE(f.pane(), QString("earlier and later"));
    const QString status = f.status();
    {
        WithoutOverride asUser;
        if (fault == "no permission" && geteuid() == 0) QVERIFY(asUser.ok());
        QTest::keyClick(f.window.get(), Qt::Key_S, Qt::ControlModifier);
    }
    ::chmod(QFile::encodeName(home).constData(), 0755);

    QCOMPARE(f.recorder.messages.size(), 1);
    const QString text = f.recorder.messages.constFirst().text;
    QVERIFY2(text.contains(capturePath()), qPrintable(text));
    QVERIFY2(text.contains(reason), qPrintable(text));
    QVERIFY2(text.endsWith("\nThe earlier file is unchanged."), qPrintable(text));
    QCOMPARE(fileContent(capturePath()), QByteArray("earlier\r\n"));
    QCOMPARE(f.pane(), QString("earlier and later"));
    QCOMPARE(f.status(), status);
}

int main(int argc, char** argv) {
    enterPrivateMounts(); // before QApplication starts any thread
    QApplication app(argc, argv);
    TestSaveFailures test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_savefailures.moc"
