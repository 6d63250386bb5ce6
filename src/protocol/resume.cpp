// Reading and writing the records of a resumed link (grammar in resume.h).
#include "resume.h"
#include "fields.h"

namespace tabla::protocol {

namespace {

// Reads and writes the link's own records, whose command is "r", a second letter and, for some,
// decimal counts parted by "/". The token or position hash travels in the text. parseResume
// chooses by the second letter and leaves the digest to parseDigest; the builders below produce
// the forms both accept. Any malformed part makes the whole record nothing.
std::optional<ResumeDigest> parseDigest(const QByteArray &counts, const QByteArray &text)
{
    const qsizetype slash = counts.indexOf('/');
    if (slash < 0)
        return std::nullopt;
    const auto sent = decimalField(counts.left(slash));
    const auto received = decimalField(counts.mid(slash + 1));
    if (!sent || !received)
        return std::nullopt;
    // The hash starts absent, so "-" yields a valid digest with counts only.
    ResumeDigest digest { *sent, *received, std::nullopt };
    if (text == "-")
        return digest;
    if (text.size() != 16)
        return std::nullopt;
    // Checked by hand because toULongLong also takes upper-case digits. Sixteen digits fill 64
    // bits exactly, so the conversion cannot overflow.
    for (char c : text) {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')))
            return std::nullopt;
    }
    bool ok = false;
    digest.hash = text.toULongLong(&ok, 16);
    if (!ok)
        return std::nullopt;
    return digest;
}

} // namespace

// Looks at the first byte only, so a record can pass here and still give nothing in parseResume.
bool isResumeRecord(const Record &message)
{
    return !message.command.isEmpty() && message.command.at(0) == 'r';
}

std::optional<ResumeRecord> parseResume(const Record &message)
{
    const QByteArray &command = message.command;
    // The size check comes first because the switch below reads the second byte.
    if (command.size() < 2 || command.at(0) != 'r')
        return std::nullopt;
    const QByteArray rest = command.mid(2);
    switch (command.at(1)) {
    case 't': {
        const auto t = hexField(message.text, TokenSize, HexDigits::LowerCase);
        if (rest.isEmpty() && t)
            return ResumeToken { *t };
        return std::nullopt;
    }
    case 's': {
        const qsizetype slash = rest.indexOf('/');
        // "rs7/12" gives received 7 and sent 12; "rs7" leaves sent absent.
        const auto received = decimalField(slash < 0 ? rest : rest.left(slash));
        const auto t = hexField(message.text, TokenSize, HexDigits::LowerCase);
        if (!received || !t)
            return std::nullopt;
        ResumeRequest request { *received, *t, std::nullopt };
        if (slash >= 0) {
            request.sent = decimalField(rest.mid(slash + 1));
            // An unreadable second count rejects the record instead of letting it pass for the
            // earlier form.
            if (!request.sent)
                return std::nullopt;
        }
        return request;
    }
    case 'd':
        if (const auto digest = parseDigest(rest, message.text))
            return *digest;
        return std::nullopt;
    case 'n':
        if (rest.isEmpty())
            return ResumeUnknown {};
        return std::nullopt;
    case 'q':
        if (rest.isEmpty())
            return ResumeQuit {};
        return std::nullopt;
    default:
        return std::nullopt;
    }
}

Record resumeTokenRecord(const QByteArray &token)
{
    return recordOf("rt", token.toHex());
}

// Received goes first here, but second in the digest record; swapped counts would still parse,
// with the wrong meaning.
Record resumeRequestRecord(quint32 received, quint32 sent, const QByteArray &token)
{
    return recordOf("rs" + QByteArray::number(received) + "/" + QByteArray::number(sent), token.toHex());
}

Record resumeDigestRecord(const ResumeDigest &digest)
{
    // QByteArray::number drops leading zeros, while parseDigest insists on 16 digits: 0xab must go
    // out as "00000000000000ab".
    const QByteArray hash
        = digest.hash ? QByteArray::number(*digest.hash, 16).rightJustified(16, '0') : QByteArray("-");
    return recordOf("rd" + QByteArray::number(digest.sent) + "/" + QByteArray::number(digest.received), hash);
}

Record resumeUnknownRecord()
{
    return recordOf("rn");
}

Record resumeQuitRecord()
{
    return recordOf("rq");
}

} // namespace tabla::protocol
