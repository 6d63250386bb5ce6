// Qt's own texts (the context menus of the edit fields, the standard buttons) in Bulgarian,
// from Qt's translation "qtbase_bg" where the system has it (Debian's qt6-translations-l10n).
#pragma once

namespace tabla {

// Installs Qt's Bulgarian translation once per program; nothing when it is already installed
// or the system has none. Called by every window that shows Qt's own texts (the control, chat
// and help windows, with their edit fields) and by every message box, before they are built.
// The game window shows none of them, so a start that shows only the game window does not
// read the translation at all.
void useQtTranslation();

// True once useQtTranslation() has installed the translation.
bool qtTranslationInstalled();

} // namespace tabla
