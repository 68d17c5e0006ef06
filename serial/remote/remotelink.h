#pragma once
// One connection to a port on another machine, RFC 2217 over TCP. It is
// made ahead of the open that takes it: connect, Telnet negotiation, the
// server's signature asked, the line settings sent and their answers
// collected, each step bounded and none of them waiting, since the socket's
// signals and the link's timers move it on. It settles once, ready or failed
// with a reason in the operator's words. An open adopts it and from then on
// the server's bytes are the line's; unadopted (before the open, or parked
// between two opens of one job) it reads what the server sends and drops it.
#include "commerror.h"
#include "linesettings.h"
#include "remoteaddress.h"
#include "serialbackend.h"
#include "telnetcodec.h"
#include <QTimer>
#include <functional>
#include <memory>

class QTcpSocket;

class RemoteLink {
public:
    RemoteLink(const QString& url, const LineSettings& settings, int connectMsec, int answerMsec);
    ~RemoteLink();
    RemoteLink(const RemoteLink&) = delete;
    RemoteLink& operator=(const RemoteLink&) = delete;

    void start(); // onSettled may come before it returns
    bool settled() const { return step_ == Step::Ready || step_ == Step::Failed; }
    bool failed() const { return step_ == Step::Failed; }
    QString why() const { return why_; } // when failed
    const QString& url() const { return url_; }
    bool connected() const;

    void adopt();
    void park();
    // Settings the answers were collected for are compared with them and a
    // refused one throws; other settings are sent and their answers checked
    // when they come (a refusal then is one line on standard error).
    void configure(const LineSettings& s);
    void setLine(ModemLine line, bool on);
    void write(const QByteArray& bytes);
    qsizetype queuedBytes() const;
    void discardInput();
    bool readAvailable(QByteArray& into, qsizetype max);

    // What the server said of itself: the raw text, bounded, escaped by whoever shows it.
    QString signature() const { return signature_; }
    bool secure() const { return secure_; }
    QString subject() const { return subject_; }

    std::function<void()> onSettled;   // once
    std::function<void()> onReadable;  // while adopted: bytes or the end wait
    std::function<void()> onDescribed; // the signature came

private:
    enum class Step { Idle, Connecting, Negotiating, Answering, Ready, Failed };
    void negotiate();
    void readable();
    void drain();
    void advance();
    void closed();
    void probe();
    void fail(const QString& why);
    void settle(Step step);
    void pump(QByteArray& into, qsizetype max);
    void answered();
    void answersDue();
    void check(bool refuseNow);
    void controlUnconfirmed();
    void sayUnconfirmed(const QString& what);
    void send(const QByteArray& bytes);
    void tune();
    void quickAck();
    void dropSocket();
    QString connectFailure() const;
    QString noAnswer() const;
    QString lostReason() const;

    const QString url_;
    const int connectMsec_, answerMsec_;
    RemoteAddress address_;
    LineSettings asked_; // the settings last sent
    TelnetCodec codec_;
    std::unique_ptr<QTcpSocket> socket_;
    Step step_ = Step::Idle;
    bool settledOnce_ = false;
    QString why_;
    bool adopted_ = false;
    bool checking_ = false;              // settings sent while open, answers not yet checked
    QByteArray said_;                    // the server's first data before it settled, bounded
    bool heard_ = false;                 // any byte from the server, Telnet's included
    std::unique_ptr<QObject> probe_;     // a TLS probe runs under it, and goes with the link
    quint8 dtrAsked_ = 0, rtsAsked_ = 0; // SET-CONTROL values not yet answered
    bool saidUnconfirmed_ = false;
    bool described_ = false;
    QString signature_, subject_;
    bool secure_ = false;
    QTimer deadline_, answerTimer_, controlTimer_;
    QObject events_; // the context of the socket's queued signals: they end with the link
};
