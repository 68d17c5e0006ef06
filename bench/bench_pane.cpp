// One 16-byte block appended to a receive pane that holds 0, 1 MB and 8 MB
// of received text (one long paragraph, as the line gives it; the pane,
// bounded, keeps the last RecvPane::kMaxChars of the 8 MB), beside two
// boxes that keep the paragraph as one text block: inserting the block at
// its end (what the pane did before it split its lines), and the literal way
// of replacing the whole text by itself followed by the block. A block costs
// the append and the event processing after it (layout and paint). Each
// figure is the median over runs; each ratio is taken inside one run, the
// sizes side by side, and its median over the runs is given.
//   bench_pane --small    0, 64 KB and 512 KB of text, one run each
#include "benchutil.h"
#include "recvpane.h"
#include "render.h"

#include <QApplication>
#include <QTest>
#include <QTextCursor>
#include <functional>
#include <memory>
#include <random>

namespace {

using namespace bench;

constexpr qsizetype kKb = 1 << 10, kMb = 1 << 20;
constexpr qsizetype kFillSlice = 64 * 1024;

// The characters of text already there, and how many runs the ways make.
constexpr std::size_t kCount = 3;
struct Sizes {
    qsizetype chars[kCount];
    const char* names[kCount];
    bool oneRun;
};
constexpr Sizes kFull{{0, kMb, 8 * kMb}, {"0", "1mb", "8mb"}, false};
constexpr Sizes kSmall{{0, 64 * kKb, 512 * kKb}, {"0", "64kb", "512kb"}, true};
constexpr std::size_t kLargest = kCount - 1;

// The text the line gives for random bytes from [low, high].
class Line {
public:
    Line(quint32 seed, int low, int high) : rng_(seed), pick_(low, high) {}
    QString next(qsizetype bytes) {
        QByteArray block(bytes, Qt::Uninitialized);
        for (char& c : block)
            c = char(quint8(pick_(rng_)));
        return renderBlock(block, state_).text;
    }
    QString text(qsizetype chars) {
        QString out;
        out.reserve(chars + 256);
        while (out.size() < chars)
            out += next(4096);
        out.truncate(chars);
        return out;
    }

private:
    std::mt19937 rng_;
    std::uniform_int_distribution<int> pick_;
    RecvState state_;
};

struct Way {
    const char* name;
    std::function<void(QPlainTextEdit&, const QString&)> fill;
    std::function<void(QPlainTextEdit&, const QString&)> append;
    int runs;
    int appendsPerRun; // at size 0; one at the other sizes when the way is slow
    bool slow;
};

std::unique_ptr<QPlainTextEdit> makeBox(bool pane, const QFont& font) {
    std::unique_ptr<QPlainTextEdit> box;
    if (pane) {
        box = std::make_unique<RecvPane>();
    } else {
        box = std::make_unique<QPlainTextEdit>();
        box->setLineWrapMode(QPlainTextEdit::WidgetWidth);
        box->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        box->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        box->setUndoRedoEnabled(false);
        box->setFont(font);
    }
    box->resize(697, 145);
    box->show();
    if (!QTest::qWaitForWindowExposed(box.get())) return nullptr;
    return box;
}

double appendMs(const Way& way, QPlainTextEdit& box, const QString& block) {
    const auto start = Clock::now();
    way.append(box, block);
    QCoreApplication::processEvents();
    return msSince(start);
}

// False after saying what went wrong.
bool measure(const Way& way, const char* textName, int low, int high, const QFont& font,
             const Sizes& sizes) {
    Line line(0x5EED + quint32(low), low, high);
    const bool pane = std::string_view(way.name) == "pane";
    const auto& chars = sizes.chars;
    const std::string ofText = std::string("_") + textName + "_";
    std::unique_ptr<QPlainTextEdit> boxes[kCount];
    for (std::size_t s = 0; s < kCount; ++s) {
        boxes[s] = makeBox(pane, font);
        if (!boxes[s]) return failed("a box was never exposed");
        const double rssBefore = statusMb("VmRSS");
        const auto start = Clock::now();
        way.fill(*boxes[s], line.text(chars[s]));
        QCoreApplication::processEvents();
        if (s == kLargest) {
            const std::string suffix = ofText + sizes.names[s];
            figure((way.name + ("_fill" + suffix)).c_str(), msSince(start) / 1000, "s");
            figure((way.name + ("_memory" + suffix)).c_str(), statusMb("VmRSS") - rssBefore, "MB");
        }
        if (pane && s == kLargest) {
            // What saving and every reader of the whole text pay.
            std::vector<double> times;
            for (int i = 0; i < 5; ++i) {
                const auto t0 = Clock::now();
                auto& filled = static_cast<RecvPane&>(*boxes[s]);
                const QString all = filled.text();
                times.push_back(msSince(t0));
                // Bounded, the pane may have dropped its oldest lines.
                if (all.size() != chars[s] - filled.droppedChars())
                    return failed("the pane's text is not what it was filled with");
            }
            figure(("pane_text" + ofText + sizes.names[s]).c_str(), median(times), "ms");
        }
    }
    std::vector<double> perSize[kCount];
    std::vector<double> ratio1, ratio8;
    for (int run = 0; run < (sizes.oneRun ? 1 : way.runs); ++run) {
        double t[kCount];
        if (pane) static_cast<RecvPane&>(*boxes[0]).clearPane();
        for (std::size_t s = 0; s < kCount; ++s) {
            const int appends = way.slow && chars[s] > 0 ? 1 : way.appendsPerRun;
            std::vector<double> times;
            for (int i = 0; i < appends; ++i)
                times.push_back(appendMs(way, *boxes[s], line.next(16)));
            t[s] = median(times);
            perSize[s].push_back(t[s]);
        }
        ratio1.push_back(t[1] / t[0]);
        ratio8.push_back(t[2] / t[0]);
    }
    for (std::size_t s = 0; s < kCount; ++s) {
        const std::string name = way.name + ("_append" + ofText) + sizes.names[s];
        figure(name.c_str(), median(perSize[s]), "ms");
    }
    const std::string prefix = way.name + ("_ratio" + ofText);
    figure((prefix + sizes.names[1] + "_vs_0").c_str(), median(ratio1), "x");
    figure((prefix + sizes.names[2] + "_vs_0").c_str(), median(ratio8), "x");
    return true;
}

} // namespace

int main(int argc, char** argv) {
    useOffscreen();
    QApplication app(argc, argv);
    const QFont font = RecvPane().font(); // the boxes beside it draw as the pane does

    const Way pane{"pane",
                   [](QPlainTextEdit& box, const QString& text) {
                       for (qsizetype i = 0; i < text.size(); i += kFillSlice)
                           static_cast<RecvPane&>(box).putData(text.mid(i, kFillSlice));
                   },
                   [](QPlainTextEdit& box, const QString& block) {
                       static_cast<RecvPane&>(box).putData(block);
                   },
                   7,
                   200,
                   false};
    const Way paragraph{"paragraph",
                        [](QPlainTextEdit& box, const QString& text) {
                            QTextCursor(box.document()).insertText(text);
                        },
                        [](QPlainTextEdit& box, const QString& block) {
                            QTextCursor end(box.document());
                            end.movePosition(QTextCursor::End);
                            end.insertText(block);
                        },
                        3,
                        20,
                        true};
    const Way literal{"literal",
                      [](QPlainTextEdit& box, const QString& text) { box.setPlainText(text); },
                      [](QPlainTextEdit& box, const QString& block) {
                          box.setPlainText(box.toPlainText() + block);
                      },
                      3,
                      20,
                      true};

    // Nowhere to break ("noblanks"): the layout's worst case. The one-block
    // ways take minutes a block there already at 1 MB, so only the pane is
    // measured.
    const Sizes& sizes = smallRun(argc, argv) ? kSmall : kFull;
    const bool ok = measure(pane, "received", 0, 255, font, sizes) &&
                    measure(pane, "noblanks", 'A', 'Z', font, sizes) &&
                    measure(paragraph, "received", 0, 255, font, sizes) &&
                    measure(literal, "received", 0, 255, font, sizes);
    return ok ? 0 : 1;
}
