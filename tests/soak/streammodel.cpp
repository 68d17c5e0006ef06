/*
 * Follows a line whose exact order is unknown by keeping every reading of it that fits the pane so
 * far. received() extends each candidate by the next stream byte or answer byte, compares the
 * rendering with the text the pane gained, and replaces the set with the survivors. commandSent()
 * adds an answer that later events may draw on, so it must come before the event that shows it.
 * The queries read the surviving set, which is never empty: a failed event leaves the old one in
 * place.
 */
#include "streammodel.h"
#include <algorithm>
#include <array>

namespace {
constexpr const char* kNames[32] = {"NUL", "SOH", "STX", "ETX", "EOT", "ENQ", "ACK", "BEL",
                                    "BS",  "HT",  "LF",  "VT",  "FF",  "CR",  "SO",  "SI",
                                    "DLE", "DC1", "DC2", "DC3", "DC4", "NAK", "SYN", "ETB",
                                    "CAN", "EM",  "SUB", "ESC", "FS",  "GS",  "RS",  "US"};
// Windows-1252 at 80..9F; the five holes show as U+FFFD.
constexpr char16_t kHigh[32] = {0x20AC, 0xFFFD, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0xFFFD, 0x017D, 0xFFFD,
                                0xFFFD, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0xFFFD, 0x017E, 0x0178};

// Built on first use and indexed by the unsigned byte: 0x0D gives "[CR]" and 0x80 the euro sign.
// Renderings are not unique, since the bytes of a literal "[CR]" look just like one CR, which is
// one reason several candidates can fit.
const std::array<QString, 256>& table() {
    static const std::array<QString, 256> t = [] {
        std::array<QString, 256> out;
        for (int b = 0; b < 256; ++b) {
            if (b < 32)
                out[b] = QStringLiteral("[%1]").arg(QLatin1String(kNames[b]));
            else if (b == 127)
                out[b] = QStringLiteral("[DEL]");
            else if (b >= 0x80 && b < 0xA0)
                out[b] = QString(QChar(kHigh[b - 0x80]));
            else
                out[b] = QString(QChar(char16_t(b)));
        }
        return out;
    }();
    return t;
}

// crflag after a block: the last CR or character byte decides.
int crflagAfter(QByteArrayView block, int crflag) {
    for (qsizetype i = block.size(); i-- > 0;) {
        const auto b = static_cast<unsigned char>(block[i]);
        if (b == 0x0D) return 1;
        if ((b >= 0x20 && b < 0x7F) || b >= 0x80) return 0;
    }
    return crflag;
}

// Stops a run whose ambiguity keeps growing, as each event searches from every candidate.
constexpr std::size_t kMostExplanations = 256;
} // namespace

QString renderOffline(QByteArrayView bytes) {
    QString out;
    for (char c : bytes)
        out += table()[static_cast<unsigned char>(c)];
    return out;
}

// Different paths can meet in the same state; keeping one of them stops the set from filling with
// copies.
void StreamModel::addUnique(std::vector<Cand>& to, Cand c) const {
    for (const Cand& have : to)
        if (have == c) return;
    to.push_back(std::move(c));
}

// A command empties the pane, not the line: the positions, a half-shown answer and crflag all
// stay. The answer must not be empty, because received() reads its first byte.
void StreamModel::commandSent(const QByteArray& answer) {
    answers_.push_back(answer);
    for (Cand& c : cands_)
        c.tail.clear();
}

bool StreamModel::received(const QString& before, const QString& after) {
    struct Step {
        Cand c;
        qsizetype pos;
        QByteArray block;
    };
    std::vector<Cand> next;
    qsizetype biggest = 0;
    for (const Cand& c : cands_) {
        // An event that showed nothing (the read failed): the pane is unchanged.
        if (after == before) addUnique(next, c);
        // With the flag set, the block replaces the pane, so all of after is new text. This is
        // tried even for an unchanged pane, since a block may be replaced by one that looks the
        // same.
        const bool clear = c.crflag == 1;
        if (!clear && !after.startsWith(before)) continue;
        const QStringView delta = QStringView(after).sliced(clear ? 0 : before.size());
        if (delta.isEmpty()) continue;
        std::vector<Step> work{{c, 0, {}}};
        // Depth-first search with its own stack. Each rendering has at least one character, so pos
        // grows with every byte and the search ends.
        while (!work.empty()) {
            Step s = std::move(work.back());
            work.pop_back();
            if (s.pos == delta.size()) {
                biggest = std::max(biggest, s.block.size());
                // Both values build on c, the state before this event, because the flag and the
                // tail change per block, not per byte.
                s.c.crflag = crflagAfter(s.block, c.crflag);
                s.c.tail = clear ? s.block : c.tail + s.block;
                addUnique(next, std::move(s.c));
                continue;
            }
            const auto tryByte = [&](Cand moved, char byte) {
                const QString& text = table()[static_cast<unsigned char>(byte)];
                if (!delta.sliced(s.pos).startsWith(text)) return;
                work.push_back({std::move(moved), s.pos + text.size(), s.block + byte});
            };
            if (s.c.k > 0) { // in the middle of an answer: only its next byte
                Cand m = s.c;
                const QByteArray& a = answers_[std::size_t(m.answer)];
                // The last byte moves on to the next answer with k back at 0; a one-byte ACK does
                // so at once. The byte tried below is still the one at the old k.
                if (++m.k == a.size()) ++m.answer, m.k = 0;
                tryByte(std::move(m), a[s.c.k]);
                continue;
            }
            // Between answers the next byte may come from the stream or start an answer. If both
            // render as the next text, both are pushed and the candidate splits.
            if (s.c.r < stream_.size()) {
                Cand m = s.c;
                ++m.r;
                tryByte(std::move(m), stream_[s.c.r]);
            }
            if (std::size_t(s.c.answer) < answers_.size()) {
                Cand m = s.c;
                const QByteArray& a = answers_[std::size_t(m.answer)];
                if (++m.k == a.size()) ++m.answer, m.k = 0;
                tryByte(std::move(m), a[0]);
            }
        }
    }
    if (next.empty()) {
        error_ = QStringLiteral("no bytes of the line explain the pane going from \"%1\" to \"%2\"")
                     .arg(before.right(80), after.right(80));
        return false;
    }
    if (next.size() > kMostExplanations) {
        error_ = QStringLiteral("%1 ways to explain one event").arg(next.size());
        return false;
    }
    cands_ = std::move(next);
    ++blocks_;
    largestBlock_ = std::max(largestBlock_, biggest);
    return true;
}

// On a tie the earlier candidate wins. A started answer adds nothing until its last byte has been
// shown.
const StreamModel::Cand* StreamModel::furthest() const {
    const Cand* best = &cands_.front();
    for (const Cand& c : cands_)
        if (c.r + c.answer > best->r + best->answer) best = &c;
    return best;
}

bool StreamModel::complete() const {
    for (const Cand& c : cands_)
        if (c.r == stream_.size() && std::size_t(c.answer) == answers_.size() && c.k == 0)
            return true;
    return false;
}

QByteArray StreamModel::sinceLastEmptying() const {
    for (const Cand& c : cands_)
        if (c.r == stream_.size() && std::size_t(c.answer) == answers_.size() && c.k == 0)
            return c.tail;
    return furthest()->tail;
}

qint64 StreamModel::streamConsumed() const {
    return furthest()->r;
}

// Counts answers whether shown or not, so it equals the bytes received only once complete() holds.
qint64 StreamModel::answerBytes() const {
    qint64 n = 0;
    for (const QByteArray& a : answers_)
        n += a.size();
    return n;
}
