// The TLS handshake on loopback: from connectToHostEncrypted to encrypted()
// against ser2net's TLS accepter (a CA made for the run, the simulator
// behind it), beside a plain TCP connect to ser2net's plain port, each the
// median and the 90th percentile of a series of fresh connections. The
// socket is the one a remote port makes (makeRemoteSocket), so the figure
// includes reading the CA file and verifying the server's chain.
#include "benchutil.h"
#include "pty.h"
#include "remoteaddress.h"
#include "remotetls.h"
#include "ser2net.h"
#include "testca.h"
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>
#include <vector>

namespace {
// One connection to url, made and dropped: ms until it was ready, -1 on failure.
double connectOnce(const QString& url) {
    const auto address = RemoteAddress::parse(url);
    QString why;
    const auto start = bench::Clock::now();
    const auto socket = address ? makeRemoteSocket(*address, &why) : nullptr;
    if (!socket) return -1;
    connectRemoteSocket(*socket, *address);
    const bool secure = remoteSocketSecure(*socket);
    const QDeadlineTimer deadline(5000);
    while (!deadline.hasExpired() && socket->error() == QAbstractSocket::UnknownSocketError) {
        if (secure ? static_cast<QSslSocket&>(*socket).isEncrypted()
                   : socket->state() == QAbstractSocket::ConnectedState) {
            const double ms = bench::msSince(start);
            socket->abort();
            return ms;
        }
        // Waits for the socket, not in a spin: a busy loop would take the
        // CPU that ser2net needs on a small machine.
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    }
    return -1;
}

bool series(const char* name, const QString& url, int runs) {
    std::vector<double> ms;
    connectOnce(url); // the first loads the TLS library; not what a port's open costs
    for (int i = 0; i < runs; ++i) {
        // ser2net, which opens its device for each client, is let close the
        // last one first: a connection it has not accepted yet waits in the
        // kernel's backlog for a second.
        const QDeadlineTimer pause(20);
        while (!pause.hasExpired())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
        const double t = connectOnce(url);
        if (t < 0) return bench::failed("a connection failed");
        ms.push_back(t);
    }
    bench::figure((std::string(name) + "_median").c_str(), bench::median(ms), "ms");
    bench::figure((std::string(name) + "_p90").c_str(), bench::quantile(ms, 0.9), "ms");
    return true;
}
} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int runs = bench::smallRun(argc, argv) ? 5 : 100;
    if (Ser2net::binary().isEmpty() || TestCa::binary().isEmpty()) {
        std::fprintf(stderr, "ser2net or openssl is not installed\n");
        return bench::kSkipped;
    }
    if (!QSslSocket::supportsSsl()) return bench::fail("Qt has no TLS backend here");
    const TestCa ca;
    if (!ca.ok()) return bench::fail(qPrintable(ca.error()));
    // Nothing reads what ser2net serves: a pty the benchmark holds is enough.
    Pty pty;
    if (!pty.ok()) return bench::fail("no pty");
    const Ser2net plain(pty.slavePath());
    const Ser2net tls(pty.slavePath(),
                      Ser2net::Tls{ca.path("server.crt"), ca.path("server.key"), {}, {}});
    if (!plain.ok() || !tls.ok()) return bench::fail("ser2net did not start");
    const QString trusted = tls.url() + QStringLiteral("?ca=") + ca.path("ca.crt");
    if (!series("tcp_connect", plain.url(), runs) || !series("tls_handshake", trusted, runs))
        return 1;
    // The same handshake against Qt's own server in this process (both
    // sides' work in one thread): what is left of the figure above is the
    // server's.
    QSslServer server;
    QSslConfiguration c = QSslConfiguration::defaultConfiguration();
    c.setLocalCertificate(QSslCertificate::fromPath(ca.path("server.crt")).value(0));
    QFile keyFile(ca.path("server.key"));
    if (!keyFile.open(QIODevice::ReadOnly)) return bench::fail("no server key");
    c.setPrivateKey(QSslKey(keyFile.readAll(), QSsl::Ec));
    c.setPeerVerifyMode(QSslSocket::VerifyNone);
    server.setSslConfiguration(c);
    QObject::connect(&server, &QTcpServer::pendingConnectionAvailable, &server, [&server] {
        while (QTcpSocket* s = server.nextPendingConnection())
            QObject::connect(s, &QAbstractSocket::disconnected, s, &QObject::deleteLater);
    });
    if (!server.listen(QHostAddress::LocalHost, 0)) return bench::fail("no listener");
    const QString own = QStringLiteral("rfc2217+tls://127.0.0.1:%1?ca=%2")
                            .arg(server.serverPort())
                            .arg(ca.path("ca.crt"));
    return series("tls_handshake_qt_server", own, runs) ? 0 : 1;
}
