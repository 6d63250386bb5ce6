// The font configuration on Linux: fontconfig, and the DejaVu Sans of Debian's
// fonts-dejavu-core, which the package depends on.
#include "fontsystem.h"

#include <fontconfig/fontconfig.h>
#include <malloc.h>

namespace tabla::fontsystem {

void readConfiguration()
{
    FcInit();
    // Reading it leaves the working memory of the parsed files free in this thread's own
    // allocation arena, where the program would not use it again: it goes back to the
    // system at once.
    malloc_trim(0);
}

QString shippedFamily()
{
    return QStringLiteral("DejaVu Sans");
}

} // namespace tabla::fontsystem
