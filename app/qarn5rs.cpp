#include "qarn5rs.h"

#include "capturefile.h"
#include "commands.h"
#include "controls.h"
#include "portsetup.h"
#include "recvpane.h"

#include <QCloseEvent>
#include <QGroupBox>
#include <QIcon>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>

QARN5RS::QARN5RS(QWidget* parent)
    : QWidget(parent), ui_(buildMainControls(this)), options_(new OptionGroup(this)),
      mscom1(PortMap::fromEnvironment()), dialog_(this), sink_(&dialog_) {
    setWindowTitle(QString::fromUtf8(kWindowTitle));
    QIcon icon;
    icon.addFile(QStringLiteral(":/icons/16/qarn5rs.png"));
    icon.addFile(QStringLiteral(":/icons/32/qarn5rs.png"));
    setWindowIcon(icon);
    setLocale(QLocale(QLocale::Korean, QLocale::SouthKorea));
    resize(kClientSize);
    for (short port = 1; port <= 8; ++port) {
        options_->add(option(port));
        const QString path = mscom1.portMap().path(port);
        if (!path.isEmpty()) option(port)->setToolTip(path);
    }
    wire();
}

QARN5RS::~QARN5RS() = default;

void QARN5RS::wire() {
    connect(ui_.cmd_port_search, &QPushButton::clicked, this,
            [this] { portDiscovery(mscom1, *this); });
    for (short port = 1; port <= 8; ++port)
        connect(option(port), &OptionButton::Click, this,
                [this, port] { selectPort(mscom1, *this, port); });
    for (LineBox b : {LineBox::Dtr, LineBox::Rts})
        connect(box(b), &CheckBox::Click, this, [this, b] { lineClick(mscom1, *this, b); });
    const std::pair<QPushButton*, Command> commands[] = {
        {ui_.cmd_enq, Command::Enq},
        {ui_.cmdread, Command::Read},
        {ui_.cmd_rsusb_version, Command::Version},
    };
    for (auto [button, command] : commands)
        connect(button, &QPushButton::clicked, this,
                [this, command] { sendCommand(mscom1, *this, command); });
    // The search's button stays hidden; the operator reaches it by keyboard.
    auto search = [this] { searchQarn5rsu(mscom1, *this, state_); };
    connect(ui_.cmd_search_qarn5rsu, &QPushButton::clicked, this, search);
    auto* shortcut = new QShortcut(QKeySequence(QStringLiteral("Ctrl+Shift+F")), this);
    connect(shortcut, &QShortcut::activated, this, search);
    connect(&mscom1, &SerialComm::OnComm, this, &QARN5RS::onComm);
    connect(&mscom1, &SerialComm::connectionLost, this,
            [this](short port) { setStatus(portLostText(port)); });
}

void QARN5RS::load() {
    loadLine(mscom1, *this);
}

void QARN5RS::savedata() {
    writeCapture(capturePath(), ui_.txtrecv->text());
}

void QARN5RS::setMessageSink(MessageSink* sink) {
    sink_ = sink ? sink : &dialog_;
}

void QARN5RS::onComm() {
    if (mscom1.CommEvent() != SerialComm::comEvReceive) return;
    QByteArray block;
    try {
        block = mscom1.Input();
    } catch (const CommError&) {
        return; // nothing was read, so there is nothing to show
    }
    showrecv(block);
}

void QARN5RS::showrecv(const QByteArray& block) {
    const Rendered r = renderBlock(block, state_);
    if (r.clearFirst) ui_.txtrecv->clearPane();
    if (r.status) setStatus(*r.status);
    ui_.txtrecv->putData(r.text);
}

void QARN5RS::closeEvent(QCloseEvent* event) {
    unloadLine(mscom1);
    event->accept();
}

void QARN5RS::showEvent(QShowEvent* event) {
    if (!centred_) {
        centred_ = true;
        if (const QScreen* s = screen()) {
            QRect frame = frameGeometry();
            frame.moveCenter(s->availableGeometry().center());
            move(frame.topLeft());
        }
    }
    QWidget::showEvent(event);
}

OptionButton* QARN5RS::option(short port) const {
    return ui_.Optcom.at(port - 1);
}
CheckBox* QARN5RS::box(LineBox b) const {
    return b == LineBox::Dtr ? ui_.chkdtr : ui_.chkrts;
}

void QARN5RS::setStatus(const QString& text) {
    ui_.Label->setText(text);
}
void QARN5RS::selectOption(short port) {
    options_->select(option(port));
}
void QARN5RS::clearOption(short port) {
    options_->clear(option(port));
}
int QARN5RS::boxState(LineBox b) const {
    return box(b)->state();
}
void QARN5RS::setBoxState(LineBox b, int state) {
    box(b)->setState(state);
}
void QARN5RS::clearPorts() {
    ui_.list_port->clear();
}

void QARN5RS::addPort(const QString& text) {
    auto* item = new QListWidgetItem(text, ui_.list_port);
    if (const short port = portNumber(text)) item->setToolTip(mscom1.portMap().path(port));
}

int QARN5RS::portCount() const {
    return ui_.list_port->count();
}
QString QARN5RS::portAt(int index) const {
    const QListWidgetItem* item = ui_.list_port->item(index);
    return item ? item->text() : QString();
}
void QARN5RS::message(const QString& text) {
    sink_->show(text);
}
void QARN5RS::clearPane() {
    ui_.txtrecv->clearPane();
}
