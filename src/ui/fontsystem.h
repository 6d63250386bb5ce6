// What the windows' font needs from the system's font configuration, which differs per
// system: fontconfig on Linux (fontsystem_fontconfig.cpp), the fonts Windows itself has on
// Windows (fontsystem_windows.cpp).
#pragma once

#include <QString>

namespace tabla::fontsystem {

// Reads the system's font configuration, on the thread that prepareFonts() starts; returns
// when the font system can ask it without reading it again.
void readConfiguration();

// The family the windows use where "MS Sans Serif" is not installed: one that the program's
// package brings or the system always has, close to it in its widths.
QString shippedFamily();

} // namespace tabla::fontsystem
