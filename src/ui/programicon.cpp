#include "programicon.h"

#include "iconpixels.h"

#include <QImage>
#include <QPixmap>

namespace tabla {

QIcon programIcon()
{
    static const QIcon icon = [] {
        QIcon result;
        // Window icons only, 16 to 64 pixels: the window manager gets every size as pixels at
        // start, so the large sizes (installed for the desktop entry) would cost memory and
        // start-up time. The pictures are built into the program as the pixels their PNG
        // files decode to, so no PNG is decoded at start.
        for (int i = 0; i < iconpixels::pictureCount; ++i) {
            const iconpixels::Picture &picture = iconpixels::pictures[i];
            const QImage image(reinterpret_cast<const uchar *>(picture.pixels), picture.width,
                picture.height, qsizetype(picture.width) * 4, QImage::Format(picture.format));
            result.addPixmap(QPixmap::fromImage(image));
        }
        return result;
    }();
    return icon;
}

} // namespace tabla
