#pragma once
// The program's own lines on standard error, one shape for all of them.
#include <QString>

// Writes "qarn5rs: text" and a newline to standard error, at once: the
// line is there when the program ends or blocks next.
void report(const QString& text);

// The system's words for an errno value ("No such file or directory").
QString errnoText(int err);
