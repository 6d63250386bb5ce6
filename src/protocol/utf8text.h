// Chat lines and names in UTF-8, for the feature "utf1" (records in extension.h), and what
// the Windows-1251 form of a text loses, for a partner that reads only that.
//
// A text is shown as plain characters and always as one line. Before it is written and after it
// is read it is made plain: a control character (C0, DEL, C1), a line or paragraph separator and
// a direction embedding, override or isolate become one blank each, and a lone half of a
// surrogate pair becomes U+FFFD. None of its UTF-8 bytes is then below 32, so the record's
// framing carries it unchanged.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

namespace tabla::protocol {

// The text with every character that would act on the display replaced (see above).
QString plainText(const QString &text);

// UTF-8 read strictly, then made plain. Each ill-formed part (a byte that starts no character,
// a stray continuation byte, an overlong form, an encoded surrogate, a value past U+10FFFF, a
// character cut short) becomes one U+FFFD, as Unicode recommends: a peer's bytes can never
// turn into something other than characters and replacement marks.
QString fromUtf8Field(const QByteArray &bytes);

// The plain text's UTF-8 form cut to at most capacity bytes at the end of a whole character as
// the reader sees it (a letter with its marks, an emoji with its joiners); only a single such
// character longer than capacity is cut between its code points.
QByteArray utf8Field(const QString &text, int capacity);

// A chat line as the partner reads it in UTF-8: made plain and, when its UTF-8 form is longer
// than one record's Text, cut into pieces of at most TextCapacity bytes each, each made of
// whole characters, after a blank where one lies in the second half of the piece. Nothing is
// dropped; an empty line is one empty piece.
QStringList utf8ChatPieces(const QString &line);

// One character that the Windows-1251 form replaces, and what the partner reads instead.
struct Replacement
{
    QString from; // one character (one or two UTF-16 units)
    QString to;
    bool operator==(const Replacement &) const = default;
};
// What wireSafe replaces in text: each character once, in the order of first appearance.
// Control characters (made blanks) are no letters and are left out.
QList<Replacement> replacedLetters(const QString &text);

} // namespace tabla::protocol
