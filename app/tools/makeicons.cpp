// Draws the program's icon and writes it where the build expects it:
//   qarn5rs_makeicons RESOURCES_DIR
// gives RESOURCES_DIR/qarn5rs.ico (32x32 16 colours, 16x16 16 colours,
// 32x32 2 colours) and RESOURCES_DIR/icons/SIZE/qarn5rs.png for the desktop,
// SIZE 16, 32, 48, 64, 128 and 256, each the 16-colour picture.
// The picture: a white window drawn at a slant, cyan title bar, grey shadow.
#include <QByteArray>
#include <QColor>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QPolygonF>
#include <QVector>
#include <QtEndian>
#include <cstdio>

namespace {
// The sixteen colours every 16-colour icon uses.
const QVector<QRgb> kPalette16 = {
    0xff000000, 0xff800000, 0xff008000, 0xff808000, 0xff000080, 0xff800080, 0xff008080, 0xffc0c0c0,
    0xff808080, 0xffff0000, 0xff00ff00, 0xffffff00, 0xff0000ff, 0xffff00ff, 0xff00ffff, 0xffffffff,
};
const QVector<QRgb> kPalette2 = {0xff000000, 0xffffffff};

// A parallelogram leaning right: the window's outline at the given size.
QPolygonF slanted(double left, double top, double width, double height, double lean) {
    return QPolygonF({QPointF(left + lean, top), QPointF(left + lean + width, top),
                      QPointF(left + width, top + height), QPointF(left, top + height)});
}

// mono: the 2-colour version, where grey and cyan have to become black.
QImage draw(int size, bool mono) {
    QImage image(size, size, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing, false);
    const double s = size / 32.0;
    const double lean = 6 * s;
    const QPolygonF body = slanted(2 * s, 4 * s, 22 * s, 22 * s, lean);
    const QPolygonF shadow = body.translated(3 * s, 3 * s);
    const QPolygonF title =
        slanted(2 * s + lean * 17 / 22.0, 4 * s, 22 * s, 5 * s, lean * 5 / 22.0);

    const QColor black(kPalette16[0]);
    if (mono) {
        // A 50 % dither stands in for grey.
        p.setPen(Qt::NoPen);
        p.setBrush(QBrush(black, Qt::Dense4Pattern));
    } else {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(kPalette16[8]));
    }
    p.drawPolygon(shadow);
    p.setPen(black);
    p.setBrush(QColor(kPalette16[15]));
    p.drawPolygon(body);
    p.setBrush(mono ? black : QColor(kPalette16[14]));
    p.drawPolygon(title);
    p.end();
    return image;
}

// Index of the palette colour nearest to c.
int nearest(QRgb c, const QVector<QRgb>& palette) {
    int best = 0;
    int bestDistance = INT_MAX;
    for (int i = 0; i < palette.size(); ++i) {
        const int dr = qRed(c) - qRed(palette[i]);
        const int dg = qGreen(c) - qGreen(palette[i]);
        const int db = qBlue(c) - qBlue(palette[i]);
        const int d = dr * dr + dg * dg + db * db;
        if (d < bestDistance) bestDistance = d, best = i;
    }
    return best;
}

void put16(QByteArray& out, quint16 v) {
    char b[2];
    qToLittleEndian(v, b);
    out.append(b, 2);
}
void put32(QByteArray& out, quint32 v) {
    char b[4];
    qToLittleEndian(v, b);
    out.append(b, 4);
}

int rowBytes(int width, int bits) {
    return ((width * bits + 31) / 32) * 4;
}

// One icon image: header, palette, colour bits and transparency mask, rows
// bottom-up as bitmaps store them.
QByteArray iconImage(const QImage& image, const QVector<QRgb>& palette, int bits) {
    const int w = image.width();
    const int h = image.height();
    QByteArray out;
    put32(out, 40);
    put32(out, quint32(w));
    put32(out, quint32(2 * h)); // colour bits and mask together
    put16(out, 1);
    put16(out, quint16(bits));
    put32(out, 0);
    put32(out, quint32(h * (rowBytes(w, bits) + rowBytes(w, 1))));
    put32(out, 0);
    put32(out, 0);
    put32(out, quint32(palette.size()));
    put32(out, 0);
    for (QRgb c : palette) {
        out.append(char(qBlue(c)));
        out.append(char(qGreen(c)));
        out.append(char(qRed(c)));
        out.append(char(0));
    }
    for (int y = h - 1; y >= 0; --y) {
        QByteArray row(rowBytes(w, bits), '\0');
        for (int x = 0; x < w; ++x) {
            const QRgb c = image.pixel(x, y);
            const int index = qAlpha(c) < 128 ? 0 : nearest(c, palette);
            const int bit = x * bits;
            const int shift = 8 - bits - bit % 8;
            row[bit / 8] = char(quint8(row[bit / 8]) | quint8(index << shift));
        }
        out += row;
    }
    for (int y = h - 1; y >= 0; --y) {
        QByteArray row(rowBytes(w, 1), '\0');
        for (int x = 0; x < w; ++x)
            if (qAlpha(image.pixel(x, y)) < 128)
                row[x / 8] = char(quint8(row[x / 8]) | quint8(0x80 >> (x % 8)));
        out += row;
    }
    return out;
}

// The picture in exactly the palette's colours, as the PNGs show it.
QImage quantised(const QImage& image, const QVector<QRgb>& palette) {
    QImage out(image.size(), QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QRgb c = image.pixel(x, y);
            out.setPixel(x, y, qAlpha(c) < 128 ? 0u : palette[nearest(c, palette)]);
        }
    return out;
}

bool writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) {
        fprintf(stderr, "makeicons: cannot write %s: %s\n", qPrintable(path),
                qPrintable(file.errorString()));
        return false;
    }
    return true;
}
} // namespace

int main(int argc, char* argv[]) {
    if (argc != 2) {
        fprintf(stderr, "usage: %s RESOURCES_DIR\n", argv[0]);
        return 2;
    }
    const QDir dir(QString::fromLocal8Bit(argv[1]));
    struct Entry {
        QImage image;
        const QVector<QRgb>* palette;
        int bits;
    };
    const Entry entries[] = {
        {draw(32, false), &kPalette16, 4},
        {draw(16, false), &kPalette16, 4},
        {draw(32, true), &kPalette2, 1},
    };
    QByteArray ico;
    put16(ico, 0);
    put16(ico, 1); // an icon, not a cursor
    put16(ico, quint16(std::size(entries)));
    QByteArray images;
    const int directorySize = 6 + 16 * int(std::size(entries));
    for (const Entry& e : entries) {
        const QByteArray data = iconImage(e.image, *e.palette, e.bits);
        ico.append(char(e.image.width()));
        ico.append(char(e.image.height()));
        ico.append(char(e.palette->size()));
        ico.append(char(0));
        put16(ico, 1);
        put16(ico, quint16(e.bits));
        put32(ico, quint32(data.size()));
        put32(ico, quint32(directorySize + images.size()));
        images += data;
    }
    if (!writeFile(dir.filePath(QStringLiteral("qarn5rs.ico")), ico + images)) return 1;
    for (int size : {16, 32, 48, 64, 128, 256}) {
        const QString path = dir.filePath(QStringLiteral("icons/%1/qarn5rs.png").arg(size));
        if (!dir.mkpath(QStringLiteral("icons/%1").arg(size)) ||
            !quantised(draw(size, false), kPalette16).save(path, "PNG")) {
            fprintf(stderr, "makeicons: cannot write %s\n", qPrintable(path));
            return 1;
        }
    }
    return 0;
}
