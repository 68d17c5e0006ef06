/*
 * Turns the operator's text file of remote ports into a list of number, URL and line number. The
 * file is read whole through privatefile and then checked line by line; a bad line adds a problem
 * and is skipped, while the others still count. Reporting the problems is left to the caller.
 */
#include "remotefile.h"
#include "homedirectory.h"
#include "openreason.h"
#include "portmap.h"
#include "privatefile.h"
#include "remoteaddress.h"
#include <QRegularExpression>
#include <QSet>
#include <utility>

RemoteFile::RemoteFile(QString path) : path_(std::move(path)) {}

QString RemoteFile::defaultPath() {
    const QString base = baseDirectory("XDG_CONFIG_HOME", QStringLiteral(".config"));
    return base.isEmpty() ? QString() : base + QStringLiteral("/qarn5rs/remote");
}

QString RemoteFile::lineProblem(int line, const QString& why) const {
    return tr("%1: line %2: %3").arg(shownName(path_)).arg(line).arg(why);
}

QList<RemoteLine> RemoteFile::read(QStringList* problems) const {
    QList<RemoteLine> lines;
    if (path_.isEmpty()) return lines;
    QByteArray content;
    QString error;
    // A missing file is normal and adds no problem. After Failed, content may be partial, so none
    // of it is used.
    switch (privatefile::read(path_, kFileLimit, &content, &error, privatefile::FileOwner::Us)) {
    case privatefile::ReadResult::Missing:
        return lines;
    case privatefile::ReadResult::Failed:
        *problems << tr("%1; no remote ports are read from it").arg(shownName(error));
        return lines;
    case privatefile::ReadResult::Read:
        break;
    }
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    QSet<short> given;
    const QList<QByteArray> raw = content.split('\n');
    for (qsizetype i = 0; i < raw.size(); ++i) {
        // Counted from 1 over all lines, blank ones and comments included, so that it matches what
        // an editor shows.
        const int number = int(i + 1);
        // An editor may have left a CR or blanks at the end.
        const QString text = QString::fromUtf8(raw[i]).trimmed();
        if (text.isEmpty() || text.startsWith(u'#')) continue;
        // The text is trimmed already, so no empty field arises at either end. A remark after the
        // URL makes more than two fields and has the line refused.
        const QStringList fields = text.split(blanks);
        const auto refuse = [&](const QString& why) { *problems << lineProblem(number, why); };
        if (fields.size() != 2) {
            refuse(tr("expected COMn and an rfc2217:// URL"));
            continue;
        }
        const short port = portNumber(fields[0]);
        QString why;
        if (port == 0)
            refuse(tr("%1 is not a port number (COM1 to COM16)").arg(shownName(fields[0])));
        else if (!RemoteAddress::isRemote(fields[1]))
            refuse(tr("not an rfc2217 URL"));
        else if (!RemoteAddress::parse(fields[1], &why))
            refuse(tr("%1: %2").arg(shownPortPath(fields[1]), why));
        else if (given.contains(port))
            refuse(tr("%1 given twice").arg(portText(port)));
        else {
            // A number is taken only by a line that passed every check: a COM9 line with a bad URL
            // leaves COM9 to a later one, and of two good ones the first stands.
            given.insert(port);
            lines.append({port, fields[1], number});
        }
    }
    return lines;
}
