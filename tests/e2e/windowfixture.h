#pragma once
// The real window on ptys: a port map built from Pty objects, messages
// recorded instead of shown, and the controls found by their names.
#include "messagesink.h"
#include "portmaps.h"
#include "qarn5rs.h"
#include "recvpane.h"
#include <QAbstractButton>
#include <QLabel>
#include <QListWidget>
#include <QTest>
#include <memory>

struct Message {
    QString text;
    bool windowVisible;
    QString status; // the status line while the message was up
};

class Recorder : public MessageSink {
public:
    QList<Message> messages;
    QWidget* window = nullptr;
    QLabel* status = nullptr;
    void show(const QString& text) override {
        messages.append({text, window && window->isVisible(), status ? status->text() : QString()});
    }
    QStringList texts() const {
        QStringList out;
        for (const Message& m : messages)
            out << m.text;
        return out;
    }
};

// Builds the window with COMn mapped to the given ptys; nothing else exists.
class WindowFixture {
public:
    explicit WindowFixture(PtyPorts ports) : WindowFixture(mapOnto(ports)) {}
    // A QARN5RS_PORTS text, read as the program reads it.
    explicit WindowFixture(const QByteArray& portMap)
        : WindowFixture(PortMap::parse(QString::fromUtf8(portMap))) {}
    explicit WindowFixture(PortMap ports) {
        window = std::make_unique<QARN5RS>(std::move(ports));
        recorder.window = window.get();
        recorder.status = label();
        view().setMessageSink(&recorder);
    }
    void loadAndShow() {
        window->load();
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    }

    template <class T = QWidget> T* find(const char* name) const {
        return window->findChild<T*>(QString::fromLatin1(name));
    }
    QLabel* label() const { return find<QLabel>("Label"); }
    QString status() const { return label()->text(); }
    QString pane() const { return find<RecvPane>("txtrecv")->text(); }
    QAbstractButton* button(const char* name) const { return find<QAbstractButton>(name); }
    void click(const char* name) const { QTest::mouseClick(button(name), Qt::LeftButton); }
    QStringList ports() const {
        QStringList out;
        auto* list = find<QListWidget>("list_port");
        for (int i = 0; i < list->count(); ++i)
            out << list->item(i)->text();
        return out;
    }
    QString selectedOption() const {
        QString out;
        for (int n = 1; n <= 8; ++n)
            if (button(qPrintable(QStringLiteral("Optcom%1").arg(n)))->isChecked())
                out += QStringLiteral("Optcom%1").arg(n);
        return out;
    }
    int boxState(const char* name) const {
        return view().boxState(QByteArrayView(name) == "chkdtr" ? LineBox::Dtr : LineBox::Rts);
    }
    SerialComm& comm() const { return window->comm(); }
    WindowView& view() const { return window->view(); }

    std::unique_ptr<QARN5RS> window;
    Recorder recorder;
};
