#pragma once
// Our standard error, into a file, for as long as the object lives.
#include "files.h"
#include <QStringList>
#include <QTemporaryFile>
#include <cstdio>
#include <unistd.h>

class StderrCapture {
public:
    StderrCapture() {
        std::fflush(stderr);
        file_.open();
        saved_ = ::dup(STDERR_FILENO);
        ::dup2(file_.handle(), STDERR_FILENO);
    }
    ~StderrCapture() {
        std::fflush(stderr);
        ::dup2(saved_, STDERR_FILENO);
        ::close(saved_);
    }
    StderrCapture(const StderrCapture&) = delete;
    StderrCapture& operator=(const StderrCapture&) = delete;
    // Our program's own lines so far (the toolkit's warnings left out).
    QStringList lines() {
        std::fflush(stderr);
        QStringList out;
        for (const QString& line :
             QString::fromLocal8Bit(fileContent(file_.fileName())).split(u'\n'))
            if (line.startsWith("qarn5rs: ")) out << line;
        return out;
    }

private:
    QTemporaryFile file_;
    int saved_ = -1;
};
