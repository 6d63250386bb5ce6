// One running copy of the program: the engine, the link and the four windows, wired
// together. The engine asks the outside world through EngineHost and the link asks the
// windows through LinkUi; this class answers both. Two Applications can live in one
// process (the end-to-end tests play one against the other).
#pragma once

#include "controlwindow.h"
#include "engine/engine.h"
#include "link/connection.h"

#include <QObject>
#include <QStringList>
#include <memory>
#include <optional>

namespace tabla {

class ChatWindow;
class GameWindow;
class HelpWindow;

class Application : public QObject, public EngineHost, public LinkUi
{
    Q_OBJECT
public:
    struct Options
    {
        // The command line as QCoreApplication::arguments() gives it (the program first);
        // its first argument is the port.
        QStringList arguments;
        // Instead of the command line and the single-instance lock: this port and this
        // answer to "is another copy running?" (two copies in one process).
        std::optional<int> listenPort;
        bool secondInstance = false;
        // The settings store of the control window; empty for the user's own store.
        ControlWindow::SettingsFactory settings;
    };

    explicit Application(Options options, QObject *parent = nullptr);
    ~Application() override;

    // Where a second copy on the same computer opens its windows, from the first copy's
    // places, while it has no places of its own.
    static constexpr QPoint SecondCopyOffset { 40, 40 };
    // The names of the remembered window places (ControlWindow::windowPlace).
    static const QString GamePlace;
    static const QString ChatPlace;

    // Shows the game window, the only window shown at start.
    void show();
    // The connect button: the control window over the game window, in front.
    void showControlWindow();
    // Remembers where the game window and (once shown) the chat window stand; done when the
    // player closes the program.
    void saveWindowPlaces();

    Engine &engine() { return m_engine; }
    Connection &connection() { return *m_connection; }
    GameWindow &gameWindow() { return *m_game; }
    // Built on first use.
    HelpWindow &helpWindow();
    ControlWindow &controlWindow() { return *m_control; }
    // Built on first use.
    ChatWindow &chatWindow();

    // EngineHost ------------------------------------------------------------------------
    void setTimerActive(bool on) override;
    void beep() override;
    void presentationChanged() override;
    void sendRecord(const GameMessage &record) override;
    void showHelp() override;
    void closeNewestIncoming() override;
    void endSession() override;
    void sessionStarted() override;
    void rememberPartner(const QString &name) override;
    QString myName() override;
    void showPartnerLine(const QString &text) override;
    void focusAutoAttach() override;
    void setChatEnabled(bool enabled) override;

    // LinkUi ----------------------------------------------------------------------------
    void warn(const QString &text) override;
    bool ask(const QString &text) override;
    QString ipText() override;
    QString gameName() override;
    void hideControlWindow() override;
    void rememberPartner(const QString &address, const QString &name) override;
    void setTwoOnCompEnabled(bool enabled) override;

signals:
    // The player closed the game window and confirmed: the program ends.
    void finished();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void wire();
    // Puts a window where this copy last left it (or aside, in a second copy).
    void placeWindow(QWidget *window, const QString &name);
    void renderWindows();
    QWidget *dialogParent() const;

    Engine m_engine;
    std::unique_ptr<Connection> m_connection;
    std::unique_ptr<GameWindow> m_game;
    std::unique_ptr<HelpWindow> m_help;
    std::unique_ptr<ControlWindow> m_control;
    std::unique_ptr<ChatWindow> m_chat;
    bool m_renderPending = false;
    bool m_chatShown = false;
    bool m_chatInputEnabled = false;
};

} // namespace tabla
