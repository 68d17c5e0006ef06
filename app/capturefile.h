#pragma once
// The capture file that savedata writes: the receive pane's text and CR LF.
#include "homedirectory.h"
#include <QString>
#include <stdexcept>

// A capture that could not be written. The earlier file, if any, is left whole.
class CaptureError : public std::runtime_error {
public:
    // code: the errno of the call that failed, 0 when the refusal was the
    // toolkit's own (the target is a directory, say); detail: its words.
    CaptureError(const QString& path, int code, const QString& detail);
    QString path() const { return path_; }
    int code() const { return code_; }
    QString detail() const { return detail_; }

private:
    QString path_;
    int code_;
    QString detail_;
};

// savemsr.txt in homeDirectory(); empty when there is no home directory.
QString capturePath();

// Replaces the file at path with text, in UTF-8 (the system's encoding), and CR LF.
// Throws CaptureError when the file cannot be written, or when path is
// empty (no home directory), with code 0 and that reason.
void writeCapture(const QString& path, const QString& text);
