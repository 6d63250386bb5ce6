// The record and its wire framing (grammar in record.h).
//
// Decoding works on positions in a buffer rather than by cutting bytes off the front of it,
// so a long stream of records is decoded in one pass without copying. A record is the run
// of bytes after one 0x1D up to and including the next; 0x10 has no role in decoding.
#include "record.h"

#include <QStringDecoder>
#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

namespace tabla {

namespace {

constexpr char StartMark = 0x10;
constexpr char GameNameMark = 0x1A;
constexpr char CommandMark = 0x1B;
constexpr char TextMark = 0x1C;
constexpr char EndMark = 0x1D;

inline bool IsFieldByte(char c)
{
    return static_cast<uchar>(c) >= 32;
}

// The end of the run of field bytes (32 or more) that starts at pos.
inline qsizetype FieldEnd(const char *data, qsizetype pos, qsizetype end)
{
    while (pos < end && IsFieldByte(data[pos]))
        ++pos;
    return pos;
}

// Writes one field: its marker and its bytes, up to the capacity and up to the first
// byte below 32. The receiver ends a value at such a byte anyway, so cutting it here
// shows the partner the same text and keeps a control byte typed into a chat line (say
// 0x1D followed by a forged command) from being read as framing.
void AppendField(QByteArray &out, char mark, const QByteArray &value, int capacity)
{
    const qsizetype length
        = FieldEnd(value.constData(), 0, std::min<qsizetype>(value.size(), capacity));
    if (length == 0)
        return;
    out.append(mark);
    out.append(value.constData(), length);
}

// Decodes one record from data[pos, end). Returns the position after its 0x1D with the
// record's fields in record, or -1 when the bytes ran out first (record then holds the
// partial fields, which the caller discards).
qsizetype DecodeAt(const char *data, qsizetype pos, qsizetype end, Record &record)
{
    record.gameName.clear();
    record.command.clear();
    record.text.clear();
    while (pos < end) {
        const char c = data[pos];
        if (IsFieldByte(c)) {
            // Text outside any field is read and discarded.
            pos = FieldEnd(data, pos, end);
            continue;
        }
        ++pos;
        QByteArray *field = nullptr;
        int capacity = 0;
        switch (c) {
        case GameNameMark:
            field = &record.gameName;
            capacity = GameNameCapacity;
            break;
        case CommandMark:
            field = &record.command;
            capacity = CommandCapacity;
            break;
        case TextMark:
            field = &record.text;
            capacity = TextCapacity;
            break;
        case EndMark:
            return pos;
        default:
            // Any other control byte, the start mark among them, is skipped.
            continue;
        }
        const qsizetype valueEnd = FieldEnd(data, pos, end);
        // A repeated marker overwrites the earlier value.
        *field = QByteArray(data + pos, std::min<qsizetype>(valueEnd - pos, capacity));
        pos = valueEnd;
    }
    return -1;
}

// Dispatches every record of data[pos, end), which must end with a 0x1D.
void DecodeComplete(const char *data, qsizetype pos, qsizetype end,
    const std::function<void(const Record &)> &handle)
{
    Record record;
    while (pos < end) {
        pos = DecodeAt(data, pos, end, record);
        if (pos < 0)
            return;
        handle(record);
    }
}

// The position after the last 0x1D of data[begin, end), or begin if there is none.
qsizetype AfterLastEnd(const char *data, qsizetype begin, qsizetype end)
{
    for (qsizetype i = end; i > begin; --i) {
        if (data[i - 1] == EndMark)
            return i;
    }
    return begin;
}

} // namespace

void clearRecord(Record &record)
{
    record = Record {};
}

QByteArray encodeRecord(const Record &record)
{
    QByteArray out;
    out.reserve(LongestRecord);
    out.append(StartMark);
    AppendField(out, GameNameMark, record.gameName, GameNameCapacity);
    AppendField(out, CommandMark, record.command, CommandCapacity);
    AppendField(out, TextMark, record.text, TextCapacity);
    out.append(EndMark);
    return out;
}

QByteArray readField(QByteArray &text)
{
    const qsizetype end = FieldEnd(text.constData(), 0, text.size());
    QByteArray value = text.left(end);
    text.remove(0, end);
    return value;
}

bool decodeRecord(QByteArray &text, Record &record)
{
    Record decoded;
    const qsizetype next = DecodeAt(text.constData(), 0, text.size(), decoded);
    if (next < 0) {
        text.clear();
        return false;
    }
    text.remove(0, next);
    record = std::move(decoded);
    return true;
}

void receiveText(QByteArray text, const std::function<void(const Record &)> &handle)
{
    // Each record is handed out before the next one is decoded; the incomplete tail, if
    // any, is dropped.
    DecodeComplete(text.constData(), 0, text.size(), handle);
}

namespace {

// The Windows-1251 byte of every character of the upper half (0x80..0xFF), taken from the
// platform's codec so that both directions agree. A byte the codec leaves undefined maps
// to no character.
class Cp1251Table
{
public:
    Cp1251Table()
    {
        QStringDecoder decoder("windows-1251");
        for (int byte = 0x80; byte <= 0xFF; ++byte) {
            const QString decoded = decoder.decode(QByteArray(1, char(byte)));
            if (decoded.size() == 1 && decoded.at(0) != QChar::ReplacementCharacter)
                m_entries.push_back({ decoded.at(0).unicode(), uchar(byte) });
        }
        std::sort(m_entries.begin(), m_entries.end());
    }
    // The byte of c, or 0 when Windows-1251 has no such character.
    uchar byteOf(char16_t c) const
    {
        if (c < 0x80)
            return uchar(c);
        const auto it = std::lower_bound(
            m_entries.begin(), m_entries.end(), std::pair<char16_t, uchar>(c, 0));
        return it != m_entries.end() && it->first == c ? it->second : 0;
    }

private:
    std::vector<std::pair<char16_t, uchar>> m_entries;
};

const Cp1251Table &Cp1251()
{
    static const Cp1251Table table;
    return table;
}

constexpr char16_t SubstituteChar = u'?';

// The wire-safe form of one code point (see wireSafe).
char16_t SafeChar(char32_t c)
{
    switch (c) {
    case U'\u045D': // ѝ
        return u'\u0438'; // и
    case U'\u040D': // Ѝ
        return u'\u0418'; // И
    default:
        break;
    }
    if (c < 0x20)
        return u' ';
    if (c > 0xFFFF || Cp1251().byteOf(char16_t(c)) == 0)
        return SubstituteChar;
    return char16_t(c);
}

} // namespace

QString wireSafe(const QString &text)
{
    QString safe;
    safe.reserve(text.size());
    const qsizetype size = text.size();
    for (qsizetype i = 0; i < size; ++i) {
        const QChar c = text.at(i);
        char32_t point = c.unicode();
        if (c.isHighSurrogate() && i + 1 < size && text.at(i + 1).isLowSurrogate()) {
            point = QChar::surrogateToUcs4(c, text.at(i + 1));
            ++i;
        } else if (c.isSurrogate()) {
            point = 0x110000; // a lone half of a pair: no character at all
        }
        safe.append(QChar(SafeChar(point)));
    }
    return safe;
}

QByteArray toWire(const QString &text)
{
    const QString safe = wireSafe(text);
    const Cp1251Table &table = Cp1251();
    QByteArray bytes(safe.size(), Qt::Uninitialized);
    for (qsizetype i = 0; i < safe.size(); ++i)
        bytes[i] = char(table.byteOf(safe.at(i).unicode()));
    return bytes;
}

QString fromWire(const QByteArray &bytes)
{
    QStringDecoder decoder("windows-1251");
    return decoder.decode(bytes);
}

// The reader keeps the bytes after the last 0x1D it has seen (the start of a record cut by
// the socket layer) and decodes them together with the next read, so every record is
// decoded exactly as if the whole stream had arrived in one piece.
//
// Bound: a sender never writes more than LongestRecord bytes for one record, so a record
// whose carried bytes exceed MaxTail at the end of a read is garbage or hostile. Such a
// record is dropped whole: the carried bytes are released and everything up to and
// including its 0x1D, when it finally comes, is skipped; decoding resumes with the record
// after it. Nothing of an over-long record is ever dispatched, not even the fields that
// arrive last. A record that lies inside one read is decoded whatever its length, as
// receiveText would.
void RecordReader::feed(
    const QByteArray &bytes, const std::function<void(const Record &)> &handle)
{
    const char *data = bytes.constData();
    const qsizetype size = bytes.size();
    qsizetype pos = 0;

    if (m_skipping || !m_tail.isEmpty()) {
        const void *mark = size > 0 ? std::memchr(data, EndMark, size_t(size)) : nullptr;
        if (!mark) {
            if (!m_skipping) {
                if (m_tail.size() + size > MaxTail) {
                    m_tail = QByteArray();
                    m_skipping = true;
                } else {
                    m_tail.append(data, size);
                }
            }
            return;
        }
        pos = static_cast<const char *>(mark) - data + 1;
        if (m_skipping) {
            m_skipping = false;
        } else {
            // Complete the carried record with the bytes up to its 0x1D. The tail is taken
            // out of the reader first, so a handler that resets the reader does no harm.
            QByteArray record = std::move(m_tail);
            m_tail = QByteArray();
            record.append(data, pos);
            DecodeComplete(record.constData(), 0, record.size(), handle);
        }
    }

    const qsizetype complete = AfterLastEnd(data, pos, size);
    DecodeComplete(data, pos, complete, handle);

    const qsizetype rest = size - complete;
    if (rest > MaxTail) {
        m_tail = QByteArray();
        m_skipping = true;
    } else {
        m_tail = QByteArray(data + complete, rest);
    }
}

} // namespace tabla
