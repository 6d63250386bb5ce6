// Pointer input for window tests. Moves are sent straight to the widget under test, so two
// windows lying one over the other (two copies in one process) never take each other's
// events; clicks go through QTest, which sends them to the widget too.
#pragma once

#include <QPoint>

class QWidget;

namespace tabla::testsupport {

void movePointer(QWidget *widget, QPoint at);
void clickAt(QWidget *widget, QPoint at);

} // namespace tabla::testsupport
