// Field readers and the record builder shared by the grammars of the extension records.
#pragma once

#include "record.h"

#include <QByteArray>
#include <optional>

namespace tabla::protocol {

// A number of at most 32 bits written in decimal digits only; nothing for anything else (an
// empty field, a sign, a space, more than ten digits, a value past 32 bits).
std::optional<quint32> decimalField(const QByteArray &digits);

// Which letters a hexadecimal field may use.
enum class HexDigits : quint8 { LowerCase, AnyCase };

// size bytes written as exactly 2 * size hexadecimal digits; nothing for anything else.
std::optional<QByteArray> hexField(const QByteArray &hex, int size, HexDigits digits);

// A record with the given command and text.
Record recordOf(const QByteArray &command, const QByteArray &text = {});

} // namespace tabla::protocol
