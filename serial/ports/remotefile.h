#pragma once
// The ports on other machines that the operator keeps for good, in a small
// text file of theirs ($XDG_CONFIG_HOME/qarn5rs/remote):
//
//   # a comment line; blank lines are skipped
//   COM6  rfc2217://rack-7.lab:4001
//
// a COM number and a URL, separated by blanks. The file decides where the
// program connects, so it is read only when it and its directory are ours
// and nobody else may write them (a link in its place is not followed, a
// FIFO not waited on), and only up to kFileLimit bytes.
#include <QCoreApplication>
#include <QList>
#include <QString>
#include <QStringList>

struct RemoteLine {
    short port = 0;
    QString url;  // as written, options included
    int line = 0; // from 1
};

class RemoteFile {
    Q_DECLARE_TR_FUNCTIONS(RemoteFile)

public:
    static constexpr qint64 kFileLimit = 64 * 1024;

    explicit RemoteFile(QString path);
    // $XDG_CONFIG_HOME/qarn5rs/remote, XDG_CONFIG_HOME defaulting to
    // .config in homeDirectory(); empty when there is no home.
    static QString defaultPath();

    // The lines it can use, in the file's order. Each line it cannot use
    // and a file it may not read is one text in problems, naming the file
    // (and the line); a missing file is no problem.
    QList<RemoteLine> read(QStringList* problems) const;

    // "FILE: line N: why", as problems have it.
    QString lineProblem(int line, const QString& why) const;

private:
    QString path_;
};
