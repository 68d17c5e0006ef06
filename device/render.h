#pragma once
// Turning received bytes into the receive pane's text. Pure code: given a
// block and the window state it says what to do to the pane and status line.
#include <QByteArrayView>
#include <QString>
#include <QStringView>
#include <optional>

struct RecvState {
    qint16 crflag = 0;     // 1 after a CR: the next block starts on an empty pane
    qint16 ackwait = 0;    // 1 while the handshake search waits for ACK
    qint16 searchport = 0; // the port the handshake search moved to
};

struct Rendered {
    bool clearFirst = false;       // empty the pane before appending
    QString text;                  // to append, once, even when empty
    std::optional<QString> status; // new status line, when an ACK ended the search
};

// Renders one block and advances state. Never yields a character below
// U+0020 or U+007F: control bytes become "[STX]"-style mnemonics.
Rendered renderBlock(QByteArrayView block, RecvState& state);

// The one character a non-control byte (32..126, 128..255) stands for;
// U+FFFD for a control byte, which shows as a mnemonic instead.
QChar byteChar(unsigned char byte);

// How many characters of text from at on belong to the mnemonic that at
// falls inside ("[SOH]" from "[S" on: 3), 0 when at is between two byte
// renderings; a place to cut rendered text is one where this is 0. Text
// that only looks like a mnemonic counts as one. Reads a mnemonic's length
// either side of at.
qsizetype insideRendering(QStringView text, qsizetype at);

QString connectedText(qint16 port); // "QARN-5RSU 연결된 포트 COM12"
