/*
 * Turns the server's bytes into line data, negotiation replies and com-port answers, and builds
 * the bytes that go the other way. feed() is a state machine whose state outlives the call, so a
 * command may be split between two reads at any byte; it hands finished verbs to negotiate() and
 * finished subnegotiations to subnegotiation(). start() marks what it asks for, and negotiate()
 * uses those marks to tell an answer from a new request. Nothing is sent here: sending the
 * returned bytes is up to the caller.
 */
#include "telnetcodec.h"
#include <cstring>

using namespace telnet;

namespace {
// Replies not yet taken kept at most: a server that floods requests and never
// reads gets no more answers, instead of our memory.
constexpr qsizetype kMaxReplies = 1024;
} // namespace

QByteArray TelnetCodec::start() {
    QByteArray out;
    const auto ask = [&out](quint8 verb, quint8 option) {
        out.append(char(kIac)).append(char(verb)).append(char(option));
    };
    // The mark keeps negotiate() from answering the server's DO with a second WILL.
    for (quint8 option : {kBinary, kComPort, kSga}) {
        askedLocal_[option] = true;
        ask(kWill, option);
    }
    for (quint8 option : {kBinary, kSga}) {
        askedRemote_[option] = true;
        ask(kDo, option);
    }
    return out;
}

void TelnetCodec::feed(const QByteArray& bytes, QByteArray& data) {
    const char* p = bytes.constData();
    const char* const end = p + bytes.size();
    while (p < end) {
        if (state_ == State::Data) {
            // Plain data runs up to the next IAC in one append.
            const void* iac = std::memchr(p, kIac, size_t(end - p));
            const char* stop = iac ? static_cast<const char*>(iac) : end;
            data.append(p, stop - p);
            p = stop;
            if (p < end) {
                state_ = State::Iac;
                ++p;
            }
            continue;
        }
        const quint8 b = quint8(*p++);
        switch (state_) {
        case State::Data:
            break;
        case State::Iac:
            state_ = State::Data;
            // A doubled IAC is one data byte: FF FF 41 yields FF 41.
            if (b == kIac) {
                data.append(char(kIac));
            } else if (b >= kWill && b <= kDont) {
                verb_ = b;
                state_ = State::Verb;
            } else if (b == kSb) {
                sub_.clear();
                subTooLong_ = false;
                state_ = State::Sub;
            } // NOP, GA, a stray SE and the rest mean nothing to a serial line
            break;
        case State::Verb:
            negotiate(verb_, b);
            state_ = State::Data;
            break;
        case State::Sub:
            if (b == kIac)
                state_ = State::SubIac;
            else if (sub_.size() < kMaxSubnegotiation)
                sub_.append(char(b));
            else
                subTooLong_ = true;
            break;
        case State::SubIac:
            if (b == kIac) {
                state_ = State::Sub;
                if (sub_.size() < kMaxSubnegotiation)
                    sub_.append(char(kIac));
                else
                    subTooLong_ = true;
            } else if (b == kSe) {
                state_ = State::Data;
                // Content past kMaxSubnegotiation loses the whole subnegotiation, since a value
                // cut short would pass for a real answer.
                if (!subTooLong_) subnegotiation();
            } else {
                // An IAC command inside a subnegotiation ends it unfinished.
                state_ = State::Iac;
                // Steps back so that the byte after IAC is read again as a command: IAC SB 44 IAC
                // WILL 3 drops the subnegotiation but still negotiates option 3.
                --p;
            }
            break;
        }
    }
}

QByteArray TelnetCodec::takeReplies() {
    QByteArray out;
    out.swap(replies_);
    return out;
}

void TelnetCodec::reply(quint8 verb, quint8 option) {
    // Room for all three bytes or nothing, so no reply is cut: 341 fit (1023 bytes), the next is
    // dropped.
    if (replies_.size() + 3 > kMaxReplies) return;
    replies_.append(char(kIac)).append(char(verb)).append(char(option));
}

void TelnetCodec::negotiate(quint8 verb, quint8 option) {
    switch (verb) {
    case kDo:
        // A repeated DO changes nothing and gets no answer; otherwise two ends could acknowledge
        // each other without end.
        if (local_[option]) return;
        if (wanted(option)) {
            local_[option] = true;
            // A DO that follows our WILL is its answer and ends the exchange; one the server began
            // needs a WILL back.
            if (!askedLocal_[option]) reply(kWill, option);
            askedLocal_[option] = false;
        } else if (!refusedLocal_[option]) {
            refusedLocal_[option] = true;
            reply(kWont, option);
        }
        return;
    case kDont:
        // Tested before the flags are cleared below: DONT is a refusal only of port control we
        // offered or had in force.
        if (option == kComPort && (local_[option] || askedLocal_[option])) comPortRefused_ = true;
        if (local_[option]) {
            local_[option] = false;
            reply(kWont, option);
        }
        askedLocal_[option] = false;
        return;
    case kWill:
        if (remote_[option]) return;
        // The server offering com-port control to us makes no sense: refused.
        if (option == kBinary || option == kSga) {
            remote_[option] = true;
            if (!askedRemote_[option]) reply(kDo, option);
            askedRemote_[option] = false;
        } else if (!refusedRemote_[option]) {
            refusedRemote_[option] = true;
            reply(kDont, option);
        }
        return;
    case kWont:
        if (remote_[option]) {
            remote_[option] = false;
            reply(kDont, option);
        }
        askedRemote_[option] = false;
        return;
    default:
        return;
    }
}

void TelnetCodec::subnegotiation() {
    if (sub_.size() < 2 || quint8(sub_[0]) != kComPort) return;
    const quint8 code = quint8(sub_[1]);
    // Codes 100 to 112 become commands 0 to 12, so 101 answers SetBaudRate; this check also keeps
    // the index inside answers_.
    if (code < kServerOffset || code >= kServerOffset + kComCommands) return;
    const QByteArray value = sub_.sliced(2);
    const auto c = ComCommand(code - kServerOffset);
    answers_[size_t(c)] = value;
    if (log_.size() == kMaxAnswers) log_.removeFirst();
    log_.append({c, value});
    // An empty value is still recorded as an answer, but has no first byte to take a state from.
    if (value.isEmpty()) return;
    if (c == ComCommand::NotifyLineState) lineState_ = quint8(value[0]);
    if (c == ComCommand::NotifyModemState) modemState_ = quint8(value[0]);
}

QByteArray TelnetCodec::escape(const QByteArray& data) {
    if (!data.contains(char(kIac))) return data;
    QByteArray out;
    out.reserve(data.size() + data.count(char(kIac)));
    for (char c : data) {
        out.append(c);
        if (quint8(c) == kIac) out.append(c);
    }
    return out;
}

QByteArray TelnetCodec::command(ComCommand c, const QByteArray& value) {
    QByteArray out;
    out.append(char(kIac)).append(char(kSb)).append(char(kComPort)).append(char(quint8(c)));
    // Only the value is escaped: the framing IACs must stay single to be read as commands.
    out.append(escape(value));
    out.append(char(kIac)).append(char(kSe));
    return out;
}

QByteArray TelnetCodec::baudValue(quint32 baud) {
    // Highest byte first: 115200 is 0x0001C200, giving 00 01 C2 00.
    QByteArray v(4, '\0');
    for (int i = 0; i < 4; ++i)
        v[i] = char(quint8(baud >> (24 - 8 * i)));
    return v;
}

quint32 TelnetCodec::baudOf(const QByteArray& value) {
    // 0 means the value was not four bytes long.
    if (value.size() != 4) return 0;
    quint32 baud = 0;
    // Without the cast, a signed char C2 would widen to FFFFFFC2 and overwrite the bytes already
    // shifted up.
    for (char c : value)
        baud = (baud << 8) | quint8(c);
    return baud;
}
