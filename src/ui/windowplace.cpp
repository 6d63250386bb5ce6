// Where a window opens: wholly on the available area of the screen it stands on.
#include "gamewindow.h"

#include <QGuiApplication>
#include <QScreen>
#include <algorithm>

namespace tabla {

QRect fitIntoArea(const QRect &frame, const QRect &available, const QSize &minimum)
{
    QRect fitted = frame;
    fitted.setWidth(std::max(std::min(frame.width(), available.width()), minimum.width()));
    fitted.setHeight(std::max(std::min(frame.height(), available.height()), minimum.height()));
    // The far edges first, then the near ones: what cannot fit keeps its title bar on the area.
    if (fitted.right() > available.right())
        fitted.moveRight(available.right());
    if (fitted.bottom() > available.bottom())
        fitted.moveBottom(available.bottom());
    if (fitted.left() < available.left())
        fitted.moveLeft(available.left());
    if (fitted.top() < available.top())
        fitted.moveTop(available.top());
    return fitted;
}

namespace {

// The screen a window of this outer rectangle stands on: the one under its centre, else the
// one under its top-left corner (its title bar), else the one nearest to its centre.
QScreen *screenOf(const QRect &outer)
{
    const QPoint centre = outer.center();
    if (QScreen *under = QGuiApplication::screenAt(centre))
        return under;
    if (QScreen *under = QGuiApplication::screenAt(outer.topLeft()))
        return under;
    QScreen *nearest = QGuiApplication::primaryScreen();
    qint64 best = -1;
    for (QScreen *screen : QGuiApplication::screens()) {
        const QRect area = screen->geometry();
        const qint64 dx = std::max({ area.left() - centre.x(), 0, centre.x() - area.right() });
        const qint64 dy = std::max({ area.top() - centre.y(), 0, centre.y() - area.bottom() });
        const qint64 distance = dx * dx + dy * dy;
        if (best < 0 || distance < best) {
            best = distance;
            nearest = screen;
        }
    }
    return nearest;
}

} // namespace

void keepOnScreen(QWidget *window)
{
    if (!window || !window->isWindow()
        || (window->windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen)))
        return;
    const QRect client = window->geometry();
    const QRect outer = window->frameGeometry();
    QMargins frame;
    if (outer != client)
        frame = QMargins(client.left() - outer.left(), client.top() - outer.top(),
            outer.right() - client.right(), outer.bottom() - client.bottom());
    else if (!window->windowFlags().testFlag(Qt::FramelessWindowHint))
        frame = AssumedFrame;
    // A window not yet shown has no frame: its pos() is where the top-left corner of the frame
    // the window manager puts around it will stand (Qt places a top-level's frame there), so
    // the frame grows right and down from that corner, not around the client area.
    const QRect framed
        = outer != client ? outer : QRect(client.topLeft(), client.size().grownBy(frame));
    const QScreen *screen = screenOf(framed);
    if (!screen)
        return;
    const QSize minimum = window->minimumSize().grownBy(frame);
    const QRect fitted = fitIntoArea(framed, screen->availableGeometry(), minimum);
    if (fitted.size() != framed.size())
        window->resize(fitted.size().shrunkBy(frame));
    if (fitted.topLeft() != framed.topLeft())
        window->move(window->pos() + (fitted.topLeft() - framed.topLeft()));
}

} // namespace tabla
