/*
 * Builds the program's message boxes and lets an installed handler answer in their place.
 * warningBox and warningNotice look for a handler first and create a real box only when there is
 * none; askYesNo goes through warningBox. createMessageBox skips the handler and hands out the
 * unshown box. The handler is one value shared by the whole program.
 */
#include "messagebox.h"

#include "qttranslation.h"

#include <QAbstractButton>
#include <memory>

namespace tabla {

namespace {
// Returned by reference, so setMessageBoxHandler can replace it in place. The handler is created
// empty on the first call, which makes it usable even during static initialization.
MessageBoxHandler &currentHandler()
{
    static MessageBoxHandler handler;
    return handler;
}

// The box of every warning and question: the program's name as its title, the text as plain
// characters, Bulgarian button texts whether or not Qt's own translation is installed, and
// No as the default of a question, so that a stray Enter never says Yes.
QMessageBox *makeBox(QWidget *parent, const QString &text, QMessageBox::StandardButtons buttons)
{
    useQtTranslation();
    auto *box = new QMessageBox(QMessageBox::Warning, ProgramName, text, buttons, parent);
    box->setTextFormat(Qt::PlainText);
    for (QAbstractButton *button : box->buttons()) {
        const QString bulgarian = buttonText(box->standardButton(button));
        // A button without a Bulgarian text keeps the one Qt gave it.
        if (!bulgarian.isEmpty())
            button->setText(bulgarian);
    }
    if (const QMessageBox::StandardButton enter = defaultButton(buttons);
        enter != QMessageBox::NoButton)
        box->setDefaultButton(enter);
    return box;
}
} // namespace

const QString ProgramName = QStringLiteral("Табла");

QString buttonText(QMessageBox::StandardButton button)
{
    switch (button) {
    case QMessageBox::Yes:
        return QStringLiteral("Да");
    case QMessageBox::No:
        return QStringLiteral("Не");
    case QMessageBox::Ok:
        return QStringLiteral("Добре");
    case QMessageBox::Cancel:
        return QStringLiteral("Отказ");
    default:
        break;
    }
    return QString();
}

// No is tested before OK, so Yes with No gives No. With neither present, NoButton makes makeBox
// leave the choice to Qt.
QMessageBox::StandardButton defaultButton(QMessageBox::StandardButtons buttons)
{
    if (buttons.testFlag(QMessageBox::No))
        return QMessageBox::No;
    if (buttons.testFlag(QMessageBox::Ok))
        return QMessageBox::Ok;
    return QMessageBox::NoButton;
}

QMessageBox::StandardButton warningBox(
    QWidget *parent, const QString &text, QMessageBox::StandardButtons buttons)
{
    if (const MessageBoxHandler &handler = currentHandler())
        return handler(parent, text, buttons);
    // Freed on return; otherwise a box with a parent would stay until the parent is destroyed.
    std::unique_ptr<QMessageBox> box(makeBox(parent, text, buttons));
    return QMessageBox::StandardButton(box->exec());
}

void warningNotice(QWidget *parent, const QString &text)
{
    if (const MessageBoxHandler &handler = currentHandler()) {
        // Nobody waits for an answer here, so the handler's result is dropped.
        handler(parent, text, QMessageBox::Ok);
        return;
    }
    auto *box = makeBox(parent, text, QMessageBox::Ok);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::NonModal);
    box->show();
}

// Anything but Yes is false, including Escape, which Qt maps to the single No button.
bool askYesNo(QWidget *parent, const QString &text)
{
    return warningBox(parent, text, QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
}

QMessageBox *createMessageBox(
    QWidget *parent, const QString &text, QMessageBox::StandardButtons buttons)
{
    return makeBox(parent, text, buttons);
}

MessageBoxHandler setMessageBoxHandler(MessageBoxHandler handler)
{
    // Moving from the old handler leaves it in an unspecified state, so the next line must assign
    // it. Callers can keep the returned handler and install it again later.
    MessageBoxHandler previous = std::move(currentHandler());
    currentHandler() = std::move(handler);
    return previous;
}

} // namespace tabla
