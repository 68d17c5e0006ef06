#include "commands.h"
#include "portsetup.h"

QByteArray commandBytes(Command command) {
    switch (command) {
    case Command::Enq:
        return QByteArray("\x05", 1);
    case Command::Read:
        return QByteArrayLiteral("/RD1/");
    case Command::Version:
        return QByteArrayLiteral("\x1B+#");
    }
    return {};
}

// Writing to a closed port would otherwise end the program; the operator is
// told instead and the status line is kept. A write the line refused was
// reported by SerialComm::writeFailed, with its own reason.
void sendCommand(SerialComm& com, DeviceView& view, Command command) {
    view.clearPane();
    try {
        if (!com.PortOpen()) {
            view.message(DeviceMessage::PortNotOpen);
            return;
        }
        com.setOutput(commandBytes(command));
    } catch (const CommError& e) {
        if (e.code() != CommError::WriteFailed) view.message(DeviceMessage::PortNotOpen);
        return;
    }
    if (command == Command::Version) view.setStatus(QString::fromUtf8(kVersionStatus));
}

// The status line and searchport are set before anything can fail; from the
// port number read on, the first failure closes the port and falls back on
// the default port without a message of its own.
void searchQarn5rsu(SerialComm& com, DeviceView& view, RecvState& state) {
    view.setStatus(QString());
    const int count = view.portCount();
    if (count == 0) return; // nothing to move to
    state.searchport = portNumber(view.portAt(count - 1));
    try {
        if (com.CommPort() == state.searchport) return;
        changePort(com, view, state.searchport);
        state.ackwait = 1;
        com.setOutput(commandBytes(Command::Enq));
    } catch (const CommError&) {
        closeQuietly(com);
        portinit(com, view);
    }
}
