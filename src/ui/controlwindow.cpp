#include "controlwindow.h"

#include "formfont.h"
#include "gamewindow.h"
#include "messagebox.h"
#include "qttranslation.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QCompleter>
#include <QCursor>
#include <QEvent>
#include <QFontMetrics>
#include <QFrame>
#include <QHideEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QShowEvent>
#include <algorithm>

namespace tabla {

const QString ControlWindow::FirstStartText = QStringLiteral(
    "Изглежда, стартирате играта за първи път?\n\r      Прочетете внимателно упътването!");
const QString ControlWindow::DeleteAllQuestion
    = QStringLiteral("Наистина ли искате да изтриете всички адреси?");

namespace {

// Room for a button's caption: its width less the style's frame and margins.
constexpr int ButtonPadding = 10;
// Room for the longest game name: the drop-down list's width less its arrow and frame.
constexpr int ComboPadding = 28;

template <typename W> W *place(W *widget, int x, int y, int width, int height)
{
    widget->setGeometry(x, y, width, height);
    return widget;
}

} // namespace

ControlWindow::ControlWindow(Engine &engine, SettingsFactory settings, QWidget *parent)
    : ControlWindow(*new ControlState(engine, std::move(settings)), parent)
{
    // The delegated constructor took the state by reference; this window owns it.
    m_ownState.reset(m_state);
}

ControlWindow::ControlWindow(ControlState &state, QWidget *parent)
    : QWidget(parent,
        Qt::Tool | Qt::WindowStaysOnTopHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint
            | Qt::WindowCloseButtonHint)
    , m_state(&state)
{
    // Before its edit fields exist: their context menus are Qt's own.
    useQtTranslation();
    setObjectName(QStringLiteral("controlWindow"));
    setWindowTitle(QStringLiteral("Управление"));
    setFont(formFont());
    setFixedSize(384, 192);

    gameCaption = place(new QLabel(QStringLiteral("Избери игра:"), this), 1, 12, 67, 13);
    gameList = place(new QComboBox(this), 72, 5, 165, 21);
    for (const QString &name : GameNames)
        gameList->addItem(name);
    gameList->setCurrentIndex(0);
    helpButton = place(new QPushButton(QStringLiteral("Помощ"), this), 240, 5, 67, 21);
    helpButton->setFocusPolicy(Qt::NoFocus);
    connectButton = place(new QPushButton(QStringLiteral("Включи се"), this), 310, 5, 67, 21);

    addressCaption = place(new QLabel(QStringLiteral("IP адрес:"), this), 1, 37, 54, 13);
    addressBox = place(new QComboBox(this), 62, 30, 313, 21);
    addressBox->setEditable(true);
    // The list holds exactly the address book; Enter in the field must not add lines.
    addressBox->setInsertPolicy(QComboBox::NoInsert);
    // Suggestions from the book in a list, never completed into the field: an inline
    // completion would turn a typed 10.0.0.2 into a picked 10.0.0.25 line unnoticed.
    addressBox->completer()->setCompletionMode(QCompleter::PopupCompletion);

    nameCaption = place(new QLabel(QStringLiteral("Моето име:"), this), 1, 65, 58, 13);
    nameEdit = place(new QLineEdit(this), 62, 57, 164, 21);
    nameEdit->setMaxLength(MaxNameLength);
    nameEdit->setText(m_state->myName());
    ipCaption = place(new QLabel(QStringLiteral("и IP:"), this), 230, 65, 22, 13);
    ipEdit = place(new QLineEdit(this), 254, 57, 121, 21);
    ipEdit->setReadOnly(true);

    deleteAddressButton
        = place(new QPushButton(QStringLiteral("Изтриване на адреси"), this), 8, 84, 120, 21);
    twoOnCompButton
        = place(new QPushButton(QStringLiteral("Двама на един комп"), this), 140, 84, 120, 21);
    twoOnCompButton->setCheckable(true);
    chatButton = place(new QPushButton(QStringLiteral("Чат с партньра"), this), 272, 84, 105, 21);
    chatButton->setEnabled(false);

    portLabel = place(new QLabel(QStringLiteral("Порт 40000"), this), 20, 120, 52, 13);

    computerButton
        = place(new QPushButton(QStringLiteral("Игра с компютъра"), this), 4, 138, 90, 21);
    levelList = place(new QComboBox(this), 4, 163, 90, 21);
    for (const QString &level :
        { QStringLiteral("Начинаещ"), QStringLiteral("Напреднал"), QStringLiteral("Майстор") })
        levelList->addItem(level);
    levelList->setCurrentIndex(0);
    levelList->setToolTip(QStringLiteral("Силата на компютъра. Може да се смени и по време на "
                                         "игра с компютъра: важи от следващия му ход. Запомня "
                                         "се за следващия път."));

    // The area right of a raised vertical line at x 98, below the button row: the router's
    // check box and its one status line, then the about text.
    aboutSeparator = place(new QFrame(this), 97, 112, 3, 74);
    aboutSeparator->setFrameShape(QFrame::VLine);
    aboutSeparator->setFrameShadow(QFrame::Raised);
    routerBox
        = place(new QCheckBox(QStringLiteral("Отвори порта в рутера"), this), 108, 110, 268, 17);
    routerBox->setToolTip(QStringLiteral(
        "Програмата моли домашния рутер (UPnP или NAT-PMP) да пропуска към този компютър "
        "връзките на партньори от Интернет към порта на играта. Махнете отметката и портът "
        "се затваря; затваря се и при изход от програмата."));
    routerLabel = place(new QLabel(this), 108, 128, 268, 26);
    routerLabel->setTextFormat(Qt::PlainText);
    routerLabel->setWordWrap(true);
    routerLabel->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    smoothMovesBox = place(new QCheckBox(QStringLiteral("Плавни ходове"), this), 108, 155, 268, 17);
    aboutLabel = place(new QLabel(this), 108, 174, 268, 16);
    aboutLabel->setTextFormat(Qt::PlainText);
    aboutLabel->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    aboutLabel->setText(
        QStringLiteral("Табла %1. F1 - упътване, F2 - чат.").arg(QStringLiteral("1.0")));

    addressMenu = new QMenu(this);
    deleteCurrentAction = addressMenu->addAction(QStringLiteral("Изтрий текущия адрес"));
    deleteAllAction = addressMenu->addAction(QStringLiteral("Изтрий всички адреси"));
    closeMenuAction = addressMenu->addAction(QStringLiteral("Изход"));

    // Each control's objectName is its member's name.
    const std::pair<QObject *, const char *> controls[] {
        { gameCaption, "gameCaption" },
        { gameList, "gameList" },
        { helpButton, "helpButton" },
        { connectButton, "connectButton" },
        { addressCaption, "addressCaption" },
        { addressBox, "addressBox" },
        { nameCaption, "nameCaption" },
        { nameEdit, "nameEdit" },
        { ipCaption, "ipCaption" },
        { ipEdit, "ipEdit" },
        { deleteAddressButton, "deleteAddressButton" },
        { twoOnCompButton, "twoOnCompButton" },
        { chatButton, "chatButton" },
        { portLabel, "portLabel" },
        { computerButton, "computerButton" },
        { levelList, "levelList" },
        { aboutSeparator, "aboutSeparator" },
        { routerBox, "routerBox" },
        { routerLabel, "routerLabel" },
        { aboutLabel, "aboutLabel" },
        { smoothMovesBox, "smoothMovesBox" },
        { addressMenu, "addressMenu" },
        { deleteCurrentAction, "deleteCurrentAction" },
        { deleteAllAction, "deleteAllAction" },
        { closeMenuAction, "closeMenuAction" },
    };
    for (const auto &[control, name] : controls)
        control->setObjectName(QLatin1String(name));

    // The captions' type is fitted when the window is first shown (showEvent): the window
    // is created at start but often never opened, and measuring costs start-up time.

    setTabOrder(gameList, addressBox);
    setTabOrder(addressBox, nameEdit);
    setTabOrder(nameEdit, ipEdit);

    connect(connectButton, &QPushButton::clicked, this, &ControlWindow::connectClicked);
    connect(helpButton, &QPushButton::clicked, this, &ControlWindow::helpClicked);
    connect(chatButton, &QPushButton::clicked, this, &ControlWindow::chatClicked);
    connect(twoOnCompButton, &QPushButton::clicked, this, [this](bool down) {
        m_state->setTwoOnCompDown(down);
        emit twoOnCompClicked(down);
    });
    connect(computerButton, &QPushButton::clicked, this, &ControlWindow::computerClicked);
    connect(smoothMovesBox, &QCheckBox::clicked, m_state, &ControlState::setSmoothMoves);
    connect(deleteAddressButton, &QPushButton::clicked, this, &ControlWindow::showAddressMenu);
    connect(routerBox, &QCheckBox::clicked, this, [this](bool on) {
        m_state->setRouterWanted(on);
        emit routerToggled(on);
    });
    connect(deleteCurrentAction, &QAction::triggered, m_state, &ControlState::deleteCurrentAddress);
    connect(deleteAllAction, &QAction::triggered, this, &ControlWindow::deleteAllAddresses);

    // The player's edits go to the state; changes the state shows are not written back.
    connect(nameEdit, &QLineEdit::textChanged, this, [this](const QString &text) {
        if (!m_showing)
            m_state->setMyName(text);
    });
    connect(gameList, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (!m_showing && index >= 0)
            m_state->setGameIndex(index);
    });
    connect(levelList, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (!m_showing && index >= 0)
            m_state->setLevelNumber(index + 1);
    });
    connect(addressBox, &QComboBox::editTextChanged, this, [this](const QString &text) {
        if (!m_showing)
            m_state->setIpText(text);
    });

    connect(m_state, &ControlState::changed, this, &ControlWindow::showState);
    connect(m_state, &ControlState::bookReset, this, &ControlWindow::fillAddressList);
    connect(m_state, &ControlState::partnerAdded, this, [this](int dropped) {
        showing([&] {
            for (int i = 0; i < dropped; ++i)
                addressBox->removeItem(0);
            const int last = m_state->addressCount() - 1;
            addressBox->addItem(
                ControlState::bookLine(m_state->addresses()[last], m_state->partnerNames()[last]));
            addressBox->setCurrentIndex(addressBox->count() - 1);
        });
    });
    connect(m_state, &ControlState::partnerRemoved, this, [this](int index) {
        showing([&] {
            addressBox->setEditText(QString());
            addressBox->removeItem(index);
            // Removing the current line makes the box pick a neighbour; the field stays empty.
            addressBox->setCurrentIndex(-1);
            addressBox->setEditText(QString());
        });
    });
    // A state that has been in use before this window existed.
    fillAddressList();
    showState();
}

ControlWindow::~ControlWindow() = default;

void ControlWindow::setGameWindow(QWidget *gameWindow)
{
    m_gameWindow = gameWindow;
}

// ---------------------------------------------------------------------------------------
// Settings and address book

void ControlWindow::loadSettings()
{
    // The warning waits for the main loop and does not hold it: a modal box here would run
    // the whole program, link included, inside its own loop before the other windows exist.
    if (m_state->loadSettings())
        QMetaObject::invokeMethod(
            this, [this] { warningNotice(this, FirstStartText); }, Qt::QueuedConnection);
}

void ControlWindow::deleteAllAddresses()
{
    if (askYesNo(this, DeleteAllQuestion))
        m_state->deleteAllAddresses();
}

void ControlWindow::fillAddressList()
{
    showing([this] {
        addressBox->clear();
        QStringList lines;
        lines.reserve(m_state->addressCount());
        for (int i = 0; i < m_state->addressCount(); ++i)
            lines.append(
                ControlState::bookLine(m_state->addresses()[i], m_state->partnerNames()[i]));
        addressBox->addItems(lines);
        // Filling the list must not put the first entry into the address field.
        addressBox->setCurrentIndex(-1);
        addressBox->setEditText(m_state->ipText());
    });
}

void ControlWindow::showState()
{
    showing([this] {
        if (nameEdit->text() != m_state->myName())
            nameEdit->setText(m_state->myName());
        if (gameList->currentIndex() != m_state->gameIndex())
            gameList->setCurrentIndex(m_state->gameIndex());
        if (levelList->currentIndex() != m_state->levelNumber() - 1)
            levelList->setCurrentIndex(m_state->levelNumber() - 1);
        if (addressBox->currentText() != m_state->ipText())
            addressBox->setEditText(m_state->ipText());
        if (twoOnCompButton->isChecked() != m_state->twoOnCompDown())
            twoOnCompButton->setChecked(m_state->twoOnCompDown());
        twoOnCompButton->setEnabled(m_state->twoOnCompEnabled());
        chatButton->setEnabled(m_state->chatEnabled());
        computerButton->setEnabled(m_state->computerEnabled());
        levelList->setEnabled(m_state->levelEnabled());
        if (routerBox->isChecked() != m_state->routerWanted())
            routerBox->setChecked(m_state->routerWanted());
        if (smoothMovesBox->isChecked() != m_state->smoothMoves())
            smoothMovesBox->setChecked(m_state->smoothMoves());

        const ShownLink &view = m_state->shownLink();
        if (connectButton->text() != view.connectCaption) {
            connectButton->setText(view.connectCaption);
            fitText(connectButton, view.connectCaption, connectButton->width() - ButtonPadding);
        }
        connectButton->setEnabled(view.connectEnabled);
        if (const QString port = view.portLabel; portLabel->text() != port) {
            portLabel->setText(port);
            fitText(portLabel, port, portLabel->width());
        }
        showIp();
        showStatus();
    });
}

// ---------------------------------------------------------------------------------------
// Window events

bool ControlWindow::event(QEvent *event)
{
    if (event->type() == QEvent::WindowActivate)
        centreOverGameWindow();
    return QWidget::event(event);
}

void ControlWindow::fitCaptions()
{
    // Fitting starts from the unnarrowed type each time, so the captions' current texts
    // (render() may have changed some) give the same type as fitting them on every change.
    for (QLabel *label : { gameCaption, addressCaption, nameCaption, ipCaption, portLabel })
        fitText(label, label->text(), label->width());
    for (QPushButton *button : { helpButton, connectButton, deleteAddressButton, twoOnCompButton,
             chatButton, computerButton })
        fitText(button, button->text(), button->width() - ButtonPadding);
    QString longestGame;
    for (const QString &name : GameNames) {
        if (gameList->fontMetrics().horizontalAdvance(name)
            > gameList->fontMetrics().horizontalAdvance(longestGame))
            longestGame = name;
    }
    fitText(gameList, longestGame, gameList->width() - ComboPadding);
}

void ControlWindow::showEvent(QShowEvent *event)
{
    // Placed over the game window before it appears, so the window manager's own placement
    // never shows and the first activation has nothing to move.
    if (!event->spontaneous())
        centreOverGameWindow();
    // Before the window first appears, so its first paint already uses the fitted type.
    if (!m_captionsFitted) {
        fitCaptions();
        m_captionsFitted = true;
    }
    QWidget::showEvent(event);
}

void ControlWindow::hideEvent(QHideEvent *event)
{
    // Minimising is not hiding: only a hide made by the program or the close icon counts.
    if (!event->spontaneous())
        m_state->saveNameIfChanged();
    QWidget::hideEvent(event);
}

void ControlWindow::centreOverGameWindow()
{
    if (!m_gameWindow)
        return;
    // Outer frames on both sides; integer division truncates toward zero as required.
    const QRect game = m_gameWindow->frameGeometry();
    QSize own = frameGeometry().size();
    // Before this window first appears it has no frame yet; it gets the frame the window
    // manager gave the game window, so the place does not change once it has one.
    if (own == size())
        own += game.size() - m_gameWindow->size();
    move(game.left() + (game.width() - own.width()) / 2,
        game.top() + (game.height() - own.height()) / 2);
    // Over a game window at the screen's edge, it still stands wholly on the screen.
    keepOnScreen(this);
    standClearOfKeptInView();
}

void ControlWindow::standClearOfKeptInView()
{
    if (!m_gameWindow || !m_keptInView || !m_keptInView->isVisible())
        return;
    const QRect kept(m_keptInView->mapToGlobal(QPoint(0, 0)), m_keptInView->size());
    // The outer frame; before this window first appears it has no frame yet and gets the one
    // the window manager gave the game window, as centreOverGameWindow assumes.
    const QRect game = m_gameWindow->frameGeometry();
    QRect own = frameGeometry();
    if (own.size() == size())
        own.setSize(size() + game.size() - m_gameWindow->size());
    if (!own.intersects(kept))
        return;
    const QScreen *screen = m_gameWindow->screen();
    if (!screen)
        return;
    const QRect available = screen->availableGeometry();
    const int centredX = game.left() + (game.width() - own.width()) / 2;
    const int centredY = game.top() + (game.height() - own.height()) / 2;
    // Beside the game window first (nothing of the board hidden), then above or below the
    // part kept in view, over the board's edge; each pulled onto the screen where it sticks
    // out, and taken if it then still leaves the part free.
    const QPoint candidates[] = {
        { game.right() + 1, centredY },
        { game.left() - own.width(), centredY },
        { centredX, kept.top() - own.height() },
        { centredX, kept.bottom() + 1 },
    };
    for (const QPoint &corner : candidates) {
        const QRect fitted = fitIntoArea(QRect(corner, own.size()), available, own.size());
        if (!fitted.intersects(kept)) {
            move(pos() + (fitted.topLeft() - own.topLeft()));
            return;
        }
    }
}

void ControlWindow::showAddressMenu()
{
    addressMenu->popup(QCursor::pos());
}

void ControlWindow::showStatus()
{
    // Who has to connect to whom matters more than the router's last answer; the tooltip
    // keeps both.
    const QString &reachNote = m_state->shownLink().reachNote;
    const QString &routerStatus = m_state->routerStatus();
    const QString shown = reachNote.isEmpty() ? routerStatus : reachNote;
    if (routerLabel->text() != shown) {
        routerLabel->setText(shown);
        fitStatusLine();
    }
    QStringList both;
    for (const QString &line : { reachNote, routerStatus }) {
        if (!line.isEmpty())
            both << line;
    }
    if (routerLabel->toolTip() != both.join(QLatin1Char('\n')))
        routerLabel->setToolTip(both.join(QLatin1Char('\n')));
}

void ControlWindow::fitStatusLine()
{
    // The status line has room for two lines of the router's short answers. A longer text
    // (who has to connect to whom) wraps onto as many lines as it needs: the line grows, the
    // controls under it move down and the window grows by as much, and it is back at its
    // designed size once the text is short again.
    constexpr int DesignedHeight = 26;
    const int needed = routerLabel->heightForWidth(routerLabel->width());
    const int extra = std::max(0, needed - DesignedHeight);
    routerLabel->resize(routerLabel->width(), DesignedHeight + extra);
    smoothMovesBox->move(smoothMovesBox->x(), 155 + extra);
    aboutLabel->move(aboutLabel->x(), 174 + extra);
    aboutSeparator->resize(aboutSeparator->width(), 74 + extra);
    if (height() != 192 + extra) {
        setFixedSize(384, 192 + extra);
        if (isVisible())
            keepOnScreen(this);
    }
}

void ControlWindow::showIp()
{
    const QString &linkIp = m_state->shownLink().myIp;
    const QString &routerIp = m_state->routerAddress();
    const QString shown = linkIp.isEmpty() ? routerIp : linkIp;
    if (ipEdit->text() != shown)
        ipEdit->setText(shown);
    const QString tip = routerIp.isEmpty()
        ? QString()
        : QStringLiteral("Адрес в Интернет, даден от рутера: %1").arg(routerIp);
    if (ipEdit->toolTip() != tip)
        ipEdit->setToolTip(tip);
}

} // namespace tabla
