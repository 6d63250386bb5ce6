#include "programicon.h"

#include <QImage>
#include <QImageReader>
#include <QPixmap>

// The resource lives in a static library: its registration must be pulled in by hand.
static void initIconResource()
{
    Q_INIT_RESOURCE(icons);
}

namespace tabla {

QIcon programIcon()
{
    static const QIcon icon = [] {
        initIconResource();
        QIcon result;
        // Window icons only: the window manager gets every size as pixels at start, so the
        // large sizes (installed for the desktop entry) would cost memory and start-up time.
        // The pictures are read as PNG by name: a reader left to find out the format itself
        // loads every image format plugin of the system (JPEG, GIF, ...) to ask each of them.
        for (const int size : { 16, 22, 24, 32, 48, 64 }) {
            QImageReader reader(QStringLiteral(":/icons/tabla-%1.png").arg(size), "png");
            reader.setAutoDetectImageFormat(false);
            const QImage picture = reader.read();
            if (!picture.isNull())
                result.addPixmap(QPixmap::fromImage(picture));
        }
        return result;
    }();
    return icon;
}

} // namespace tabla
