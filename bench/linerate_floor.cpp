// The floor the line-rate benchmark measures the program against: a bare
// window with a plain text box that appends each read at once, as simple as
// a serial monitor can be. It shows the same text (each byte rendered as the
// program renders it) but never empties: each answer goes on a line of its
// own, so that the box only ever lays out short lines.
// usage: linerate_floor DEVICE
#include "quitsignals.h"
#include "render.h"

#include <QApplication>
#include <QPlainTextEdit>
#include <QSerialPort>
#include <cstdio>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: linerate_floor DEVICE\n");
        return 2;
    }
    QSerialPort port(QString::fromLocal8Bit(argv[1]));
    port.setBaudRate(9600);
    if (!port.open(QIODevice::ReadWrite)) {
        std::fprintf(stderr, "linerate_floor: cannot open %s\n", argv[1]);
        return 1;
    }
    // The benchmark ends us with SIGTERM: closing the port first removes
    // QSerialPort's lock file, which a death by the signal would leave.
    unloadOnQuitSignals([&port] { port.close(); });
    QPlainTextEdit edit;
    edit.setWindowTitle(QStringLiteral("linerate floor"));
    edit.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    edit.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    edit.setUndoRedoEnabled(false);
    edit.resize(697, 145);
    RecvState state;
    QObject::connect(&port, &QSerialPort::readyRead, &edit, [&] {
        QString text = renderBlock(port.readAll(), state).text;
        text.replace(QStringLiteral("[CR]"), QStringLiteral("[CR]\n"));
        edit.moveCursor(QTextCursor::End);
        edit.insertPlainText(text);
    });
    edit.show();
    return app.exec();
}
