/*
 * Forwards the procedures' requests to the window's controls and sends messages to one replaceable
 * sink. Port tooltips are built anew by portTip from the port map's current entry and, for remote
 * ports, from the details kept in described_.
 */
#include "windowview.h"

#include "controls.h"
#include "layout.h"
#include "openreason.h"
#include "portlist.h"
#include "portmap.h"
#include "recvpane.h"
#include "windowtexts.h"

#include <QLabel>
#include <QListWidget>

// sink_ starts at the view's own dialog_ and setMessageSink keeps it non-null, so the message
// methods call it without a check.
WindowView::WindowView(const MainControls& ui, OptionGroup& options, const PortMap& ports,
                       QWidget* dialogParent)
    : ui_(ui), options_(options), ports_(ports), dialog_(dialogParent), sink_(&dialog_) {}

void WindowView::setMessageSink(MessageSink* sink) {
    sink_ = sink ? sink : &dialog_;
}

// port has to be 1 to 8; port 8 reads index 7.
OptionButton* WindowView::option(short port) const {
    return ui_.Optcom.at(port - 1);
}
CheckBox* WindowView::box(LineBox b) const {
    return b == LineBox::Dtr ? ui_.chkdtr : ui_.chkrts;
}

void WindowView::setStatus(const QString& text) {
    ui_.Label->setText(text);
}
void WindowView::selectOption(short port) {
    options_.select(option(port));
}
void WindowView::clearOption(short port) {
    options_.clear(option(port));
}
int WindowView::boxState(LineBox b) const {
    return box(b)->state();
}
void WindowView::setBoxState(LineBox b, int state) {
    box(b)->setState(state);
}
void WindowView::clearPorts() {
    ui_.list_port->clear();
}

void WindowView::addPort(const QString& text) {
    auto* item = new QListWidgetItem(text, ui_.list_port);
    // Text that yields port number 0 gets no tooltip.
    if (const short port = portNumber(text)) item->setToolTip(portTip(port));
}

QString WindowView::portTip(short port, const QString& why) const {
    PortEntry entry = ports_.entry(port);
    // What a server told counts only while the map still gives the port the same remote path;
    // after a remapping the stale details are passed over and the map's own entry is shown.
    if (const auto told = described_.find(port);
        told != described_.end() && told->path == entry.path && isRemoteEntry(entry))
        entry = *told;
    QStringList lines;
    // Empty parts are left out, so the tooltip has no blank lines.
    for (const QString& line : {shownPortPath(entry.path), deviceText(entry), why})
        if (!line.isEmpty()) lines << line;
    return lines.join(u'\n');
}

// Told once its server answered, so the port opened: no reason stays.
void WindowView::setRemoteDescription(short port, const QString& signature, bool tls,
                                      const QString& subject) {
    // Stored before setPortProblem runs, because that builds the tooltip from described_.
    described_.insert(port, describedRemote(ports_.entry(port), signature, tls, subject));
    setPortProblem(port, {});
}

void WindowView::setPortProblem(short port, const QString& why) {
    const QString tip = portTip(port, why);
    // Ports above 8 have no option button: port 12 changes only its list item.
    if (port >= 1 && port <= 8) option(port)->setToolTip(tip);
    // The match is on the whole text, so COM1 does not also pick COM12.
    for (QListWidgetItem* item : ui_.list_port->findItems(portText(port), Qt::MatchExactly))
        item->setToolTip(tip);
}

int WindowView::portCount() const {
    return ui_.list_port->count();
}
QString WindowView::portAt(int index) const {
    const QListWidgetItem* item = ui_.list_port->item(index);
    // A row outside the list has no item and gives an empty string.
    return item ? item->text() : QString();
}
void WindowView::message(LineMessage message) {
    sink_->show(messageText(message));
}
void WindowView::message(DeviceMessage message) {
    sink_->show(messageText(message));
}
void WindowView::tell(const QString& text) {
    sink_->show(text);
}
// Paced to the display: a stream a byte at a time changes the pane once a frame.
void WindowView::clearPane() {
    ui_.txtrecv->queueClear();
}
void WindowView::appendPane(const QString& text) {
    ui_.txtrecv->queueData(text);
}
