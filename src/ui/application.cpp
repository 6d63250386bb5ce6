#include "application.h"

#include "chatwindow.h"
#include "gamewindow.h"
#include "helpwindow.h"
#include "messagebox.h"

#include <QApplication>
#include <QCheckBox>
#include <QPushButton>

namespace tabla {

Application::Application(Options options, QObject *parent)
    : QObject(parent)
{
    m_engine.setHost(this);
    if (options.protocolExtensions)
        m_engine.setOfferedFeatures(protocol::FeatureSet::all());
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

    m_help = std::make_unique<HelpWindow>(m_game.get());

    // The control window's creation: listening (unless this is a second copy), the
    // settings, portLabel.
    m_control = std::make_unique<ControlWindow>(m_engine, std::move(options.settings));
    m_control->setGameWindow(m_game.get());
    m_connection->startListening();
    m_control->loadSettings();
    m_control->render(m_connection->view());
    m_control->setTwoOnCompEnabled(m_connection->twoOnCompEnabled());

    m_chat = std::make_unique<ChatWindow>(m_engine);
    m_chat->setSecondInstance(m_connection->secondInstance());

    wire();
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
    connect(m_game.get(), &GameWindow::helpRequested, this, [this] { m_help->show(); });
    connect(m_game.get(), &GameWindow::chatRequested, this, [this] { m_chat->show(); });
    connect(m_game.get(), &GameWindow::controlRequested, this, [this] { m_control->show(); });
    connect(m_game.get(), &GameWindow::closeConfirmed, this, [this] {
        m_help->hide();
        m_control->hide();
        m_chat->hide();
        emit finished();
    });

    connect(m_control.get(), &ControlWindow::connectClicked, this, [this] {
        m_connection->toggleConnection();
        renderWindows();
    });
    connect(m_control.get(), &ControlWindow::helpClicked, this, [this] { m_help->show(); });
    connect(m_control.get(), &ControlWindow::chatClicked, this, [this] { m_chat->show(); });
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
    if (m_help)
        m_help->show();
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
    if (m_chat)
        m_chat->showPartnerLine(text);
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
