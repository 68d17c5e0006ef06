#pragma once
// Where the receive pane's bound cuts its oldest text: at the start of a
// line, so that the rest wraps as it did, and between two bytes'
// renderings, so that the text that stays (and a capture of it) never
// starts inside a mnemonic. A line starts at each block of the soft-wrapped
// paragraph (softwrap.h) and after each line break inside one.
#include <QtGlobal>

class QTextDocument;

namespace panebound {

struct Cut {
    int position = 0;    // of the document: everything before it goes
    qsizetype chars = 0; // characters of text before it, block boundaries left out
    int lines = 0;       // lines on the screen before it
};

// The first line start at or past atLeast characters of text that does not
// fall inside a mnemonic, looked for up to reach characters further. Where
// every line start there falls inside one (a line that wraps where nothing
// breaks, at one mnemonic's width), the first line start moved past its
// mnemonic: the first line that stays is then shorter. When no line starts
// past atLeast, all but the last line (whatever its length); position 0
// when there is only the one line.
Cut oldestLines(const QTextDocument& document, qsizetype atLeast, qsizetype reach);

} // namespace panebound
