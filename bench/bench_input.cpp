// Sustained input: 4 MB of random bytes (fixed seed) written through a pty
// as fast as it takes them, from a thread of its own, into the real window
// (offscreen, COM1 on the pty); MB/s until the last byte is in the pane.
// After every receive event the bytes it rendered are worked out from what
// the pane gained (the rendering of a byte has a fixed length), and in the
// checked run the pane's new text is compared with the offline rendering of
// those bytes, the CR rule applied: every byte shown, once, in order, and at
// the end the pane holds exactly the rendering of the bytes since it was
// last emptied (less the oldest lines the pane dropped past its limit).
// Two streams: random bytes, whose CRs empty the pane where a block ends
// on one, and random bytes without CR, where the pane grows to its limit and
// then drops. The window reads until the pty is empty while the writer keeps
// it full, so the stream comes in a few blocks of megabytes, and emptyings
// are rare. The pane is made to apply what it is given at every receive
// event, as it did before it was paced to the display: the rate is a floor.
//   bench_input            4 MB a stream, a checked run and three timed ones
//   bench_input --small    2 MB a stream, a checked run and one timed one
#include "benchutil.h"
#include "benchwindow.h"

#include <QApplication>
#include <QTextBlock>
#include <QTextDocument>
#include <QTimer>
#include <array>
#include <random>
#include <thread>

namespace {

using namespace bench;

struct Size {
    qsizetype streamBytes;
    int timedRuns;
    double giveUpMs;
};
constexpr Size kFull{4 << 20, 3, 300000};
constexpr Size kSmall{2 << 20, 1, 60000};

QByteArray stream(qsizetype size, quint32 seed, bool withCr) {
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> pick(0, withCr ? 255 : 254);
    QByteArray bytes(size, Qt::Uninitialized);
    for (char& c : bytes) {
        const int b = pick(rng);
        c = char(quint8(!withCr && b >= 13 ? b + 1 : b));
    }
    return bytes;
}

// The last n characters of the pane's text (every block boundary is a wrap point).
QString lastChars(const QTextDocument& doc, qsizetype n) {
    QString out;
    for (QTextBlock b = doc.lastBlock(); b.isValid() && out.size() < n; b = b.previous())
        out.prepend(b.text());
    return out.right(n);
}

// Follows the window's receive events and accounts each for the stream.
class Follower {
public:
    Follower(const QByteArray& bytes, Window& w, bool check)
        : bytes_(bytes), w_(w), doc_(*w.pane()->document()), check_(check),
          droppedBefore_(w.pane()->droppedChars()) {
        RecvState none;
        for (int b = 0; b < 256; ++b)
            length_[b] = int(renderBlock(QByteArray(1, char(b)), none).text.size());
    }
    void received() {
        // The pane shows a stream once a frame; applied at each event here, so
        // that each block can be accounted for: as costly as the pane gets.
        // What it dropped is counted from the end of the last event: the
        // window's own handler, connected first, applies a block of more than
        // the pane holds at once, and the cut that comes with it.
        const qint64 droppedBefore = droppedBefore_;
        w_.pane()->applyPending();
        ++events_;
        const qsizetype have = doc_.characterCount() - doc_.blockCount();
        const bool emptied = state_.crflag == 1;
        // Past its limit the pane drops its oldest lines, maybe some of this block's too.
        droppedBefore_ = w_.pane()->droppedChars();
        const qint64 dropped = droppedBefore_ - droppedBefore;
        const qsizetype added = (emptied ? have : have - had_) + qsizetype(dropped);
        const qsizetype seen = std::min(added, have); // of it still in the pane
        had_ = have;
        const qsizetype from = next_;
        qsizetype rendered = 0;
        while (rendered < added && next_ < bytes_.size())
            rendered += length_[quint8(bytes_[next_++])];
        const Rendered r = renderBlock(QByteArrayView(bytes_).sliced(from, next_ - from), state_);
        if (rendered != added) error_ = "the pane gained text no bytes explain";
        if (check_ && !error_ && r.text.right(seen) != lastChars(doc_, seen))
            error_ = "the pane gained other text than the bytes render";
        if (w_.window->state().crflag != state_.crflag) error_ = "the window's crflag went astray";
        if (emptied) {
            emptiedAt_ = from;
            droppedAtEmptying_ = droppedBefore;
            ++emptyings_;
        }
    }
    bool done() const { return next_ == bytes_.size() || error_; }
    const char* error() const { return error_; }
    qsizetype emptiedAt() const { return emptiedAt_; }
    // What the pane dropped of the text since it was last emptied.
    qint64 droppedSinceEmptying() const { return w_.pane()->droppedChars() - droppedAtEmptying_; }
    qint64 events() const { return events_; }
    qint64 emptyings() const { return emptyings_; }

private:
    const QByteArray& bytes_;
    Window& w_;
    const QTextDocument& doc_;
    bool check_;
    std::array<int, 256> length_{};
    RecvState state_; // the window's, worked out offline
    qint64 droppedBefore_;
    qsizetype had_ = 0;
    qsizetype next_ = 0;
    qsizetype emptiedAt_ = 0;
    qint64 droppedAtEmptying_ = 0;
    qint64 events_ = 0;
    qint64 emptyings_ = 0;
    const char* error_ = nullptr;
};

// One run through a new window; MB/s, or -1 after saying what went wrong.
struct Counts {
    qint64 events = 0;
    qint64 emptyings = 0;
    qsizetype paneChars = 0;
};

double run(const QByteArray& bytes, double giveUpMs, bool check, Counts* counts) {
    const auto failed = [](const char* why) {
        fail(why);
        return -1.0;
    };
    Pty pty;
    if (!pty.ok()) return failed("no pty");
    Window w(portMapText({{1, &pty}}));
    w.window->load();
    if (!w.show() || !w.messages.texts.isEmpty())
        return failed("the window did not come up on COM1");
    Follower follower(bytes, w, check);
    QObject::connect(&w.window->comm(), &SerialComm::OnComm, w.window.get(),
                     [&follower] { follower.received(); });
    QTimer tick; // wakes the loop up to look at the clock
    tick.start(100);
    const auto start = Clock::now();
    std::thread writer([&pty, &bytes] { pty.write(bytes); });
    while (!follower.done() && msSince(start) < giveUpMs)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    const double ms = msSince(start);
    const char* why = follower.done() ? follower.error() : "the stream did not get through in time";
    if (why) {
        failed(why);
        // Nobody reads the pty any more: the writer would wait for room for ever.
        pty.hangUp();
    }
    writer.join();
    if (why) return -1;
    *counts = {follower.events(), follower.emptyings(), w.pane()->text().size()};
    if (check) {
        RecvState fresh;
        const QString since = renderBlock(bytes.sliced(follower.emptiedAt()), fresh).text;
        if (w.pane()->text() != since.sliced(follower.droppedSinceEmptying()))
            return failed("the pane does not hold the bytes since it was last emptied");
    }
    return double(bytes.size()) / (1 << 20) / (ms / 1000);
}

bool measure(const char* name, const Size& size, quint32 seed, bool withCr) {
    const QByteArray bytes = stream(size.streamBytes, seed, withCr);
    Counts counts;
    if (run(bytes, size.giveUpMs, true, &counts) < 0) return false;
    std::vector<double> mbps;
    for (int i = 0; i < size.timedRuns; ++i) {
        Counts timed;
        const double r = run(bytes, size.giveUpMs, false, &timed);
        if (r < 0) return false;
        mbps.push_back(r);
    }
    const std::string prefix = std::string("input_") + name;
    figure((prefix + "_rate").c_str(), median(mbps), "MB/s");
    figure((prefix + "_blocks").c_str(), double(counts.events), "events");
    figure((prefix + "_emptyings").c_str(), double(counts.emptyings), "events");
    figure((prefix + "_pane_chars").c_str(), double(counts.paneChars), "chars");
    figure((prefix + "_peak_rss").c_str(), statusMb("VmHWM"), "MB");
    return true;
}

} // namespace

int main(int argc, char** argv) {
    useOffscreen();
    QApplication app(argc, argv);
    const Size& size = smallRun(argc, argv) ? kSmall : kFull;
    // The pane's growth comes last, so that the first peak is the first stream's.
    if (!measure("random", size, 0x4D42, true)) return 1;
    if (!measure("nocr", size, 0x4D43, false)) return 1;
    return 0;
}
