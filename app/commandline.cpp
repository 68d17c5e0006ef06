/*
 * Turns the program's arguments into answers, settings or complaints. One option table, built by
 * configure(), is shared by the four functions that parse, and each makes a parser of its own, so
 * no parse result is carried from one call to the next. answerInfoOptions() serves the questions
 * that need no window and hands back an exit status, with -1 meaning that the start goes on; the
 * functions after it read what the window's start needs or ignores. Texts are translated at the
 * moment they are built, so installTranslations() has to run before them to have an effect.
 */
#include "commandline.h"

#include "capturefile.h"
#include "messagesink.h"
#include "openreason.h"
#include "portlist.h"
#include "portmap.h"
#include "portregistry.h"
#include "recordaction.h"
#include "remotefile.h"
#include "saveaction.h"
#include "report.h"
#include "scriptcommands.h"
#include "sessionlog.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QGuiApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QRegularExpression>
#include <QTranslator>
#include <cstdio>

namespace {
// The context of the command line's texts in the catalogues.
struct CommandLine {
    // Gives the struct a static tr() with the context "CommandLine". The direct
    // QCoreApplication::translate("CommandLine", ...) calls below look in the same context, so
    // renaming the struct would part the two and lose translations.
    Q_DECLARE_TR_FUNCTIONS(CommandLine)
};

// The menu entry as the menu shows it: no mnemonic, "(&S)" or "&S".
QString saveEntryName() {
    // The bracketed form has to go first: "Save(&S)" becomes "Save", whereas taking the & out
    // first would leave "Save(S)", which the pattern no longer matches. "&Save" has no brackets
    // and loses its & in the second step.
    return saveEntryText().remove(QRegularExpression(QStringLiteral("\\(&.\\)"))).remove(u'&');
}

QString recordEntryName() {
    // The same two steps in the same order as in saveEntryName().
    return recordEntryText().remove(QRegularExpression(QStringLiteral("\\(&.\\)"))).remove(u'&');
}

// "COM5=/dev/ttyUSB0  0403:6001 FT1234 (FT232R USB UART)", one a line; a
// remote port's URL without its options.
QString mapText(const PortMap& map) {
    QStringList lines;
    for (short n : map.ports()) {
        const PortEntry e = map.entry(n);
        const QString path = shownPortPath(e.path);
        QString line = portText(n) + u'=' + path;
        // The identity is added only where it says more than the path; a port whose identity is
        // its shown path would otherwise have it printed twice.
        if (e.identity != path) line += QStringLiteral("  ") + e.identity;
        const QString product = productName(e);
        if (!product.isEmpty()) line += QStringLiteral(" (%1)").arg(product);
        lines << line;
    }
    // The separator carries the two spaces of indent because the help text puts them before its
    // placeholder for the first line only. The lines after it get theirs here.
    return lines.isEmpty() ? CommandLine::tr("(no ports)") : lines.join(QStringLiteral("\n  "));
}

// One translated text a paragraph, so that a change to one leaves the
// others' translations standing.
QString description(const PortMap& map, const QString& stateFile, const QString& remoteFile) {
    // Only picks the wording in front of the map. It is true as soon as the variable exists, even
    // with an empty value.
    const bool fixed = qEnvironmentVariableIsSet("QARN5RS_PORTS");
    const QString capture = capturePath().isEmpty()
                                ? CommandLine::tr("(none: there is no home directory)")
                                : QDir::toNativeSeparators(capturePath());
    // Where a paragraph takes two strings, arg(a, b) puts both in at one pass. Chained calls would
    // search the first inserted text again, and a path or product name with "%2" in it would be
    // altered. A translation must keep the placeholders, though it may change their order.
    const QStringList paragraphs{
        CommandLine::tr(
            "Tries out the QARN-5RS serial device and its RS-USB variant: finds the serial\n"
            "ports COM1 to COM16 that open, opens COM1 at 9600,n,8,1 and shows every byte\n"
            "the device sends. Ctrl+Shift+F runs the QARN-5RSU port search."),
        CommandLine::tr("Saving: Ctrl+S, or \"%1\" in the receive pane's context menu,\n"
                        "writes the pane's text and CR LF to the capture file, replacing it:\n"
                        "  %2")
            .arg(saveEntryName(), capture),
        CommandLine::tr(
            "The capture file is UTF-8, the system's encoding, while the pane shows each\n"
            "received byte from 80 to FF as its character in the Windows-1252 code page:\n"
            "such a byte is saved as that character in UTF-8, two or three bytes, not as\n"
            "the byte itself."),
        CommandLine::tr(
            "COM numbers: COM1 to COM4 are the machine's own serial ports (ttyS0 to\n"
            "ttyS3, or the board's UARTs). A USB or other added adapter gets a number\n"
            "from COM5 up that stays its own, by its USB ids and serial number (or its\n"
            "socket, where it has none): a free one of COM5 to COM8, which the option\n"
            "buttons reach, else the one of those whose adapter is away and unseen\n"
            "longest, and COM9 to COM16 only while COM5 to COM8 are all plugged in.\n"
            "The numbers are kept in\n"
            "  %1\n"
            "Delete a device's line there to forget it. --list-ports lists them.")
            .arg(stateFile.isEmpty() ? CommandLine::tr("(none: there is no home directory)")
                                     : stateFile),
        CommandLine::tr(
            "Ports: QARN5RS_PORTS replaces the whole map of COM numbers to devices, e.g.\n"
            "  QARN5RS_PORTS=COM1=/dev/ttyUSB0,COM3=/dev/pts/5\n"
            "A number it does not list has no device. The map in effect%1:\n"
            "  %2")
            .arg(fixed ? CommandLine::tr(" (from QARN5RS_PORTS)")
                       : CommandLine::tr(" (read from the kernel)"),
                 mapText(map)),
        CommandLine::tr(
            "Remote ports: a COM number can stand for a serial port on another machine\n"
            "that a server gives over RFC 2217 (Telnet com-port control), one line a\n"
            "port in\n"
            "  %1\n"
            "the number and the URL, blank lines and lines beginning with # skipped:\n"
            "  COM6 rfc2217://HOST:PORT\n"
            "  COM7 rfc2217+tls://HOST:PORT?ca=/path/ca.pem&cert=/path/me.pem&key=/path/me.key\n"
            "over TLS: the server's certificate checked against ca= (else the system's CAs)\n"
            "and HOST; cert= and key= a client certificate, the key yours and mode 600.\n"
            "It is read again when it changes, and only while it and its directory are\n"
            "yours and nobody else may write them; a line it cannot use is said on\n"
            "standard error. Its numbers are never given to a device here, and one that\n"
            "the board's own serial port holds is refused. With QARN5RS_PORTS set, the\n"
            "file is not read: COM6=rfc2217://HOST:PORT goes in the map instead.")
            .arg(remoteFile.isEmpty() ? CommandLine::tr("(none: there is no home directory)")
                                      : shownName(remoteFile)),
        CommandLine::tr(
            "Demo: --demo starts two simulated devices, qarn5rs-sim from the program's\n"
            "own directory, a QARN-5RS on COM1 and a QARN-5RSU on COM5, and runs the\n"
            "window on them instead of the map; they end with the window."),
        CommandLine::tr(
            "Session log: --log FILE, or Ctrl+L and \"%1\" in the receive pane's context\n"
            "menu, records every write to the device and every block read from it, one\n"
            "line each with the local time, > to the device, < from it, the bytes in hex\n"
            "and as the pane shows them; events (port opened, lost, back, DTR and RTS)\n"
            "as lines beginning with #. The file is made with mode 0600 and appended\n"
            "to; a link in its place is refused. Recording stops at %2 MiB or a full disk.")
            .arg(recordEntryName())
            .arg(SessionLog::kLimit / (1024 * 1024)),
        CommandLine::tr(
            "Without the window: --send enq|read|version sends the command on --port\n"
            "(default COM1) as the program opens it at start, waits at most --timeout\n"
            "milliseconds (default %1) for the answer to end at its CR (ENQ: at its ACK)\n"
            "and prints it as the pane shows it, or in hex with --hex; --log FILE records\n"
            "it. Exit status: 0 answered, 1 no complete answer in time (what came is\n"
            "printed), 2 the port could not be opened, 64 a usage error, 73 the log\n"
            "could not be opened. --find sends ENQ to each port that opens and prints\n"
            "those that answered ACK; exit status 0 when any did, else 1.")
            .arg(SendRequest::kDefaultTimeoutMsec),
        CommandLine::tr("The toolkit's own options work too: -style NAME, -platform NAME,\n"
                        "-display HOST:N and the others that Qt programs take."),
    };
    return paragraphs.join(QStringLiteral("\n\n"));
}

// "-style" is one option, not -s -t -y -l -e, as the toolkit reads it.
void configure(QCommandLineParser& parser, const QString& text) {
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    // Empty for the callers that only parse. The full text needs a port scan, so
    // answerInfoOptions() sets it later, and only for the help.
    parser.setApplicationDescription(text);
    parser.addHelpOption();
    parser.addVersionOption();
    parser.addOption(QCommandLineOption(
        QStringLiteral("demo"),
        QCoreApplication::translate("CommandLine", "Run on two simulated devices (qarn5rs-sim).")));
    parser.addOption(QCommandLineOption(
        QStringLiteral("list-ports"),
        QCoreApplication::translate(
            "CommandLine", "List the COM numbers and the devices behind them; open none.")));
    // An entry with a third text takes a value, the others are plain switches. The parsers that
    // want just one option need the whole table too: in "--log --demo" the second word is the
    // value of --log, and a parser that did not know --log would take it for the demo switch.
    parser.addOptions({
        {QStringLiteral("log"), CommandLine::tr("Record the session to FILE (appended; mode 0600)."),
         CommandLine::tr("FILE")},
        {QStringLiteral("send"),
         CommandLine::tr("Without the window: send enq, read or version and print the answer."),
         CommandLine::tr("COMMAND")},
        {QStringLiteral("port"), CommandLine::tr("The port for --send (default COM1)."), CommandLine::tr("COMn")},
        {QStringLiteral("timeout"),
         CommandLine::tr("How long --send waits for the answer, in milliseconds (default 1000)."), CommandLine::tr("MS")},
        {QStringLiteral("hex"), CommandLine::tr("--send prints the answer in hex.")},
        {QStringLiteral("find"), CommandLine::tr("Without the window: list the ports whose device answers ENQ.")},
    });
}

// Says what is wrong and where to look, both on standard error so that standard output stays free
// for answers, and returns the status for the caller to pass on.
int usageError(const QString& why) {
    std::fprintf(stderr, "qarn5rs: %s\n", qPrintable(why));
    std::fprintf(stderr, "qarn5rs: %s\n",
                 qPrintable(CommandLine::tr("qarn5rs --help lists the options")));
    return kUsage;
}

// Whether the command line asks for --send or --find, however it parsed:
// a "--send" without its value is theirs to refuse, not the window's.
bool scriptCommandTyped(const QStringList& arguments) {
    for (const QString& a : arguments.mid(1)) {
        // Cuts the value off, so "--send=enq" is compared as "--send".
        const QString name = a.section(u'=', 0, 0);
        if (name == QLatin1String("--send") || name == QLatin1String("--find")) return true;
    }
    return false;
}

// --send and --find, checked whole before any port is touched.
int answerScriptCommands(const QCommandLineParser& parser, bool parsed, PortRegistry& ports) {
    const bool send = parser.isSet(QStringLiteral("send"));
    const bool find = parser.isSet(QStringLiteral("find"));
    // parse() fails for an unknown option as well as for a missing value. With no unknown names
    // left to blame, the parser's own text describes the failure, as for a bare "--send"; unknown
    // names get their message further down.
    if (!parsed && scriptCommandTyped(QCoreApplication::arguments()) &&
        parser.unknownOptionNames().isEmpty())
        return usageError(parser.errorText());
    const QStringList sendOnly{QStringLiteral("port"), QStringLiteral("timeout"),
                               QStringLiteral("hex")};
    if (!send) {
        // These three mean nothing without --send, so "--hex" alone, or "--find --port COM2", ends
        // as a usage error instead of being dropped silently.
        for (const QString& name : sendOnly)
            if (parser.isSet(name))
                return usageError(CommandLine::tr("--%1 goes with --send").arg(name));
        // Neither command was asked for: -1 lets answerInfoOptions() go on to its remaining
        // options.
        if (!find) return -1;
    }
    if (send && find) return usageError(CommandLine::tr("--send and --find go one at a time"));
    // Stricter than the window's start, which reports such options and carries on. The toolkit's
    // options are not in the table either, so "--send enq -style NAME" is refused here.
    if (!parser.unknownOptionNames().isEmpty())
        return usageError(
            CommandLine::tr("unknown option '%1'").arg(parser.unknownOptionNames().first()));
    if (!parser.positionalArguments().isEmpty())
        return usageError(
            CommandLine::tr("argument '%1': the program takes none").arg(parser.positionalArguments().first()));
    if (find) {
        if (parser.isSet(QStringLiteral("log")))
            return usageError(CommandLine::tr("--log goes with --send or the window, not --find"));
        // The first scan on this path, reached only after the refusals above; a mistyped command
        // line therefore causes none.
        return runFind(ports.scan());
    }
    // Starts from the request's own defaults; port and timeout are overwritten below only when
    // their options were given.
    SendRequest request;
    const QString command = parser.value(QStringLiteral("send"));
    if (!parseCommandName(command, &request.command))
        return usageError(
            CommandLine::tr("--send takes enq, read or version, not '%1'").arg(command));
    if (parser.isSet(QStringLiteral("port")) &&
        !parsePortName(parser.value(QStringLiteral("port")), &request.port))
        return usageError(CommandLine::tr("--port takes COM1 to COM16, not '%1'")
                              .arg(parser.value(QStringLiteral("port"))));
    if (parser.isSet(QStringLiteral("timeout"))) {
        bool ok = false;
        request.timeoutMsec = parser.value(QStringLiteral("timeout")).toInt(&ok);
        // ok is false for text that is no number and for one too large for an int, so the range
        // test sees only real values. The upper limit is one hour: 3600000 passes, 0 and 3600001
        // are refused.
        if (!ok || request.timeoutMsec < 1 || request.timeoutMsec > 3600000)
            return usageError(
                CommandLine::tr("--timeout takes milliseconds from 1 to 3600000, not '%1'")
                    .arg(parser.value(QStringLiteral("timeout"))));
    }
    request.hex = parser.isSet(QStringLiteral("hex"));
    // Without --log this is an empty string, since the option has no default value.
    request.logPath = parser.value(QStringLiteral("log"));
    return runSend(ports.scan(), request);
}
} // namespace

void setApplicationIdentity() {
    // The title is decoded as UTF-8, so its source must stay in that encoding.
    QCoreApplication::setApplicationName(QString::fromUtf8(kAppTitle));
    // QStringLiteral needs a literal, so the build must define QARN5RS_VERSION as a quoted string.
    // --version prints what is set here.
    QCoreApplication::setApplicationVersion(QStringLiteral(QARN5RS_VERSION));
    // The desktop entry's name: Wayland docks match the window by it.
    QGuiApplication::setDesktopFileName(QStringLiteral("qarn5rs"));
}

int answerInfoOptions(PortRegistry& ports) {
    const QStringList arguments = QCoreApplication::arguments();
    // Only the program's name, or not even that: nothing can have been asked for.
    if (arguments.size() < 2) return -1;
    QCommandLineParser parser;
    configure(parser, QString());
    // Options of the toolkit's are unknown here; the window's start sees to them.
    const bool parsed = parser.parse(arguments);
    // The ports are read only for the answers that give them: --version
    // touches neither sysfs nor the numbers' state file.
    const QString stateFile =
        ports.isFixed() ? PortRegistry::defaultStateFile() : ports.stateFile();
    // --help-all too: the toolkit's options are listed in its own manual.
    if (parser.isSet(QStringLiteral("help")) || parser.isSet(QStringLiteral("help-all"))) {
        // With a fixed map the help still names the usual file, by its default path.
        const QString remoteFile = ports.isFixed() ? RemoteFile::defaultPath() : ports.remoteFile();
        // Help is tested first and so wins over the other options: "--help --send enq" sends
        // nothing.
        parser.setApplicationDescription(description(ports.scan(), stateFile, remoteFile));
        std::fputs(qPrintable(parser.helpText()), stdout);
        return 0;
    }
    // Status 0 is an answer too, hence the test for >= 0; only -1 goes on to the options below.
    // With --send present, --list-ports and --version are not looked at.
    if (const int status = answerScriptCommands(parser, parsed, ports); status >= 0) return status;
    if (parser.isSet(QStringLiteral("list-ports"))) {
        const PortMap map = ports.scan(); // before held(), which it fills
        const QStringList lines = portListing(describedRemotes(map), ports.held());
        std::printf("%s\n", qPrintable(portListingHeader()));
        for (const QString& line : lines)
            std::printf("%s\n", qPrintable(line));
        // The header has been printed by now and the status stays 0: an empty list is a valid
        // answer, and the remark goes out through report(), apart from the listing.
        if (lines.isEmpty())
            report(QCoreApplication::translate("CommandLine", "no serial ports"));
        return 0;
    }
    if (parser.isSet(QStringLiteral("version"))) {
        // The command's name, as GNU tools give it; the application's name
        // is the window's.
        std::printf("qarn5rs %s\n", qPrintable(QCoreApplication::applicationVersion()));
        return 0;
    }
    return -1;
}

QString logRequested(const QStringList& arguments) {
    QCommandLineParser parser;
    configure(parser, QString());
    // The result is ignored on purpose of the flow here: an unknown option makes parse() return
    // false, yet the options it knows are still recorded. Given twice, as in "--log a --log b",
    // the last value counts.
    parser.parse(arguments);
    return parser.value(QStringLiteral("log"));
}

bool demoRequested(const QStringList& arguments) {
    QCommandLineParser parser;
    configure(parser, QString());
    // As in logRequested(), a failed parse does not matter; what was recognised can still be asked
    // for.
    parser.parse(arguments);
    return parser.isSet(QStringLiteral("demo"));
}

void reportIgnoredArguments(const QStringList& arguments) {
    QCommandLineParser parser;
    configure(parser, QString());
    parser.parse(arguments);
    for (const QString& name : parser.unknownOptionNames()) {
        // As it was typed: -name, --name or --name=value.
        QString typed = name;
        // The parser gives names without dashes or value, so the argument is looked up again. For
        // "--colour=red" the name is "colour": the cut at = gives "--colour", stripping the dashes
        // gives "colour", and the whole argument is shown. When several match, the last is shown;
        // when none does, the bare name stands.
        for (const QString& a : arguments.mid(1)) {
            QString bare = a.section(u'=', 0, 0);
            while (bare.startsWith(u'-'))
                bare.remove(0, 1);
            if (a.startsWith(u'-') && bare == name) typed = a;
        }
        report(CommandLine::tr("unknown option '%1' ignored (qarn5rs --help lists them)")
                   .arg(shownName(typed)));
    }
    // The parser has already taken out the program's name and the values that belong to known
    // options, so the FILE of "--log FILE" does not turn up here.
    for (const QString& argument : parser.positionalArguments())
        report(CommandLine::tr("argument '%1' ignored: the program takes none")
                   .arg(shownName(argument)));
}

// The system's language (LANGUAGE, LC_ALL, LC_MESSAGES, LANG), not the
// default locale that main sets for the window's numbers.
void installTranslations(QCoreApplication& app) {
    const QLocale language = QLocale::system();
    // The order matters: Qt searches the translator installed last first, so the program's
    // catalogue comes before Qt's own where both have a text.
    const std::pair<QString, QString> catalogues[] = {
        {QStringLiteral("qtbase"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)},
        {QStringLiteral("qarn5rs"), QStringLiteral(":/i18n")},
    };
    for (const auto& [name, folder] : catalogues) {
        // The application owns the translator, which must outlive this function because installing
        // it does not copy it.
        auto* catalogue = new QTranslator(&app);
        // The load tries the language's full name before shorter ones, for example
        // qarn5rs_de_AT.qm and then qarn5rs_de.qm. If nothing fits, the translator is dropped and
        // the texts stay as written in the source.
        if (catalogue->load(language, name, QStringLiteral("_"), folder))
            QCoreApplication::installTranslator(catalogue);
        else
            delete catalogue;
    }
}
