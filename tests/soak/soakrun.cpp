/*
 * Drives the window through Qt's event loop and judges what its receive pane shows. run() computes
 * the expected stream, starts the simulator, loads the window on its port and then arms the
 * timers. From there onReceive() hands the model the pane's text before and after each event,
 * while sendCommand() clicks a button and tells the model which answer to expect. Both must leave
 * paneText_ equal to the pane, as it is the "before" of the next event. finish() is reached by a
 * quiet line or by fail(); it prints the figures and ends the loop with the exit code.
 */
#include "soakrun.h"
#include "bytesource.h"
#include "qarn5rs.h"
#include "recvpane.h"
#include <QApplication>
#include <QPushButton>
#include <cstdio>

namespace {
constexpr int kLineBytesPerSecond = 960; // 9600,n,8,1: 10 bit times a byte
constexpr qint64 kSlackKiB = 16 * 1024;  // allocator and font caches settling
constexpr qint64 kBytesPerPaneChar = 8;  // UTF-16 text, layout and block data
// How long the line must stay silent, once everything expected has been shown, before the run is
// judged.
constexpr int kQuietMsec = 1000;
// AddressSanitizer keeps freed blocks in quarantine, so RSS there says
// nothing about what the program holds; LeakSanitizer covers that build.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kRssMeaningful = false;
#else
constexpr bool kRssMeaningful = true;
#endif

// name is the button's object name, which sendCommand() looks up. answer must match the
// simulator's reply byte for byte, or the model finds no explanation for the pane.
struct CommandButton {
    const char* name;
    QByteArray answer; // what the simulated QARN-5RSU sends back
};
const CommandButton kCommands[] = {
    {"cmd_enq", QByteArray("\x06", 1)},
    {"cmdread", QByteArray("\x02SAMPLE CARD 0000-TEST\x03\r")},
    {"cmd_rsusb_version", QByteArray("QARN-5RSU SIM 1.0\r")},
};

void say(const QString& line) {
    std::printf("%s\n", qPrintable(line));
    // Flushed line by line so that progress shows at once even when stdout is a pipe.
    std::fflush(stdout);
}

// For failures before the event loop runs: QApplication::exit() would have no effect yet, so the
// code is returned from run() directly.
int early(const QString& why) {
    say(QStringLiteral("FAIL: ") + why);
    return 1;
}
} // namespace

SoakRun::SoakRun(SoakOptions options) : opt_(std::move(options)) {}
SoakRun::~SoakRun() {
    // The window goes first, while its message sink (this object) is still whole and the simulator
    // still holds the other end of the line.
    window_.reset();
    if (sim_.state() != QProcess::NotRunning) {
        sim_.terminate();
        if (!sim_.waitForFinished(5000)) sim_.kill();
        sim_.waitForFinished(5000);
    }
}

void SoakRun::show(const QString& text) {
    fail(QStringLiteral("message shown: ") + text);
}

int SoakRun::run() {
    const qint64 count = qint64(opt_.seconds) * kLineBytesPerSecond;
    QByteArray stream(count, Qt::Uninitialized);
    // The simulator gets the same count and seed below, so the model knows the bytes before they
    // arrive.
    RandomSource source(quint64(count), opt_.seed);
    for (qint64 at = 0; at < count;) {
        const auto n = source.read(reinterpret_cast<std::uint8_t*>(stream.data() + at),
                                   std::size_t(count - at));
        // A read may give fewer bytes than asked for, hence the loop; without this check a source
        // that gives nothing would keep it spinning.
        if (n <= 0) return early(QStringLiteral("the random source ran dry"));
        at += n;
    }
    model_ = std::make_unique<StreamModel>(stream);

    // Only stderr is passed on; stdout stays readable here because its first line is the port's
    // path.
    sim_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    sim_.start(opt_.sim,
               {QStringLiteral("--variant"), QStringLiteral("rsu"), QStringLiteral("--random"),
                QString::number(count), QStringLiteral("--seed"), QString::number(opt_.seed),
                QStringLiteral("--stream-delay"), QString::number(opt_.streamDelayMsec)});
    if (!sim_.waitForStarted(10000) || !sim_.waitForReadyRead(10000))
        return early(QStringLiteral("the simulator did not start: ") + opt_.sim);
    // Started as soon as output is there, so it measures how much of the stream's delay the
    // window's loading uses up.
    QElapsedTimer sincePath;
    sincePath.start();
    const QString path = QString::fromLocal8Bit(sim_.readLine()).trimmed();
    PortMap ports;
    ports.set(1, path);
    window_ = std::make_unique<QARN5RS>(std::move(ports));
    window_->view().setMessageSink(this);
    window_->load();
    window_->show();
    QApplication::processEvents();
    pane_ = window_->findChild<RecvPane*>(QStringLiteral("txtrecv"));
    if (!pane_ || !window_->comm().PortOpen())
        return early(QStringLiteral("COM1 did not open on ") + path);
    // Bytes that come before the port opens are dropped at the open: on a
    // slow (emulated) machine the caller tries again with a later stream.
    if (sincePath.elapsed() > opt_.streamDelayMsec - 500) {
        say(QStringLiteral("the window took %1 ms to load, the stream starts at %2")
                .arg(sincePath.elapsed())
                .arg(opt_.streamDelayMsec));
        return kLateWindow;
    }
    paneText_ = pane_->text();

    // Qt calls direct connections in the order they were made. Connecting this late puts
    // onReceive() after handlers the window has already connected, and it needs the pane to be
    // updated by then.
    connect(&window_->comm(), &SerialComm::OnComm, this, &SoakRun::onReceive);
    connect(&window_->comm(), &SerialComm::connectionLost, this,
            [this] { fail(QStringLiteral("the line was lost")); });
    commandTimer_.setInterval(opt_.commandMsec);
    connect(&commandTimer_, &QTimer::timeout, this, &SoakRun::sendCommand);
    progressTimer_.setInterval(60000);
    connect(&progressTimer_, &QTimer::timeout, this, &SoakRun::progress);
    quietTimer_.setSingleShot(true);
    quietTimer_.setInterval(kQuietMsec);
    connect(&quietTimer_, &QTimer::timeout, this, &SoakRun::finish);
    deadlineTimer_.setSingleShot(true);
    // Allows a quarter more than the nominal time plus a minute: 60 s with a delay of 3000 ms
    // gives 3000 + 75000 + 60000 = 138000 ms.
    deadlineTimer_.setInterval(opt_.streamDelayMsec + opt_.seconds * 1250 + 60000);
    connect(&deadlineTimer_, &QTimer::timeout, this,
            [this] { fail(QStringLiteral("the stream was not through by the deadline")); });

    say(QStringLiteral("soak: %1 s, seed %2, %3 random bytes at the line rate, COM1=%4")
            .arg(opt_.seconds)
            .arg(opt_.seed)
            .arg(count)
            .arg(path));
    // Measured after loading, so the window's own start-up memory does not count as growth.
    start_ = readMemory();
    clock_.start();
    commandTimer_.start();
    progressTimer_.start();
    deadlineTimer_.start();
    return QApplication::exec();
}

void SoakRun::onReceive() {
    // The first failure has already printed the verdict; events that still arrive must not change
    // it.
    if (!failure_.isEmpty()) return;
    if (!streaming_.isValid()) streaming_.start();
    lastEventMsec_ = streaming_.elapsed();
    const QString now = pane_->text();
    if (!model_->received(paneText_, now)) return fail(model_->error());
    paneText_ = now;
    longestPane_ = std::max(longestPane_, now.size());
    // Once all is shown, no more commands go out, since a new answer would make the model
    // incomplete again. Later events restart the quiet timer, and surplus bytes that change the
    // pane fail in received(), because the line has none left to explain them.
    if (finishing_) {
        quietTimer_.start(); // something came after the line was through
    } else if (model_->complete()) {
        finishing_ = true;
        commandTimer_.stop();
        quietTimer_.start();
    }
}

void SoakRun::sendCommand() {
    // Goes round the table: commands 0, 1 and 2 take the three entries in order and command 3
    // starts again at the first.
    const CommandButton& c = kCommands[commands_ % std::size(kCommands)];
    auto* button = window_->findChild<QPushButton*>(QLatin1String(c.name));
    if (!button) return fail(QStringLiteral("no button ") + QLatin1String(c.name));
    button->click();
    ++commands_;
    // The click must have emptied the pane by the time it returns. No event is handled between
    // that return and commandSent(), so the model learns of the answer before the next receive
    // event.
    paneText_ = pane_->text();
    if (!paneText_.isEmpty()) return fail(QStringLiteral("a command left the pane full"));
    model_->commandSent(c.answer);
}

void SoakRun::progress() {
    const Memory m = readMemory();
    say(QStringLiteral("  %1 s: %2 stream bytes shown, %3 events, %4 commands, pane %5, "
                       "RSS %6 KiB")
            .arg(clock_.elapsed() / 1000)
            .arg(model_->streamConsumed())
            .arg(model_->blocks())
            .arg(commands_)
            .arg(paneText_.size())
            .arg(m.rssKiB));
}

void SoakRun::fail(const QString& why) {
    // Keeps the first cause, as later failures may only follow from it, and makes sure finish() is
    // not run again from here.
    if (!failure_.isEmpty()) return;
    failure_ = why;
    finish();
}

void SoakRun::finish() {
    commandTimer_.stop();
    progressTimer_.stop();
    quietTimer_.stop();
    deadlineTimer_.stop();
    const Memory end = readMemory();
    const double seconds = double(clock_.elapsed()) / 1000.0;
    // At least 1 ms, so the rate below never divides by zero when there was one event or none.
    const double streamed = double(std::max<qint64>(lastEventMsec_, 1)) / 1000.0;
    const QString pane = pane_->text();
    const QString expected = renderOffline(model_->sinceLastEmptying());
    // The text alone is not enough: in an incomplete run the pane can match the furthest
    // explanation while bytes are still missing.
    const bool exact = failure_.isEmpty() && model_->complete() && pane == expected;
    const qint64 growthKiB = end.rssKiB - start_.rssKiB;
    // In KiB: a pane of 1,000,000 characters allows 16384 + 7812 = 24196.
    const qint64 allowedKiB = kSlackKiB + pane.size() * kBytesPerPaneChar / 1024;
    // A reading of -1 at either end counts as a failure instead of giving a meaningless
    // difference.
    const bool lean = start_.rssKiB > 0 && end.rssKiB > 0 && growthKiB <= allowedKiB;
    // Answers count only in a complete run; before that answerBytes() may include some not yet
    // shown.
    const qint64 bytes =
        model_->streamConsumed() + (model_->complete() ? model_->answerBytes() : 0);

    say(QStringLiteral("duration: %1 s after load, %2 s from the first byte to the last")
            .arg(seconds, 0, 'f', 1)
            .arg(streamed, 0, 'f', 1));
    say(QStringLiteral("bytes received: %1 (%2 stream + %3 in %4 answers), %5 B/s")
            .arg(bytes)
            .arg(model_->streamConsumed())
            .arg(model_->complete() ? model_->answerBytes() : 0)
            .arg(commands_)
            .arg(double(bytes) / streamed, 0, 'f', 1));
    say(QStringLiteral("receive events (blocks): %1, largest block %2 bytes")
            .arg(model_->blocks())
            .arg(model_->largestBlock()));
    say(QStringLiteral("commands: %1").arg(commands_));
    say(QStringLiteral("pane length: %1 chars at the end, %2 at most")
            .arg(pane.size())
            .arg(longestPane_));
    say(QStringLiteral(
            "RSS: start %1 KiB, end %2 KiB, growth %3 KiB (allowed %4); peak (VmHWM) %5 KiB")
            .arg(start_.rssKiB)
            .arg(end.rssKiB)
            .arg(growthKiB)
            .arg(allowedKiB)
            .arg(end.hwmKiB));
    if (!failure_.isEmpty()) say(QStringLiteral("failure: ") + failure_);
    say(QStringLiteral("%1 pane holds exactly what was sent since the last emptying")
            .arg(exact ? "PASS" : "FAIL"));
    say(QStringLiteral(
            "%1 memory grew only with the pane's text (RSS growth <= 16 MiB + %2 B per pane char)")
            .arg(!kRssMeaningful ? "SKIP"
                 : lean          ? "PASS"
                                 : "FAIL")
            .arg(kBytesPerPaneChar));
    // Where RSS means nothing, the memory claim is skipped and the exit code rests on the pane
    // alone.
    QApplication::exit(exact && (lean || !kRssMeaningful) ? 0 : 1);
}
