#include "programicon.h"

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
        for (const int size : { 16, 22, 24, 32, 48, 64 })
            result.addFile(QStringLiteral(":/icons/tabla-%1.png").arg(size), QSize(size, size));
        return result;
    }();
    return icon;
}

} // namespace tabla
