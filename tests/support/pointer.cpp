/*
 * Sends a hand-built mouse move straight to a widget, and puts one before each click so that the
 * pointer position is current when the press arrives.
 */
#include "pointer.h"

#include <QApplication>
#include <QMouseEvent>
#include <QTest>
#include <QWidget>

namespace tabla::testsupport {

void movePointer(QWidget *widget, QPoint at)
{
    QMouseEvent move(QEvent::MouseMove, QPointF(at), QPointF(widget->mapToGlobal(at)), Qt::NoButton,
        Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(widget, &move);
}

void clickAt(QWidget *widget, QPoint at)
{
    movePointer(widget, at);
    QTest::mouseClick(widget, Qt::LeftButton, Qt::NoModifier, at);
}

} // namespace tabla::testsupport
