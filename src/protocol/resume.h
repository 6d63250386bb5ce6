// The records of the extension feature "resume1": a link that dropped during a session is
// taken up again, and nothing either copy sent is lost or played twice.
//
// Every record a copy sends after its own announcement "e" is numbered 1, 2, ... by the
// sender, and every record it receives after the partner's announcement by the receiver, in
// the order of the stream; the records below are the link's own and are never numbered.
//
//   "rt"                    Text: the sender's session token, 64 hexadecimal digits; sent
//                           once both copies have announced "resume1".
//   "rs" N "/" S            Resume request, the first record on each reconnected
//                           connection. N: how many numbered records the sender has received
//                           from the receiver; S: how many it has sent (an earlier form
//                           without "/" S is read too); Text: the receiver's own session
//                           token, which only the true partner knows.
//   "rd" S "/" R            Once the sender has replayed what the partner missed and has
//                           received the partner's whole replay (S of the request): S the
//                           sender's numbered records sent, R received; Text: the
//                           16-hexadecimal-digit hash of the position as the receiver sees it,
//                           or "-" when the sender does not follow the game. Both positions
//                           then hold every move either copy made, so they must agree.
//   "rn"                    The answer to a resume request for a session this copy does not
//                           hold (its program was started again).
//   "rq"                    The sender's player ended the session: no resume follows.
#pragma once

#include "record.h"

#include <QByteArray>
#include <optional>
#include <variant>

namespace tabla::protocol {

struct ResumeToken
{
    QByteArray token; // TokenSize bytes
};
struct ResumeRequest
{
    quint32 received = 0;
    QByteArray token; // TokenSize bytes: the receiver's token
    std::optional<quint32> sent; // nothing: the earlier form, which does not say
};
struct ResumeDigest
{
    quint32 sent = 0;
    quint32 received = 0;
    std::optional<quint64> hash; // nothing: the sender does not follow the game
};
struct ResumeUnknown
{ };
struct ResumeQuit
{ };

using ResumeRecord = std::variant<ResumeToken, ResumeRequest, ResumeDigest, ResumeUnknown, ResumeQuit>;

// The length of a session token, in bytes.
constexpr int TokenSize = 32;

// A record of the resume feature (its command starts with "r"); none of the original
// protocol's letters.
bool isResumeRecord(const Record &message);
// What a resume record says; nothing when it is malformed (or not one).
std::optional<ResumeRecord> parseResume(const Record &message);

Record resumeTokenRecord(const QByteArray &token);
Record resumeRequestRecord(quint32 received, quint32 sent, const QByteArray &token);
Record resumeDigestRecord(const ResumeDigest &digest);
Record resumeUnknownRecord();
Record resumeQuitRecord();

} // namespace tabla::protocol
