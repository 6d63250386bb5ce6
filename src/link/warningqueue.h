// Warnings that arise in a socket handler or in the tick (the link was lost, a connect
// failed) are shown after the current event is done, one box at a time: a modal box runs an
// event loop of its own, and the link's handlers must not run inside another handler.
#pragma once

#include "linkview.h"

#include <QObject>
#include <deque>
#include <functional>

namespace tabla {

class WarningQueue : public QObject
{
    Q_OBJECT
public:
    // show opens the modal box and returns once it is closed (LinkUi::warn).
    explicit WarningQueue(std::function<void(const LinkNotice &)> show, QObject *parent = nullptr);

    // Shown once the current event is done; after runs once its box is closed. A warning that
    // is already open or waiting is not queued again.
    void add(const LinkNotice &notice, std::function<void()> after = {});
    // A warning waits to be shown or is being shown.
    bool pending() const { return m_showing || !m_waiting.empty(); }

private:
    void showAll();

    struct Entry
    {
        LinkNotice notice;
        std::function<void()> after; // runs once the box is closed
    };

    std::function<void(const LinkNotice &)> m_show;
    std::deque<Entry> m_waiting; // in order
    LinkNotice m_open; // the one being shown
    // A box is open (its own event loop runs), and a later showAll is queued. Both can hold at
    // once: a warning added after a box closed is queued while the loop shows the next one.
    bool m_showing = false;
    bool m_scheduled = false;
};

} // namespace tabla
