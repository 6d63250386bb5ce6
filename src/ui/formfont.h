// The windows' font: "MS Sans Serif" 11 pixels high where it is installed, otherwise the
// DejaVu Sans of Debian's fonts-dejavu-core at the same size (on Windows Microsoft Sans Serif:
// fontsystem.h), and the fitting of a control's
// text into the room its window gives it.
#pragma once

#include <QColor>
#include <QFont>
#include <QStringList>

class QWidget;

namespace tabla {

// Starts reading the font configuration (fontconfig's configuration files and its cache of
// the installed fonts) on a thread of its own, to be called once before the application
// object is made: it is a good part of a start's work, and the start needs it only when the
// first window with text is built. formFont() waits for it: the font system must not ask
// fontconfig before it is done, or fontconfig would read everything a second time instead of
// waiting.
void prepareFonts();

// The family list names "MS Sans Serif" only where it is installed: for every family in the
// list the font system works out a list of fallback families (a fontconfig search that costs
// as much as a font engine), even for a family it then does not find.
QFont formFont();

// Narrows a control's type where its text would not fit the room (in pixels) the layout gives
// it: the layouts were drawn for "MS Sans Serif", which is narrower than the sans-serif type
// Debian ships, so the controls keep their places and the text is condensed to fit, down to
// 60 % of its width; a text that does not fit even then keeps its full width (it is cut at
// the control's edge either way, and full-width type is the easier to read). Fitting starts
// from the unnarrowed type each time, so a text that fits again gets the full width back.
// The answer for a type, text and room is measured once per run and then remembered.
void fitText(QWidget *widget, const QString &text, int room);

// The game window's score values and status labels: the form font, bold red, 13 pixels high
// (the red is the label's colour: setTextColor).
QFont redValueFont(bool italic);
// A widget's text in this colour.
void setTextColor(QWidget *widget, const QColor &color);

} // namespace tabla
