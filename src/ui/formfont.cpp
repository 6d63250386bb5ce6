#include "formfont.h"

#include <QFontMetrics>
#include <QWidget>

namespace tabla {

void fitText(QWidget *widget, const QString &text, int room)
{
    QFont font = widget->font();
    font.setStretch(QFont::Unstretched);
    const int width = QFontMetrics(font).horizontalAdvance(text);
    // An empty text fits anywhere, even where a control has no room at all.
    if (width > room && width > 0) {
        // Glyph widths are rounded, so the first estimate may still be a pixel too wide.
        for (int stretch = room * 100 / width; stretch >= 60; --stretch) {
            font.setStretch(stretch);
            if (QFontMetrics(font).horizontalAdvance(text) <= room)
                break;
        }
    }
    widget->setFont(font);
}

} // namespace tabla
