#pragma once
// The real window for the benchmarks: COMn mapped to ptys (and to paths
// that do not exist, or to a server on 127.0.0.1), messages kept instead of
// shown in a modal box.
#include "benchutil.h"
#include "messagesink.h"
#include "portmaps.h"
#include "qarn5rs.h"
#include "recvpane.h"

#include <QCoreApplication>
#include <QStringList>
#include <QWindow>
#include <memory>

namespace bench {

class KeptMessages : public MessageSink {
public:
    QStringList texts;
    void show(const QString& text) override { texts << text; }
};

struct Window {
    explicit Window(const QByteArray& ports) {
        window = std::make_unique<QARN5RS>(PortMap::parse(QString::fromLocal8Bit(ports)));
        window->view().setMessageSink(&messages);
    }
    RecvPane* pane() const { return window->findChild<RecvPane*>(QStringLiteral("txtrecv")); }
    // Shows the window and handles events until the platform has exposed it
    // (at most 10 s).
    bool show() {
        window->show();
        for (const auto start = Clock::now(); msSince(start) < 10000;) {
            if (window->windowHandle() && window->windowHandle()->isExposed()) return true;
            QCoreApplication::processEvents();
        }
        return false;
    }

    // Handles events until COM1 is open (at most 10 s): a remote port opens
    // once its connection is made, which may be after the window shows.
    bool waitOpen() {
        for (const auto start = Clock::now(); msSince(start) < 10000;) {
            if (window->comm().PortOpen()) return true;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        }
        return false;
    }

    KeptMessages messages;
    std::unique_ptr<QARN5RS> window;
};

} // namespace bench
