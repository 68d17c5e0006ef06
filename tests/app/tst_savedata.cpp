// savedata: the receive pane's text and CR LF in $HOME/savemsr.txt, each
// call replacing the file, and a failure that reaches the caller while the
// earlier capture stays whole. Without HOME, the home directory comes from
// the password database, and without either nothing is written.
#include "capturefile.h"
#include "files.h"
#include "home.h"
#include "qarn5rs.h"
#include "recordingsink.h"
#include "recvpane.h"

#include <QInputMethodEvent>
#include <QtTest>
#include <cerrno>
#include <csignal>
#include <memory>
#include <pwd.h>
#include <sys/resource.h>
#include <unistd.h>

namespace {
// Files beyond this size cannot be written, root or not.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        ok_ = getrlimit(RLIMIT_FSIZE, &saved_) == 0;
        previous_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = saved_;
        limit.rlim_cur = bytes;
        ok_ = ok_ && setrlimit(RLIMIT_FSIZE, &limit) == 0;
    }
    ~FileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &saved_);
        std::signal(SIGXFSZ, previous_);
    }
    bool ok() const { return ok_; }

private:
    rlimit saved_{};
    void (*previous_)(int) = nullptr;
    bool ok_ = false;
};
} // namespace

class TestSavedata : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void path();
    void pathWithoutHome_data();
    void pathWithoutHome();
    void noHomeDirectory();
    void content_data();
    void content();
    void typedTextIsWritten();
    void secondCallReplaces();
    void receivedNotYetShownIsWritten();
    void boundedPaneIsWritten();
    void failureKeepsEarlierFile_data();
    void failureKeepsEarlierFile();

private:
    QString capture() const { return home->filePath("savemsr.txt"); }
    RecvPane* pane() const { return window->findChild<RecvPane*>("txtrecv"); }
    std::unique_ptr<TempHome> home;
    RecordingSink sink;
    std::unique_ptr<QARN5RS> window;
};

void TestSavedata::init() {
    home = std::make_unique<TempHome>();
    QVERIFY(home->ok());
    window = std::make_unique<QARN5RS>(PortMap());
    window->view().setMessageSink(&sink);
}

void TestSavedata::cleanup() {
    window.reset();
    home.reset();
}

void TestSavedata::path() {
    QCOMPARE(capturePath(), capture());
}

void TestSavedata::pathWithoutHome_data() {
    QTest::addColumn<bool>("empty"); // HOME set but empty, else unset
    QTest::newRow("HOME unset") << false;
    QTest::newRow("HOME empty") << true;
}

// A session started without a login (a service, `env -i`) has no HOME: the
// capture goes to the home the password database names, not to /.
void TestSavedata::pathWithoutHome() {
    QFETCH(bool, empty);
    QVERIFY(empty ? home->point(QString()) : home->unset());
    const passwd* entry = ::getpwuid(::getuid());
    if (!entry || !entry->pw_dir || !*entry->pw_dir)
        QSKIP("this user has no home in the password database");
    const QString dir = QFile::decodeName(entry->pw_dir);
    QCOMPARE(homeDirectory(), dir);
    QCOMPARE(capturePath(), QDir(dir).filePath("savemsr.txt"));
    QCOMPARE(passwordHome(::getuid()), dir);
}

// No HOME and no home in the password database: nothing is written, and
// the refusal says why.
void TestSavedata::noHomeDirectory() {
    QVERIFY(home->unset());
    pane()->putData(QStringLiteral("[STX]KEPT[ETX]"));
    try {
        writeCapture(QString(), QStringLiteral("x"));
        QFAIL("an empty path was written");
    } catch (const CaptureError& e) {
        QCOMPARE(e.code(), 0);
        QVERIFY2(e.detail().contains("HOME is not set"), qPrintable(e.detail()));
    }
    UnknownUser nobody;
    if (!nobody.ok()) QSKIP("only root can become a user the password database does not know");
    QCOMPARE(passwordHome(::getuid()), QString());
    QCOMPARE(capturePath(), QString());
    QString path = QStringLiteral("(saved)");
    QString detail;
    try {
        window->savedata();
    } catch (const CaptureError& e) {
        path = e.path();
        detail = e.detail();
    }
    QCOMPARE(path, QString());
    QCOMPARE(detail, QStringLiteral("HOME is not set and the password database has no home "
                                    "directory for user %1")
                         .arg(::getuid()));
}

void TestSavedata::content_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("empty pane") << QString() << QByteArray("\r\n");
    QTest::newRow("mnemonics") << QStringLiteral("[STX]AB[ETX][CR][LF]")
                               << QByteArray("[STX]AB[ETX][CR][LF]\r\n");
    QTest::newRow("code page characters")
        << (QString(QChar(0xA0)) + QChar(0xFF) + QChar(0x20AC) + QChar(0xFFFD))
        << QByteArray("\xC2\xA0\xC3\xBF\xE2\x82\xAC\xEF\xBF\xBD\r\n");
}

void TestSavedata::content() {
    QFETCH(QString, text);
    QFETCH(QByteArray, bytes);
    pane()->putData(text);
    window->savedata();
    QCOMPARE(fileContent(capture()), bytes);
    QCOMPARE(pane()->text(), text); // reading it changes nothing
}

void TestSavedata::typedTextIsWritten() {
    pane()->putData(QStringLiteral("[STX]12"));
    QTextCursor c = pane()->textCursor();
    c.movePosition(QTextCursor::End);
    pane()->setTextCursor(c);
    QInputMethodEvent commit;
    commit.setCommitString(QStringLiteral(" 확인"));
    QApplication::sendEvent(pane(), &commit);
    window->savedata();
    QCOMPARE(fileContent(capture()), QByteArray("[STX]12 \xED\x99\x95\xEC\x9D\xB8\r\n"));
}

void TestSavedata::secondCallReplaces() {
    pane()->putData(QString(5000, u'A'));
    window->savedata();
    QCOMPARE(fileContent(capture()).size(), 5002);
    window->view().clearPane();
    pane()->putData(QStringLiteral("B"));
    window->savedata();
    QCOMPARE(fileContent(capture()), QByteArray("B\r\n"));
}

// What the line brought is in the capture even when the pane has not shown
// it yet (it paces what it shows to the display).
void TestSavedata::receivedNotYetShownIsWritten() {
    window->view().appendPane(QStringLiteral("[STX]W1"));
    window->view().appendPane(QStringLiteral("[ETX][CR]"));
    window->view().clearPane();
    window->view().appendPane(QStringLiteral("[STX]W2"));
    QVERIFY(pane()->hasPending());
    window->savedata();
    QCOMPARE(fileContent(capture()), QByteArray("[STX]W2\r\n"));
}

// Past the pane's limit its oldest lines are gone, from the capture as well:
// the capture is what the pane holds.
void TestSavedata::boundedPaneIsWritten() {
    QString sent;
    for (int i = 0; pane()->droppedChars() == 0; ++i) {
        QVERIFY(sent.size() < 2 * RecvPane::kMaxChars);
        const QString piece = QStringLiteral("[STX]%1[ETX][CR]").arg(i).repeated(100);
        window->view().appendPane(piece);
        sent += piece;
        pane()->applyPending(); // as its frame would
    }
    window->savedata();
    const QString held = pane()->text();
    QVERIFY(held.size() < sent.size());
    QVERIFY(sent.endsWith(held));
    QCOMPARE(fileContent(capture()), held.toLatin1() + "\r\n");
}

void TestSavedata::failureKeepsEarlierFile_data() {
    QTest::addColumn<QString>("fault");
    QTest::addColumn<int>("code"); // the errno the error carries; 0: the toolkit's own refusal
    QTest::newRow("disk refuses the write") << "size limit" << EFBIG;
    QTest::newRow("home is a file") << "home file" << ENOTDIR;
    QTest::newRow("home does not exist") << "home missing" << ENOENT;
    QTest::newRow("savemsr.txt is a directory") << "target dir" << 0;
}

// Faults that hold for root as well: permission bits would not stop it.
void TestSavedata::failureKeepsEarlierFile() {
    QFETCH(QString, fault);
    QFETCH(int, code);
    const QByteArray earlier("earlier capture\r\n");
    QVERIFY(putFile(capture(), earlier));
    QString homeDir = home->path();
    if (fault == "home file") {
        homeDir = capture(); // a regular file standing where a directory should
    } else if (fault == "home missing") {
        homeDir = home->filePath("gone");
    } else if (fault == "target dir") {
        QVERIFY(QFile::remove(capture()));
        QVERIFY(QDir(home->path()).mkdir("savemsr.txt"));
        QVERIFY(putFile(capture() + "/kept", earlier));
    }
    QVERIFY(home->point(homeDir));
    const auto before = snapshot(home->path());

    const QString text = QString(20000, u'x');
    pane()->putData(text);
    bool threw = false;
    QString error;
    int thrownCode = -1;
    try {
        std::unique_ptr<FileSizeLimit> limit;
        if (fault == "size limit") {
            limit = std::make_unique<FileSizeLimit>(4096);
            QVERIFY(limit->ok());
        }
        window->savedata();
    } catch (const CaptureError& e) {
        threw = true;
        error = QString::fromUtf8(e.what());
        thrownCode = e.code();
        QCOMPARE(e.path(), homeDir + "/savemsr.txt");
        QVERIFY(!e.detail().isEmpty());
    }
    // The earlier capture is whole and nothing was left beside it.
    QCOMPARE(snapshot(home->path()), before);
    QVERIFY2(threw, "savedata reported success");
    QVERIFY2(error.contains("savemsr.txt"), qPrintable(error));
    QCOMPARE(thrownCode, code);
    QCOMPARE(pane()->text(), text);
}

QTEST_MAIN(TestSavedata)
#include "tst_savedata.moc"
