#pragma once
// PortReturn: opens the port again by itself when the device that went away
// while it was open comes back. It is the same device only when the port map
// gives the same identity at the same number: another device that takes the
// same device file is left alone. Where the identity is only a path (a map
// given as text), the node the path reaches now must be the device that was
// opened (the same device number), and a pty never is: its number goes to
// the next terminal anyone opens, named directly or through a link. The port is opened with what SerialComm
// holds (its settings) and DTR and RTS as the boxes show, and the status line
// says "COMn PORT ON" as a port change does. Any choice the operator made
// meanwhile (a write of CommPort or PortOpen, which ends SerialComm::lost())
// stands: nothing is reopened then.
//
// A node the kernel has just made can be root's until udev gives it its
// group, so a refused permission is tried again for a while before the
// refusal is reported (through SerialComm::openFailed, as any open's).
//
// A port on another machine sends no device event when its server is back:
// it is tried again by itself, after 1 s, then 2 s, 4 s and so on up to
// 30 s between tries, each its connection made first (SerialComm::whenReady),
// until it opens or the operator's own choice ends SerialComm::lost().
#include "lineview.h"
#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

class SerialComm;

class PortReturn : public QObject {
    Q_OBJECT
public:
    static constexpr int kPermissionWaitMsec = 2000;
    static constexpr int kPermissionStepMsec = 200;
    static constexpr int kRemoteFirstMsec = 1000;
    static constexpr int kRemoteLastMsec = 30000;

    PortReturn(SerialComm& com, LineView& view, QObject* parent = nullptr);

    // The port map may have changed: reopen the lost port if its device is back.
    void check();

signals:
    void reopened(short port);

private:
    void lost(short port);
    bool open(short port);
    void retryRemote();

    SerialComm& com_;
    LineView& view_;
    short openPort_ = 0;
    QString openIdentity_; // of the device at openPort_ when it opened
    // What the path of a port known by its path reached when it opened:
    // a device's number, and whether it was a pty; no device: not known.
    struct Node {
        bool known = false;
        bool pty = false;
        quint64 rdev = 0;
    };
    Node openNode_;
    short lostPort_ = 0;
    QString lostIdentity_;
    Node lostNode_;
    QElapsedTimer refusedSince_; // the node first refused us
    QByteArray toldNode_;        // the node whose refusal was reported
    QTimer retry_;
    QTimer remoteRetry_;
    int remoteDelay_ = 0; // before the next try of a lost remote port
};
