// Pointer input for window tests. Moves are sent straight to the widget under test, so two
// windows lying one over the other (two copies in one process) never take each other's
// events; clicks go through QTest, which sends them to the widget too.
#pragma once

#include <QApplication>
#include <QMouseEvent>
#include <QTest>
#include <QWidget>

namespace tabla::test {

inline void movePointer(QWidget *widget, QPoint at)
{
    QMouseEvent move(QEvent::MouseMove, QPointF(at), QPointF(widget->mapToGlobal(at)), Qt::NoButton,
        Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(widget, &move);
}

inline void clickAt(QWidget *widget, QPoint at)
{
    movePointer(widget, at);
    QTest::mouseClick(widget, Qt::LeftButton, Qt::NoModifier, at);
}

} // namespace tabla::test
