// The program's message boxes: warnings with an OK button and questions with Yes and No, all
// with the warning icon. Every box of every window goes through warningBox or warningNotice,
// so a test can install a handler that answers instead of a person.
#pragma once

#include <QMessageBox>
#include <QString>
#include <functional>

class QWidget;

namespace tabla {

using MessageBoxHandler = std::function<QMessageBox::StandardButton(
    QWidget *parent, const QString &text, QMessageBox::StandardButtons buttons)>;

// The program's one name, the title of every box and window ("Табла").
extern const QString ProgramName;

// The Bulgarian text of a standard button ("Да", "Не", "Добре"); empty for one the program
// never shows.
QString buttonText(QMessageBox::StandardButton button);

// The button that Enter presses in a box with these buttons: No in a question, else OK.
QMessageBox::StandardButton defaultButton(QMessageBox::StandardButtons buttons);

// The box warningBox shows, not yet shown (tests look at its buttons); the caller owns it.
QMessageBox *createMessageBox(
    QWidget *parent, const QString &text, QMessageBox::StandardButtons buttons);

// Shows a modal warning box and returns the button pressed.
QMessageBox::StandardButton warningBox(
    QWidget *parent, const QString &text, QMessageBox::StandardButtons buttons = QMessageBox::Ok);

// Shows a warning box with an OK button that does not wait for it: the box is not modal and
// runs no event loop of its own, so whatever the main loop handles (the link's records, the
// timer) goes on while it is open. The box deletes itself when closed.
void warningNotice(QWidget *parent, const QString &text);

// A question with Yes and No; true for Yes.
bool askYesNo(QWidget *parent, const QString &text);

// Installs a handler that is asked in place of the real box and returns the previous one.
// An empty handler brings the real boxes back.
MessageBoxHandler setMessageBoxHandler(MessageBoxHandler handler);

} // namespace tabla
