#include "remotetls.h"

std::unique_ptr<QTcpSocket> makeRemoteSocket(const RemoteAddress&, QString*) {
    return std::make_unique<QTcpSocket>();
}

void connectRemoteSocket(QTcpSocket& s, const RemoteAddress& a) {
    s.connectToHost(a.host, a.port);
}

bool remoteSocketSecure(const QTcpSocket&) {
    return false;
}
