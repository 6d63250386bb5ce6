// The program's icon, in every size its resource holds (drawn by tools/make_icon.cpp).
#pragma once

#include <QIcon>

namespace tabla {

// The icon of every window of the program. Loaded once; later calls share it.
QIcon programIcon();

} // namespace tabla
