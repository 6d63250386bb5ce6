/*
 * Counts numbered records each way and cuts replays from the tail of a bounded queue.
 */
#include "resumelog.h"

namespace tabla {

void ResumeLog::reset()
{
    *this = ResumeLog(m_capacity);
}

void ResumeLog::noteSent(const Record &record)
{
    if (!m_sending)
        return;
    ++m_sent;
    m_kept.push_back(record);
    if (m_kept.size() > m_capacity)
        m_kept.pop_front();
}

void ResumeLog::noteReceived()
{
    if (m_receiving)
        ++m_received;
}

std::optional<std::vector<Record>> ResumeLog::after(quint32 received) const
{
    // Keeps the unsigned subtraction below from wrapping.
    if (received > m_sent)
        return std::nullopt;
    const quint32 missed = m_sent - received;
    if (missed > m_kept.size())
        return std::nullopt;
    // With 10 sent and 7 received, copies the last 3; nothing missed gives an empty vector, not
    // nullopt.
    return std::vector<Record>(m_kept.end() - qsizetype(missed), m_kept.end());
}

} // namespace tabla
