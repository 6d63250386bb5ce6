// One running copy of the program: the engine, the link and the four windows, wired
// together. The engine asks the outside world through EngineHost and the link asks the
// windows through LinkUi; this class answers both. Two Applications can live in one
// process (the end-to-end tests play one against the other).
#pragma once

#include "ai/player.h"
#include "controlwindow.h"
#include "engine/engine.h"
#include "link/connection.h"
#include "link/router.h"

#include <QObject>
#include <QStringList>
#include <memory>
#include <optional>

namespace tabla {

class ChatWindow;
class GameWindow;
class HelpWindow;

namespace bot {
class ComputerCopy;
class LocalLink;
class PlayWorker;
} // namespace bot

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
        ControlState::SettingsFactory settings;
        // What asks the router to forward the port; empty for the real router. The router is
        // asked only once the player ticks "Отвори порта в рутера".
        Router::BackendFactory routerBackend;
        // The negotiated protocol extensions (shared dice, the position digest); off, the copy
        // speaks only the original protocol (tests of the interplay with such a copy).
        bool protocolExtensions = true;
        // The program's own start: the game window is built and placed in the constructor,
        // and the rest (the control window, listening, the settings and the router) once the
        // game window has been painted for the first time, so the board appears sooner.
        // Off, everything is set up in the constructor (copies driven by tests).
        bool startAfterFirstPaint = false;
        // How long such a start waits for the first paint at most: a window that is never
        // exposed (shown on another desktop) must not keep the link from listening.
        int firstPaintWaitMs = 500;
    };

    explicit Application(Options options, QObject *parent = nullptr);
    ~Application() override;

    // Where a second copy on the same computer opens its windows, from the first copy's
    // places, while it has no places of its own.
    static constexpr QPoint SecondCopyOffset { 40, 40 };
    // The names of the remembered window places (ControlState::windowPlace).
    static const QString GamePlace;
    static const QString ChatPlace;

    // Shows the game window, the only window shown at start.
    void show();
    // Sets up what the constructor left for after the first paint (Options::
    // startAfterFirstPaint); nothing once done. Every part of the program that needs the
    // control window or the router sets it up first.
    void completeStart();
    bool startCompleted() const { return m_startCompleted; }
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
    // What the control window shows and keeps; read from the store once the start completes.
    ControlState &controlState() { return *m_controlState; }
    // Built on first use (the start is completed first).
    ControlWindow &controlWindow();
    bool controlWindowBuilt() const { return m_control != nullptr; }
    Router &router()
    {
        completeStart();
        return *m_router;
    }

    // A game against the computer ------------------------------------------------------
    // Starts a session at once against the computer's copy in this program, with the game
    // chosen in the control window and the strength of its list; the player is the
    // initiator (white). Refused while a session or a connection runs.
    bool startComputerGame();
    // Ends it: both copies stop, the link takes partners again. Nothing while none runs.
    void endComputerGame();
    // The level chosen in the control window (1..3): a game against the computer goes on
    // with the computer at this level from its next play.
    void changeComputerLevel(int levelNumber);
    bool computerGameRunning() const { return m_computer != nullptr; }
    // The computer's copy while a game against it runs, else null.
    bot::ComputerCopy *computerCopy() { return m_computer.get(); }
    // F3: the strongest level's play for the player's dice, shown as the hint once it is
    // chosen, its checkers marked on the board. Only against the computer. While the player
    // has no dice to play, F3 says instead how much worse the player's last play (of a throw,
    // or of one stage of a double) was than the Master's, in points of equity.
    void showPlayHint();
    // Built on first use.
    ChatWindow &chatWindow();

    // EngineHost ------------------------------------------------------------------------
    void setTimerActive(bool on) override;
    void beep() override;
    void presentationChanged() override;
    void sendRecord(const Record &record) override;
    void showHelp() override;
    void closeNewestIncoming() override;
    void endSession() override;
    void sessionStarted() override;
    void rememberPartner(const QString &name) override;
    QString myName() override;
    void showPartnerLine(const QString &text) override;
    void showReplacedLetters(const QList<protocol::Replacement> &replaced) override;
    void focusAutoAttach() override;
    void setChatEnabled(bool enabled) override;

    // LinkUi ----------------------------------------------------------------------------
    void warn(const LinkNotice &notice) override;
    bool ask(LinkQuestion question) override;
    // The same boxes for any text.
    void warn(const QString &text);
    bool ask(const QString &text);
    QString ipText() override;
    QString gameName() override;
    void hideControlWindow() override;
    void rememberPartner(const QString &address, const QString &name) override;
    void setTwoOnCompEnabled(bool enabled) override;
    void useQtTexts() override;

signals:
    // The player closed the game window and confirmed: the program ends.
    void finished();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void wireGameWindow();
    void wireControlWindow();
    // Puts a window where this copy last left it (or aside, in a second copy).
    void placeWindow(QWidget *window, const QString &name);
    void renderWindows();
    void renderRouter();
    // The router forwards the port the server listens on, if any.
    void updateRouterPort();
    QWidget *dialogParent() const;
    void showFirstStartNotice();

    Engine m_engine;
    std::unique_ptr<Connection> m_connection;
    std::unique_ptr<GameWindow> m_game;
    std::unique_ptr<HelpWindow> m_help;
    std::unique_ptr<ControlState> m_controlState;
    std::unique_ptr<ControlWindow> m_control;
    std::unique_ptr<ChatWindow> m_chat;
    std::unique_ptr<Router> m_router;
    bool m_renderPending = false;
    // What the start after the first paint needs, kept until then.
    ControlState::SettingsFactory m_settings;
    Router::BackendFactory m_routerBackend;
    bool m_startCompleted = false;
    bool m_startQueued = false;
    // The first start's notice waits for the manual, so that it opens over it, not under it.
    bool m_firstStartNoticePending = false;
    int m_firstPaintWaitMs = 0;

    // The partner this copy's game talks to: the computer's copy over the local link while a
    // game against the computer runs, the network link otherwise.
    PartnerLink &partner();
    std::unique_ptr<bot::ComputerCopy> m_computer;
    std::unique_ptr<bot::LocalLink> m_localLink;
    std::unique_ptr<bot::PlayWorker> m_hintWorker;
    // The player's last play against the computer begins here (the task of a throw or of a
    // stage of a double, before its first move).
    std::optional<ai::Task> m_playTask;
    void notePlayTask();
    void judgeLastPlay();
    bool m_chatShown = false;
    bool m_chatInputEnabled = false;
};

} // namespace tabla
