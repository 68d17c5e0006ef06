// The committed icon files: an .ico with the three images, the PNGs the
// desktop uses, and the window carrying the same picture.
#include "qarn5rs.h"

#include <QImageReader>
#include <QtEndian>
#include <QtTest>

namespace {
// Each path in these tests is built from this folder, which the build passes in as a macro.
const QString kDir = QStringLiteral(QARN5RS_RESOURCES);

// Four fields of one icon directory entry. The defaulted comparison lets icoDirectory() check the
// whole list with a single QCOMPARE.
struct Entry {
    int width, height, colours, bits;
    bool operator==(const Entry&) const = default;
};

// Collects the distinct colours of an image, whatever its pixel format, by converting it to ARGB
// first.
QSet<QRgb> coloursOf(const QImage& image) {
    QSet<QRgb> out;
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < argb.height(); ++y)
        for (int x = 0; x < argb.width(); ++x) {
            const QRgb c = argb.pixel(x, y);
            // A fully transparent pixel can still carry red, green and blue values. Folding them
            // to 0 makes 0x00ffffff and 0x00000000 count as one colour, "transparent".
            out.insert(qAlpha(c) == 0 ? 0u : c);
        }
    return out;
}

constexpr QRgb kWhite = 0xffffffff, kCyan = 0xff00ffff, kGrey = 0xff808080, kBlack = 0xff000000;
} // namespace

class TestIcon : public QObject {
    Q_OBJECT
private slots:
    void icoDirectory();
    void images_data();
    void images();
    void largerSizes_data();
    void largerSizes();
    void windowIcon();
};

void TestIcon::icoDirectory() {
    QFile f(kDir + "/qarn5rs.ico");
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QByteArray d = f.readAll();
    // The header takes 6 bytes and the three entries 16 each, 54 in total. The last field read
    // below ends at byte 54, so no read of the directory can run past the data.
    QVERIFY(d.size() > 6 + 3 * 16);
    // Through quint8, because a plain char may be signed and a byte above 127 would come out
    // negative.
    const auto u8 = [&](int at) { return int(quint8(d[at])); };
    const auto u16 = [&](int at) { return int(qFromLittleEndian<quint16>(d.constData() + at)); };
    QCOMPARE(u16(0), 0);
    QCOMPARE(u16(2), 1); // icon
    QCOMPARE(u16(4), 3);
    QList<Entry> entries;
    for (int i = 0; i < 3; ++i) {
        // Entries start at bytes 6, 22 and 38. Within one, width, height and colour count are
        // single bytes, bits per pixel is at +6, data size at +8 and data offset at +12.
        const int at = 6 + 16 * i;
        entries.append({u8(at), u8(at + 1), u8(at + 2), u16(at + 6)});
        const quint32 size = qFromLittleEndian<quint32>(d.constData() + at + 8);
        const quint32 offset = qFromLittleEndian<quint32>(d.constData() + at + 12);
        QVERIFY(offset + size <= quint32(d.size()));
    }
    // The order matters as well as the values: images() picks its pictures by the same index.
    QCOMPARE(entries, (QList<Entry>{{32, 32, 16, 4}, {16, 16, 16, 4}, {32, 32, 2, 1}}));
}

void TestIcon::images_data() {
    QTest::addColumn<int>("index");
    QTest::addColumn<int>("size");
    QTest::addColumn<bool>("mono");
    QTest::newRow("32x32 16 colours") << 0 << 32 << false;
    QTest::newRow("16x16 16 colours") << 1 << 16 << false;
    QTest::newRow("32x32 2 colours") << 2 << 32 << true;
}

void TestIcon::images() {
    QFETCH(int, index);
    QFETCH(int, size);
    QFETCH(bool, mono);
    QImageReader reader(kDir + "/qarn5rs.ico");
    QVERIFY(reader.jumpToImage(index));
    const QImage image = reader.read();
    QVERIFY2(!image.isNull(), qPrintable(reader.errorString()));
    QCOMPARE(image.size(), QSize(size, size));
    const QSet<QRgb> colours = coloursOf(image);
    QVERIFY(colours.contains(0)); // transparent around the slanted window
    QVERIFY(colours.contains(kWhite));
    if (mono) {
        // Equality, not containment: a single grey or cyan pixel in the two-colour image fails.
        // The row ends here because the PNG of this size is compared with the 16-colour image.
        QCOMPARE(colours, (QSet<QRgb>{0, kWhite, kBlack}));
        return;
    }
    QVERIFY(colours.contains(kCyan));
    QVERIFY(colours.contains(kGrey));
    // Sixteen palette colours plus the 0 that stands for transparent.
    QVERIFY(colours.size() <= 17);
    // The desktop's PNG of this size is the same picture.
    const QImage png(QStringLiteral("%1/icons/%2/qarn5rs.png").arg(kDir).arg(size));
    // Checked before the loop so that every pixel read is inside both images. A PNG that failed to
    // load has size 0x0 and stops here.
    QCOMPARE(png.size(), image.size());
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            const QRgb a = image.pixel(x, y), b = png.pixel(x, y);
            QCOMPARE(qAlpha(a) == 0 ? 0u : a, qAlpha(b) == 0 ? 0u : b);
        }
}

void TestIcon::largerSizes_data() {
    QTest::addColumn<int>("size");
    for (int size : {48, 64, 128, 256})
        QTest::newRow(qPrintable(QString::number(size))) << size;
}

// The desktop's larger icons: the 32-pixel picture drawn at that size, in
// the same colours. Sampled at each 32-pixel cell's centre, the areas
// agree; the outline stays one pixel wide, so its pixels are left out.
void TestIcon::largerSizes() {
    QFETCH(int, size);
    const QImage big(QStringLiteral("%1/icons/%2/qarn5rs.png").arg(kDir).arg(size));
    const QImage small(QStringLiteral("%1/icons/32/qarn5rs.png").arg(kDir));
    QCOMPARE(big.size(), QSize(size, size));
    // Equal sets mean that no blended shades came in at the larger size, as smooth scaling would
    // produce.
    QCOMPARE(coloursOf(big), coloursOf(small));
    const double k = size / 32.0;
    int differ = 0;
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) {
            const QRgb a = small.pixel(x, y);
            // With size 48, k is 1.5: column 0 samples pixel 0 and column 31 samples int(47.25) =
            // 47, the last one. With 256, column 0 samples pixel 4, the middle of an 8-pixel cell.
            const QRgb b = big.pixel(int((x + 0.5) * k), int((y + 0.5) * k));
            if (a == kBlack || b == kBlack) continue;
            if ((qAlpha(a) == 0 ? 0u : a) != (qAlpha(b) == 0 ? 0u : b)) ++differ;
        }
    // Integer division makes the limit 34, so at most 33 of the 1024 cells may differ.
    QVERIFY2(differ < 32 * 32 / 30, qPrintable(QString::number(differ)));
}

void TestIcon::windowIcon() {
    // Braces, since with round brackets this would declare a function instead of a window.
    QARN5RS window{PortMap()};
    const QIcon icon = window.windowIcon();
    for (int size : {16, 32, 48, 64, 128, 256}) {
        const QImage shown = icon.pixmap(size, size).toImage();
        const QImage png(QStringLiteral("%1/icons/%2/qarn5rs.png").arg(kDir).arg(size));
        // Comparing QImages takes the pixel format into account, so both sides are brought to the
        // same one first.
        QCOMPARE(shown.convertToFormat(QImage::Format_ARGB32),
                 png.convertToFormat(QImage::Format_ARGB32));
    }
}

QTEST_MAIN(TestIcon)
#include "tst_icon.moc"
