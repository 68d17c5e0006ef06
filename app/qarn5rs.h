#pragma once
// QARN5RS: the program's one window. It owns the controls, the serial-port
// object mscom1 and the receive state, and wires each event to the serial
// line's or the device dialogue's procedure that handles it.
#include "deviceview.h"
#include "layout.h"
#include "messagesink.h"
#include "render.h"
#include "serialcomm.h"

#include <QWidget>

class OptionGroup;

class QARN5RS : public QWidget, public DeviceView {
    Q_OBJECT
public:
    explicit QARN5RS(QWidget* parent = nullptr);
    ~QARN5RS() override;

    // The load event: port discovery, then the default port. Call it once,
    // before show(); a message it gives is read before the window appears.
    void load();

    // Writes the receive pane's text and CR LF to the capture file
    // (capturePath()), replacing it. Throws CaptureError when that fails;
    // the earlier file is then left whole and the window unchanged.
    void savedata();

    // Messages go to sink from now on; nullptr restores the modal box. The
    // sink is not owned and must outlive its use.
    void setMessageSink(MessageSink* sink);
    const RecvState& state() const { return state_; }
    SerialComm& comm() { return mscom1; }

    // LineView and DeviceView: what the procedures do to the controls.
    void setStatus(const QString& text) override;
    void selectOption(short port) override;
    void clearOption(short port) override;
    int boxState(LineBox box) const override;
    void setBoxState(LineBox box, int state) override;
    void clearPorts() override;
    void addPort(const QString& text) override;
    int portCount() const override;
    QString portAt(int index) const override;
    void message(const QString& text) override;
    void clearPane() override;

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void wire();
    void onComm();
    void showrecv(const QByteArray& block);
    OptionButton* option(short port) const;
    CheckBox* box(LineBox box) const;

    MainControls ui_;
    OptionGroup* options_;
    SerialComm mscom1;
    RecvState state_;
    DialogSink dialog_;
    MessageSink* sink_;
    bool centred_ = false;
};
