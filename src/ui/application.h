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
        // The negotiated protocol extensions (shared dice, the position digest); off, the copy
        // speaks only the original protocol (tests of the interplay with such a copy).
        bool protocolExtensions = true;
    };

    explicit Application(Options options, QObject *parent = nullptr);
    ~Application() override;

    // Shows the game window, the only window shown at start.
    void show();

    Engine &engine() { return m_engine; }
    Connection &connection() { return *m_connection; }
    GameWindow &gameWindow() { return *m_game; }
    HelpWindow &helpWindow() { return *m_help; }
    ControlWindow &controlWindow() { return *m_control; }
    ChatWindow &chatWindow() { return *m_chat; }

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

private:
    void wire();
    void renderWindows();
    QWidget *dialogParent() const;

    Engine m_engine;
    std::unique_ptr<Connection> m_connection;
    std::unique_ptr<GameWindow> m_game;
    std::unique_ptr<HelpWindow> m_help;
    std::unique_ptr<ControlWindow> m_control;
    std::unique_ptr<ChatWindow> m_chat;
    bool m_renderPending = false;
};

} // namespace tabla
