#pragma once
// The capture file that savedata writes: the receive pane's text and CR LF.
#include <QString>
#include <stdexcept>

// A capture that could not be written. The earlier file, if any, is left whole.
class CaptureError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// $HOME/savemsr.txt.
QString capturePath();

// Replaces the file at path with text, in UTF-8 (the system's encoding), and CR LF.
// Throws CaptureError when the file cannot be written.
void writeCapture(const QString& path, const QString& text);
