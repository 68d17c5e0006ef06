#pragma once
// The client side of Telnet with the Com Port Control option (RFC 854, 855,
// 856, 858, 2217), without sockets: bytes from the server go in through
// feed(), and what it yields is the line's data, the replies the negotiation
// owes the server, and the server's answers to our com-port commands. Every
// buffer it keeps has a fixed bound, whatever the server sends.
#include <QByteArray>
#include <QList>
#include <array>
#include <bitset>
#include <cstdint>
#include <optional>
#include <utility>

namespace telnet {
inline constexpr quint8 kIac = 255, kDont = 254, kDo = 253, kWont = 252, kWill = 251, kSb = 250,
                        kSe = 240;
inline constexpr quint8 kBinary = 0, kSga = 3, kComPort = 44;
} // namespace telnet

// Client-to-server com-port commands; the server answers each with code + 100.
enum class ComCommand : quint8 {
    Signature = 0,
    SetBaudRate = 1,
    SetDataSize = 2,
    SetParity = 3,
    SetStopSize = 4,
    SetControl = 5,
    NotifyLineState = 6,
    NotifyModemState = 7,
    FlowControlSuspend = 8,
    FlowControlResume = 9,
    SetLineStateMask = 10,
    SetModemStateMask = 11,
    PurgeData = 12,
};
inline constexpr quint8 kServerOffset = 100;
inline constexpr int kComCommands = 13;

// The values RFC 2217 gives its one-byte settings.
namespace comvalue {
inline constexpr quint8 kParityNone = 1, kParityOdd = 2, kParityEven = 3, kParityMark = 4,
                        kParitySpace = 5;
inline constexpr quint8 kStop1 = 1, kStop2 = 2, kStop15 = 3;
inline constexpr quint8 kDtrOn = 8, kDtrOff = 9, kRtsOn = 11, kRtsOff = 12;
inline constexpr quint8 kPurgeReceive = 1, kPurgeTransmit = 2, kPurgeBoth = 3;
} // namespace comvalue

struct ComAnswer {
    ComCommand command;
    QByteArray value;
};

class TelnetCodec {
public:
    // Answers kept in order for takeAnswers(); past it the oldest go.
    static constexpr int kMaxAnswers = 32;

    // A subnegotiation's content kept at most; the rest is dropped (a
    // signature is the longest thing a server has to say).
    static constexpr int kMaxSubnegotiation = 256;

    // What the client says first: BINARY both ways, COM-PORT-OPTION, SGA both ways.
    QByteArray start();

    // Decodes bytes from the server: data goes to data (undoubled), replies
    // the negotiation owes pile up for takeReplies().
    void feed(const QByteArray& bytes, QByteArray& data);
    // Replies to send, emptied. Bounded: each option is refused once at most.
    QByteArray takeReplies();

    // Data for the server: every 0xFF doubled.
    static QByteArray escape(const QByteArray& data);
    // IAC SB COM-PORT-OPTION command value IAC SE, the value's 0xFF doubled.
    static QByteArray command(ComCommand c, const QByteArray& value);
    static QByteArray baudValue(quint32 baud); // four bytes, network order
    static quint32 baudOf(const QByteArray& value);

    // The server's last answer to c since forget(c), if any.
    std::optional<QByteArray> answer(ComCommand c) const { return answers_[size_t(c)]; }
    void forget(ComCommand c) { answers_[size_t(c)].reset(); }
    // Every answer since the last call, in order (two SET-CONTROL answers
    // in one read are both there), emptied.
    QList<ComAnswer> takeAnswers() { return std::exchange(log_, {}); }
    // The last NOTIFY-LINESTATE / NOTIFY-MODEMSTATE values (0 before any).
    quint8 lineState() const { return lineState_; }
    quint8 modemState() const { return modemState_; }

    // Whether the option is in force: ours (WILL acknowledged by DO) or the server's.
    bool local(quint8 option) const { return local_[option]; }
    bool remote(quint8 option) const { return remote_[option]; }
    // The server said DONT COM-PORT-OPTION: it offers no port control.
    bool comPortRefused() const { return comPortRefused_; }

private:
    enum class State { Data, Iac, Verb, Sub, SubIac };
    void negotiate(quint8 verb, quint8 option);
    void subnegotiation();
    void reply(quint8 verb, quint8 option);
    static bool wanted(quint8 option) {
        return option == telnet::kBinary || option == telnet::kSga || option == telnet::kComPort;
    }

    State state_ = State::Data;
    quint8 verb_ = 0;
    QByteArray sub_;
    bool subTooLong_ = false;
    QByteArray replies_;
    std::bitset<256> local_, remote_;           // in force
    std::bitset<256> askedLocal_, askedRemote_; // our WILL / DO not yet answered
    std::bitset<256> refusedLocal_, refusedRemote_;
    bool comPortRefused_ = false;
    std::array<std::optional<QByteArray>, kComCommands> answers_;
    QList<ComAnswer> log_;
    quint8 lineState_ = 0, modemState_ = 0;
};
