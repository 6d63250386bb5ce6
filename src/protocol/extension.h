// Negotiated extensions of the game protocol and their records.
//
// A copy ignores a record whose command letter it does not know, so extensions travel in
// letters of their own and are switched on only when both copies announce them:
//
//   "e"                     announcement; Text: the names of the features the sender speaks,
//                           separated by blanks ("dice1 digest1"). The initiator sends it right
//                           after its handshake; the other copy answers with its own only when
//                           it has seen one. A feature is used when both announced it; names
//                           this copy does not know are skipped. A copy that speaks the
//                           extensions sends its "e" before any game record of its own, so a
//                           partner's game record with no "e" before it settles the session
//                           on the original protocol (a later "e" is ignored). The other copy
//                           answers only before its own first game record; the initiator
//                           throws only once it knows which way its session has settled.
//
// Feature "dice1", dice that neither player chooses (N: the thrower's throw number, decimal,
// counted from 0 per thrower and session; secrets and hashes as 64 hexadecimal digits):
//
//   "zc" N                  Text: the thrower's commitment for its throw N, sent ahead.
//   "zq" N                  the thrower throws its throw N (sent when the throw starts).
//   "zp" N                  Text: the partner's secret for that throw, sent when "zq" arrives.
//   "zr" N                  Text: the thrower's secret for throw N; then "zc" N+1 and the
//                           ordinary "f" or "n" with the dice the two secrets give.
//
// Feature "beat1", the link's pulse:
//
//   "b"                     nothing else; sent by a copy that has written nothing for a while,
//                           so that its partner can tell a quiet link from a dead one.
//
// Feature "digest1", the two copies kept in step:
//
//   "d" H "/" S             H: the position as the receiver sees it, its 64-bit hash in 16
//                           hexadecimal digits; S: the receiver's score, eight numbers joined
//                           by ","; Text: that position in the model's text notation. Sent
//                           before the "y" or "o" that ends a turn.
//
// Feature "one1", one connection that carries both directions, for a player whose port the
// partner cannot reach (behind a router that forwards nothing):
//
//   "u"                     sent by the called copy, as the first bytes it writes on the
//                           initiator's connection, when its own connection back to the
//                           initiator could not be made. From then on both copies write and
//                           read their records on that one connection; the called copy's
//                           answer to the handshake follows it there.
//
// Feature "resume1", a dropped link taken up again: records of its own, in resume.h.
//
// Feature "utf1", chat and names in UTF-8, so that what Windows-1251 lacks ("ѝ", the letters
// of other alphabets, emoji) reaches the partner as it was typed (utf8text.h):
//
//   "wc"                    Text: one chat line in UTF-8, or one piece of a line whose UTF-8
//                           is longer than one record's Text; at most 255 bytes, never cut
//                           inside a character. Sent in place of "c" while the feature is
//                           agreed.
//   "wn"                    Text: the sender's name in UTF-8, at most 255 bytes. The handshake
//                           carries the name in Windows-1251, before the features are known;
//                           once they are agreed, a copy whose name lost letters there sends
//                           this, and the receiver shows it in place of the handshake's (the
//                           first one of a session; an empty one is malformed).
//
//                           Both are read strictly: every ill-formed part of the UTF-8 becomes
//                           U+FFFD, and a character that would act on the display becomes a
//                           blank; the text is shown only as plain characters.
#pragma once

#include "record.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <array>
#include <optional>
#include <variant>

namespace tabla::protocol {

enum class Feature : quint8 { Dice, Digest, OneConnection, Resume, Beat, Utf8 };

// Every feature this program speaks, with its name on the wire. A new feature is one line here
// (and its entry in Feature).
inline constexpr std::array<std::pair<Feature, const char *>, 6> KnownFeatures { {
    { Feature::Dice, "dice1" },
    { Feature::Digest, "digest1" },
    { Feature::OneConnection, "one1" },
    { Feature::Resume, "resume1" },
    { Feature::Beat, "beat1" },
    { Feature::Utf8, "utf1" },
} };

// A set of features.
class FeatureSet
{
public:
    constexpr FeatureSet() = default;
    static FeatureSet all();

    bool has(Feature feature) const { return m_bits & bit(feature); }
    bool isEmpty() const { return m_bits == 0; }
    void insert(Feature feature) { m_bits |= bit(feature); }
    void remove(Feature feature) { m_bits &= ~bit(feature); }
    FeatureSet operator&(FeatureSet other) const { return FeatureSet(m_bits & other.m_bits); }
    bool operator==(const FeatureSet &) const = default;

    // The names, blank-separated, in the order of KnownFeatures.
    QByteArray toWire() const;
    // The known features a list of names holds; unknown names and extra blanks are skipped.
    static FeatureSet fromWire(const QByteArray &names);

private:
    explicit constexpr FeatureSet(quint32 bits)
        : m_bits(bits)
    { }
    static constexpr quint32 bit(Feature feature) { return 1u << quint32(feature); }
    quint32 m_bits = 0;
};

struct Announcement
{
    FeatureSet features;
};

struct DiceCommit
{
    quint32 number = 0;
    QByteArray hash; // 32 bytes
};
struct DiceRequest
{
    quint32 number = 0;
};
struct DiceContribution
{
    quint32 number = 0;
    QByteArray secret; // 32 bytes
};
struct DiceReveal
{
    quint32 number = 0;
    QByteArray secret; // 32 bytes
};
struct Digest
{
    quint64 hash = 0;
    std::array<quint8, 8> score {}; // the receiver's score, in the order of model::Score
    QByteArray positionText;
};

// The called copy writes on the initiator's connection from now on.
struct OneConnection
{ };

struct Beat
{ };

struct WideChat
{
    QString line; // plain text, as read
};
struct WideName
{
    QString name; // plain text, as read; never empty
};

using ExtensionRecord = std::variant<Announcement, DiceCommit, DiceRequest, DiceContribution,
    DiceReveal, Digest, OneConnection, Beat, WideChat, WideName>;

// What an extension record is; nothing for a record of the original protocol.
bool isExtensionRecord(const Record &message);
// What an extension record says; nothing when it is malformed (or not one).
std::optional<ExtensionRecord> parseExtension(const Record &message);

Record announcementRecord(FeatureSet features);
Record diceCommitRecord(quint32 number, const QByteArray &hash);
Record diceRequestRecord(quint32 number);
Record diceContributionRecord(quint32 number, const QByteArray &secret);
Record diceRevealRecord(quint32 number, const QByteArray &secret);
Record digestRecord(const Digest &digest);
Record oneConnectionRecord();
Record beatRecord();
// One piece of a chat line as utf8ChatPieces gives it (a longer text is cut to one record).
Record wideChatRecord(const QString &piece);
Record wideNameRecord(const QString &name);

// The length of a dice secret and of a hash, in bytes.
constexpr int SecretSize = 32;

} // namespace tabla::protocol
