#include "application.h"

#include "bot/computercopy.h"
#include "bot/driver.h"
#include "bot/locallink.h"
#include "bot/playworker.h"
#include "chatwindow.h"
#include "gamewindow.h"
#include "helpwindow.h"
#include "link/sessionsetup.h"
#include "linktexts.h"
#include "messagebox.h"
#include "programicon.h"
#include "qttranslation.h"

#include <QApplication>
#include <QCheckBox>
#include <QFrame>
#include <QPushButton>
#include <QRandomGenerator>
#include <QTimer>

namespace tabla {

const QString Application::GamePlace = QStringLiteral("game");
const QString Application::ChatPlace = QStringLiteral("chat");

Application::Application(Options options, QObject *parent)
    : QObject(parent)
    , m_settings(std::move(options.settings))
    , m_routerBackend(std::move(options.routerBackend))
    , m_firstPaintWaitMs(options.firstPaintWaitMs)
{
    m_engine.setHost(this);
    m_controlState = std::make_unique<ControlState>(m_engine, m_settings);
    connect(
        m_controlState.get(), &ControlState::levelChosen, this, &Application::changeComputerLevel);
    m_connection = std::make_unique<Connection>(m_engine, this);
    setUpNetworkSession(m_engine, *m_connection, options.protocolExtensions);

    // The windows are created in this order; only the game window is shown at start.
    // The game window's creation: the link's start-up (single-instance check, ports),
    // then the board is painted once.
    m_game = std::make_unique<GameWindow>(m_engine);
    if (options.listenPort)
        m_connection->start(*options.listenPort, options.secondInstance);
    else
        m_connection->start(options.arguments);
    m_engine.setPixelRatio(m_game->devicePixelRatioF());
    // At a whole pixel ratio the compact board keeps no picture at all, so it costs nothing to
    // have it from the start; at a fractional one its conversion waits until the first picture
    // is out (completeStart).
    if (const qreal ratio = m_game->devicePixelRatioF(); ratio == qRound(ratio))
        m_engine.setCompactBoard(true);
    m_engine.drawBoard();
    m_game->render();
    m_game->setWindowIcon(programIcon());
    // Before it is shown, so it appears where it stood (a second copy's aside).
    placeWindow(m_game.get(), GamePlace);
    wireGameWindow();

    // The help and chat windows are built when they are first needed (helpWindow(),
    // chatWindow()): most starts never open them, and building them costs start-up time.

    if (options.startAfterFirstPaint)
        m_game->installEventFilter(this);
    else
        completeStart();
}

void Application::completeStart()
{
    if (m_startCompleted)
        return;
    m_startCompleted = true;
    m_game->removeEventFilter(this);

    // What the control window's creation did: listening (unless this is a second copy),
    // the settings, portLabel. The window itself is built when it is first shown.
    m_connection->startListening();
    m_controlState->setSecondCopy(m_connection->secondInstance());
    if (m_controlState->loadSettings()) {
        // The first start opens the manual at the timer's first tick; the notice follows it
        // there (showHelp), so the manual beside the board does not cover the notice's button.
        if (m_engine.showHelpPending())
            m_firstStartNoticePending = true;
        else
            showFirstStartNotice();
    }
    m_controlState->setLinkView(m_connection->view());
    m_controlState->setTwoOnCompEnabled(m_connection->twoOnCompEnabled());
    // The board, out on the screen now, is kept in its compact form from here on.
    m_engine.setCompactBoard(true);

    // The router: the listening port, and the player's stored wish.
    m_router = std::make_unique<Router>(std::move(m_routerBackend));
    updateRouterPort();
    m_router->setEnabled(m_controlState->routerWanted());
    renderRouter();

    connect(m_connection.get(), &Connection::linkChanged, this, [this] {
        updateRouterPort();
        presentationChanged();
    });
    connect(m_router.get(), &Router::changed, this, [this] { renderRouter(); });
}

ControlWindow &Application::controlWindow()
{
    completeStart();
    if (!m_control) {
        m_control = std::make_unique<ControlWindow>(*m_controlState);
        m_control->setGameWindow(m_game.get());
        m_control->setKeptInView(m_game->gameResultPanel);
        m_control->setWindowIcon(programIcon());
        wireControlWindow();
    }
    return *m_control;
}

HelpWindow &Application::helpWindow()
{
    if (!m_help) {
        m_help = std::make_unique<HelpWindow>(m_game.get());
        if (m_connection->secondInstance())
            m_help->setStepAside(SecondCopyOffset.x());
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
    if (const std::optional<QPoint> place = ControlState::windowPlace(m_settings, name, second))
        window->move(*place);
    else if (second)
        window->move(window->pos() + SecondCopyOffset);
    // A place remembered on another screen, or a window larger than this screen, still
    // opens wholly on the screen.
    keepOnScreen(window);
}

void Application::saveWindowPlaces()
{
    const bool second = m_connection->secondInstance();
    ControlState::saveWindowPlace(m_settings, GamePlace, second, m_game->pos());
    if (m_chat && m_chatShown)
        ControlState::saveWindowPlace(m_settings, ChatPlace, second, m_chat->pos());
}

bool Application::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_chat.get() && event->type() == QEvent::Show)
        m_chatShown = true;
    // The game window's first paint: the rest of the start follows once the picture has
    // gone out, from the event loop.
    if (watched == m_game.get() && event->type() == QEvent::Paint && !m_startQueued) {
        m_startQueued = true;
        QMetaObject::invokeMethod(this, &Application::completeStart, Qt::QueuedConnection);
    }
    return QObject::eventFilter(watched, event);
}

void Application::showControlWindow()
{
    // Placed over the game window before it is shown (its showEvent), and brought to the front.
    ControlWindow &control = controlWindow();
    control.show();
    control.raise();
    control.activateWindow();
}

Application::~Application()
{
    // The router's mapping is removed first (waiting a few seconds at most), while the
    // windows still exist.
    m_router.reset();
    // Then the computer's copy: its player's thread is joined, nothing more is sent.
    if (m_localLink)
        m_localLink->close();
    m_computer.reset();
    m_localLink.reset();
    m_hintWorker.reset();
    // Sockets close first, while every window they report to still exists; nothing the
    // engine does after this reaches the windows.
    m_connection.reset();
    m_engine.setHost(nullptr);
    m_chat.reset();
    m_control.reset();
    m_help.reset();
    m_game.reset();
}

void Application::wireGameWindow()
{
    connect(m_game.get(), &GameWindow::helpRequested, this, [this] { helpWindow().show(); });
    connect(m_game.get(), &GameWindow::chatRequested, this, [this] { chatWindow().show(); });
    connect(m_game.get(), &GameWindow::controlRequested, this, &Application::showControlWindow);
    connect(m_game.get(), &GameWindow::playHintRequested, this, &Application::showPlayHint);
    connect(m_game.get(), &GameWindow::closeConfirmed, this, [this] {
        saveWindowPlaces();
        if (m_help)
            m_help->hide();
        if (m_control)
            m_control->hide();
        if (m_chat)
            m_chat->hide();
        emit finished();
    });
}

void Application::wireControlWindow()
{
    connect(m_control.get(), &ControlWindow::connectClicked, this, [this] {
        // Against the computer the button hangs up as on a connection.
        if (m_computer) {
            if (ask(LinkQuestion::HangUp))
                endComputerGame();
            renderWindows();
            return;
        }
        m_connection->toggleConnection();
        renderWindows();
    });
    connect(m_control.get(), &ControlWindow::computerClicked, this, [this] {
        startComputerGame();
        renderWindows();
    });
    connect(m_control.get(), &ControlWindow::helpClicked, this, [this] { helpWindow().show(); });
    connect(m_control.get(), &ControlWindow::chatClicked, this, [this] { chatWindow().show(); });
    connect(m_control.get(), &ControlWindow::twoOnCompClicked, this, [this](bool down) {
        // The link refuses the switch while an outgoing connection exists; the toggle then
        // springs back.
        const bool switched = m_connection->setTwoOnComp(down);
        if (!switched)
            m_controlState->setTwoOnCompDown(!down);
        renderWindows();
    });
    connect(m_control.get(), &ControlWindow::routerToggled, m_router.get(), &Router::setEnabled);
}

void Application::updateRouterPort()
{
    if (m_router)
        m_router->setPort(m_connection->isListening() ? m_connection->serverPort() : 0);
}

void Application::renderRouter()
{
    if (m_router)
        m_controlState->setRouterReport(m_router->publicAddress(), m_router->statusText());
}

void Application::show()
{
    m_game->show();
    if (!m_startCompleted)
        QTimer::singleShot(m_firstPaintWaitMs, this, &Application::completeStart);
}

void Application::renderWindows()
{
    m_renderPending = false;
    if (m_game)
        m_game->render();
    // A result that appears while the control window is open is not hidden under it.
    if (m_control && m_control->isVisible())
        m_control->standClearOfKeptInView();
    if (m_startCompleted) {
        LinkView view = m_connection->view();
        if (m_computer) {
            view.button = LinkView::Button::Disconnect;
            view.connectEnabled = true;
        }
        m_controlState->setLinkView(view);
        m_controlState->setTwoOnCompEnabled(m_connection->twoOnCompEnabled());
        const bool noLink = !m_engine.sessionRunning() && !m_connection->gameSocketActive()
            && m_connection->incomingConnections() == 0;
        m_controlState->setComputerEnabled(!m_computer && noLink);
        m_controlState->setLevelEnabled(m_computer || noLink);
    }
}

// A game against the computer ----------------------------------------------------------------

bool Application::startComputerGame()
{
    completeStart();
    if (m_computer || m_engine.sessionRunning() || m_connection->gameSocketActive()
        || m_connection->incomingConnections() > 0)
        return false;
    ai::Level level = ai::Level::Beginner;
    ai::levelFromNumber(m_controlState->levelNumber(), level);

    m_computer
        = std::make_unique<bot::ComputerCopy>(level, QRandomGenerator::global()->generate64());
    m_localLink = std::make_unique<bot::LocalLink>(m_engine, m_computer->engine());
    m_computer->setLink(&m_localLink->end(bot::LocalLink::End::Second));
    connect(
        m_localLink.get(), &bot::LocalLink::sessionEnded, this, [this](bot::LocalLink::End end) {
            if (end == bot::LocalLink::End::First) {
                endComputerGame();
                return;
            }
            // Called from the computer copy's own tick: it goes once that has returned.
            QMetaObject::invokeMethod(this, &Application::endComputerGame, Qt::QueuedConnection);
        });
    // No partner can come in while the computer plays.
    m_connection->setLocalSession(true);

    // As if the player had connected: this copy is the initiator and plays white.
    m_engine.setInitiator(true);
    m_computer->engine().setInitiator(false);
    m_engine.showLinkOpen(true);
    if (m_control)
        m_control->hide();
    m_engine.startHandshake(m_controlState->gameName(), myName());
    presentationChanged();
    return true;
}

void Application::changeComputerLevel(int levelNumber)
{
    ai::Level level = ai::Level::Beginner;
    if (!m_computer || !ai::levelFromNumber(levelNumber, level) || level == m_computer->level())
        return;
    m_computer->setLevel(level);
    // The player's window names the computer by its level.
    if (m_engine.sessionRunning())
        m_engine.renamePartner(m_computer->name());
}

void Application::endComputerGame()
{
    if (!m_computer)
        return;
    const QString fault = m_engine.partnerFault();
    m_localLink->close();
    if (m_hintWorker)
        m_hintWorker->cancel();
    m_playTask.reset();
    // Either copy's handlers may be on the stack (the local link's delivery, the computer's
    // tick): both objects go once control is back in the event loop.
    m_computer->engine().closeSession();
    m_computer->setLink(nullptr);
    m_computer.release()->deleteLater();
    m_localLink.release()->deleteLater();
    if (m_engine.sessionRunning())
        m_engine.closeSession();
    else
        m_engine.setInitiator(false);
    m_connection->setLocalSession(false);
    setChatEnabled(false);
    presentationChanged();
    if (!fault.isEmpty())
        QMetaObject::invokeMethod(
            this, [this, fault] { warn(fault); }, Qt::QueuedConnection);
}

void Application::showPlayHint()
{
    if (!m_computer)
        return;
    const std::optional<ai::Task> task = bot::taskFor(m_engine, true);
    if (!task) {
        judgeLastPlay();
        return;
    }
    if (!m_hintWorker)
        m_hintWorker = std::make_unique<bot::PlayWorker>(ai::Level::Master);
    if (m_hintWorker->busy())
        return;
    m_hintWorker->request(*task, [this, asked = *task](const model::Play &play) {
        // Shown only while the same dice are still to be played on the same board.
        const std::optional<ai::Task> now = bot::taskFor(m_engine, true);
        if (!m_computer || !now || !(now->position == asked.position) || now->die1 != asked.die1
            || now->die2 != asked.die2 || now->moves != asked.moves)
            return;
        m_engine.showPlayHint(bot::playText(play), play.moves());
        presentationChanged();
    });
}

void Application::notePlayTask()
{
    if (!m_computer)
        return;
    const std::optional<ai::Task> task = bot::taskFor(m_engine, true);
    // Only before the first move of a play: a die left of a throw, or the later moves of a
    // stage, belong to the play begun before.
    if (!task || (m_engine.dice().isDouble ? m_engine.dice().movesPlayed != 0 : task->moves != 2))
        return;
    if (m_playTask && m_playTask->position == task->position && m_playTask->die1 == task->die1
        && m_playTask->die2 == task->die2 && m_playTask->moves == task->moves)
        return;
    m_playTask = task;
}

void Application::judgeLastPlay()
{
    if (!m_playTask)
        return;
    const ai::Task task = *m_playTask;
    // Where the play ended: the last of the positions noted since the play began that one of
    // its plays leaves (the partner's moves after it leave none of those).
    const std::vector<model::Play> plays = task.die1 == task.die2
        ? model::doubleStagePlays(task.position, task.die1, task.moves)
        : model::legalPlays(task.position, task.die1, task.die2);
    const QList<SessionHistory::Entry> &entries = m_engine.history().entries();
    qsizetype start = entries.size();
    while (start > 0
        && !(entries.at(start - 1).kind == SessionHistory::Entry::Kind::Position
            && entries.at(start - 1).position == task.position))
        --start;
    std::optional<model::Position> played;
    for (qsizetype i = start; i < entries.size(); ++i) {
        const SessionHistory::Entry &entry = entries.at(i);
        if (entry.kind != SessionHistory::Entry::Kind::Position)
            continue;
        for (const model::Play &play : plays) {
            if (play.position == entry.position)
                played = entry.position;
        }
    }
    if (start == 0 || !played)
        return;
    if (!m_hintWorker)
        m_hintWorker = std::make_unique<bot::PlayWorker>(ai::Level::Master);
    if (m_hintWorker->busy())
        return;
    m_hintWorker->judge(
        task, *played, [this, task](const std::optional<ai::PlayJudgement> &judgement) {
            // Shown only while the player has no dice to play and no later play began.
            if (!m_computer || !judgement || bot::taskFor(m_engine, true) || !m_playTask
                || !(m_playTask->position == task.position))
                return;
            const double loss = judgement->loss();
            m_engine.showHint(loss < 0.0005
                    ? QStringLiteral("Като Майстора")
                    : QStringLiteral("С %1 т. под Майстора")
                          .arg(QString::number(loss, 'f', 3).replace(u'.', u',')));
            presentationChanged();
        });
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
    notePlayTask();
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

PartnerLink &Application::partner()
{
    if (m_localLink)
        return m_localLink->end(bot::LocalLink::End::First);
    return *m_connection;
}

void Application::sendRecord(const Record &record)
{
    if (m_connection)
        partner().sendRecord(record);
}

void Application::showHelp()
{
    if (!m_game)
        return;
    helpWindow().show();
    if (m_firstStartNoticePending) {
        m_firstStartNoticePending = false;
        showFirstStartNotice();
    }
}

void Application::showFirstStartNotice()
{
    // The notice waits for the main loop and does not hold it: a modal box here would run
    // the whole program, link included, inside its own loop.
    QMetaObject::invokeMethod(
        this, [this] { warningNotice(dialogParent(), ControlWindow::FirstStartText); },
        Qt::QueuedConnection);
}

void Application::closeNewestIncoming()
{
    // Extra connections come in and are refused during a game against the computer too.
    if (m_connection)
        m_connection->closeNewestIncoming();
}

void Application::endSession()
{
    if (m_connection)
        partner().endSession();
}

void Application::sessionStarted()
{
    if (m_connection)
        partner().sessionStarted();
}

void Application::rememberPartner(const QString &name)
{
    if (m_connection)
        partner().rememberPartner(name);
}

QString Application::myName()
{
    return m_controlState->myName();
}

void Application::showPartnerLine(const QString &text)
{
    if (m_game)
        chatWindow().showPartnerLine(text);
}

void Application::showReplacedLetters(const QList<protocol::Replacement> &replaced)
{
    // The computer's copy shows no one the player's name, and there is no chat with it.
    if (m_game && !m_computer)
        chatWindow().showReplacedLetters(replaced);
}

void Application::focusAutoAttach()
{
    if (m_game)
        m_game->autoAttachBox->setFocus();
}

void Application::setChatEnabled(bool enabled)
{
    // No chat with the computer.
    if (m_computer)
        enabled = false;
    m_controlState->setChatEnabled(enabled);
    m_chatInputEnabled = enabled;
    if (m_chat)
        m_chat->setInputEnabled(enabled);
}

// LinkUi ------------------------------------------------------------------------------------

void Application::warn(const LinkNotice &notice)
{
    warn(LinkTexts::warning(notice));
}

bool Application::ask(LinkQuestion question)
{
    return ask(LinkTexts::question(question));
}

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
    return m_controlState->ipText();
}

QString Application::gameName()
{
    return m_controlState->gameName();
}

void Application::hideControlWindow()
{
    if (m_control)
        m_control->hide();
}

void Application::rememberPartner(const QString &address, const QString &name)
{
    m_controlState->rememberPartner(address, name);
}

void Application::useQtTexts()
{
    useQtTranslation();
}

void Application::setTwoOnCompEnabled(bool enabled)
{
    m_controlState->setTwoOnCompEnabled(enabled);
}

} // namespace tabla
