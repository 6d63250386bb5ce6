// Reading and writing the extension records (grammar in extension.h).
#include "extension.h"

#include "fields.h"
#include "utf8text.h"

namespace tabla::protocol {

namespace {

// Translates between raw records, a command with a text, and typed extension values.
// parseExtension() chooses the type from the command and gives nothing for a malformed record,
// while the builder functions at the end write the same layouts. isExtensionRecord() looks only at
// the first letter, so a record can pass it and still fail to parse. Feature names go both ways
// through the one KnownFeatures table.
std::optional<Digest> parseDigest(const Record &message)
{
    // "d" + 16 hex digits + "/" + eight numbers joined by ","
    const QByteArray &command = message.command;
    // The letter is at 0, the hash at 1 to 16 and the slash at 17; the size test comes first so
    // that at(17) exists.
    if (command.size() < 1 + 16 + 1 || command.at(17) != '/')
        return std::nullopt;
    bool ok = false;
    Digest digest;
    const QByteArray hash = command.mid(1, 16);
    for (char c : hash) {
        // Stricter than the conversion below, which would also accept capital digits.
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')))
            return std::nullopt;
    }
    digest.hash = hash.toULongLong(&ok, 16);
    if (!ok)
        return std::nullopt;
    // split() keeps empty parts, so a trailing comma yields one part too many and the record is
    // refused.
    const QList<QByteArray> parts = command.mid(18).split(',');
    if (parts.size() != int(digest.score.size()))
        return std::nullopt;
    for (size_t i = 0; i < digest.score.size(); ++i) {
        const QByteArray &part = parts[qsizetype(i)];
        // At most three digits, so the number cannot overflow before the range test: 255 passes,
        // 256 does not, and "007" reads as 7.
        if (part.isEmpty() || part.size() > 3)
            return std::nullopt;
        for (char c : part) {
            if (c < '0' || c > '9')
                return std::nullopt;
        }
        const uint value = part.toUInt();
        if (value > 255)
            return std::nullopt;
        digest.score[i] = quint8(value);
    }
    // Passed on as received; nothing here checks that it describes a position.
    digest.positionText = message.text;
    return digest;
}

} // namespace

FeatureSet FeatureSet::all()
{
    FeatureSet set;
    for (const auto &[feature, name] : KnownFeatures)
        set.insert(feature);
    return set;
}

QByteArray FeatureSet::toWire() const
{
    QList<QByteArray> names;
    // Walking the table fixes the order of the names, whatever order the features were inserted
    // in.
    for (const auto &[feature, name] : KnownFeatures) {
        if (has(feature))
            names << QByteArray(name);
    }
    return names.join(' ');
}

FeatureSet FeatureSet::fromWire(const QByteArray &names)
{
    FeatureSet set;
    for (const QByteArray &word : names.split(' ')) {
        // A word that matches no known name is skipped, so an announcement with additional names
        // still yields the ones known here.
        for (const auto &[feature, name] : KnownFeatures) {
            if (word == name)
                set.insert(feature);
        }
    }
    return set;
}

bool isExtensionRecord(const Record &message)
{
    if (message.command.isEmpty())
        return false;
    const char letter = message.command.at(0);
    return letter == 'e' || letter == 'z' || letter == 'd' || letter == 'u' || letter == 'b'
        || letter == 'w';
}

std::optional<ExtensionRecord> parseExtension(const Record &message)
{
    const QByteArray &command = message.command;
    // "e", "b" and "u" must be the whole command; with anything after the letter they fall through
    // to the final tests and give nothing.
    if (command == "e")
        return Announcement { FeatureSet::fromWire(message.text) };
    if (command == "b")
        return Beat {};
    if (command.startsWith('d'))
        return parseDigest(message);
    if (command == "u")
        return OneConnection {};
    if (command == "wc")
        return WideChat { fromUtf8Field(message.text) };
    if (command == "wn") {
        const QString name = fromUtf8Field(message.text);
        // An empty name is refused, whereas an empty wide chat text is let through.
        if (name.isEmpty())
            return std::nullopt;
        return WideName { name };
    }
    // Three characters are the least a dice record can have: "z", the kind and one digit. "zq12"
    // is kind 'q' with number 12.
    if (command.size() < 3 || command.at(0) != 'z')
        return std::nullopt;
    const std::optional<quint32> number = decimalField(command.mid(2));
    if (!number)
        return std::nullopt;
    switch (command.at(1)) {
    case 'q':
        // The text of a request is not looked at; the other three kinds need theirs.
        return DiceRequest { *number };
    case 'c':
        // The hash must have the same length as a secret, SecretSize.
        if (const auto hash = hexField(message.text, SecretSize, HexDigits::AnyCase))
            return DiceCommit { *number, *hash };
        return std::nullopt;
    case 'p':
        if (const auto secret = hexField(message.text, SecretSize, HexDigits::AnyCase))
            return DiceContribution { *number, *secret };
        return std::nullopt;
    case 'r':
        if (const auto secret = hexField(message.text, SecretSize, HexDigits::AnyCase))
            return DiceReveal { *number, *secret };
        return std::nullopt;
    default:
        return std::nullopt;
    }
}

Record announcementRecord(FeatureSet features)
{
    return recordOf("e", features.toWire());
}

Record diceCommitRecord(quint32 number, const QByteArray &hash)
{
    // toHex() writes small letters; the parser accepts either case.
    return recordOf("zc" + QByteArray::number(number), hash.toHex());
}

Record diceRequestRecord(quint32 number)
{
    return recordOf("zq" + QByteArray::number(number));
}

Record diceContributionRecord(quint32 number, const QByteArray &secret)
{
    return recordOf("zp" + QByteArray::number(number), secret.toHex());
}

Record diceRevealRecord(quint32 number, const QByteArray &secret)
{
    return recordOf("zr" + QByteArray::number(number), secret.toHex());
}

Record digestRecord(const Digest &digest)
{
    QList<QByteArray> score;
    for (quint8 value : digest.score)
        score << QByteArray::number(value);
    // Padding keeps the slash at index 17, where parseDigest() expects it: a hash of 0x1f is
    // written as fourteen zeros and "1f".
    const QByteArray hash = QByteArray::number(digest.hash, 16).rightJustified(16, '0');
    return recordOf("d" + hash + "/" + score.join(','), digest.positionText);
}

Record oneConnectionRecord()
{
    return recordOf("u");
}

Record beatRecord()
{
    return recordOf("b");
}

Record wideChatRecord(const QString &piece)
{
    // Read back by the "wc" branch of parseExtension() through fromUtf8Field().
    return recordOf("wc", utf8Field(piece, TextCapacity));
}

Record wideNameRecord(const QString &name)
{
    return recordOf("wn", utf8Field(name, TextCapacity));
}

} // namespace tabla::protocol
