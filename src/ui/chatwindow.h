// The chat window "Чат": a history of lines under bold red headings ("Аз казах:" for the
// local player, the partner's name + " каза:" for the partner) and an input line that
// sends on Enter. The history lives only in the window.
//
// Text from the partner (its name and its lines) is inserted as plain characters with a
// character format, never parsed as markup.
#pragma once

#include "engine/engine.h"

#include <QWidget>

class QLineEdit;
class QPushButton;
class QTextEdit;

namespace tabla {

class ChatWindow : public QWidget
{
    Q_OBJECT
public:
    static const QString MyHeading; // "Аз казах:"
    static const QString PartnerSuffix; // " каза:"

    explicit ChatWindow(Engine &engine, QWidget *parent = nullptr);

    // A line received from the partner: the window is shown, the line appended under the
    // partner's heading, and the input line takes the focus when it can be used.
    void showPartnerLine(const QString &text);
    // The input line follows the session: enabled from its start to its end.
    void setInputEnabled(bool enabled);

    // Window events -------------------------------------------------------------------
    // Enter in the input line (with or without shift keys): shows the line and sends it.
    void sendInputLine();
    // On every activation: the input line takes the focus when it can be used, and a second
    // copy's window steps aside the first time.
    void handleActivation();
    // The clear button: empties the history.
    void clearHistory();

    // Another copy of the program ran on this computer when this one started.
    void setSecondInstance(bool second) { m_secondInstance = second; }

    // True until the window is first activated in a second copy on the same computer.
    bool firstActivation = true;

    // Controls, named by their role; each one's objectName is its member's name.
    QWidget *buttonPanel = nullptr;
    QPushButton *clearButton = nullptr;
    QWidget *chatPanel = nullptr;
    QTextEdit *chatView = nullptr;
    QLineEdit *inputEdit = nullptr;

protected:
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void appendLine(const QString &text, bool heading);
    void focusInput();

    Engine &m_engine;
    bool m_empty = true; // the history holds no line yet
    bool m_secondInstance = false;
};

} // namespace tabla
