// The chat window "Чат": a history of lines under bold red headings ("Аз казах:" for the
// local player, the partner's name + " каза:" for the partner) and an input line that
// sends on Enter. The history lives only in the window.
//
// Text from the partner (its name and its lines) is inserted as plain characters with a
// character format, never parsed as markup.
//
// What a partner can cost is bounded: the history keeps its last MaxHistoryLines lines
// (older ones leave from the top), and the partner's lines are shown at most
// MaxPartnerLinesPerSecond lines or MaxPartnerCharsPerSecond characters a second; lines
// beyond that are dropped, with one notice line for each burst.
//
// When the partner's copy reads only Windows-1251, the engine says once per session which
// letters it read replaced; the window shows that as one notice line (ReplacedNotice).
#pragma once

#include "engine/engine.h"

#include <QWidget>
#include <functional>
#include <initializer_list>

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
    static const QString DroppedNotice; // the line shown once when partner lines are dropped
    // The line that tells the local player what the partner read in place of its letters:
    // "(…: ѝ → и, 😀 → ?)", at most MaxReplacementsShown of them, then "…".
    static QString replacedNotice(const QList<protocol::Replacement> &replaced);
    static constexpr int MaxReplacementsShown = 8;

    static constexpr int MaxHistoryLines = 2000;
    static constexpr int MaxPartnerLinesPerSecond = 20;
    static constexpr int MaxPartnerCharsPerSecond = 4000;

    // Milliseconds from any fixed start; the rate limit measures time with it.
    using Clock = std::function<qint64()>;

    explicit ChatWindow(Engine &engine, QWidget *parent = nullptr);

    // A line received from the partner: the window is shown, the line appended under the
    // partner's heading, and the input line takes the focus when it can be used.
    void showPartnerLine(const QString &text);
    // The partner read letters of this player's replaced: the window is shown with the notice
    // at the end of the history (after the line being sent, when sending caused it).
    void showReplacedLetters(const QList<protocol::Replacement> &replaced);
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
    // Replaces the monotonic clock of the rate limit (tests drive time by hand).
    void setClock(Clock clock) { m_clock = std::move(clock); }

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
    struct HistoryLine
    {
        QString text;
        bool heading = false;
    };
    void appendLines(std::initializer_list<HistoryLine> lines);
    void focusInput();
    // True when a partner line of this many characters fits in the current second.
    bool admitPartnerLine(qsizetype characters);

    Engine &m_engine;
    bool m_empty = true; // the history holds no line yet
    bool m_sending = false; // sendInputLine runs
    QString m_noticeAfterSend; // a notice that came while it ran
    bool m_secondInstance = false;

    // The rate limit: the second that began at m_windowStart and what it showed and dropped.
    Clock m_clock;
    qint64 m_windowStart = 0;
    bool m_windowOpen = false;
    int m_windowLines = 0;
    qsizetype m_windowChars = 0;
    int m_windowDropped = 0;
    bool m_noticeShown = false; // the notice of the current burst is in the history
};

} // namespace tabla
