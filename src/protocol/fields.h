// Field readers shared by the grammars of the extension records.
#pragma once

#include <QByteArray>
#include <optional>

namespace tabla::protocol {

// A number of at most 32 bits written in decimal digits only; nothing for anything else (an
// empty field, a sign, a space, more than ten digits, a value past 32 bits).
std::optional<quint32> decimalField(const QByteArray &digits);

} // namespace tabla::protocol
