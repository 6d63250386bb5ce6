// What a copy keeps so that a dropped link can be taken up again (extension "resume1"):
// the numbers of the records sent and received, the last records sent (to send again what
// the partner never got), both session tokens and where a resume stands.
#pragma once

#include "protocol/record.h"

#include <QByteArray>
#include <QString>
#include <deque>
#include <optional>
#include <vector>

namespace tabla {

class ResumeLog
{
public:
    // At most this many of the last records sent are kept for a replay. A partner that misses
    // more cannot take the session up again.
    static constexpr size_t DefaultCapacity = 2048;

    enum class Stage : quint8 {
        Live, // the link runs
        Held, // the link dropped: the game waits, nothing is written
        Replayed // both sides asked to resume and this copy has replayed: its digest goes once the
                 // partner's whole replay is in, and then it waits for the partner's
    };

    explicit ResumeLog(size_t capacity = DefaultCapacity)
        : m_capacity(capacity)
    { }

    // A new session: nothing numbered, no token, no resume.
    void reset();

    // Numbering starts with the records after this copy's own announcement (sent) and after
    // the partner's (received).
    void startSending() { m_sending = true; }
    void startReceiving() { m_receiving = true; }
    bool sending() const { return m_sending; }
    bool receiving() const { return m_receiving; }
    // A numbered record leaves (kept for a replay) or arrives.
    void noteSent(const Record &record);
    void noteReceived();
    quint32 sentCount() const { return m_sent; }
    quint32 receivedCount() const { return m_received; }
    // The records after the first `received` ones: what a partner that got `received` of them
    // missed. Nothing when the log no longer holds all of them, or when the partner claims more
    // than were sent.
    std::optional<std::vector<Record>> after(quint32 received) const;

    void setOwnToken(const QByteArray &token) { m_ownToken = token; }
    const QByteArray &ownToken() const { return m_ownToken; }
    void setPartnerToken(const QByteArray &token) { m_partnerToken = token; }
    const QByteArray &partnerToken() const { return m_partnerToken; }

    Stage stage() const { return m_stage; }
    void setStage(Stage stage) { m_stage = stage; }
    bool locked() const { return m_stage != Stage::Live; }
    // One attempt at resuming: this copy's request went out, the partner's came (with how many
    // of this copy's records it had).
    bool requestSent = false;
    std::optional<quint32> partnerReceived;
    // How many records the partner had sent when it asked (its replay ends there); nothing when
    // its request did not say (the earlier form: the digest goes right after this copy's
    // replay, and is compared only when nothing crossed it).
    std::optional<quint32> partnerSent;
    // This copy's sent count as its request gave it: the partner's digest must cover at least
    // these (a chat line written while the link was down may follow them in the replay).
    quint32 requestedUpTo = 0;
    // This copy's digest of the attempt went out.
    bool digestSent = false;
    // The partner's player ended the session ("rq").
    bool partnerQuit = false;
    // The hint the game showed when the link dropped, or set while it was held.
    QString savedHint;

private:
    size_t m_capacity;
    bool m_sending = false;
    bool m_receiving = false;
    quint32 m_sent = 0;
    quint32 m_received = 0;
    std::deque<Record> m_kept; // the last records sent; the newest is number m_sent
    QByteArray m_ownToken;
    QByteArray m_partnerToken;
    Stage m_stage = Stage::Live;
};

} // namespace tabla
