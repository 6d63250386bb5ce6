#include "application.h"

#include "chatwindow.h"
#include "gamewindow.h"
#include "helpwindow.h"
#include "messagebox.h"
#include "programicon.h"

#include <QApplication>
#include <QCheckBox>
#include <QPushButton>

namespace tabla {

const QString Application::GamePlace = QStringLiteral("game");
const QString Application::ChatPlace = QStringLiteral("chat");

Application::Application(Options options, QObject *parent)
    : QObject(parent)
{
    m_engine.setHost(this);
    m_connection = std::make_unique<Connection>(m_engine, this);

    // The windows are created in this order; only the game window is shown at start.
    // The game window's creation: the link's start-up (single-instance check, ports),
    // then the board is painted once.
    m_game = std::make_unique<GameWindow>(m_engine);
    if (options.listenPort)
        m_connection->start(*options.listenPort, options.secondInstance);
    else
        m_connection->start(options.arguments);
    m_engine.setPixelRatio(m_game->devicePixelRatioF());
    m_engine.drawBoard();
    m_game->render();

    // The help and chat windows are built when they are first needed (helpWindow(),
    // chatWindow()): most starts never open them, and building them costs start-up time.

    // The control window's creation: listening (unless this is a second copy), the
    // settings, portLabel.
    m_control = std::make_unique<ControlWindow>(m_engine, std::move(options.settings));
    m_control->setGameWindow(m_game.get());
    m_connection->startListening();
    m_control->loadSettings();
    m_control->render(m_connection->view());
    m_control->setTwoOnCompEnabled(m_connection->twoOnCompEnabled());

    for (QWidget *window : { static_cast<QWidget *>(m_game.get()),
             static_cast<QWidget *>(m_control.get()) })
        window->setWindowIcon(programIcon());
    placeWindow(m_game.get(), GamePlace);

    wire();
}

HelpWindow &Application::helpWindow()
{
    if (!m_help) {
        m_help = std::make_unique<HelpWindow>(m_game.get());
        m_help->setWindowIcon(programIcon());
    }
    return *m_help;
}

ChatWindow &Application::chatWindow()
{
    if (!m_chat) {
        m_chat = std::make_unique<ChatWindow>(m_engine);
        m_chat->setSecondInstance(m_connection->secondInstance());
        m_chat->setInputEnabled(m_chatInputEnabled);
        m_chat->setWindowIcon(programIcon());
        placeWindow(m_chat.get(), ChatPlace);
        m_chat->installEventFilter(this);
    }
    return *m_chat;
}

void Application::placeWindow(QWidget *window, const QString &name)
{
    // Each copy puts its windows where they stood when it last ended. A second copy on the
    // same computer that has no places of its own yet steps aside from the first one's, so
    // its windows never open exactly on top of the first copy's.
    const bool second = m_connection->secondInstance();
    if (const std::optional<QPoint> place = m_control->windowPlace(name, second))
        window->move(*place);
    else if (second)
        window->move(window->pos() + SecondCopyOffset);
}

void Application::saveWindowPlaces()
{
    const bool second = m_connection->secondInstance();
    m_control->saveWindowPlace(GamePlace, second, m_game->pos());
    if (m_chat && m_chatShown)
        m_control->saveWindowPlace(ChatPlace, second, m_chat->pos());
}

bool Application::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_chat.get() && event->type() == QEvent::Show)
        m_chatShown = true;
    return QObject::eventFilter(watched, event);
}

void Application::showControlWindow()
{
    // Placed over the game window before it is shown (its showEvent), and brought to the front.
    m_control->show();
    m_control->raise();
    m_control->activateWindow();
}

Application::~Application()
{
    // Sockets close first, while every window they report to still exists; nothing the
    // engine does after this reaches the windows.
    m_connection.reset();
    m_engine.setHost(nullptr);
    m_chat.reset();
    m_control.reset();
    m_help.reset();
    m_game.reset();
}

void Application::wire()
{
    connect(m_game.get(), &GameWindow::helpRequested, this, [this] { helpWindow().show(); });
    connect(m_game.get(), &GameWindow::chatRequested, this, [this] { chatWindow().show(); });
    connect(m_game.get(), &GameWindow::controlRequested, this, &Application::showControlWindow);
    connect(m_game.get(), &GameWindow::closeConfirmed, this, [this] {
        saveWindowPlaces();
        if (m_help)
            m_help->hide();
        m_control->hide();
        if (m_chat)
            m_chat->hide();
        emit finished();
    });

    connect(m_control.get(), &ControlWindow::connectClicked, this, [this] {
        m_connection->toggleConnection();
        renderWindows();
    });
    connect(m_control.get(), &ControlWindow::helpClicked, this, [this] { helpWindow().show(); });
    connect(m_control.get(), &ControlWindow::chatClicked, this, [this] { chatWindow().show(); });
    connect(m_control.get(), &ControlWindow::twoOnCompClicked, this, [this](bool down) {
        // The link refuses the switch while an outgoing connection exists; the toggle then
        // springs back.
        if (!m_connection->setTwoOnComp(down))
            m_control->twoOnCompButton->setChecked(!down);
        renderWindows();
    });
    connect(m_connection.get(), &Connection::linkChanged, this, [this] { presentationChanged(); });
}

void Application::show()
{
    m_game->show();
}

void Application::renderWindows()
{
    m_renderPending = false;
    if (m_game)
        m_game->render();
    if (m_control) {
        m_control->render(m_connection->view());
        m_control->setTwoOnCompEnabled(m_connection->twoOnCompEnabled());
    }
}

QWidget *Application::dialogParent() const
{
    // A box belongs to the window of this copy the player is looking at.
    QWidget *active = QApplication::activeWindow();
    if (active && m_control && active == m_control.get())
        return active;
    if (active && m_chat && active == m_chat.get())
        return active;
    return m_game.get();
}

// EngineHost -------------------------------------------------------------------------------

void Application::setTimerActive(bool on)
{
    if (m_game)
        m_game->setTimerActive(on);
}

void Application::beep()
{
    QApplication::beep();
}

void Application::presentationChanged()
{
    // Many changes of one engine call are shown together once control returns to the loop.
    if (m_renderPending)
        return;
    m_renderPending = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (m_renderPending)
                renderWindows();
        },
        Qt::QueuedConnection);
}

void Application::sendRecord(const GameMessage &record)
{
    if (m_connection)
        m_connection->sendRecord(record);
}

void Application::showHelp()
{
    if (m_game)
        helpWindow().show();
}

void Application::closeNewestIncoming()
{
    if (m_connection)
        m_connection->closeNewestIncoming();
}

void Application::endSession()
{
    if (m_connection)
        m_connection->endSession();
}

void Application::sessionStarted()
{
    if (m_connection)
        m_connection->sessionStarted();
}

void Application::rememberPartner(const QString &name)
{
    if (m_connection)
        m_connection->rememberPartner(name);
}

QString Application::myName()
{
    return m_control ? m_control->myName() : QStringLiteral("NoName");
}

void Application::showPartnerLine(const QString &text)
{
    if (m_game)
        chatWindow().showPartnerLine(text);
}

void Application::focusAutoAttach()
{
    if (m_game)
        m_game->autoAttachBox->setFocus();
}

void Application::setChatEnabled(bool enabled)
{
    if (m_control)
        m_control->setChatEnabled(enabled);
    m_chatInputEnabled = enabled;
    if (m_chat)
        m_chat->setInputEnabled(enabled);
}

// LinkUi ------------------------------------------------------------------------------------

void Application::warn(const QString &text)
{
    warningBox(dialogParent(), text);
}

bool Application::ask(const QString &text)
{
    return askYesNo(dialogParent(), text);
}

QString Application::ipText()
{
    return m_control ? m_control->ipText() : QString();
}

QString Application::gameName()
{
    return m_control ? m_control->gameName() : GameNames[0];
}

void Application::hideControlWindow()
{
    if (m_control)
        m_control->hide();
}

void Application::rememberPartner(const QString &address, const QString &name)
{
    if (m_control)
        m_control->rememberPartner(address, name);
}

void Application::setTwoOnCompEnabled(bool enabled)
{
    if (m_control)
        m_control->setTwoOnCompEnabled(enabled);
}

} // namespace tabla
