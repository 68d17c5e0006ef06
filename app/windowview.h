#pragma once
// The window as the serial line's and the device dialogue's procedures see
// it: a thin layer over the controls that the window built. Selecting an
// option or changing a box raises that control's Click nested, as an
// operator's click does, so the window's wiring runs inside these calls.
#include "deviceview.h"
#include "messagesink.h"
#include "portmap.h"
#include <QMap>

struct MainControls;
class CheckBox;
class OptionButton;
class OptionGroup;

class WindowView final : public DeviceView {
public:
    // Everything given must outlive the view; messages go to a modal box
    // over dialogParent until setMessageSink says otherwise.
    WindowView(const MainControls& ui, OptionGroup& options, const PortMap& ports,
               QWidget* dialogParent);

    // Messages go to sink from now on; nullptr restores the modal box. The
    // sink is not owned and must outlive its use.
    void setMessageSink(MessageSink* sink);

    void setStatus(const QString& text) override;
    void selectOption(short port) override;
    void clearOption(short port) override;
    int boxState(LineBox box) const override;
    void setBoxState(LineBox box, int state) override;
    void clearPorts() override;
    void addPort(const QString& text) override; // its tooltip names the device behind it
    // The tooltips of port's option and of its list item: the device, its
    // product and serial number, and why its last open was refused (why
    // empty: it opened).
    void setPortProblem(short port, const QString& why);
    QString portTip(short port, const QString& why = {}) const;
    // What a remote port's server told once connected (its signature, TLS
    // or not, the certificate's subject), for its tooltips while the map
    // gives port that URL; escaped and bounded there (describedRemote()).
    void setRemoteDescription(short port, const QString& signature, bool tls,
                              const QString& subject);
    int portCount() const override;
    QString portAt(int index) const override;
    void message(LineMessage message) override;
    void message(DeviceMessage message) override;
    void tell(const QString& text); // the window's own messages, through the same sink
    void clearPane() override;
    void appendPane(const QString& text) override;

    OptionButton* option(short port) const; // Optcom1 .. Optcom8
    CheckBox* box(LineBox box) const;

private:
    const MainControls& ui_;
    OptionGroup& options_;
    const PortMap& ports_;
    QMap<short, PortEntry> described_; // remote ports, by the entry they were told for
    DialogSink dialog_;
    MessageSink* sink_;
};
