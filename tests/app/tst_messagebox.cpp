// The window's messages: the real modal box once, and the sink that tests
// use in its place.
#include "qarn5rs.h"
#include "recordingsink.h"

#include <QAbstractButton>
#include <QMessageBox>
#include <QTimer>
#include <QtTest>

class TestMessageBox : public QObject {
    Q_OBJECT
private slots:
    void realBox();
    void sinkReplacesBox();
};

void TestMessageBox::realBox() {
    QARN5RS window;
    struct Seen {
        bool found = false;
        QString title, text;
        QMessageBox::Icon icon = QMessageBox::Critical;
        QMessageBox::StandardButtons buttons;
        int buttonCount = 0;
        bool modal = false;
    } seen;
    // Look for the box while exec() runs, note what it shows, press OK.
    QTimer poll;
    QElapsedTimer waited;
    waited.start();
    connect(&poll, &QTimer::timeout, this, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box) {
            if (waited.elapsed() > 30000) {
                poll.stop();
                QApplication::exit(1);
            }
            return;
        }
        poll.stop();
        seen = {true,          box->windowTitle(),     box->text(),
                box->icon(),   box->standardButtons(), int(box->buttons().size()),
                box->isModal()};
        box->button(QMessageBox::Ok)->click();
    });
    poll.start(20);
    window.message(QString::fromUtf8("COM 1 통신포트 없습니다."));
    QVERIFY(seen.found);
    QCOMPARE(seen.title, QString("qarn-5rs"));
    QCOMPARE(seen.text, QString::fromUtf8("COM 1 통신포트 없습니다."));
    QCOMPARE(seen.icon, QMessageBox::NoIcon);
    QCOMPARE(seen.buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
    QCOMPARE(seen.buttonCount, 1);
    QVERIFY(seen.modal);
    QCOMPARE(QApplication::activeModalWidget(), nullptr);
}

void TestMessageBox::sinkReplacesBox() {
    QARN5RS window;
    RecordingSink sink;
    window.setMessageSink(&sink);
    window.message(QStringLiteral("one"));
    window.message(QStringLiteral("two"));
    QCOMPARE(sink.messages, (QStringList{"one", "two"}));
    QCOMPARE(QApplication::activeModalWidget(), nullptr);
}

QTEST_MAIN(TestMessageBox)
#include "tst_messagebox.moc"
