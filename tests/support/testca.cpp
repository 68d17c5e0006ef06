/*
 * Drives the openssl command line to build a small set of certificates. The constructor writes the
 * configuration and the CA's database, makes keys and requests, then signs them; makeServer() adds
 * server certificates later, from the server key made there. Every command goes through run(),
 * which works inside the temporary directory, so bare file names suffice, and which keeps the
 * output of a failed command in error_.
 */
#include "testca.h"
#include <QDateTime>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>

namespace {
// One file for req and ca, so that no system-wide openssl.cnf takes part.
const char kConfig[] = R"([req]
distinguished_name = dn
prompt = no
[dn]
CN = unused
[authority]
basicConstraints = critical,CA:TRUE
keyUsage = critical,keyCertSign,cRLSign
subjectKeyIdentifier = hash
[ca]
default_ca = test
[test]
database = index.txt
new_certs_dir = .
serial = serial
default_md = sha256
policy = any
unique_subject = no
copy_extensions = none
[any]
commonName = supplied
organizationalUnitName = optional
[server]
basicConstraints = CA:FALSE
extendedKeyUsage = serverAuth
subjectAltName = IP:127.0.0.1,DNS:localhost
[elsewhere]
basicConstraints = CA:FALSE
extendedKeyUsage = serverAuth
subjectAltName = DNS:elsewhere.invalid
[client]
basicConstraints = CA:FALSE
extendedKeyUsage = clientAuth
)";

// The quoted Z is a literal, true only because of toUTC(): 09:00 on 1 May 2024 at UTC+9 gives
// 20240501000000Z.
QString stamp(const QDateTime& t) {
    return t.toUTC().toString(QStringLiteral("yyyyMMddHHmmss'Z'"));
}
} // namespace

QString TestCa::binary() {
    return QStandardPaths::findExecutable(QStringLiteral("openssl"));
}

TestCa::TestCa() {
    if (binary().isEmpty() || !dir_.isValid()) {
        error_ = QStringLiteral("no openssl or no temporary directory");
        return;
    }
    // openssl ca expects its database to exist, even if empty, and a serial file that holds the
    // next number in hex.
    QFile config(path("openssl.cnf")), index(path("index.txt")), serial(path("serial"));
    if (!config.open(QIODevice::WriteOnly) || config.write(kConfig) < 0 ||
        !index.open(QIODevice::WriteOnly) || !serial.open(QIODevice::WriteOnly) ||
        serial.write("01\n") != 3) {
        error_ = QStringLiteral("cannot write the CA's files");
        return;
    }
    // Closing writes out the buffered text before openssl, a separate process, reads it.
    config.close();
    index.close();
    serial.close();
    // -nodes leaves the keys unencrypted, so no command stops to ask for a passphrase.
    const QStringList ec = {QStringLiteral("-newkey"), QStringLiteral("ec"),
                            QStringLiteral("-pkeyopt"), QStringLiteral("ec_paramgen_curve:P-256"),
                            QStringLiteral("-nodes")};
    // For "server" without authority this leaves server.key and server.csr, ready for sign(); for
    // "ca" with authority the certificate is self-signed at once, as ca.key and ca.crt.
    const auto request = [&](const char* name, const char* cn, bool authority) {
        const QString n = QLatin1String(name);
        QStringList args = {QStringLiteral("req"), QStringLiteral("-config"),
                            QStringLiteral("openssl.cnf")};
        args << (authority ? QStringList{QStringLiteral("-x509"), QStringLiteral("-days"),
                                         QStringLiteral("2"), QStringLiteral("-extensions"),
                                         QStringLiteral("authority")}
                           : QStringList{QStringLiteral("-new")});
        args << ec << QStringLiteral("-keyout") << n + QStringLiteral(".key")
             << QStringLiteral("-out")
             << n + (authority ? QStringLiteral(".crt") : QStringLiteral(".csr"))
             << QStringLiteral("-subj") << QStringLiteral("/CN=") + QLatin1String(cn);
        return run(args) && QFile::setPermissions(path(name) + QStringLiteral(".key"),
                                                  QFile::ReadOwner | QFile::WriteOwner);
    };
    const QDateTime now = QDateTime::currentDateTimeUtc();
    // The start lies an hour back, so a peer whose clock is slightly behind still accepts the
    // certificate; the end, a day ahead, stays within the authorities' two days.
    const QString from = stamp(now.addSecs(-3600)), until = stamp(now.addDays(1));
    // sign() needs ca.crt, ca.key and the request, so the requests come first, and the chain stops
    // at the first failure. server.csr is signed three times, which unique_subject = no permits;
    // those certificates share one subject and key.
    ok_ = request("ca", "qarn5rs test CA", true) && request("other", "qarn5rs other CA", true) &&
          request("server", "qarn5rs test server", false) &&
          request("client", "qarn5rs test client", false) &&
          sign("server", "server", "server", from, until) &&
          sign("expired", "server", "server", QStringLiteral("20200101000000Z"),
               QStringLiteral("20200102000000Z")) &&
          sign("elsewhere", "server", "elsewhere", from, until) &&
          sign("client", "client", "client", from, until);
}

// Needs the server.key of a successful constructor. The policy demands a common name, so a subject
// without CN fails at signing. The files are name.csr and name.crt: "server" as name would replace
// the constructor's own.
bool TestCa::makeServer(const char* name, const QByteArray& subject) {
    const QString csr = QLatin1String(name) + QStringLiteral(".csr");
    const QDateTime now = QDateTime::currentDateTimeUtc();
    // -utf8: the subject's bytes as UTF-8, whatever they hold.
    return run({QStringLiteral("req"), QStringLiteral("-config"), QStringLiteral("openssl.cnf"),
                QStringLiteral("-new"), QStringLiteral("-key"), QStringLiteral("server.key"),
                QStringLiteral("-utf8"), QStringLiteral("-subj"), QString::fromUtf8(subject),
                QStringLiteral("-out"), csr}) &&
           sign(name, name, "server", stamp(now.addSecs(-3600)), stamp(now.addDays(1)));
}

bool TestCa::sign(const char* name, const char* csr, const char* extensions, const QString& from,
                  const QString& until) {
    // extensions must name a section of kConfig; with copy_extensions = none, nothing the request
    // asks for is added. -batch signs without asking for confirmation.
    return run({QStringLiteral("ca"), QStringLiteral("-batch"), QStringLiteral("-config"),
                QStringLiteral("openssl.cnf"), QStringLiteral("-cert"), QStringLiteral("ca.crt"),
                QStringLiteral("-keyfile"), QStringLiteral("ca.key"), QStringLiteral("-in"),
                QLatin1String(csr) + QStringLiteral(".csr"), QStringLiteral("-out"),
                QLatin1String(name) + QStringLiteral(".crt"), QStringLiteral("-extensions"),
                QLatin1String(extensions), QStringLiteral("-startdate"), from,
                QStringLiteral("-enddate"), until, QStringLiteral("-notext")});
}

bool TestCa::run(const QStringList& args) {
    QProcess p;
    p.setWorkingDirectory(dir_.path());
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(binary(), args);
    if (p.waitForFinished(30000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0)
        return true;
    // Reached after a timeout as well as after a failed exit; the child has to end before its
    // output is collected.
    p.kill();
    p.waitForFinished(1000);
    // The two-argument arg() fills both places in one pass, so a percent sign in the arguments is
    // not taken for a marker.
    error_ =
        QStringLiteral("openssl %1: %2").arg(args.join(u' '), QString::fromLocal8Bit(p.readAll()));
    return false;
}
