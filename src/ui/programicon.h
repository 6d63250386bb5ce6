// The program's icon, 16 to 64 pixels (drawn by tools/make_icon.cpp; the larger sizes are
// installed for the desktop entry only).
#pragma once

#include <QIcon>

namespace tabla {

// The icon of every window of the program. Loaded once; later calls share it.
QIcon programIcon();

} // namespace tabla
