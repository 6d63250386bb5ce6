// The message record and its wire framing (grammar in message.h).
//
// Decoding works on positions in a buffer rather than by cutting bytes off the front of it,
// so a long stream of records is decoded in one pass without copying. A record is the run
// of bytes after one 0x1D up to and including the next; 0x10 has no role in decoding.
#include "message.h"

#include <QStringDecoder>
#include <QStringEncoder>
#include <algorithm>
#include <cstring>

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
qsizetype DecodeAt(const char *data, qsizetype pos, qsizetype end, GameMessage &record)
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
    const std::function<void(const GameMessage &)> &handle)
{
    GameMessage record;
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

void clearMessage(GameMessage &record)
{
    record = GameMessage {};
}

QByteArray encodeMessage(const GameMessage &record)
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

bool decodeMessage(QByteArray &text, GameMessage &record)
{
    GameMessage decoded;
    const qsizetype next = DecodeAt(text.constData(), 0, text.size(), decoded);
    if (next < 0) {
        text.clear();
        return false;
    }
    text.remove(0, next);
    record = std::move(decoded);
    return true;
}

void receiveText(QByteArray text, const std::function<void(const GameMessage &)> &handle)
{
    // Each record is handed out before the next one is decoded; the incomplete tail, if
    // any, is dropped.
    DecodeComplete(text.constData(), 0, text.size(), handle);
}

QByteArray toWire(const QString &text)
{
    QStringEncoder encoder("windows-1251");
    return encoder.encode(text);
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
    const QByteArray &bytes, const std::function<void(const GameMessage &)> &handle)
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
