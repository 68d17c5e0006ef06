// On a Korean system the toolkit's own texts are Korean too: the receive
// pane's context menu and the message box's button, from Qt's catalogue
// as the program installs it.
#include "commandline.h"
#include "panemenu.h"
#include "qarn5rs.h"
#include "recordingsink.h"
#include "recvpane.h"

#include <QLibraryInfo>
#include <QMessageBox>
#include <QPushButton>
#include <QtTest>

namespace {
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
    void contextMenu();
    void messageBoxButton();
};

void TestTranslations::initTestCase() {
    const QString catalogue = QLibraryInfo::path(QLibraryInfo::TranslationsPath) + "/qtbase_ko.qm";
    if (!QFile::exists(catalogue))
        QSKIP(qPrintable(catalogue + " is not installed (Debian: qt6-translations-l10n)"));
    QCOMPARE(QLocale::system().language(), QLocale::Korean);
}

void TestTranslations::contextMenu() {
    RecordingSink sink;
    QARN5RS window{PortMap()};
    window.view().setMessageSink(&sink);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QStringList texts;
    QVERIFY(withPaneMenu(window.findChild<RecvPane*>("txtrecv"), [&texts](QMenu* menu) {
        for (QAction* a : menu->actions())
            if (a->objectName() == "edit-copy" || a->objectName() == "select-all")
                texts << a->text();
    }));
    QCOMPARE(texts.size(), 2);
    for (const QString& t : texts)
        QVERIFY2(hangul(t), qPrintable(t));
}

void TestTranslations::messageBoxButton() {
    QMessageBox box(QMessageBox::NoIcon, "qarn-5rs", "text", QMessageBox::Ok);
    const QString ok = box.button(QMessageBox::Ok)->text();
    QVERIFY2(hangul(ok), qPrintable(ok));
}

int main(int argc, char** argv) {
    // The system's language, as a Korean desktop session sets it.
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANGUAGE"})
        qunsetenv(name);
    qputenv("LANG", "ko_KR.UTF-8");
    QApplication app(argc, argv);
    installToolkitTranslations(app);
    TestTranslations test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_translations.moc"
