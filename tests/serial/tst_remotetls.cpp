// A remote port over TLS: the URL and its options, the files it names
// (each refused with a reason naming it), and handshakes against Debian's
// ser2net with a TLS accepter on 127.0.0.1, certificates made by the test:
// accepted, a wrong CA, an expired certificate and another host name each
// refused with its reason, a plain port behind rfc2217+tls:// and a TLS
// port behind rfc2217:// told apart from a server that only hangs up.
#include "jobs.h"
#include "openreason.h"
#include "portmap.h"
#include "remoteaddress.h"
#include "remotebackend.h"
#include "remotetls.h"
#include "ser2net.h"
#include "serialbackend.h"
#include "serialcomm.h"
#include "simprocess.h"
#include "telnetcodec.h"
#include "testca.h"
#include <QElapsedTimer>
#include <QFile>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QTcpServer>
#include <QtTest>
#include <atomic>
#include <fcntl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {
#define NEED_TOOLS()                                                                               \
    if (Ser2net::binary().isEmpty() || TestCa::binary().isEmpty())                                 \
    QSKIP("ser2net or openssl is not installed (scripts/deps --for test)")
// The test CA alone (as on a machine without the server).
#define NEED_CA()                                                                                  \
    if (TestCa::binary().isEmpty()) QSKIP("openssl is not installed (scripts/deps --for test)")

// What a connection came to, as the link sees it: ready (encrypted, or
// connected when plain), or its end and why.
struct Attempt {
    bool ready = false;
    QString why;
    QString subject;
    qint64 msec = 0;
    std::unique_ptr<QTcpSocket> socket;
};

Attempt attempt(const QString& url, int msec = 5000) {
    Attempt a;
    QString why;
    const auto address = RemoteAddress::parse(url, &why);
    if (!address) {
        a.why = why;
        return a;
    }
    a.socket = makeRemoteSocket(*address, &why);
    if (!a.socket) {
        a.why = why;
        return a;
    }
    QTcpSocket& s = *a.socket;
    bool ended = false;
    const QObject watching; // the connections go with it
    QObject::connect(&s, &QAbstractSocket::errorOccurred, &watching, [&] { ended = true; });
    QObject::connect(&s, &QAbstractSocket::disconnected, &watching, [&] { ended = true; });
    QElapsedTimer clock;
    clock.start();
    connectRemoteSocket(s, *address);
    const bool secure = remoteSocketSecure(s);
    QDeadlineTimer deadline(msec);
    while (!ended && !deadline.hasExpired()) {
        if (secure ? static_cast<QSslSocket&>(s).isEncrypted()
                   : s.state() == QAbstractSocket::ConnectedState)
            break;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    a.msec = clock.elapsed();
    a.ready = !ended && !deadline.hasExpired();
    a.why = a.ready ? QString() : remoteTlsFailure(s, *address);
    if (!a.ready && a.why.isEmpty()) a.why = s.errorString();
    a.subject = remoteTlsSubject(s);
    return a;
}

// Telnet through a ready socket: ENQ out, and the data that comes back.
QByteArray exchange(QTcpSocket& s, const QByteArray& out, const QByteArray& want) {
    TelnetCodec codec;
    s.write(codec.start() + TelnetCodec::escape(out));
    QByteArray data;
    QDeadlineTimer deadline(5000);
    while (!data.contains(want) && !deadline.hasExpired() &&
           s.state() == QAbstractSocket::ConnectedState) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        codec.feed(s.readAll(), data);
        s.write(codec.takeReplies());
    }
    return data;
}

PortMap oneRemote(const QString& url) {
    QStringList problems;
    PortMap map = PortMap::parse(QStringLiteral("COM1=") + url, &problems);
    if (!problems.isEmpty()) qWarning() << problems;
    return map;
}

QString withOptions(const QString& url, const QString& query) {
    return query.isEmpty() ? url : url + u'?' + query;
}

bool writeFile(const QString& path, const QByteArray& content, QFile::Permissions mode) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
           f.write(content) == content.size() && f.setPermissions(mode);
}
} // namespace

class TstRemoteTls : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void addresses_data();
    void addresses();
    void shownPaths_data();
    void shownPaths();
    void files_data();
    void files();
    void handshakes_data();
    void handshakes();
    void throughThePort_data();
    void throughThePort();
    void silentAfterConnect();
    void plainToTls();
    void probe_data();
    void probe();
    void clientCertificate();
    void reasonsEscaped();
    void caAlone();

private:
    std::unique_ptr<TestCa> ca_;
};

void TstRemoteTls::initTestCase() {
    if (TestCa::binary().isEmpty()) return;
    QElapsedTimer clock;
    clock.start();
    ca_ = std::make_unique<TestCa>();
    QVERIFY2(ca_->ok(), qPrintable(ca_->error()));
    qInfo("test CA made in %lld ms", clock.elapsed());
}

// Every form a map entry may take, and each refusal with its reason.
void TstRemoteTls::addresses_data() {
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("why"); // empty: taken
    QTest::addColumn<bool>("tls");
    QTest::addColumn<QString>("ca");
    QTest::addColumn<QString>("cert");
    QTest::addColumn<QString>("key");
    const auto taken = [](const char* name, const char* url, bool tls, const QString& ca = {},
                          const char* cert = "", const char* key = "") {
        QTest::newRow(name) << QString::fromUtf8(url) << QString() << tls << ca
                            << QString::fromUtf8(cert) << QString::fromUtf8(key);
    };
    const auto refused = [](const char* name, const char* url, const char* why) {
        QTest::newRow(name) << QString::fromUtf8(url) << QString::fromUtf8(why) << false
                            << QString() << QString() << QString();
    };
    taken("plain", "rfc2217://h:2000", false);
    taken("tls, system store", "rfc2217+tls://h:2000", true);
    taken("TLS in capitals", "RFC2217+TLS://h:2000", true);
    taken("ca", "rfc2217+tls://[::1]:2000?ca=/etc/q/ca.pem", true, "/etc/q/ca.pem");
    taken("all three", "rfc2217+tls://h:2000?cert=/c.pem&ca=/a.pem&key=/k.pem", true, "/a.pem",
          "/c.pem", "/k.pem");
    // Decoded as URLs are; a delimiter written encoded is part of its name.
    taken("percent-decoded", "rfc2217+tls://h:2000?ca=/my%20CA/ca%26b%3D1+2.pem", true,
          "/my CA/ca&b=1+2.pem");
    taken("UTF-8 path", "rfc2217+tls://h:2000?ca=/%ED%82%A4.pem", true, QStringLiteral("/키.pem"));
    refused("option on plain", "rfc2217://h:2000?ca=/a.pem", "rfc2217:// takes no options");
    refused("unknown option", "rfc2217+tls://h:2000?verify=no",
            "unknown option \"verify\" (there are ca=, cert= and key=)");
    refused("option in capitals", "rfc2217+tls://h:2000?CA=/a.pem",
            "unknown option \"CA\" (there are ca=, cert= and key=)");
    refused("empty value", "rfc2217+tls://h:2000?ca=", "ca= needs a file");
    refused("no value", "rfc2217+tls://h:2000?ca", "ca= needs a file");
    refused("empty item", "rfc2217+tls://h:2000?ca=/a.pem&",
            "unknown option \"\" (there are ca=, cert= and key=)");
    refused("given twice", "rfc2217+tls://h:2000?ca=/a.pem&ca=/b.pem", "ca= given twice");
    refused("relative path", "rfc2217+tls://h:2000?ca=ca.pem", "ca= needs an absolute path");
    refused("NUL in the path", "rfc2217+tls://h:2000?key=/k%00.pem&cert=/c.pem",
            "key= needs an absolute path");
    refused("cert without key", "rfc2217+tls://h:2000?cert=/c.pem", "cert= needs key= with it");
    refused("key without cert", "rfc2217+tls://h:2000?ca=/a.pem&key=/k.pem",
            "key= needs cert= with it");
    refused("another scheme", "rfc2217+ssl://h:2000",
            "only rfc2217:// and rfc2217+tls:// are supported");
    refused("a fragment", "rfc2217+tls://h:2000?ca=/a.pem#x", "expected rfc2217://HOST:PORT");
    refused("no port", "rfc2217+tls://h?ca=/a.pem", "a port number 1 to 65535 is needed");
}

void TstRemoteTls::addresses() {
    QFETCH(QString, url);
    QFETCH(QString, why);
    QString said;
    const auto a = RemoteAddress::parse(url, &said);
    QVERIFY(RemoteAddress::isRemote(url));
    if (!why.isEmpty()) {
        QVERIFY(!a);
        QCOMPARE(said, why);
        return;
    }
    QVERIFY2(a, qPrintable(said));
    QTEST(a->tls, "tls");
    QTEST(a->ca, "ca");
    QTEST(a->cert, "cert");
    QTEST(a->key, "key");
    QCOMPARE(a->port, quint16(2000));
}

// A listing shows scheme, host and port: never the options, where a key
// file is named, nor what a refused entry carries after them.
void TstRemoteTls::shownPaths_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("shown");
    QTest::newRow("plain") << "rfc2217://h:2000"
                           << "rfc2217://h:2000";
    QTest::newRow("options") << "rfc2217+tls://h:2000?ca=/a.pem&cert=/c.pem&key=/home/me/k.pem"
                             << "rfc2217+tls://h:2000";
    QTest::newRow("IPv6") << "rfc2217+tls://[::1]:2000?ca=/a.pem"
                          << "rfc2217+tls://[::1]:2000";
    QTest::newRow("refused, options") << "rfc2217+tls://h:2000?key=/home/me/k.pem"
                                      << "rfc2217+tls://h:2000";
    QTest::newRow("refused, user") << "rfc2217://me:secret@h:2000"
                                   << "rfc2217://h:2000";
    QTest::newRow("not a URL") << "rfc2217+tls://h h?key=/k"
                               << "rfc2217+tls://h h";
}

void TstRemoteTls::shownPaths() {
    QFETCH(QString, path);
    QTEST(RemoteAddress::shownPath(path), "shown");
}

// The files an address names, each checked before a connection is made;
// every refusal names its file. Keys are ours and closed to others; a FIFO
// in a file's place makes nothing wait.
void TstRemoteTls::files_data() {
    QTest::addColumn<QString>("option");  // the one option that names the file made
    QTest::addColumn<QString>("content"); // "ca", "cert", "key": the test CA's; else as is
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("kind"); // "file", "link", "fifo", "missing", "other's", "system"
    QTest::addColumn<QString>("why");  // %1: the file; empty: taken
    const auto row = [](const char* name, const char* option, const char* content, int mode,
                        const char* kind, const char* why) {
        QTest::newRow(name) << QString::fromUtf8(option) << QString::fromUtf8(content) << mode
                            << QString::fromUtf8(kind) << QString::fromUtf8(why);
    };
    row("key 0600", "key", "key", 0600, "file", "");
    row("key 0400", "key", "key", 0400, "file", "");
    row("key 0644", "key", "key", 0644, "file",
        "key file %1 is open to group or others (mode 0644): chmod 600 it");
    row("key 0640", "key", "key", 0640, "file",
        "key file %1 is open to group or others (mode 0640): chmod 600 it");
    row("key 0602", "key", "key", 0602, "file",
        "key file %1 is open to group or others (mode 0602): chmod 600 it");
    row("key a link", "key", "key", 0600, "link", "key file %1 is a symbolic link");
    row("key not ours", "key", "key", 0600, "other's", "key file %1 belongs to another user");
    row("key a FIFO", "key", "", 0600, "fifo", "%1 is not a plain file");
    row("key missing", "key", "", 0600, "missing", "%1: No such file or directory");
    row("key not PEM", "key", "not a key", 0600, "file", "%1 holds no PEM private key");
    row("key a certificate", "key", "cert", 0600, "file", "%1 holds no PEM private key");
    row("key with a passphrase", "key", "encrypted", 0600, "file",
        "key file %1 needs a passphrase");
    row("ca 0644", "ca", "ca", 0644, "file", "");
    row("ca a link", "ca", "ca", 0644, "link", "");
    // root's, as the system's store is.
    row("ca the system's bundle", "ca", "", 0644, "system", "");
    row("ca others may write", "ca", "ca", 0646, "file",
        "CA file %1 may be changed by another user");
    row("ca group may write", "ca", "ca", 0664, "file",
        "CA file %1 may be changed by another user");
    row("ca another user's", "ca", "ca", 0644, "other's",
        "CA file %1 may be changed by another user");
    row("ca not PEM", "ca", "-----BEGIN CERTIFICATE-----\nno\n", 0644, "file",
        "%1 holds no PEM certificate");
    row("ca unreadable", "ca", "ca", 0000, "file", "%1: Permission denied");
    row("ca a FIFO", "ca", "", 0644, "fifo", "%1 is not a plain file");
    row("ca a directory", "ca", "", 0755, "directory", "%1 is not a plain file");
    row("cert 0644", "cert", "cert", 0644, "file", "");
    row("cert not PEM", "cert", "key", 0644, "file", "%1 holds no PEM certificate");
}

void TstRemoteTls::files() {
    QFETCH(QString, option);
    QFETCH(QString, content);
    QFETCH(int, mode);
    QFETCH(QString, kind);
    QFETCH(QString, why);
    NEED_CA();
    QVERIFY(ca_ && ca_->ok());
    const bool root = ::geteuid() == 0;
    if (kind == u"other's" && !root) QSKIP("only root may give a file to another user");
    if (why.contains(u"Permission denied") && root) QSKIP("root reads a file of mode 0000");
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // The one file under test, named with a space and a control character
    // (the reason escapes it); the others the test CA's good ones.
    const QString system = QStringLiteral("/etc/ssl/certs/ca-certificates.crt");
    if (kind == u"system" && !QFile::exists(system)) QSKIP("no CA bundle in /etc/ssl/certs");
    const QString path = kind == u"system" ? system : dir.filePath(QStringLiteral("the\tfile.pem"));
    QByteArray bytes = content.toUtf8();
    if (content == u"ca" || content == u"cert" || content == u"key") {
        QFile f(ca_->path(content == u"ca"     ? "ca.crt"
                          : content == u"cert" ? "client.crt"
                                               : "client.key"));
        QVERIFY(f.open(QIODevice::ReadOnly));
        bytes = f.readAll();
    } else if (content == u"encrypted") {
        QProcess p;
        p.start(TestCa::binary(), {QStringLiteral("pkey"), QStringLiteral("-in"),
                                   ca_->path("client.key"), QStringLiteral("-aes256"),
                                   QStringLiteral("-passout"), QStringLiteral("pass:secret")});
        QVERIFY(p.waitForFinished(10000));
        bytes = p.readAllStandardOutput();
        QVERIFY(bytes.contains("ENCRYPTED"));
    }
    const QString made = kind == u"link" ? dir.filePath(QStringLiteral("target.pem")) : path;
    if (kind == u"fifo") {
        QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), mode_t(mode)), 0);
    } else if (kind == u"directory") {
        QVERIFY(QDir().mkdir(path));
    } else if (kind != u"missing" && kind != u"system") {
        QVERIFY(writeFile(made, bytes, QFile::ReadOwner | QFile::WriteOwner));
        QCOMPARE(::chmod(QFile::encodeName(made).constData(), mode_t(mode)), 0);
        if (kind == u"link") QVERIFY(QFile::link(made, path));
        if (kind == u"other's")
            QCOMPARE(::chown(QFile::encodeName(made).constData(), 65534, 65534), 0);
    }
    QString query = option + u'=' + QString::fromUtf8(QUrl::toPercentEncoding(path, "/"));
    if (option == u"key") query += QStringLiteral("&cert=") + ca_->path("client.crt");
    if (option == u"cert") query += QStringLiteral("&key=") + ca_->path("client.key");
    const auto address =
        RemoteAddress::parse(withOptions(QStringLiteral("rfc2217+tls://127.0.0.1:1"), query));
    QVERIFY(address);
    QString said;
    QElapsedTimer clock;
    clock.start();
    // Should a FIFO make the open wait, a writer ends the wait (and the test).
    std::atomic<bool> returned = false;
    std::thread writer;
    if (kind == u"fifo")
        writer = std::thread([&] {
            const QDeadlineTimer patience(1500);
            while (!returned && !patience.hasExpired())
                QThread::msleep(10);
            const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_NONBLOCK);
            if (fd >= 0) ::close(fd);
        });
    const auto socket = makeRemoteSocket(*address, &said);
    const qint64 took = clock.elapsed();
    returned = true;
    if (writer.joinable()) writer.join();
    QVERIFY2(took < 1000, "a file made the socket wait");
    if (why.isEmpty()) {
        QVERIFY2(socket, qPrintable(said));
        QVERIFY(remoteSocketSecure(*socket));
    } else {
        QVERIFY(!socket);
        QCOMPARE(said, why.arg(shownName(path)));
        QVERIFY2(said.contains(QLatin1String("the\\x09file.pem")), qPrintable(said));
    }
}

// Handshakes against ser2net's TLS accepter, the simulator behind it.
void TstRemoteTls::handshakes_data() {
    QTest::addColumn<QString>("served"); // the server's certificate; "plain": no TLS at all
    QTest::addColumn<QString>("url");    // %1 the port; %2 the test CA's directory
    QTest::addColumn<QString>("why");    // empty: accepted
    const QString trusted = QStringLiteral("rfc2217+tls://127.0.0.1:%1?ca=%2/ca.crt");
    QTest::newRow("accepted") << "server" << trusted << "";
    QTest::newRow("accepted by name") << "server"
                                      << "rfc2217+tls://localhost:%1?ca=%2/ca.crt"
                                      << "";
    QTest::newRow("another CA") << "server"
                                << "rfc2217+tls://127.0.0.1:%1?ca=%2/other.crt"
                                << "certificate not trusted: CN=qarn5rs test server, issued by "
                                   "CN=qarn5rs test CA";
    // Nothing else trusts the test's CA: the system's store has never heard of it.
    QTest::newRow("system store") << "server"
                                  << "rfc2217+tls://127.0.0.1:%1"
                                  << "certificate not trusted: CN=qarn5rs test server, issued by "
                                     "CN=qarn5rs test CA";
    QTest::newRow("expired")
        << "expired" << trusted
        << "certificate expired: CN=qarn5rs test server, valid until 2020-01-02 "
           "00:00 UTC";
    QTest::newRow("another host name")
        << "elsewhere" << trusted
        << "host name does not match: 127.0.0.1, the certificate is for "
           "elsewhere.invalid";
    QTest::newRow("a plain port") << "plain" << trusted << "the server does not speak TLS";
}

void TstRemoteTls::handshakes() {
    QFETCH(QString, served);
    QFETCH(QString, url);
    QFETCH(QString, why);
    NEED_TOOLS();
    QVERIFY(ca_ && ca_->ok());
    SimProcess sim({QStringLiteral("--no-pacing")});
    QVERIFY(sim.ok());
    Ser2net::Tls tls;
    if (served != u"plain") {
        tls.cert = ca_->path(qPrintable(served + QStringLiteral(".crt")));
        tls.key = ca_->path("server.key");
    }
    Ser2net server(tls, sim.slavePath());
    QVERIFY(server.ok());
    Attempt a = attempt(url.arg(server.port()).replace(QStringLiteral("%2"), ca_->dir()));
    if (why.isEmpty()) {
        QVERIFY2(a.ready, qPrintable(a.why));
        QCOMPARE(a.subject, QStringLiteral("CN=qarn5rs test server"));
        QCOMPARE(exchange(*a.socket, "\x05", "\x06"), QByteArray("\x06"));
        qInfo("handshake, connect to encrypted: %lld ms", a.msec);
        return;
    }
    QVERIFY(!a.ready);
    qInfo("%s", qPrintable(a.why));
    QVERIFY2(a.why.startsWith(why), qPrintable(a.why));
    QVERIFY2(a.msec < 3000, qPrintable(QString::number(a.msec)));
}

// The same through the port a COM number stands for: the device answers
// over TLS; each refusal is the port's, with its reason, and never a
// fallback to plain Telnet.
void TstRemoteTls::throughThePort_data() {
    // the server's certificate; "plain": no TLS at all; "clientauth": one
    // that serves a client certificate signed by the test CA only
    QTest::addColumn<QString>("served");
    QTest::addColumn<QString>("url"); // %1 the port; %2 the test CA's directory
    QTest::addColumn<QString>("why"); // empty: opens; %1 the port, %2 the directory
    const QString trusted = QStringLiteral("rfc2217+tls://127.0.0.1:%1?ca=%2/ca.crt");
    QTest::newRow("accepted") << "server" << trusted << "";
    QTest::newRow("another CA") << "server"
                                << "rfc2217+tls://127.0.0.1:%1?ca=%2/other.crt"
                                << "certificate not trusted: CN=qarn5rs test server, issued by "
                                   "CN=qarn5rs test CA";
    QTest::newRow("expired") << "expired" << trusted
                             << "certificate expired: CN=qarn5rs test server, valid until "
                                "2020-01-02 00:00 UTC";
    QTest::newRow("another host name")
        << "elsewhere" << trusted
        << "host name does not match: 127.0.0.1, the certificate is for elsewhere.invalid";
    QTest::newRow("a plain port behind rfc2217+tls://")
        << "plain" << trusted << "the server does not speak TLS (a plain rfc2217:// port?)";
    QTest::newRow("a TLS port behind rfc2217://")
        << "server"
        << "rfc2217://127.0.0.1:%1"
        << "the server speaks TLS: use rfc2217+tls://127.0.0.1:%1";
    // The server's refusal comes after the handshake, before its Telnet.
    QTest::newRow("no client certificate")
        << "clientauth" << trusted
        << "the server ended the TLS session at once (does it want a client certificate";
    QTest::newRow("a key open to others")
        << "server" << trusted + QStringLiteral("&cert=%2/client.crt&key=%2/open.key")
        << "key file %2/open.key is open to group or others (mode 0644): chmod 600 it";
}

void TstRemoteTls::throughThePort() {
    QFETCH(QString, served);
    QFETCH(QString, url);
    QFETCH(QString, why);
    NEED_TOOLS();
    QVERIFY(ca_ && ca_->ok());
    SimProcess sim({QStringLiteral("--no-pacing")});
    QVERIFY(sim.ok());
    Ser2net::Tls tls;
    if (served == u"clientauth")
        tls = {ca_->path("server.crt"), ca_->path("server.key"), ca_->path("ca.crt"),
               QStringLiteral("qarn5rs test client")};
    else if (served != u"plain")
        tls = {ca_->path(qPrintable(served + QStringLiteral(".crt"))), ca_->path("server.key"),
               QString(), QString()};
    Ser2net server(tls, sim.slavePath());
    QVERIFY(server.ok());
    QFile::remove(ca_->path("open.key"));
    QVERIFY(QFile::copy(ca_->path("client.key"), ca_->path("open.key")));
    QVERIFY(QFile::setPermissions(ca_->path("open.key"), QFile::ReadOwner | QFile::WriteOwner |
                                                             QFile::ReadGroup | QFile::ReadOther));
    const auto filled = [&](QString text) {
        return text.replace(QStringLiteral("%1"), QString::number(server.port()))
            .replace(QStringLiteral("%2"), ca_->dir());
    };
    SerialComm com(oneRemote(filled(url)));
    QSignalSpy described(&com, &SerialComm::remoteDescribed);
    QElapsedTimer clock;
    clock.start();
    const QString said = openInJob(com);
    if (!why.isEmpty()) {
        QVERIFY2(said.startsWith(filled(why)), qPrintable(said));
        QVERIFY(!com.PortOpen());
        QVERIFY2(clock.elapsed() < kRemoteConnectMsec + 1000,
                 qPrintable(QString::number(clock.elapsed())));
        return;
    }
    QVERIFY2(said.isEmpty(), qPrintable(said));
    qInfo("connect to open, TLS: %lld ms", clock.elapsed());
    com.setOutput(QByteArray("\x05"));
    QByteArray got;
    QTRY_VERIFY_WITH_TIMEOUT((got += com.Input()).contains('\x06'), 5000);
    QCOMPARE(got, QByteArray("\x06"));
    QTRY_COMPARE(described.size(), 1);
    QCOMPARE(described.at(0).at(2).toBool(), true);
    QCOMPARE(described.at(0).at(3).toString(), QStringLiteral("CN=qarn5rs test server"));
}

// A listener that takes the connection and never answers the handshake:
// the port is refused within the connect bound (here a short one), as a
// silent plain server is.
void TstRemoteTls::silentAfterConnect() {
    NEED_CA();
    QVERIFY(ca_ && ca_->ok());
    QTcpServer tarpit;
    QVERIFY(tarpit.listen(QHostAddress::LocalHost, 0));
    const QString url = QStringLiteral("rfc2217+tls://127.0.0.1:%1?ca=%2")
                            .arg(tarpit.serverPort())
                            .arg(ca_->path("ca.crt"));
    SerialComm com(oneRemote(url), makePortBackend(makeSystemBackend(), makeRemoteBackend(500)));
    QElapsedTimer clock;
    clock.start();
    QCOMPARE(openInJob(com),
             QStringLiteral("no answer from 127.0.0.1:%1 within 0.5 s").arg(tarpit.serverPort()));
    QVERIFY2(clock.elapsed() < 1500, qPrintable(QString::number(clock.elapsed())));
}

// rfc2217:// to a TLS port: the server hangs up on the Telnet at once,
// without a byte; the probe then finds TLS there, and the reason says so.
void TstRemoteTls::plainToTls() {
    NEED_TOOLS();
    QVERIFY(ca_ && ca_->ok());
    SimProcess sim({QStringLiteral("--no-pacing")});
    QVERIFY(sim.ok());
    Ser2net server(Ser2net::Tls{ca_->path("server.crt"), ca_->path("server.key"), {}, {}},
                   sim.slavePath());
    QVERIFY(server.ok());
    const QString url = QStringLiteral("rfc2217://127.0.0.1:%1").arg(server.port());
    Attempt a = attempt(url);
    QVERIFY2(a.ready, qPrintable(a.why));
    QVERIFY(a.why.isEmpty() && a.subject.isEmpty());
    TelnetCodec codec;
    a.socket->write(codec.start());
    QTRY_COMPARE_WITH_TIMEOUT(a.socket->state(), QAbstractSocket::UnconnectedState, 3000);
    QCOMPARE(a.socket->readAll(), QByteArray());
    std::optional<bool> tls;
    QObject context;
    probeRemoteTls(*RemoteAddress::parse(url), 3000, &context, [&](bool t) { tls = t; });
    QTRY_VERIFY_WITH_TIMEOUT(tls.has_value(), 4000);
    QVERIFY(*tls);
    QCOMPARE(
        remoteTlsExpected(*RemoteAddress::parse(url)),
        QStringLiteral("the server speaks TLS: use rfc2217+tls://127.0.0.1:%1").arg(server.port()));
}

// The probe finds TLS only where a server shows a certificate; whatever
// else is there it says no, within its bound, once.
void TstRemoteTls::probe_data() {
    QTest::addColumn<QString>("server"); // "tls", "plain", "nothing", "tarpit"
    QTest::addColumn<bool>("tls");
    QTest::newRow("TLS") << "tls" << true;
    QTest::newRow("plain Telnet") << "plain" << false;
    QTest::newRow("nothing listening") << "nothing" << false;
    QTest::newRow("tarpit") << "tarpit" << false;
}

void TstRemoteTls::probe() {
    QFETCH(QString, server);
    QFETCH(bool, tls);
    NEED_TOOLS();
    QVERIFY(ca_ && ca_->ok());
    SimProcess sim({QStringLiteral("--no-pacing")});
    QVERIFY(sim.ok());
    std::optional<Ser2net> s2n;
    QTcpServer tarpit;
    quint16 port = freeLoopbackPort();
    if (server == u"tls" || server == u"plain") {
        Ser2net::Tls t;
        if (server == u"tls") t = {ca_->path("server.crt"), ca_->path("server.key"), {}, {}};
        s2n.emplace(t, sim.slavePath());
        QVERIFY(s2n->ok());
        port = s2n->port();
    } else if (server == u"tarpit") {
        QVERIFY(tarpit.listen(QHostAddress::LocalHost, 0));
        port = tarpit.serverPort();
    }
    int calls = 0;
    bool said = false;
    // The caller may drop what the probe hangs on from inside done, as a
    // link that refuses its port does.
    auto* context = new QObject;
    QElapsedTimer clock;
    clock.start();
    probeRemoteTls(*RemoteAddress::parse(QStringLiteral("rfc2217://127.0.0.1:%1").arg(port)), 300,
                   context, [&](bool t) {
                       ++calls;
                       said = t;
                       delete context;
                   });
    QCOMPARE(calls, 0); // never from inside the call
    QTRY_COMPARE_WITH_TIMEOUT(calls, 1, 2000);
    QCOMPARE(said, tls);
    QVERIFY2(clock.elapsed() < 1500, qPrintable(QString::number(clock.elapsed())));
    QTest::qWait(400); // past the bound: its timer says nothing more
    QCOMPARE(calls, 1);
}

// A server that asks for a client certificate: with ours it serves; without
// one the end is a TLS matter, said as such.
void TstRemoteTls::clientCertificate() {
    NEED_TOOLS();
    QVERIFY(ca_ && ca_->ok());
    SimProcess sim({QStringLiteral("--no-pacing")});
    QVERIFY(sim.ok());
    Ser2net server(Ser2net::Tls{ca_->path("server.crt"), ca_->path("server.key"),
                                ca_->path("ca.crt"), QStringLiteral("qarn5rs test client")},
                   sim.slavePath());
    QVERIFY(server.ok());
    const QString url = QStringLiteral("rfc2217+tls://127.0.0.1:%1?ca=%2/ca.crt")
                            .arg(server.port())
                            .arg(ca_->dir());
    Attempt a =
        attempt(url + QStringLiteral("&cert=%1/client.crt&key=%1/client.key").arg(ca_->dir()));
    QVERIFY2(a.ready, qPrintable(a.why));
    QCOMPARE(exchange(*a.socket, "\x05", "\x06"), QByteArray("\x06"));
    // A key that is not the certificate's: TLS is not even begun.
    const Attempt mismatched =
        attempt(url + QStringLiteral("&cert=%1/client.crt&key=%1/server.key").arg(ca_->dir()));
    QVERIFY(!mismatched.ready);
    QVERIFY2(mismatched.why.startsWith(QStringLiteral("TLS could not be set up with the client "
                                                      "certificate %1/client.crt and the key "
                                                      "%1/server.key: are they a pair?")
                                           .arg(ca_->dir())),
             qPrintable(mismatched.why));
    Attempt without = attempt(url);
    if (without.ready) {
        // TLS 1.3: the client is done before the server has looked at it;
        // the server's refusal comes as the first thing read.
        QTRY_COMPARE_WITH_TIMEOUT(without.socket->state(), QAbstractSocket::UnconnectedState, 3000);
        without.why = remoteTlsFailure(*without.socket, *RemoteAddress::parse(url));
    }
    QCOMPARE(without.why, QStringLiteral("the server ended the TLS session at once (does it want "
                                         "a client certificate, cert= and key=?)"));
}

// What a certificate says goes into a reason escaped (a subject can hold
// any character a terminal acts on) and is kept bounded; the subject as
// given for a listing is the certificate's own, cut to the bound.
void TstRemoteTls::reasonsEscaped() {
    NEED_TOOLS();
    QVERIFY(ca_ && ca_->ok());
    QByteArray subject = "/CN=evil\x1b]0;owned\x07\xe2\x80\xae";
    for (int i = 0; i < 12; ++i)
        subject += "/OU=" + QByteArray(40, char('a' + i));
    QVERIFY2(ca_->makeServer("evil", subject), qPrintable(ca_->error()));
    SimProcess sim({QStringLiteral("--no-pacing")});
    QVERIFY(sim.ok());
    Ser2net server(Ser2net::Tls{ca_->path("evil.crt"), ca_->path("server.key"), {}, {}},
                   sim.slavePath());
    QVERIFY(server.ok());
    const QString url =
        QStringLiteral("rfc2217+tls://127.0.0.1:%1?ca=%2/").arg(server.port()).arg(ca_->dir());
    const Attempt refused = attempt(url + QStringLiteral("other.crt"));
    QVERIFY(!refused.ready);
    QVERIFY2(refused.why.startsWith(QStringLiteral(
                 "certificate not trusted: CN=evil\\x1b]0;owned\\x07\\u202e, OU=aaaa")),
             qPrintable(refused.why));
    for (const uint c : refused.why.toUcs4()) // nothing a terminal would act on
        QVERIFY2(QChar::isPrint(char32_t(c)), qPrintable(QString::number(c, 16)));
    QVERIFY2(refused.why.size() < 2 * kCertificateTextChars + 100, qPrintable(refused.why));
    const Attempt accepted = attempt(url + QStringLiteral("ca.crt"));
    QVERIFY2(accepted.ready, qPrintable(accepted.why));
    QVERIFY(accepted.subject.startsWith(QStringLiteral("CN=evil\x1b]0;owned\x07\u202e, OU=aaaa")));
    QCOMPARE(accepted.subject.size(), kCertificateTextChars);
}

// ca= is that CA alone: a store that trusts the server's CA is not asked
// when ca= names another; without ca=, the store is what trusts.
void TstRemoteTls::caAlone() {
    NEED_TOOLS();
    QVERIFY(ca_ && ca_->ok());
    const QSslConfiguration system = QSslConfiguration::defaultConfiguration();
    QSslConfiguration store = system;
    store.addCaCertificates(ca_->path("ca.crt"));
    QSslConfiguration::setDefaultConfiguration(store);
    const auto restore = qScopeGuard([&] { QSslConfiguration::setDefaultConfiguration(system); });
    SimProcess sim({QStringLiteral("--no-pacing")});
    QVERIFY(sim.ok());
    Ser2net server(Ser2net::Tls{ca_->path("server.crt"), ca_->path("server.key"), {}, {}},
                   sim.slavePath());
    QVERIFY(server.ok());
    const Attempt byStore = attempt(server.url());
    QVERIFY2(byStore.ready, qPrintable(byStore.why));
    const Attempt other = attempt(server.url() + QStringLiteral("?ca=") + ca_->path("other.crt"));
    QVERIFY(!other.ready);
    QVERIFY2(other.why.startsWith(QStringLiteral("certificate not trusted: ")),
             qPrintable(other.why));
}

QTEST_GUILESS_MAIN(TstRemoteTls)
#include "tst_remotetls.moc"
