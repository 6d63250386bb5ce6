// The font configuration on Windows: the system's own font list, which Qt reads itself when
// the first font is asked for, so there is nothing to read ahead; and "Microsoft Sans Serif",
// the outline font every Windows has in place of the bitmap "MS Sans Serif" and of its widths.
#include "fontsystem.h"

namespace tabla::fontsystem {

void readConfiguration() { }

QString shippedFamily()
{
    return QStringLiteral("Microsoft Sans Serif");
}

} // namespace tabla::fontsystem
