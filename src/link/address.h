// The partner address typed into the control window: its dotted-quad check, IPv6 addresses,
// and the text an address is shown and stored as.
#pragma once

#include <QHostAddress>
#include <QString>

namespace tabla {

// The address part of the address field's text: blanks (the space character only) are
// removed from both ends, and a blank left inside cuts the text there, so a picked
// address-book line ("10.0.0.2  Name") gives its address.
QString typedAddress(const QString &comboText);

// Exactly four parts separated by three dots, each a decimal integer from 0 to 255.
bool isDottedAddress(const QString &text);

// An address the connect button accepts: a dotted IPv4 address (isDottedAddress), or an IPv6
// address, bare or in brackets ("::1", "[::1]"), with an optional zone ("fe80::1%eth0").
bool isValidAddress(const QString &text);

// The address a text that isValidAddress accepts stands for; a null address otherwise. Every
// dotted part is decimal ("010.0.0.1" is 10.0.0.1, never octal), and an IPv4-mapped IPv6
// address ("::ffff:1.2.3.4") is its IPv4 address.
QHostAddress parseAddress(const QString &text);

// How an address is shown and stored: IPv4, and IPv4 reached over IPv6 (::ffff:1.2.3.4), as
// dotted IPv4; IPv6 in its short form without brackets, with its zone ("fe80::1%eth0").
// Empty for a null address.
QString addressText(const QHostAddress &address);

} // namespace tabla
