#include "windowtexts.h"
#include "portmap.h"

QString messageText(LineMessage message) {
    switch (message) {
    case LineMessage::NoCom1:
        return QStringLiteral("COM 1 통신포트 없습니다.");
    case LineMessage::NoSuchPort:
        return QStringLiteral("존제 하지 않는 통신포트 입니다.");
    }
    return {};
}

QString messageText(DeviceMessage message) {
    switch (message) {
    case DeviceMessage::PortNotOpen:
        return QStringLiteral("통신포트가 열려 있지 않습니다.");
    }
    return {};
}

QString portLostText(short port) {
    return portText(port) + QStringLiteral(" 포트 연결이 끊어졌습니다.");
}
