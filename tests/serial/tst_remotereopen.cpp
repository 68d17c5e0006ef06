// A remote port opened again right after a close, against a server that
// serves one client at a time and sees a client's end late: our next
// connection waits for the previous one to have ended, instead of being
// turned away as a second client; and a write that finds the connection
// gone says why.
#include "commerror.h"
#include "jobs.h"
#include "linesettings.h"
#include "portregistry.h"
#include "portsetup.h"
#include "remotebackend.h"
#include "scriptedserver.h"
#include "serialcomm.h"
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QtTest>
#include <memory>

namespace {
QString urlOf(const ScriptedServer& server) {
    return QStringLiteral("rfc2217://127.0.0.1:%1").arg(server.port());
}
} // namespace

class TstRemoteReopen : public QObject {
    Q_OBJECT
private slots:
    void reopenAtOnce_data();
    void reopenAtOnce();
    void lostWriteSaysWhy();
};

// The first job ends its connection (a probe's, or an open line's closed);
// the second, started at once, opens the port and keeps it.
void TstRemoteReopen::reopenAtOnce_data() {
    QTest::addColumn<bool>("probe");
    QTest::newRow("after a probe") << true;
    QTest::newRow("after an open and a close") << false;
}

void TstRemoteReopen::reopenAtOnce() {
    QFETCH(bool, probe);
    ScriptedServer server(ScriptedServer::InTurn);
    QVERIFY(server.port() != 0);
    QStringList problems;
    SerialComm com(PortMap::parse(QStringLiteral("COM1=") + urlOf(server), &problems));
    QVERIFY(problems.isEmpty());
    QSignalSpy lost(&com, &SerialComm::connectionLost);
    QVERIFY(runAsJob(com, [&] {
        if (probe) {
            QVERIFY(portcheck(com, 1));
        } else {
            com.setPortOpen(true);
            com.setPortOpen(false);
        }
    }));
    QString why;
    QVERIFY(runAsJob(com, [&] {
        try {
            com.setPortOpen(true);
        } catch (const CommError& e) {
            why = e.why();
        }
    }));
    QCOMPARE(why, QString());
    QVERIFY(com.PortOpen());
    // Turned away, the connection would end about now.
    QTest::qWait(2 * ScriptedServer::kLateEndMsec);
    QCOMPARE(lost.size(), 0);
    QVERIFY(com.PortOpen());
    com.setOutput(QByteArray("x"));
}

// The server goes while the line is open: the write that finds the
// connection gone names the reason, never an empty one.
void TstRemoteReopen::lostWriteSaysWhy() {
    auto server = std::make_unique<ScriptedServer>(ScriptedServer::InTurn);
    QVERIFY(server->port() != 0);
    const QString url = urlOf(*server);
    const auto backend = makeRemoteBackend();
    bool prepared = false, readable = false;
    backend->prepare({url}, LineSettings::parse(QStringLiteral("9600,n,8,1")),
                     [&prepared] { prepared = true; });
    QTRY_VERIFY(prepared);
    backend->onReadable = [&readable] { readable = true; };
    backend->open(url);
    server.reset();
    QTRY_VERIFY(readable);
    QByteArray in;
    QVERIFY(!backend->readAvailable(in, 64));
    QString why;
    try {
        backend->write(QByteArray("x"));
    } catch (const CommError& e) {
        QCOMPARE(e.code(), CommError::WriteFailed);
        why = e.why();
    }
    QCOMPARE(why, QStringLiteral("the server closed the connection"));
    backend->close();
    backend->release();
}

QTEST_GUILESS_MAIN(TstRemoteReopen)
#include "tst_remotereopen.moc"
