// The record and its wire framing.
//
// Wire grammar of one record (all text is 8-bit Windows-1251, nothing escaped):
//
//   record   = 0x10 [ 0x1A gamename ] [ 0x1B command ] [ 0x1C text ] 0x1D
//   gamename = up to 30 bytes of 32 or more      (written only when not empty)
//   command  = up to 80 bytes of 32 or more      (first byte: the command letter)
//   text     = up to 255 bytes of 32 or more
//
// Records follow each other with no separator. On reading, a field's value runs up to the
// next byte below 32; other control bytes (0x10 among them) are skipped, text outside a
// field is discarded, a repeated field marker overwrites, and a record is complete only
// at its 0x1D. Fields are kept as raw bytes so that every byte value of 32 or more passes
// through unchanged.
#pragma once

#include <QByteArray>
#include <QString>
#include <functional>

namespace tabla {

constexpr int GameNameCapacity = 30;
constexpr int CommandCapacity = 80;
constexpr int TextCapacity = 255;
constexpr int LongestRecord = 1 + 1 + GameNameCapacity + 1 + CommandCapacity + 1 + TextCapacity + 1;

struct Record
{
    QByteArray gameName; // at most 30 bytes
    QByteArray command; // at most 80 bytes
    QByteArray text; // at most 255 bytes

    // Store a value, keeping its first bytes up to the field's capacity.
    void setGameName(const QByteArray &v) { gameName = v.left(GameNameCapacity); }
    void setCommand(const QByteArray &v) { command = v.left(CommandCapacity); }
    void setText(const QByteArray &v) { text = v.left(TextCapacity); }

    bool operator==(const Record &) const = default;
};

void clearRecord(Record &record);
QByteArray encodeRecord(const Record &record);
// Removes the longest run of bytes >= 32 from the front of text and returns it.
QByteArray readField(QByteArray &text);
// Removes one record from the front of text. True and record filled when its 0x1D was
// read; false, record unchanged and text empty when the text ran out first.
bool decodeRecord(QByteArray &text, Record &record);
// Decodes every complete record of one piece of text, in order; the incomplete tail is
// dropped. Used where a whole stream is at hand (tests, benchmarks).
void receiveText(QByteArray text, const std::function<void(const Record &)> &handle);

// Windows-1251 conversion of the program's texts.
//
// The codec writes the control byte 0x1A for a character that Windows-1251 lacks, and the
// partner ends the field at any byte below 32, so such a character would cut the text
// there. Every text is therefore made wire-safe first: "ѝ" and "Ѝ" become "и" and "И", a
// control character becomes a blank, and any other character that Windows-1251 lacks
// becomes one "?" (a character outside the 16-bit range, such as an emoji, is one character
// and gives one "?"). The result has one byte per character of wireSafe(text), none of
// them below 32.
QString wireSafe(const QString &text);
QByteArray toWire(const QString &text);
QString fromWire(const QByteArray &bytes);
// The character of a byte of Windows-1251 by the program's own table, which stands in for the
// platform's codec where Qt has none (its Windows build here has no ICU).
char16_t windows1251Char(uchar byte);

// One reader per incoming connection. It carries an incomplete record over to the next
// read, so a record cut by the socket layer is dispatched whole once its 0x1D arrives.
// The carried tail is bounded: a run without 0x1D far longer than the longest record is
// dropped, so a peer cannot make it grow without end.
class RecordReader
{
public:
    static constexpr int MaxTail = 4 * LongestRecord;

    // Decodes the complete records of tail + bytes and hands each to handle, in order.
    void feed(const QByteArray &bytes, const std::function<void(const Record &)> &handle);
    void reset()
    {
        m_tail.clear();
        m_skipping = false;
    }
    qsizetype pending() const { return m_tail.size(); }

private:
    QByteArray m_tail;
    bool m_skipping = false; // inside an over-long record: drop bytes up to its 0x1D
};

} // namespace tabla
