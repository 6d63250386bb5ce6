// The partner address typed into the control window and its dotted-quad check.
#pragma once

#include <QString>

namespace tabla {

// The address part of the address field's text: blanks (the space character only) are
// removed from both ends, and a blank left inside cuts the text there, so a picked
// address-book line ("10.0.0.2  Name") gives its address.
QString typedAddress(const QString &comboText);

// Exactly four parts separated by three dots, each a decimal integer from 0 to 255.
bool isValidAddress(const QString &text);

} // namespace tabla
