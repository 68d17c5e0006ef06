#pragma once
// Which device node stands behind COM1..COM16. The environment variable
// QARN5RS_PORTS ("COM1=/dev/pts/3,COM5=/dev/ttyUSB0") replaces the whole map.
#include <QMap>
#include <QString>
#include <QStringList>
#include <QStringView>

// Port texts: "COM" and the number in decimal, no blank, no leading zero.
QString portText(short port); // "COM12"
// 12 for "COM12" ("com12" too), 0 for anything that is not COM1 to COM16 so
// written: no sign, blank or leading zero.
short portNumber(QStringView text);

class PortMap {
public:
    static constexpr short kFirst = 1;
    static constexpr short kLast = 16;

    // COM1-4 /dev/ttyS0-3, COM5-12 /dev/ttyUSB0-7, COM13-16 /dev/ttyACM0-3.
    static PortMap defaults();
    // Parses text; each malformed entry is described in problems and skipped.
    static PortMap parse(const QString& text, QStringList* problems = nullptr);
    // QARN5RS_PORTS when set (even empty), else defaults(); problems go to
    // stderr. Only main reads the environment; everything else is handed a map.
    static PortMap fromEnvironment();

    QString path(short port) const { return paths_.value(port); } // empty: no device
    void set(short port, const QString& path) { paths_.insert(port, path); }
    QString describe() const; // "COM1=/dev/ttyS0,..." in port order

private:
    QMap<short, QString> paths_;
};
