// On a Korean system the program's own texts are Korean, from its built-in
// catalogue, and the toolkit's are too: the receive pane's context menu and
// the message box's button, from Qt's catalogue as the program installs it.
#include "commandline.h"
#include "panemenu.h"
#include "qarn5rs.h"
#include "recordingsink.h"
#include "recvpane.h"
#include "saveaction.h"
#include "windowtexts.h"

#include <QLibraryInfo>
#include <QMessageBox>
#include <QPushButton>
#include <QtTest>

namespace {
// One syllable in the precomposed Hangul range is enough, since a Korean label may also carry a
// Latin mnemonic such as (&S). Empty or purely Latin text gives false, which is what an
// untranslated label would do.
bool hangul(const QString& text) {
    for (QChar c : text)
        if (c.unicode() >= 0xAC00 && c.unicode() <= 0xD7A3) return true;
    return false;
}
} // namespace

class TestTranslations : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void ownTexts();
    void contextMenu();
    void messageBoxButton();
};

void TestTranslations::initTestCase() {
    // A failure here makes Qt Test skip the remaining tests, so a wrong locale shows up once and
    // not as a string of wrong texts.
    QCOMPARE(QLocale::system().language(), QLocale::Korean);
}

void TestTranslations::ownTexts() {
    QCOMPARE(saveEntryText(), QString::fromUtf8("savemsr.txt로 저장(&S)"));
    QCOMPARE(messageText(DeviceMessage::PortNotOpen),
             QString::fromUtf8("통신포트가 열려 있지 않습니다."));
    QCOMPARE(portLostText(5), QString::fromUtf8("COM5 포트 연결이 끊어졌습니다."));
    // The reason is translated on its own, in the WriteReason context, and then inserted into the
    // translated sentence, so both lookups have to succeed.
    QCOMPARE(writeFailedText(1, QCoreApplication::translate("WriteReason",
                                                            "the line has stopped taking bytes")),
             QString::fromUtf8("COM1 포트에 쓰지 못했습니다: 회선이 더 이상 바이트를 받지 않습니다"));
    // The window's fixed messages are not translated.
    QCOMPARE(messageText(LineMessage::NoCom1), QString::fromUtf8("COM 1 통신포트 없습니다."));
}

namespace {
// Tests only that the file is present; whether installTranslations loaded it is left to the tests
// that follow.
bool haveQtCatalogue() {
    return QFile::exists(QLibraryInfo::path(QLibraryInfo::TranslationsPath) + "/qtbase_ko.qm");
}
const char* const kNoQtCatalogue =
    "Qt's Korean catalogue is not installed (Debian: qt6-translations-l10n)";
} // namespace

void TestTranslations::contextMenu() {
    if (!haveQtCatalogue()) QSKIP(kNoQtCatalogue);
    RecordingSink sink;
    QARN5RS window{PortMap()};
    window.view().setMessageSink(&sink);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QStringList texts;
    // The entries are picked by object name because their text is the very thing under test.
    QVERIFY(withPaneMenu(window.findChild<RecvPane*>("txtrecv"), [&texts](QMenu* menu) {
        for (QAction* a : menu->actions())
            if (a->objectName() == "edit-copy" || a->objectName() == "select-all")
                texts << a->text();
    }));
    // Without this count, a menu lacking both entries would leave the loop below with nothing to
    // check and the test would pass.
    QCOMPARE(texts.size(), 2);
    for (const QString& t : texts)
        QVERIFY2(hangul(t), qPrintable(t));
}

void TestTranslations::messageBoxButton() {
    if (!haveQtCatalogue()) QSKIP(kNoQtCatalogue);
    QMessageBox box(QMessageBox::NoIcon, "qarn-5rs", "text", QMessageBox::Ok);
    const QString ok = box.button(QMessageBox::Ok)->text();
    QVERIFY2(hangul(ok), qPrintable(ok));
}

int main(int argc, char** argv) {
    // The system's language, as a Korean desktop session sets it.
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANGUAGE"})
        qunsetenv(name);
    // LANG has the lowest precedence of these variables, so it decides the language only once the
    // others are unset. All of this comes before QApplication, and the catalogues are installed
    // before any test builds a widget, so that the widget's texts are looked up in them.
    qputenv("LANG", "ko_KR.UTF-8");
    QApplication app(argc, argv);
    installTranslations(app);
    TestTranslations test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_translations.moc"
