#include "formfont.h"

#include "fontsystem.h"

#include <QFontDatabase>
#include <QPalette>
#include <QFontMetrics>
#include <QHash>
#include <QWidget>
#include <thread>

namespace tabla {

namespace {

// The thread of prepareFonts(), joined by the first formFont(), or at the end of the
// program if no window was ever built.
struct FontPreparation
{
    std::thread thread;
    ~FontPreparation()
    {
        if (thread.joinable())
            thread.join();
    }
};

std::thread &fontPreparation()
{
    static FontPreparation preparation;
    return preparation.thread;
}

// The narrowest type a text is condensed to.
constexpr int NarrowestStretch = 60;

struct FitKey
{
    QString font; // QFont::key() of the unnarrowed type
    QString text;
    int room;
    friend bool operator==(const FitKey &, const FitKey &) = default;
};

size_t qHash(const FitKey &key, size_t seed = 0)
{
    return qHashMulti(seed, key.font, key.text, key.room);
}

// The stretch a text gets in a room: 100 when it fits at full width, else the widest type
// from the first estimate down that fits, else 100 again (narrower than NarrowestStretch
// is not tried). The estimate scales the full width; the type's widths do not scale
// exactly (glyph widths are rounded, and a condensed face of the family takes over below
// some stretch), so the estimate may still be a pixel or two too wide. Each stretch tried
// makes the font system build a font engine for it, and a wider type than the answer can
// only be ruled out by trying it, so the stretches between the estimate and the answer are
// all tried, once: each answer is kept for the rest of the run.
int fittedStretch(const QFont &unstretched, const QString &text, int room)
{
    static QHash<FitKey, int> answers;
    FitKey key { unstretched.key(), text, room };
    if (const auto found = answers.constFind(key); found != answers.cend())
        return *found;

    int stretch = QFont::Unstretched;
    const int width = QFontMetrics(unstretched).horizontalAdvance(text);
    // An empty text fits anywhere, even where a control has no room at all.
    if (width > room && width > 0) {
        QFont font = unstretched;
        for (int tried = room * 100 / width; tried >= NarrowestStretch; --tried) {
            font.setStretch(tried);
            if (QFontMetrics(font).horizontalAdvance(text) <= room) {
                stretch = tried;
                break;
            }
        }
    }
    answers.insert(std::move(key), stretch);
    return stretch;
}

} // namespace

void prepareFonts()
{
    // Once: a later call, even after formFont(), reads nothing again.
    static bool started = false;
    if (started)
        return;
    started = true;
    fontPreparation() = std::thread(&fontsystem::readConfiguration);
}

QFont formFont()
{
    static const QStringList families = [] {
        if (fontPreparation().joinable())
            fontPreparation().join();
        const QString designed = QStringLiteral("MS Sans Serif");
        const QString shipped = fontsystem::shippedFamily();
        return QFontDatabase::hasFamily(designed) ? QStringList { designed, shipped }
                                                  : QStringList { shipped };
    }();
    QFont font;
    font.setFamilies(families);
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(11);
    return font;
}

void fitText(QWidget *widget, const QString &text, int room)
{
    QFont font = widget->font();
    font.setStretch(QFont::Unstretched);
    font.setStretch(fittedStretch(font, text, room));
    widget->setFont(font);
}

QFont redValueFont(bool italic)
{
    QFont font = formFont();
    font.setPixelSize(13);
    font.setBold(true);
    font.setItalic(italic);
    return font;
}

void setTextColor(QWidget *widget, const QColor &color)
{
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, color);
    widget->setPalette(palette);
}

} // namespace tabla
