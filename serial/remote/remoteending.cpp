#include "remoteending.h"
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QPointer>
#include <QTcpSocket>
#include <QTimer>
#include <algorithm>
#include <sys/socket.h>
#include <vector>

namespace {
struct Ending {
    QString server;
    QPointer<QTcpSocket> socket;
};
struct Waiting {
    QString server;
    QPointer<QObject> context;
    std::function<void()> then;
};
// The GUI thread's, as every remote link is.
std::vector<Ending> ending;
std::vector<Waiting> waiting;

bool endingTo(const QString& server) {
    for (const Ending& e : ending)
        if (e.server == server && e.socket) return true;
    return false;
}

void ended(QTcpSocket* s) {
    const auto at =
        std::find_if(ending.begin(), ending.end(), [s](const Ending& e) { return e.socket == s; });
    if (at == ending.end()) return;
    const QString server = at->server;
    ending.erase(at);
    s->disconnect();
    s->abort();
    s->deleteLater();
    if (endingTo(server)) return;
    std::vector<Waiting> due;
    for (auto w = waiting.begin(); w != waiting.end();) {
        if (w->server == server) {
            due.push_back(std::move(*w));
            w = waiting.erase(w);
        } else {
            ++w;
        }
    }
    // From the event loop: the socket's signal may be inside one of its own calls.
    for (Waiting& w : due)
        if (w.context) QTimer::singleShot(0, w.context.data(), std::move(w.then));
}

// Our side is done once what we queued has left.
void shutWhenWritten(QTcpSocket* s) {
    if (s->bytesToWrite() > 0) return;
    QObject::disconnect(s, &QIODevice::bytesWritten, nullptr, nullptr);
    // Best effort: a socket already gone ends with its error or the bound.
    [[maybe_unused]] const int r = ::shutdown(int(s->socketDescriptor()), SHUT_WR);
}
} // namespace

void endRemoteSocket(std::unique_ptr<QTcpSocket> socket, const QString& server) {
    QTcpSocket* s = socket.release();
    s->disconnect();
    if (s->state() != QAbstractSocket::ConnectedState || !QCoreApplication::instance()) {
        s->abort();
        s->deleteLater();
        return;
    }
    // Deleted with the application when the program ends before it has.
    s->setParent(QCoreApplication::instance());
    ending.push_back({server, s});
    QObject::connect(s, &QIODevice::readyRead, s, [s] { s->readAll(); });
    QObject::connect(s, &QAbstractSocket::disconnected, s, [s] { ended(s); });
    QObject::connect(s, &QAbstractSocket::errorOccurred, s, [s] { ended(s); });
    QTimer::singleShot(kRemoteEndMsec, Qt::PreciseTimer, s, [s] { ended(s); });
    QObject::connect(s, &QIODevice::bytesWritten, s, [s] { shutWhenWritten(s); });
    shutWhenWritten(s);
}

void whenRemoteEnded(const QString& server, QObject* context, std::function<void()> then) {
    if (!endingTo(server)) return then();
    waiting.push_back({server, context, std::move(then)});
}

void finishRemoteEnds() {
    const QDeadlineTimer deadline(kRemoteEndMsec + 100);
    const auto anyEnding = [] {
        return std::any_of(ending.begin(), ending.end(), [](const Ending& e) { return e.socket; });
    };
    while (anyEnding() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 20);
}
