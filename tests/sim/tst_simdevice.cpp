// The real qarn5rs-sim on a real pty, seen from the program's side.
#include "files.h"
#include "simanswers.h"
#include "simprocess.h"
#include <QElapsedTimer>
#include <QFile>
#include <QSerialPort>
#include <QTemporaryDir>
#include <QTest>

class TestSimDevice : public QObject {
    Q_OBJECT

private:
    QTemporaryDir dir_;

    // The file's path, or empty when it could not be written.
    QString writeFile(const QString& name, const QByteArray& bytes) {
        const QString path = dir_.filePath(name);
        return putFile(path, bytes) ? path : QString();
    }

private slots:
    void initTestCase() { QVERIFY(dir_.isValid()); }

    void answers_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QList<QByteArray>>("writes");
        QTest::addColumn<QByteArray>("expected");
        const QStringList rs{"--variant", "rs"}, rsu{"--variant", "rsu"};
        QTest::newRow("ENQ, rs") << rs << QList<QByteArray>{"\x05"} << kAck;
        QTest::newRow("ENQ, rsu") << rsu << QList<QByteArray>{"\x05"} << kAck;
        QTest::newRow("read, default variant") << QStringList{} << QList{kReadCommand} << kRead;
        QTest::newRow("read, rsu") << rsu << QList{kReadCommand} << kRead;
        QTest::newRow("version, rsu") << rsu << QList{kVersionCommand} << kVersion;
        // Answers come in order, so a lone ACK shows the query drew nothing.
        QTest::newRow("version ignored, rs")
            << rs << QList<QByteArray>{kVersionCommand, "\x05"} << kAck;
        QTest::newRow("read split over two writes")
            << rs << QList<QByteArray>{"/RD", "1/"} << kRead;
        QTest::newRow("version one byte a write")
            << rsu << QList<QByteArray>{"\x1b", "+", "#"} << kVersion;
        QTest::newRow("noise before a command")
            << rs << QList<QByteArray>{QByteArray("xyz\xff\x85\x00\r\n", 8), kReadCommand} << kRead;
        QTest::newRow("ENQ breaks into a read")
            << rs << QList<QByteArray>{"/RD", "\x05", "1/\x05"} << kAck + kAck;
        QTest::newRow("three commands in one write")
            << rsu << QList<QByteArray>{"\x05/RD1/\x1b+#"} << kAck + kRead + kVersion;
        QTest::newRow("unpaced") << QStringList{"--no-pacing"}
                                 << QList<QByteArray>{kReadCommand.repeated(4)}
                                 << kRead.repeated(4);
    }

    // The port is opened without touching its settings: the simulator's raw
    // mode is what keeps CR a CR and stops the pty echoing.
    void answers() {
        QFETCH(QStringList, args);
        QFETCH(QList<QByteArray>, writes);
        QFETCH(QByteArray, expected);
        SimProcess sim(args);
        QVERIFY(sim.ok());
        SlavePort port(sim.slavePath());
        QVERIFY(port.ok());
        qint64 written = 0;
        for (const QByteArray& w : writes) {
            QVERIFY(port.write(w));
            // Read on its own before the next comes.
            QVERIFY(sim.waitTaken(written += w.size()));
        }
        QCOMPARE(port.read(expected.size()), expected);
        QCOMPARE(port.drain(), QByteArray());
    }

    void pacing_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QByteArray>("command");
        QTest::addColumn<QByteArray>("expected");
        QTest::newRow("answer of 96 bytes")
            << QStringList{} << kReadCommand.repeated(4) << kRead.repeated(4);
        QTest::newRow("stream of 96 bytes")
            << QStringList{"--stream", "96"} << QByteArray() << pattern(96);
    }

    // 96 bytes of 10 bit times at 9600 baud take 100 ms. Only a lower bound:
    // a slow machine may take longer.
    void pacing() {
        QFETCH(QStringList, args);
        QFETCH(QByteArray, command);
        QFETCH(QByteArray, expected);
        if (args.size() == 2) args[1] = writeFile("stream96", pattern(96));
        QElapsedTimer clock;
        clock.start(); // before the start: the stream begins as soon as the path is out
        SimProcess sim(args);
        QVERIFY(sim.ok());
        SlavePort port(sim.slavePath());
        QVERIFY(port.ok());
        if (!command.isEmpty()) {
            clock.restart();
            QVERIFY(port.write(command));
        }
        QCOMPARE(port.read(expected.size()), expected);
        const qint64 took = clock.elapsed();
        QVERIFY2(took >= 90, qPrintable(QString("took %1 ms").arg(took)));
    }

    void stream_data() {
        QTest::addColumn<bool>("paced");
        QTest::newRow("paced") << true;
        QTest::newRow("unpaced") << false;
    }

    // A stream is sent as it is, commands in it included, and the device
    // goes on answering after it.
    void stream() {
        QFETCH(bool, paced);
        QByteArray bytes;
        for (int i = 0; i < 256; ++i)
            bytes += char(i);
        bytes += "\x05/RD1/\x1b+#";
        QStringList args{"--variant", "rsu", "--stream", writeFile("all", bytes)};
        if (!paced) args << "--no-pacing";
        SimProcess sim(args);
        QVERIFY(sim.ok());
        SlavePort port(sim.slavePath());
        QVERIFY(port.ok());
        QCOMPARE(port.read(bytes.size()), bytes);
        QCOMPARE(port.drain(), QByteArray());
        QVERIFY(port.write("\x05"));
        QCOMPARE(port.read(1), kAck);
    }

    // With no one reading, the pty fills up; the simulator then waits and
    // drops nothing, and an answer overtakes the rest of the stream.
    void streamWaitsForTheReader() {
        const QByteArray bytes = pattern(1 << 20);
        SimProcess sim({"--no-pacing", "--stream", writeFile("big", bytes)});
        QVERIFY(sim.ok());
        SlavePort port(sim.slavePath());
        QVERIFY(port.ok());
        QVERIFY(port.waitFull());
        QVERIFY(port.write("\x05"));
        QByteArray got = port.read(bytes.size() + 1, 60000);
        QCOMPARE(got.size(), bytes.size() + 1);
        QCOMPARE(got.count('\x06'), 1);
        const qsizetype at = got.indexOf('\x06');
        QVERIFY2(at < bytes.size(), "the ACK waited for the whole stream");
        QVERIFY(got.remove(at, 1) == bytes);
        QCOMPARE(sim.process().state(), QProcess::Running);
    }

    void randomStreamFollowsTheSeed() {
        auto run = [](const QString& seed) {
            SimProcess sim({"--no-pacing", "--random", "5000", "--seed", seed});
            SlavePort port(sim.slavePath());
            QByteArray got = port.read(5000);
            return got + port.drain();
        };
        const QByteArray first = run("7");
        QCOMPARE(first.size(), 5000);
        QCOMPARE(run("7"), first);
        QVERIFY(run("8") != first);
        QVERIFY(first.count(first.at(0)) < 200); // not one byte over and over
    }

    void streamDelay() {
        QElapsedTimer clock;
        clock.start();
        SimProcess sim({"--no-pacing", "--stream-delay", "300", "--stream", writeFile("one", "Z")});
        QVERIFY(sim.ok());
        SlavePort port(sim.slavePath());
        QVERIFY(port.ok());
        QCOMPARE(port.read(1), QByteArray("Z"));
        QVERIFY2(clock.elapsed() >= 300, qPrintable(QString::number(clock.elapsed())));
    }

    void reopen_data() {
        QTest::addColumn<bool>("serialPort");
        QTest::newRow("open(2) and close(2)") << false;
        QTest::newRow("QSerialPort") << true;
    }

    // Port discovery opens and closes every port; the simulator must still
    // answer afterwards. Some rounds close the port with an answer unread.
    void reopen() {
        QFETCH(bool, serialPort);
        SimProcess sim({"--variant", "rsu", "--no-pacing"});
        QVERIFY(sim.ok());
        qint64 written = 0;
        for (int i = 0; i < 200; ++i) {
            if (i % 10 == 0) written += serialPort ? 1 : kReadCommand.size();
            if (serialPort) {
                QSerialPort p(sim.slavePath());
                QVERIFY2(p.open(QIODevice::ReadWrite), qPrintable(p.errorString()));
                if (i % 10 == 0) QCOMPARE(p.write("\x05"), qint64(1));
                if (i % 10 == 0) QVERIFY(p.waitForBytesWritten(5000));
                p.close();
            } else {
                SlavePort p(sim.slavePath());
                QVERIFY(p.ok());
                if (i % 10 == 0) QVERIFY(p.write(kReadCommand));
            }
        }
        QCOMPARE(sim.process().state(), QProcess::Running);

        QSerialPort p(sim.slavePath());
        QVERIFY(p.open(QIODevice::ReadWrite));
        QVERIFY(p.setBaudRate(9600) && p.setDataBits(QSerialPort::Data8) &&
                p.setParity(QSerialPort::NoParity) && p.setStopBits(QSerialPort::OneStop));
        QVERIFY(sim.waitTaken(written)); // and the answers to them are out
        QVERIFY(p.clear(QSerialPort::Input));
        QCOMPARE(p.write("\x05/RD1/\x1b+#"), qint64(9));
        const QByteArray expected = kAck + kRead + kVersion;
        QByteArray got;
        while (got.size() < expected.size() && p.waitForReadyRead(10000))
            got += p.readAll();
        QCOMPARE(got, expected);
    }
};

QTEST_GUILESS_MAIN(TestSimDevice)
#include "tst_simdevice.moc"
