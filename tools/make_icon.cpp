// Draws the program's icon in the sizes desktops ask for and writes them as PNG files:
//   make_icon <folder>   writes <folder>/tabla-16.png ... <folder>/tabla-256.png
// The icon is the board in small: the frame and the field in the board's colours, two points,
// a light and a dark checker, and a die showing five. Its files live in src/ui/icons (the
// windows' icon, a Qt resource) and are installed for the desktop entry.
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <cstdio>

namespace {

const QColor Frame(0x68, 0x3A, 0x2C);
const QColor Field(0x96, 0x55, 0x44);

QImage drawIcon(int size)
{
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // Everything is drawn on a 64-unit square and scaled.
    p.scale(size / 64.0, size / 64.0);
    const QPen outline(Qt::black, size < 32 ? 0.0 : 1.0);

    p.setPen(Qt::NoPen);
    p.setBrush(Frame);
    p.drawRoundedRect(QRectF(1, 1, 62, 62), 8, 8);
    p.setBrush(Field);
    p.drawRoundedRect(QRectF(6, 6, 52, 52), 3, 3);

    // Two points, one from the top edge and one from the bottom, as on the board.
    p.setPen(outline);
    p.setBrush(Frame);
    p.drawPolygon(QPolygonF({ QPointF(9, 6), QPointF(17, 34), QPointF(25, 6) }));
    p.drawPolygon(QPolygonF({ QPointF(39, 58), QPointF(47, 30), QPointF(55, 58) }));

    // A light and a dark checker, with their inner rings.
    auto checker = [&](QPointF centre, QColor outer, QColor inner, QColor pen) {
        p.setPen(QPen(pen, 1.2));
        p.setBrush(outer);
        p.drawEllipse(centre, 9.5, 9.5);
        p.setBrush(inner);
        p.drawEllipse(centre, 5.0, 5.0);
    };
    checker(QPointF(17, 48), QColor(0xE0, 0xD3, 0xBA), QColor(0xCC, 0xBF, 0xA6),
        QColor(0x6B, 0x5E, 0x48));
    checker(QPointF(47, 16), QColor(0x1F, 0x18, 0x18), QColor(0x1A, 0x13, 0x13),
        QColor(0x4E, 0x47, 0x47));

    // The die, turned a little, showing five.
    p.save();
    p.translate(33, 33);
    p.rotate(-12);
    p.setPen(QPen(Qt::black, 1.4));
    p.setBrush(Qt::white);
    p.drawRoundedRect(QRectF(-12, -12, 24, 24), 4, 4);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::black);
    for (const QPointF pip :
        { QPointF(-6, -6), QPointF(6, -6), QPointF(0, 0), QPointF(-6, 6), QPointF(6, 6) })
        p.drawEllipse(pip, 2.4, 2.4);
    p.restore();
    return image;
}

} // namespace

int main(int argc, char *argv[])
{
    QGuiApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_icon <folder>\n");
        return 2;
    }
    const QDir folder(QString::fromLocal8Bit(argv[1]));
    for (const int size : { 16, 22, 24, 32, 48, 64, 128, 256 }) {
        const QString path = folder.filePath(QStringLiteral("tabla-%1.png").arg(size));
        if (!drawIcon(size).save(path)) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
            return 1;
        }
    }
    return 0;
}
