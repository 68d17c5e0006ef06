#pragma once
// The guest's side of the driver tests: asks the host that runs the virtual
// machine to look at its trace or to pull or plug the USB adapter, and waits
// until it has. Requests go out on standard error (the guest's console) as
// "@@<token> <verb> <args>"; the host answers with the file ack/<token> in
// the run folder, shared with the guest.
#include <QString>
#include <QStringList>

namespace hostlink {
// The shared run folder; empty when not running inside the machine.
QString runDir();
// The host's answer, or an empty list when it did not answer in time.
QStringList request(const QString& verb, const QStringList& args = {});

// The lines as the host saw them in the trace, since the last cut.
struct Evidence {
    bool answered = false;
    QString verdict;   // "ok", or what differed from `expect`
    QString state;     // "uart.dtr=1 uart.rts=1 uart.line=9600,n,8,1 ..."
    QString uartSteps; // modem control register values written, in order
    QString usbSteps;  // FTDI modem control values sent, in order
};
// Ends a stretch of the run: expect holds KEY=VALUE pairs the state must show.
Evidence cut(const QString& name, const QStringList& expect = {});

// Fails the test unless the host answered the cut and found what it expected.
#define VERIFY_EVIDENCE(evidence)                                                                  \
    do {                                                                                           \
        const hostlink::Evidence e_ = (evidence);                                                  \
        QVERIFY2(e_.answered, "the host did not answer");                                          \
        QVERIFY2(e_.verdict == QLatin1String("ok"), qPrintable(e_.verdict + u'\n' + e_.state));    \
    } while (false)

// The line boxes' clicks from both on, and the lines each leaves: each
// click switches its line and leaves the other alone.
struct LineBoxStep {
    const char* box;
    bool dtr, rts;
};
inline constexpr LineBoxStep kLineBoxSteps[] = {
    {"chkdtr", false, true}, {"chkrts", false, false}, {"chkdtr", true, false}, {"chkrts", true, true}};

// The machine's two lines under test, COM1 on the 16550 and COM5 on the FTDI
// adapter: the prefix of a line's keys in the evidence ("uart" or "usb"),
// the keys that say its modem lines, and a test's data column "port" with
// a row for each.
QString driverOf(short port);
QStringList modemLines(const QString& driver, bool dtr, bool rts);
void addPortRows();

bool unplug();                     // the adapter is pulled (device_del)
bool plug(const QString& chardev); // an adapter on the host's chardev is plugged in
} // namespace hostlink

// Waits until path exists (or no longer does); false after msec.
bool waitForNode(const QString& path, bool present, int msec = 30000);
// Lets a user that is not root open the tty at path.
bool openToAll(const QString& path);
// The modem lines a serial-core driver holds for its port n ("RTS|DTR"),
// from /proc/tty/driver/<driver>: the 8250's ttyS<n> unless told.
QString uartLines(int n, const QString& driver = QStringLiteral("serial"));
// Process CPU time so far, in seconds.
double cpuSeconds();
