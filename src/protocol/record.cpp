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

// The characters of Windows-1251's upper half, bytes 0x80..0xFF; the lower half is ASCII.
// Every byte stands for one character: 0x98, which the code page leaves unassigned, for
// U+0098, as the Linux codec (ICU's windows-1251) has it. Qt has the codec only where it is
// built with ICU, which its Windows build here is not: there this table stands in for it.
// Where Qt has the codec, the codec is used (tst_record holds the table against it).
constexpr char16_t UpperHalf[128] = {
    u'\u0402', u'\u0403', u'\u201A', u'\u0453', u'\u201E', u'\u2026', u'\u2020', u'\u2021', // 80
    u'\u20AC', u'\u2030', u'\u0409', u'\u2039', u'\u040A', u'\u040C', u'\u040B', u'\u040F', // 88
    u'\u0452', u'\u2018', u'\u2019', u'\u201C', u'\u201D', u'\u2022', u'\u2013', u'\u2014', // 90
    u'\x98', u'\u2122', u'\u0459', u'\u203A', u'\u045A', u'\u045C', u'\u045B', u'\u045F', // 98
    u'\u00A0', u'\u040E', u'\u045E', u'\u0408', u'\u00A4', u'\u0490', u'\u00A6', u'\u00A7', // A0
    u'\u0401', u'\u00A9', u'\u0404', u'\u00AB', u'\u00AC', u'\u00AD', u'\u00AE', u'\u0407', // A8
    u'\u00B0', u'\u00B1', u'\u0406', u'\u0456', u'\u0491', u'\u00B5', u'\u00B6', u'\u00B7', // B0
    u'\u0451', u'\u2116', u'\u0454', u'\u00BB', u'\u0458', u'\u0405', u'\u0455', u'\u0457', // B8
    u'\u0410', u'\u0411', u'\u0412', u'\u0413', u'\u0414', u'\u0415', u'\u0416', u'\u0417', // C0
    u'\u0418', u'\u0419', u'\u041A', u'\u041B', u'\u041C', u'\u041D', u'\u041E', u'\u041F', // C8
    u'\u0420', u'\u0421', u'\u0422', u'\u0423', u'\u0424', u'\u0425', u'\u0426', u'\u0427', // D0
    u'\u0428', u'\u0429', u'\u042A', u'\u042B', u'\u042C', u'\u042D', u'\u042E', u'\u042F', // D8
    u'\u0430', u'\u0431', u'\u0432', u'\u0433', u'\u0434', u'\u0435', u'\u0436', u'\u0437', // E0
    u'\u0438', u'\u0439', u'\u043A', u'\u043B', u'\u043C', u'\u043D', u'\u043E', u'\u043F', // E8
    u'\u0440', u'\u0441', u'\u0442', u'\u0443', u'\u0444', u'\u0445', u'\u0446', u'\u0447', // F0
    u'\u0448', u'\u0449', u'\u044A', u'\u044B', u'\u044C', u'\u044D', u'\u044E', u'\u044F', // F8
};

// The Windows-1251 byte of every character the code page has, taken from the platform's codec
// where there is one (UpperHalf where there is none), so that both directions agree.
class Cp1251Table
{
public:
    Cp1251Table()
    {
        QStringDecoder decoder("windows-1251");
        for (int byte = 0x80; byte <= 0xFF; ++byte) {
            char16_t c = UpperHalf[byte - 0x80];
            if (decoder.isValid()) {
                const QString decoded = decoder.decode(QByteArray(1, char(byte)));
                if (decoded.size() != 1 || decoded.at(0) == QChar::ReplacementCharacter)
                    continue;
                c = decoded.at(0).unicode();
            }
            m_entries.push_back({ c, uchar(byte) });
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
    // The character of a byte.
    static char16_t charOf(uchar byte)
    {
        return byte < 0x80 ? char16_t(byte) : UpperHalf[byte - 0x80];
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

char16_t windows1251Char(uchar byte)
{
    return Cp1251Table::charOf(byte);
}

QString fromWire(const QByteArray &bytes)
{
    QStringDecoder decoder("windows-1251");
    if (decoder.isValid())
        return decoder.decode(bytes);
    QString text(bytes.size(), Qt::Uninitialized);
    for (qsizetype i = 0; i < bytes.size(); ++i)
        text[i] = QChar(Cp1251Table::charOf(uchar(bytes.at(i))));
    return text;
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
void RecordReader::feed(const QByteArray &bytes, const std::function<void(const Record &)> &handle)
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
