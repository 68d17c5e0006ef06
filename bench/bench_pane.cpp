// One 16-byte block appended to a receive pane that holds 0, 1 MB and 8 MB
// of received text (one long paragraph, as the line gives it), beside two
// boxes that keep the paragraph as one text block: inserting the block at
// its end (what the pane did before it split its lines), and the literal way
// of replacing the whole text by itself followed by the block. A block costs
// the append and the event processing after it (layout and paint). Each
// figure is the median over runs; each ratio is taken inside one run, the
// sizes side by side, and its median over the runs is given.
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

constexpr qsizetype kMb = 1 << 20;
constexpr qsizetype kSizes[] = {0, kMb, 8 * kMb}; // characters of text already there
const char* const kSizeNames[] = {"0", "1mb", "8mb"};
constexpr qsizetype kFillSlice = 64 * 1024;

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

void measure(const Way& way, const char* textName, int low, int high, const QFont& font) {
    Line line(0x5EED + quint32(low), low, high);
    const bool pane = std::string_view(way.name) == "pane";
    std::unique_ptr<QPlainTextEdit> boxes[std::size(kSizes)];
    for (std::size_t s = 0; s < std::size(kSizes); ++s) {
        boxes[s] = makeBox(pane, font);
        if (!boxes[s]) return;
        const double rssBefore = statusMb("VmRSS");
        const auto start = Clock::now();
        way.fill(*boxes[s], line.text(kSizes[s]));
        QCoreApplication::processEvents();
        if (kSizes[s] == 8 * kMb) {
            const std::string suffix = std::string("_") + textName + "_8mb";
            figure((way.name + ("_fill" + suffix)).c_str(), msSince(start) / 1000, "s");
            figure((way.name + ("_memory" + suffix)).c_str(), statusMb("VmRSS") - rssBefore, "MB");
        }
        if (pane && kSizes[s] == 8 * kMb) {
            // What saving and every reader of the whole text pay.
            std::vector<double> times;
            for (int i = 0; i < 5; ++i) {
                const auto t0 = Clock::now();
                const QString all = static_cast<RecvPane&>(*boxes[s]).text();
                times.push_back(msSince(t0));
                if (all.size() != kSizes[s]) return;
            }
            figure((std::string("pane_text_") + textName + "_8mb").c_str(), median(times), "ms");
        }
    }
    std::vector<double> perSize[std::size(kSizes)];
    std::vector<double> ratio1, ratio8;
    for (int run = 0; run < way.runs; ++run) {
        double t[std::size(kSizes)];
        if (pane) static_cast<RecvPane&>(*boxes[0]).clearPane();
        for (std::size_t s = 0; s < std::size(kSizes); ++s) {
            const int appends = way.slow && kSizes[s] > 0 ? 1 : way.appendsPerRun;
            std::vector<double> times;
            for (int i = 0; i < appends; ++i)
                times.push_back(appendMs(way, *boxes[s], line.next(16)));
            t[s] = median(times);
            perSize[s].push_back(t[s]);
        }
        ratio1.push_back(t[1] / t[0]);
        ratio8.push_back(t[2] / t[0]);
    }
    for (std::size_t s = 0; s < std::size(kSizes); ++s) {
        const std::string name =
            std::string(way.name) + "_append_" + textName + "_" + kSizeNames[s];
        figure(name.c_str(), median(perSize[s]), "ms");
    }
    const std::string prefix = std::string(way.name) + "_ratio_" + textName;
    figure((prefix + "_1mb_vs_0").c_str(), median(ratio1), "x");
    figure((prefix + "_8mb_vs_0").c_str(), median(ratio8), "x");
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

    measure(pane, "received", 0, 255, font);
    // Nowhere to break: the layout's worst case. The one-block ways take
    // minutes a block here already at 1 MB, so only the pane is measured.
    measure(pane, "noblanks", 'A', 'Z', font);
    measure(paragraph, "received", 0, 255, font);
    measure(literal, "received", 0, 255, font);
    return 0;
}
