// UTF-8 texts of the feature "utf1" (see utf8text.h).
#include "utf8text.h"

#include "record.h"

#include <QTextBoundaryFinder>
#include <vector>

namespace tabla::protocol {

namespace {

constexpr char16_t Blank = u' ';
constexpr char16_t ReplacementMark = 0xFFFD;

// Whether a code point would act on the display rather than show as a character.
bool actsOnDisplay(char32_t c)
{
    return c < 0x20 || (c >= 0x7F && c <= 0x9F) // C0, DEL, C1
        || c == 0x2028 || c == 0x2029 // line and paragraph separators
        || (c >= 0x202A && c <= 0x202E) // direction embeddings and overrides
        || (c >= 0x2066 && c <= 0x2069); // direction isolates
}

// The UTF-8 length of each code unit of a plain text (whose surrogates are all paired): a pair
// counts 4 on its first half and 0 on its second. offsets[i] is the length of text.left(i).
std::vector<qsizetype> utf8Offsets(const QString &text)
{
    std::vector<qsizetype> offsets(size_t(text.size()) + 1, 0);
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text.at(i).unicode();
        qsizetype length = 3;
        if (c < 0x80)
            length = 1;
        else if (c < 0x800)
            length = 2;
        else if (QChar::isHighSurrogate(c))
            length = 4;
        else if (QChar::isLowSurrogate(c))
            length = 0;
        offsets[size_t(i) + 1] = offsets[size_t(i)] + length;
    }
    return offsets;
}

// Where the reader's characters (grapheme clusters) of text end, in order; the last is
// text.size().
std::vector<qsizetype> characterEnds(const QString &text)
{
    std::vector<qsizetype> ends;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    for (qsizetype p = finder.toNextBoundary(); p >= 0; p = finder.toNextBoundary())
        ends.push_back(p);
    return ends;
}

// The end of the piece of a plain text that starts at start and takes at most capacity bytes
// of UTF-8 (capacity >= 4): at the end of a whole character, after a blank in the second half
// of the piece where preferBlank and there is one, between code points only when a single
// character is longer than capacity.
qsizetype pieceEnd(const QString &text, const std::vector<qsizetype> &offsets,
    const std::vector<qsizetype> &ends, qsizetype start, int capacity, bool preferBlank)
{
    const qsizetype size = text.size();
    const qsizetype limit = offsets[size_t(start)] + capacity;
    if (offsets[size_t(size)] <= limit)
        return size;
    qsizetype best = -1;
    size_t bestIndex = 0;
    for (size_t i = 0; i < ends.size(); ++i) {
        if (ends[i] <= start)
            continue;
        if (offsets[size_t(ends[i])] > limit)
            break;
        best = ends[i];
        bestIndex = i;
    }
    if (best < 0) {
        // One character longer than the whole piece: cut it between its code points.
        best = start;
        while (best < size) {
            const qsizetype step = text.at(best).isHighSurrogate() ? 2 : 1;
            if (offsets[size_t(best + step)] > limit)
                break;
            best += step;
        }
        if (best == start) // never an empty piece, whatever the capacity
            best += text.at(start).isHighSurrogate() ? 2 : 1;
        return best;
    }
    if (preferBlank) {
        const qsizetype half = offsets[size_t(start)] + capacity / 2;
        for (size_t i = bestIndex + 1; i-- > 0;) {
            const qsizetype end = ends[i];
            if (end <= start || offsets[size_t(end - 1)] < half)
                break;
            if (text.at(end - 1) == Blank)
                return end;
        }
    }
    return best;
}

// Appends one code point to a QString.
void appendPoint(QString &out, char32_t point)
{
    if (point > 0xFFFF) {
        out.append(QChar(QChar::highSurrogate(point)));
        out.append(QChar(QChar::lowSurrogate(point)));
    } else {
        out.append(QChar(char16_t(point)));
    }
}

} // namespace

QString plainText(const QString &text)
{
    QString plain;
    plain.reserve(text.size());
    const qsizetype size = text.size();
    for (qsizetype i = 0; i < size; ++i) {
        const QChar c = text.at(i);
        if (c.isHighSurrogate() && i + 1 < size && text.at(i + 1).isLowSurrogate()) {
            plain.append(c);
            plain.append(text.at(++i));
        } else if (c.isSurrogate()) {
            plain.append(QChar(ReplacementMark));
        } else {
            plain.append(actsOnDisplay(c.unicode()) ? QChar(Blank) : c);
        }
    }
    return plain;
}

QString fromUtf8Field(const QByteArray &bytes)
{
    QString text;
    text.reserve(bytes.size());
    const qsizetype size = bytes.size();
    qsizetype i = 0;
    while (i < size) {
        const uchar lead = uchar(bytes.at(i));
        if (lead < 0x80) {
            text.append(QChar(char16_t(lead)));
            ++i;
            continue;
        }
        // The length of the sequence a lead byte starts and the range its second byte must
        // lie in (which excludes overlong forms, surrogates and values past U+10FFFF).
        int length = 0;
        uchar low = 0x80;
        uchar high = 0xBF;
        char32_t point = 0;
        if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
            point = lead & 0x1F;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            point = lead & 0x0F;
            if (lead == 0xE0)
                low = 0xA0;
            else if (lead == 0xED)
                high = 0x9F;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            point = lead & 0x07;
            if (lead == 0xF0)
                low = 0x90;
            else if (lead == 0xF4)
                high = 0x8F;
        }
        if (length == 0) {
            text.append(QChar(ReplacementMark));
            ++i;
            continue;
        }
        // The longest well-formed start of the sequence is one ill-formed part when it ends
        // before the sequence does.
        qsizetype next = i + 1;
        bool whole = true;
        for (int k = 1; k < length; ++k, ++next) {
            const uchar byte = next < size ? uchar(bytes.at(next)) : 0;
            const uchar min = k == 1 ? low : 0x80;
            const uchar max = k == 1 ? high : 0xBF;
            if (next >= size || byte < min || byte > max) {
                whole = false;
                break;
            }
            point = (point << 6) | (byte & 0x3F);
        }
        if (whole)
            appendPoint(text, point);
        else
            text.append(QChar(ReplacementMark));
        i = next;
    }
    return plainText(text);
}

QByteArray utf8Field(const QString &text, int capacity)
{
    const QString plain = plainText(text);
    const qsizetype end
        = pieceEnd(plain, utf8Offsets(plain), characterEnds(plain), 0, capacity, false);
    return plain.left(end).toUtf8();
}

QStringList utf8ChatPieces(const QString &line)
{
    const QString plain = plainText(line);
    const std::vector<qsizetype> offsets = utf8Offsets(plain);
    const std::vector<qsizetype> ends = characterEnds(plain);
    QStringList pieces;
    qsizetype start = 0;
    do {
        const qsizetype end = pieceEnd(plain, offsets, ends, start, TextCapacity, true);
        pieces << plain.mid(start, end - start);
        start = end;
    } while (start < plain.size());
    return pieces;
}

QList<Replacement> replacedLetters(const QString &text)
{
    QList<Replacement> replaced;
    const qsizetype size = text.size();
    for (qsizetype i = 0; i < size; ++i) {
        QString character(text.at(i));
        if (text.at(i).isHighSurrogate() && i + 1 < size && text.at(i + 1).isLowSurrogate())
            character.append(text.at(++i));
        if (character.size() == 1 && text.at(i).category() == QChar::Other_Control)
            continue;
        const QString read = wireSafe(character);
        if (read == character)
            continue;
        // A lone half of a surrogate pair cannot be shown: the mark of a missing character
        // stands for it.
        const Replacement replacement { character.size() == 1 && text.at(i).isSurrogate()
                ? QString(QChar(ReplacementMark))
                : character,
            read };
        if (!replaced.contains(replacement))
            replaced << replacement;
    }
    return replaced;
}

} // namespace tabla::protocol
