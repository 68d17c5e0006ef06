#include "portsetup.h"
#include "linesettings.h"

// Closing never fails (setPortOpen(false) throws nothing), so the failure
// paths need no failure path of their own here.
void closeQuietly(SerialComm& com) {
    if (com.PortOpen()) com.setPortOpen(false);
}

QString portOnText(short port) {
    return portText(port) + QLatin1String(kPortOnSuffix);
}

bool portcheck(SerialComm& com, short port) {
    const SerialComm::Probe probe(com);
    try {
        com.setCommPort(port);
        com.setPortOpen(true);
        if (com.PortOpen()) com.setPortOpen(false);
        return true;
    } catch (const CommError&) {
        closeQuietly(com);
        return false;
    }
}

void portDiscovery(SerialComm& com, LineView& view) {
    view.clearPorts();
    for (short port = PortMap::kFirst; port <= PortMap::kLast; ++port)
        if (portcheck(com, port)) view.addPort(portText(port));
}

// The port number is set before Optcom1 is selected, and each line enabled
// before its box is checked, so the Click handlers those changes raise find
// nothing left to do.
void portinit(SerialComm& com, LineView& view) {
    try {
        if (com.PortOpen()) return;
        com.setCommPort(1);
        view.selectOption(1);
        com.setSettings(QString::fromLatin1(kDeviceSettings));
        com.setRThreshold(1);
        com.setInputMode(1);
        com.setPortOpen(true);
        com.setInputLen(0);
        com.setDTREnable(true);
        view.setBoxState(LineBox::Dtr, 1);
        com.setRTSEnable(true);
        view.setBoxState(LineBox::Rts, 1);
        view.setStatus(com.Settings());
    } catch (const CommError&) {
        closeQuietly(com);
        view.message(LineMessage::NoCom1);
        view.clearOption(1);
    }
}

void openAtStart(SerialComm& com, short port) {
    try {
        com.setCommPort(port);
        com.setSettings(QString::fromLatin1(kDeviceSettings));
        com.setRThreshold(1);
        com.setInputMode(1);
        com.setPortOpen(true);
        com.setInputLen(0);
        com.setDTREnable(true);
        com.setRTSEnable(true);
    } catch (const CommError&) {
        closeQuietly(com);
        throw;
    }
}

void changePort(SerialComm& com, LineView& view, short port) {
    com.setPortOpen(false);
    com.setCommPort(port);
    view.setStatus(portOnText(port));
    com.setPortOpen(true);
}

// A port its device left is no longer the target: choosing it reopens it.
bool selectionMoves(const SerialComm& com, short port) {
    return com.CommPort() != port || com.lost();
}

void selectPort(SerialComm& com, LineView& view, short port) {
    try {
        if (!selectionMoves(com, port)) return;
        changePort(com, view, port);
    } catch (const CommError&) {
        closeQuietly(com);
        view.message(LineMessage::NoSuchPort);
        portinit(com, view);
    }
}

// A line that cannot be switched (the device has gone) leaves the box as the
// operator set it; the next open applies the held value.
void lineClick(SerialComm& com, const LineView& view, LineBox box) {
    const bool on = view.boxState(box) == 1;
    try {
        if (box == LineBox::Dtr)
            com.setDTREnable(on);
        else
            com.setRTSEnable(on);
    } catch (const CommError&) {
    }
}

void loadLine(SerialComm& com, LineView& view) {
    portDiscovery(com, view);
    portinit(com, view);
}

void unloadLine(SerialComm& com) {
    closeQuietly(com);
}
