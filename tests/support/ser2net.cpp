/*
 * Writes a YAML configuration into a temporary directory, starts the server on it and waits until
 * the kernel lists the chosen port as listening. The constructor prepares the port, the optional
 * client authorization and the configuration in that order, then hands over to start(), which
 * restart() reuses with the same file and port. Each early return leaves ok_ false, so ok() has to
 * be checked before url() is used.
 */
#include "ser2net.h"
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTcpServer>
#include <QThread>

QString Ser2net::binary() {
    return QStandardPaths::findExecutable(
        QStringLiteral("ser2net"), {QStringLiteral("/usr/sbin"), QStringLiteral("/usr/bin")});
}

Ser2net::Ser2net(const QString& device, const QStringList& options, bool tcpNoDelay)
    : Ser2net(Tls{}, device, options, tcpNoDelay) {}

Ser2net::Ser2net(const Tls& tls, const QString& device, const QStringList& options, bool tcpNoDelay)
    : tls_(!tls.cert.isEmpty()) {
    port_ = freeLoopbackPort();
    if (binary().isEmpty() || port_ == 0 || !dir_.isValid()) return;
    if (!tls.clientCa.isEmpty() && !allowClient(tls)) return;
    // gensio's ssl layer; with clientauth, ser2net looks for the client's
    // common name under authdir and trusts what is in its allowed_certs.
    QString ssl;
    if (tls_)
        ssl = QStringLiteral("ssl(key=%1,cert=%2%3),")
                  .arg(tls.key, tls.cert,
                       tls.clientCa.isEmpty()
                           ? QString()
                           : QStringLiteral(",CA=%1,clientauth").arg(tls.clientCa));
    const QString config = dir_.filePath(QStringLiteral("ser2net.yaml"));
    QFile f(config);
    if (!f.open(QIODevice::WriteOnly)) return;
    QString text = QStringLiteral("connection: &remote\n"
                                  "  accepter: telnet(rfc2217),%1%2,127.0.0.1,%3\n"
                                  "  connector: serialdev,%4,9600n81,local\n")
                       .arg(ssl)
                       .arg(tcpNoDelay ? QStringLiteral("tcp(nodelay)") : QStringLiteral("tcp"))
                       .arg(port_)
                       .arg(device);
    QStringList all = options;
    if (!tls.clientCa.isEmpty())
        all << QStringLiteral("authdir: %1").arg(dir_.filePath(QStringLiteral("auth")));
    if (!all.isEmpty()) text += QStringLiteral("  options:\n    ") + all.join("\n    ") + u'\n';
    const QByteArray yaml = text.toLocal8Bit();
    if (f.write(yaml) != yaml.size()) return;
    // Closing flushes QFile's buffer; the child must find the whole text when it opens the file.
    f.close();
    start();
}

bool Ser2net::restart() {
    kill();
    process_.waitForFinished(10000);
    // start() only ever sets ok_ to true, so a true left from the first run would hide a failed
    // second one.
    ok_ = false;
    start();
    return ok_;
}

void Ser2net::start() {
    const QString config = dir_.filePath(QStringLiteral("ser2net.yaml"));
    // -n: in the foreground; -u: no lock files (the pty is the test's).
    process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process_.start(binary(), {QStringLiteral("-n"), QStringLiteral("-u"), QStringLiteral("-c"),
                              config, QStringLiteral("-P"), dir_.filePath(QStringLiteral("pid"))});
    if (!process_.waitForStarted(10000)) return;
    // Its listener, looked for in the kernel's table: a connection to see
    // whether it is up would be a client session of its own.
    const QDeadlineTimer deadline(10000);
    // Polls every 20 ms for up to 10 s; when time runs out, ok_ stays false and the child is left
    // for the destructor to end.
    while (!deadline.hasExpired() && process_.state() == QProcess::Running) {
        if (listening(port_)) {
            ok_ = true;
            return;
        }
        QThread::msleep(20);
    }
}

// Members are destroyed in reverse order of declaration, so process_ goes before dir_ and the
// files outlast the server.
Ser2net::~Ser2net() {
    kill();
}

QString Ser2net::url() const {
    return (tls_ ? QStringLiteral("rfc2217+tls://127.0.0.1:%1")
                 : QStringLiteral("rfc2217://127.0.0.1:%1"))
        .arg(port_);
}

bool Ser2net::allowClient(const Tls& tls) {
    const QString allowed =
        dir_.filePath(QStringLiteral("auth/%1/allowed_certs").arg(tls.clientName));
    if (!QDir().mkpath(allowed) || !QFile::copy(tls.clientCa, allowed + QStringLiteral("/ca.crt")))
        return false;
    // The directory is looked up by the certificates' hashes.
    QProcess rehash;
    rehash.start(QStringLiteral("openssl"), {QStringLiteral("rehash"), allowed});
    return rehash.waitForFinished(10000) && rehash.exitStatus() == QProcess::NormalExit &&
           rehash.exitCode() == 0;
}

void Ser2net::kill() {
    if (process_.state() != QProcess::NotRunning) process_.killGroup();
}

quint16 freeLoopbackPort() {
    // Port 0 lets the kernel choose; the socket closes on return, which leaves the number for
    // ser2net to bind.
    QTcpServer server;
    if (!server.listen(QHostAddress::LocalHost, 0)) return 0;
    return server.serverPort();
}

// The kernel prints ports as four upper-case hex digits, so port 80 is looked for as
// 0100007F:0050.
bool listening(quint16 port) {
    QFile table(QStringLiteral("/proc/net/tcp"));
    if (!table.open(QIODevice::ReadOnly)) return false;
    // "  0: 0100007F:1F90 00000000:0000 0A ...": local address, remote, state (0A: LISTEN).
    const QByteArray local =
        QStringLiteral("0100007F:%1").arg(port, 4, 16, QChar(u'0')).toUpper().toLatin1();
    for (const QByteArray& line : table.readAll().split('\n')) {
        const QList<QByteArray> f = line.simplified().split(' ');
        if (f.size() > 3 && f[1] == local && f[3] == "0A") return true;
    }
    return false;
}
