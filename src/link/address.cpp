#include "address.h"

namespace tabla {

namespace {

// A part of a dotted address as a number: only decimal digits count, so an empty part, a
// sign, blanks, letters or a value too large to hold give -1.
int PartValue(QStringView part)
{
    if (part.isEmpty())
        return -1;
    for (QChar c : part) {
        if (c < u'0' || c > u'9')
            return -1;
    }
    bool ok = false;
    const int value = part.toInt(&ok);
    return ok ? value : -1;
}

// An IPv6 address, bare or in brackets, with an optional zone; null for anything else. Only
// a text with a colon is read this way, so no IPv4 form (such as "1" or "0x7f.1") that the
// system's parser would take ever gets past the dotted-quad check.
QHostAddress ParseIPv6(const QString &text)
{
    QStringView inner(text);
    if (inner.startsWith(u'[') || inner.endsWith(u']')) {
        if (inner.size() < 2 || !inner.startsWith(u'[') || !inner.endsWith(u']'))
            return {};
        inner = inner.mid(1, inner.size() - 2);
    }
    if (!inner.contains(u':'))
        return {};
    for (QChar c : inner) {
        // Blanks, brackets and other punctuation never belong to an address or its zone.
        if (c.isSpace() || c == u'[' || c == u']' || c == u'/')
            return {};
    }
    const qsizetype percent = inner.indexOf(u'%');
    if (percent == 0 || percent == inner.size() - 1)
        return {};
    QHostAddress address;
    if (!address.setAddress(inner.toString())
        || address.protocol() != QAbstractSocket::IPv6Protocol)
        return {};
    return address;
}

} // namespace

QString typedAddress(const QString &comboText)
{
    qsizetype first = 0;
    qsizetype last = comboText.size();
    while (first < last && comboText.at(first) == u' ')
        ++first;
    while (last > first && comboText.at(last - 1) == u' ')
        --last;
    const QStringView trimmed = QStringView(comboText).mid(first, last - first);
    const qsizetype blank = trimmed.indexOf(u' ');
    return (blank < 0 ? trimmed : trimmed.left(blank)).toString();
}

bool isDottedAddress(const QString &text)
{
    bool valid = true;
    QStringView rest(text);
    for (int i = 0; i < 3; ++i) {
        const qsizetype dot = rest.indexOf(u'.');
        if (dot < 0) {
            valid = false;
            continue;
        }
        const int value = PartValue(rest.left(dot));
        rest = rest.mid(dot + 1);
        if (value < 0 || value > 255)
            valid = false;
    }
    const int value = PartValue(rest);
    if (value < 0 || value > 255)
        valid = false;
    return valid;
}

bool isValidAddress(const QString &text)
{
    return !parseAddress(text).isNull();
}

QHostAddress parseAddress(const QString &text)
{
    if (isDottedAddress(text)) {
        quint32 value = 0;
        for (const QStringView part : QStringView(text).split(u'.'))
            value = value << 8 | quint32(part.toUInt());
        return QHostAddress(value);
    }
    const QHostAddress v6 = ParseIPv6(text);
    bool mapped = false;
    const quint32 v4 = v6.toIPv4Address(&mapped);
    return mapped ? QHostAddress(v4) : v6;
}

QString addressText(const QHostAddress &address)
{
    if (address.isNull())
        return {};
    bool mapped = false;
    const quint32 v4 = address.toIPv4Address(&mapped);
    if (mapped)
        return QHostAddress(v4).toString();
    return address.toString();
}

} // namespace tabla
