#include "messagebox.h"

namespace tabla {

namespace {
MessageBoxHandler &currentHandler()
{
    static MessageBoxHandler handler;
    return handler;
}
} // namespace

QMessageBox::StandardButton warningBox(
    QWidget *parent, const QString &text, QMessageBox::StandardButtons buttons)
{
    if (const MessageBoxHandler &handler = currentHandler())
        return handler(parent, text, buttons);
    QMessageBox box(QMessageBox::Warning, QStringLiteral("Табла"), text, buttons, parent);
    box.setTextFormat(Qt::PlainText);
    return QMessageBox::StandardButton(box.exec());
}

void warningNotice(QWidget *parent, const QString &text)
{
    if (const MessageBoxHandler &handler = currentHandler()) {
        handler(parent, text, QMessageBox::Ok);
        return;
    }
    auto *box = new QMessageBox(
        QMessageBox::Warning, QStringLiteral("Табла"), text, QMessageBox::Ok, parent);
    box->setTextFormat(Qt::PlainText);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::NonModal);
    box->show();
}

bool askYesNo(QWidget *parent, const QString &text)
{
    return warningBox(parent, text, QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
}

MessageBoxHandler setMessageBoxHandler(MessageBoxHandler handler)
{
    MessageBoxHandler previous = std::move(currentHandler());
    currentHandler() = std::move(handler);
    return previous;
}

} // namespace tabla
