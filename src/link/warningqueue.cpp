#include "warningqueue.h"

#include <QPointer>

namespace tabla {

WarningQueue::WarningQueue(std::function<void(const LinkNotice &)> show, QObject *parent)
    : QObject(parent)
    , m_show(std::move(show))
{ }

void WarningQueue::add(const LinkNotice &notice, std::function<void()> after)
{
    // One box per cause: a warning that is already open or waiting is not shown again for a
    // repeat of its cause (a partner who connects and leaves again while the player has not
    // yet read that the link was lost).
    if (m_showing && m_open == notice)
        return;
    for (const Entry &waiting : m_waiting) {
        if (waiting.notice == notice)
            return;
    }
    m_waiting.push_back({ notice, std::move(after) });
    // While a box is open, the loop that shows it goes on with this one when it closes.
    if (m_showing || m_scheduled)
        return;
    m_scheduled = true;
    QMetaObject::invokeMethod(this, &WarningQueue::showAll, Qt::QueuedConnection);
}

void WarningQueue::showAll()
{
    m_scheduled = false;
    if (m_showing)
        return;
    const QPointer<WarningQueue> alive(this);
    while (!m_waiting.empty()) {
        Entry entry = std::move(m_waiting.front());
        m_waiting.pop_front();
        m_showing = true;
        m_open = entry.notice;
        // A modal box: sockets and the tick go on while it is open.
        m_show(entry.notice);
        if (!alive)
            return;
        m_showing = false;
        m_open = {};
        if (entry.after)
            entry.after();
    }
}

} // namespace tabla
