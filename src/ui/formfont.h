// The windows' font: "MS Sans Serif" 11 pixels high where it is installed, otherwise the
// DejaVu Sans of Debian's fonts-dejavu-core at the same size.
#pragma once

#include <QFont>
#include <QStringList>

namespace tabla {

inline QFont FormFont()
{
    QFont font;
    font.setFamilies({ QStringLiteral("MS Sans Serif"), QStringLiteral("DejaVu Sans") });
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(11);
    return font;
}

} // namespace tabla
