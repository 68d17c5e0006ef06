#pragma once
// QARN5RS: the program's one window. It owns the controls, the serial-port
// object mscom1, the receive state and the view the procedures talk to; it
// builds them, wires each event to the serial line's or the device
// dialogue's procedure that handles it, and closes the line when it closes.
#include "layout.h"
#include "portmap.h"
#include "render.h"
#include "serialcomm.h"
#include "sessionlog.h"
#include "windowview.h"

#include <QWidget>

class OptionGroup;
class RecordAction;

class QARN5RS : public QWidget {
    Q_OBJECT
public:
    // ports: which device stands behind each COM number.
    explicit QARN5RS(PortMap ports, QWidget* parent = nullptr);
    ~QARN5RS() override;

    // The load event: port discovery, then the default port. Call it once,
    // before show(). With local ports only it runs before it returns, so
    // that a message it gives is read before the window appears; with a
    // remote one it runs once that port's connection is made or has failed
    // (SerialComm::whenReady), and the window is up meanwhile.
    void load();

    // Writes the receive pane's text and CR LF to the capture file
    // (capturePath()), replacing it. Throws CaptureError when that fails;
    // the earlier file is then left whole and the window unchanged.
    void savedata();

    WindowView& view() { return view_; }
    const RecvState& state() const { return state_; }
    SerialComm& comm() { return mscom1; }
    // The session log (Ctrl+L, the pane's "Record session…", --log).
    SessionLog& sessionLog() { return log_; }
    RecordAction& recordAction() { return *record_; }

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void wire();

    MainControls ui_;
    OptionGroup* options_;
    SerialComm mscom1;
    RecvState state_;
    WindowView view_;
    SessionLog log_;
    RecordAction* record_ = nullptr;
    bool centred_ = false;
};
