#include "qarn5rs.h"

#include "capturefile.h"
#include "commands.h"
#include "controls.h"
#include "portsetup.h"
#include "receive.h"
#include "recordaction.h"
#include "recvpane.h"
#include "refusedopen.h"
#include "report.h"
#include "saveaction.h"
#include "windowtexts.h"

#include <QApplication>
#include <QCloseEvent>
#include <QIcon>
#include <QLocale>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <cstdio>

// Members are built in the order the class declares them, so view_, declared last, can take ui_,
// options_ and mscom1. The map is read back through mscom1 because ports has been moved from by
// then.
QARN5RS::QARN5RS(PortMap ports, QWidget* parent)
    : QWidget(parent), ui_(buildMainControls(this)), options_(new OptionGroup(this)),
      mscom1(std::move(ports)), view_(ui_, *options_, mscom1.portMap(), this) {
    setWindowTitle(QString::fromUtf8(kWindowTitle));
    QIcon icon;
    for (int size : {16, 32, 48, 64, 128, 256})
        icon.addFile(QStringLiteral(":/icons/%1/qarn5rs.png").arg(size));
    setWindowIcon(icon);
    setLocale(QLocale(QLocale::Korean, QLocale::SouthKorea));
    resize(kClientSize);
    for (short port = 1; port <= 8; ++port) {
        options_->add(view_.option(port));
        view_.option(port)->setToolTip(view_.portTip(port));
    }
    wire();
}

QARN5RS::~QARN5RS() = default;

namespace {
// Discovery probes every number: each remote one is made ready first.
QList<short> everyPort() {
    QList<short> ports;
    for (short port = PortMap::kFirst; port <= PortMap::kLast; ++port)
        ports << port;
    return ports;
}
} // namespace

void QARN5RS::wire() {
    // A remote number's connection is made before the procedure that opens
    // it runs (SerialComm::whenReady); a box of ours is read first.
    mscom1.setHold([] { return QApplication::activeModalWidget() != nullptr; });
    connect(ui_.cmd_port_search, &QPushButton::clicked, this,
            [this] {
                mscom1.whenReady(
                    everyPort(), [this] { portDiscovery(mscom1, view_); }, QStringLiteral("search"));
            });
    // The target, and COM1 for the fallback. Where selectPort does nothing
    // (portinit's own selection of Optcom1) nothing is prepared either.
    for (short port = 1; port <= 8; ++port)
        connect(view_.option(port), &OptionButton::Click, this, [this, port] {
            if (!selectionMoves(mscom1, port))
                selectPort(mscom1, view_, port);
            else
                mscom1.whenReady(
                    {port, 1}, [this, port] { selectPort(mscom1, view_, port); },
                    QStringLiteral("Optcom%1").arg(port));
        });
    for (LineBox b : {LineBox::Dtr, LineBox::Rts})
        connect(view_.box(b), &CheckBox::Click, this, [this, b] { lineClick(mscom1, view_, b); });
    const std::pair<QPushButton*, Command> commands[] = {
        {ui_.cmd_enq, Command::Enq},
        {ui_.cmdread, Command::Read},
        {ui_.cmd_rsusb_version, Command::Version},
    };
    for (const auto& [button, command] : commands)
        connect(button, &QPushButton::clicked, this,
                [this, c = command] { sendCommand(mscom1, view_, c); });
    // The search's button stays hidden; the operator reaches it by keyboard.
    // The last listed port, and COM1 for the fallback.
    auto search = [this] {
        QList<short> ports{1};
        if (const int count = view_.portCount()) ports << portNumber(view_.portAt(count - 1));
        mscom1.whenReady(
            ports, [this] { searchQarn5rsu(mscom1, view_, state_); }, QStringLiteral("handshake"));
    };
    connect(ui_.cmd_search_qarn5rsu, &QPushButton::clicked, this, search);
    auto* shortcut = new QShortcut(QKeySequence(QStringLiteral("Ctrl+Shift+F")), this);
    // Where no window manager gives an open box the focus, the key still
    // reaches the window behind it; a search from there would raise its box
    // inside the open one, unseen, and the window would answer nothing.
    connect(shortcut, &QShortcut::activated, this, [search] {
        if (!QApplication::activeModalWidget()) search();
    });
    auto* save = new SaveAction(
        this, ui_.txtrecv, [this] { savedata(); }, [this](const QString& t) { view_.tell(t); });
    // Attached before anything opens, so that the log sees every event.
    log_.attach(mscom1);
    record_ = new RecordAction(
        this, log_, [this] { return askLogPath(this); }, [this](const QString& t) { view_.tell(t); });
    save->addMenuEntry(record_);
    connect(&mscom1, &SerialComm::OnComm, this, [this] { onComm(mscom1, view_, state_); });
    // Why a port did not open: in its tooltips, and one line on standard error.
    // With no port at all, COM1's refusal says how to try the program anyway.
    connect(&mscom1, &SerialComm::openFailed, this,
            [this, hinted = false](short port, const QString& device, const CommError& e,
                                   bool probe) mutable {
                const RefusedOpen refused = refusedOpen(port, device, e, probe);
                view_.setPortProblem(port, refused.why);
                reportRefusedOpen(refused);
                if (!probe && port == 1 && mscom1.portMap().ports().isEmpty() && !hinted) {
                    hinted = true;
                    report(tr("there is no serial port here; qarn5rs --demo tries the program on "
                              "two simulated devices"));
                }
            });
    // What a remote port's server said of itself, in its tooltips.
    connect(&mscom1, &SerialComm::remoteDescribed, this,
            [this](short port, const QString& signature, bool tls, const QString& subject) {
                view_.setRemoteDescription(port, signature, tls, subject);
            });
    connect(&mscom1, &SerialComm::opened, this,
            [this](short port) { view_.setPortProblem(port, {}); });
    connect(&mscom1, &SerialComm::connectionLost, this,
            [this](short port) { view_.setStatus(portLostText(port)); });
    // A command's bytes did not reach the line: in the status line, as a lost
    // connection is, and one line on standard error.
    connect(&mscom1, &SerialComm::writeFailed, this, [this](short port, const CommError& e) {
        const QString text = writeFailedText(port, e.why());
        view_.setStatus(text);
        std::fprintf(stderr, "qarn5rs: %s\n", qPrintable(text));
        std::fflush(stderr);
    });
    // A device came or went: the tooltips of the numbers it changed.
    connect(&mscom1, &SerialComm::portMapChanged, this, [this](const PortMap& before) {
        for (short port = PortMap::kFirst; port <= PortMap::kLast; ++port)
            if (before.entry(port) != mscom1.portMap().entry(port)) view_.setPortProblem(port, {});
    });
}

void QARN5RS::load() {
    mscom1.whenReady(everyPort(), [this] { loadLine(mscom1, view_); });
}

void QARN5RS::savedata() {
    writeCapture(capturePath(), ui_.txtrecv->text());
}

void QARN5RS::closeEvent(QCloseEvent* event) {
    // A load or port change still waiting for a server would open the port behind the close.
    mscom1.dropJobs();
    unloadLine(mscom1);
    event->accept();
}

// Centred once, at the first show. On Wayland a window has no global
// position: the compositor places it and the move changes nothing there.
void QARN5RS::showEvent(QShowEvent* event) {
    if (!centred_) {
        centred_ = true;
        if (const QScreen* s = screen()) {
            // The frame's rectangle is centred, title bar included, since move() places the
            // frame's corner. A 740x375 frame on a free area of 1920x1080 at 0,0 goes to 590,352.
            QRect frame = frameGeometry();
            frame.moveCenter(s->availableGeometry().center());
            move(frame.topLeft());
        }
    }
    QWidget::showEvent(event);
}
