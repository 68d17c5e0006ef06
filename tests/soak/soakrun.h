#pragma once
// One soak run: the simulator streams seeded random bytes at the line rate
// into the real window on COM1 while a command goes out every few seconds;
// every receive event is checked against the stream model, and at the end
// the figures are printed with PASS or FAIL for each claim.
#include "messagesink.h"
#include "procstatus.h"
#include "streammodel.h"
#include "testprocess.h"
#include <QElapsedTimer>
#include <QObject>
#include <QProcess>
#include <QTimer>
#include <memory>

class QARN5RS;
class RecvPane;

struct SoakOptions {
    int seconds = 60;
    QString sim; // the qarn5rs-sim binary
    quint64 seed = 1;
    int commandMsec = 3000;     // one command this often
    int streamDelayMsec = 3000; // the window must be up before the stream starts
};

class SoakRun : public QObject, public MessageSink {
    Q_OBJECT
public:
    explicit SoakRun(SoakOptions options);
    ~SoakRun() override;
    // 0 when every claim holds; kLateWindow when the window came up too
    // late for the stream, so that nothing was checked.
    int run();
    static constexpr int kLateWindow = 3;

    void show(const QString& text) override; // a message box would have come up

private:
    void onReceive();
    void sendCommand();
    void progress();
    void fail(const QString& why);
    void finish();

    SoakOptions opt_;
    TestProcess sim_;
    std::unique_ptr<StreamModel> model_;
    std::unique_ptr<QARN5RS> window_;
    RecvPane* pane_ = nullptr;
    QString paneText_;
    QTimer commandTimer_, progressTimer_, quietTimer_, deadlineTimer_;
    QElapsedTimer clock_;     // from the end of load
    QElapsedTimer streaming_; // from the first receive event
    qint64 lastEventMsec_ = 0;
    Memory start_;
    qsizetype longestPane_ = 0;
    int commands_ = 0;
    QString failure_;
    bool finishing_ = false;
};
