// The window's side of the remote ports: their file written, changed and
// emptied while the window runs reaches its map and the option's tooltip
// without a restart, and what a server says of itself (its signature, its
// certificate's subject) reaches the tooltips escaped and bounded, and only
// while the number stands for the URL it was told for.
#include "files.h"
#include "hotplug.h"
#include "portlist.h"
#include "portregistry.h"
#include "windowfixture.h"
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <memory>

namespace {
// An empty sysfs tree and dev directory, the remote file's directory not
// yet made; the window on the map they give and its hot-plug watch.
struct Machine {
    QTemporaryDir dir;
    QString remote = dir.filePath("config/qarn5rs/remote");
    PortRegistry registry{dir.filePath("sys"), dir.filePath("dev"),
                          dir.filePath("state/qarn5rs/ports"), remote};
    std::unique_ptr<WindowFixture> f;
    std::unique_ptr<HotPlug> hotplug;

    bool start() {
        if (!dir.isValid() || !QDir().mkpath(dir.filePath("sys")) ||
            !QDir().mkpath(dir.filePath("dev")))
            return false;
        f = std::make_unique<WindowFixture>(registry.scan());
        hotplug = std::make_unique<HotPlug>(f->comm(), f->view(), registry, false);
        return true;
    }
    bool write(const QByteArray& content) const { return putOwnFile(remote, content); }
    QString tip(short port) const {
        return f->button(qPrintable(QStringLiteral("Optcom%1").arg(port)))->toolTip();
    }
};
} // namespace

class TstRemoteShown : public QObject {
    Q_OBJECT
private slots:
    void fileSeenWithoutRestart();
    void serverTextsEscaped();
};

void TstRemoteShown::fileSeenWithoutRestart() {
    Machine m;
    QVERIFY(m.start());
    QCOMPARE(m.f->comm().portMap().ports(), QList<short>{});
    // Its directory is made after the start, with the file.
    QVERIFY(m.write("COM6 rfc2217://127.0.0.1:4001\n"));
    QTRY_COMPARE(m.f->comm().portMap().path(6), "rfc2217://127.0.0.1:4001");
    QCOMPARE(m.tip(6), "rfc2217://127.0.0.1:4001\nremote port over rfc2217");
    // Written again in place: the number moves.
    QVERIFY(m.write("COM7 rfc2217://127.0.0.1:4001\n"));
    QTRY_COMPARE(m.f->comm().portMap().path(7), "rfc2217://127.0.0.1:4001");
    QCOMPARE(m.f->comm().portMap().path(6), "");
    QCOMPARE(m.tip(6), "");
    QVERIFY(QFile::remove(m.remote));
    QTRY_COMPARE(m.f->comm().portMap().ports(), QList<short>{});
}

void TstRemoteShown::serverTextsEscaped() {
    Machine m;
    QVERIFY(m.write("COM6 rfc2217://127.0.0.1:4001\nCOM7 rfc2217://127.0.0.1:4002\n"));
    QVERIFY(m.start());
    const QString longest = QString(kDescribedLimit - 1, u'x') + QString::fromUtf8("😀😀");
    m.f->view().setRemoteDescription(6, "ser2net\x1b]0;owned\x07 4.3\nfake", true,
                                     QString::fromUtf8("CN=lab\u202egpj.exe"));
    m.f->view().setRemoteDescription(7, longest, false, "CN=unused");
    QCOMPARE(m.tip(6), "rfc2217://127.0.0.1:4001\nremote port over rfc2217+tls, server "
                       "ser2net\\x1b]0;owned\\x07 4.3 fake, certificate CN=lab\\u202egpj.exe");
    // Cut between code points, never inside a pair; no subject without TLS.
    QCOMPARE(m.tip(7), "rfc2217://127.0.0.1:4002\nremote port over rfc2217, server " +
                           QString(kDescribedLimit - 1, u'x') + QString::fromUtf8("😀…"));
    auto* list = m.f->find<QListWidget>("list_port");
    m.f->view().addPort("COM6");
    QCOMPARE(list->item(0)->toolTip(), m.tip(6));
    // Another server behind the number: what the first one said is gone.
    QVERIFY(m.write("COM6 rfc2217://127.0.0.1:5001\n"));
    QTRY_COMPARE(m.f->comm().portMap().path(6), "rfc2217://127.0.0.1:5001");
    QCOMPARE(m.tip(6), "rfc2217://127.0.0.1:5001\nremote port over rfc2217");
}

QTEST_MAIN(TstRemoteShown)
#include "tst_remoteshown.moc"
