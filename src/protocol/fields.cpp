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
    const qulonglong value = digits.toULongLong();
    if (value > 0xFFFFFFFFull)
        return std::nullopt;
    return quint32(value);
}

} // namespace tabla::protocol
