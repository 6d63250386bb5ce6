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

bool isValidAddress(const QString &text)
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

} // namespace tabla
