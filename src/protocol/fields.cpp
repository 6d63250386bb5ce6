/*
 * Strict readers for record fields, and a builder for outgoing records; a reader checks the whole
 * field before converting it.
 */
#include "fields.h"

namespace tabla::protocol {

std::optional<quint32> decimalField(const QByteArray &digits)
{
    if (digits.isEmpty() || digits.size() > 10)
        return std::nullopt;
    for (char c : digits) {
        if (c < '0' || c > '9')
            return std::nullopt;
    }
    // At most ten digits cannot overflow 64 bits, so 9999999999 converts exactly and the range
    // check below rejects it.
    const qulonglong value = digits.toULongLong();
    if (value > 0xFFFFFFFFull)
        return std::nullopt;
    return quint32(value);
}

std::optional<QByteArray> hexField(const QByteArray &hex, int size, HexDigits digits)
{
    if (hex.size() != 2 * qsizetype(size))
        return std::nullopt;
    // QByteArray::fromHex skips characters that are not hexadecimal, so without this check a bad
    // digit would yield wrong bytes instead of nothing.
    for (char c : hex) {
        const bool isHex = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')
            || (digits == HexDigits::AnyCase && c >= 'A' && c <= 'F');
        if (!isHex)
            return std::nullopt;
    }
    return QByteArray::fromHex(hex);
}

Record recordOf(const QByteArray &command, const QByteArray &text)
{
    Record message;
    message.setCommand(command);
    message.setText(text);
    return message;
}

} // namespace tabla::protocol
