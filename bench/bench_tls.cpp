// The TLS handshake on loopback: from connectToHostEncrypted to encrypted()
// against ser2net's TLS accepter (a CA made for the run, the simulator
// behind it), beside a plain TCP connect to ser2net's plain port, each the
// median and the 90th percentile of a series of fresh connections. The
// socket is the one a remote port makes (makeRemoteSocket), so the figure
// includes reading the CA file and verifying the server's chain. Then the
// whole open of a COM number that stands for each: connect, handshake,
// Telnet negotiation and the settings' answers; and a card read through
// each, the command written to the answer's last byte.
#include "benchutil.h"
#include "portmap.h"
#include "remoteaddress.h"
#include "remotetls.h"
#include "ser2net.h"
#include "serialcomm.h"
#include "simprocess.h"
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

// COM1 standing for url, opened as the program opens it (in a job, once
// its connection is made, negotiated and its settings answered) and
// closed: ms from the job's start to the open, -1 on failure.
double openOnce(const QString& url) {
    SerialComm com(PortMap::parse(QStringLiteral("COM1=") + url));
    bool ran = false;
    const auto start = bench::Clock::now();
    double ms = -1;
    com.whenReady({1}, [&] {
        ran = true;
        try {
            com.setPortOpen(true);
            ms = bench::msSince(start);
            com.setPortOpen(false);
        } catch (const CommError&) {
        }
    });
    const QDeadlineTimer deadline(5000);
    while (!ran && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    return ms;
}

// COM1 standing for url, open, asked for a card runs times by the
// simulator behind it (paced at 9600 baud): ms from the command's write
// to its answer's last byte, the median and the 90th percentile.
bool answers(const char* name, const QString& url, int runs) {
    SerialComm com(PortMap::parse(QStringLiteral("COM1=") + url));
    bool ran = false, open = false;
    com.whenReady({1}, [&] {
        ran = true;
        try {
            com.setPortOpen(true);
            open = true;
        } catch (const CommError&) {
        }
    });
    const QDeadlineTimer ready(5000);
    while (!ran && !ready.hasExpired())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    if (!open) return bench::failed("the remote port did not open");
    const QByteArray answer("\x02SAMPLE CARD 0000-TEST\x03\r");
    std::vector<double> ms;
    for (int i = 0; i < runs; ++i) {
        const auto start = bench::Clock::now();
        com.setOutput(QByteArray("/RD1/"));
        QByteArray got;
        const QDeadlineTimer deadline(5000);
        while (!got.endsWith("\x03\r") && !deadline.hasExpired()) {
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
            got += com.Input();
        }
        if (got != answer)
            return bench::failed(("the answer did not come, only " + got.toHex()).constData());
        ms.push_back(bench::msSince(start));
    }
    bench::figure((std::string(name) + "_median").c_str(), bench::median(ms), "ms");
    bench::figure((std::string(name) + "_p90").c_str(), bench::quantile(ms, 0.9), "ms");
    return true;
}

bool series(const char* name, const QString& url, int runs, double (*once)(const QString&)) {
    std::vector<double> ms;
    once(url); // the first loads the TLS library; not what a port's open costs
    for (int i = 0; i < runs; ++i) {
        // ser2net, which opens its device for each client, is let close the
        // last one first: a connection it has not accepted yet waits in the
        // kernel's backlog for a second.
        const QDeadlineTimer pause(20);
        while (!pause.hasExpired())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
        const double t = once(url);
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
    // A device each: a server still closing the device after its last
    // client reads from it, and would take bytes of the other's answer.
    const SimProcess plainSim({}), tlsSim({});
    if (!plainSim.ok() || !tlsSim.ok()) return bench::fail("the simulator did not start");
    const Ser2net plain(plainSim.slavePath());
    const Ser2net tls(Ser2net::Tls{ca.path("server.crt"), ca.path("server.key"), {}, {}},
                      tlsSim.slavePath());
    if (!plain.ok() || !tls.ok()) return bench::fail("ser2net did not start");
    const QString trusted = tls.url() + QStringLiteral("?ca=") + ca.path("ca.crt");
    if (!series("tcp_connect", plain.url(), runs, connectOnce) ||
        !series("tls_handshake", trusted, runs, connectOnce) ||
        !series("port_open_plain", plain.url(), runs, openOnce) ||
        !series("port_open_tls", trusted, runs, openOnce) ||
        !answers("answer_plain", plain.url(), runs) || !answers("answer_tls", trusted, runs))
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
    return series("tls_handshake_qt_server", own, runs, connectOnce) ? 0 : 1;
}
