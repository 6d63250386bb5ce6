#include "controlwindow.h"

#include "formfont.h"
#include "messagebox.h"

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
#include <QRegularExpression>
#include <QShowEvent>
#include <algorithm>

namespace tabla {

const QString ControlWindow::FirstStartText = QStringLiteral(
    "Изглежда, стартирате играта за първи път?\n\r      Прочетете внимателно упътването!");
const QString ControlWindow::DeleteAllQuestion
    = QStringLiteral("Наистина ли искате да изтриете всички адреси?");

namespace {

// Value names of the store.
const QString MyNameKey = QStringLiteral("MyName");
const QString NamesCountKey = QStringLiteral("NamesCount");
// 1 when the player asked for the router to forward the port; missing or 0 otherwise.
const QString OpenRouterPortKey = QStringLiteral("OpenRouterPort");
const QString SmoothMovesKey = QStringLiteral("SmoothMoves");
QString addressKey(int entry)
{
    return QStringLiteral("a%1").arg(entry);
}
QString nameKey(int entry)
{
    return QStringLiteral("n%1").arg(entry);
}

// A string value; a missing value or one of another type reads as an empty string.
QString readString(const QSettings &store, const QString &key)
{
    const QVariant value = store.value(key);
    return value.typeId() == QMetaType::QString ? value.toString() : QString();
}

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

std::unique_ptr<QSettings> ControlWindow::openDefaultStore()
{
    return std::make_unique<QSettings>(QSettings::NativeFormat, QSettings::UserScope,
        QStringLiteral("DalveshProducts"), QStringLiteral("Ploven"));
}

ControlWindow::ControlWindow(Engine &engine, SettingsFactory settings, QWidget *parent)
    : QWidget(parent,
        Qt::Tool | Qt::WindowStaysOnTopHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint
            | Qt::WindowCloseButtonHint)
    , m_engine(engine)
    , m_settings(settings ? std::move(settings) : SettingsFactory(&openDefaultStore))
{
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

    addressCaption = place(new QLabel(QStringLiteral("IP Address:"), this), 1, 37, 54, 13);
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

    portLabel = place(new QLabel(QStringLiteral("Port 40000"), this), 20, 120, 52, 13);

    computerButton = place(new QPushButton(QStringLiteral("Игра с компютъра"), this), 4, 138, 90, 21);
    levelList = place(new QComboBox(this), 4, 163, 90, 21);
    for (const QString &level :
        { QStringLiteral("Начинаещ"), QStringLiteral("Напреднал"), QStringLiteral("Майстор") })
        levelList->addItem(level);
    levelList->setCurrentIndex(0);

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
    smoothMovesBox->setChecked(m_engine.smoothMoves());
    aboutLabel = place(new QLabel(this), 108, 174, 268, 16);
    aboutLabel->setTextFormat(Qt::PlainText);
    aboutLabel->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    aboutLabel->setText(QStringLiteral("Табла %1. F1 - упътване, F2 - чат.").arg(QStringLiteral("1.0")));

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
    connect(twoOnCompButton, &QPushButton::clicked, this, &ControlWindow::twoOnCompClicked);
    connect(computerButton, &QPushButton::clicked, this, &ControlWindow::computerClicked);
    connect(smoothMovesBox, &QCheckBox::clicked, this, &ControlWindow::setSmoothMoves);
    connect(deleteAddressButton, &QPushButton::clicked, this, &ControlWindow::showAddressMenu);
    connect(routerBox, &QCheckBox::clicked, this, [this](bool on) {
        openStore()->setValue(OpenRouterPortKey, on ? 1 : 0);
        emit routerToggled(on);
    });
    connect(deleteCurrentAction, &QAction::triggered, this, &ControlWindow::deleteCurrentAddress);
    connect(deleteAllAction, &QAction::triggered, this, &ControlWindow::deleteAllAddresses);
}

ControlWindow::~ControlWindow() = default;

void ControlWindow::setGameWindow(QWidget *gameWindow)
{
    m_gameWindow = gameWindow;
}

std::unique_ptr<QSettings> ControlWindow::openStore() const
{
    return m_settings();
}

QString ControlWindow::bookLine(const QString &address, const QString &name)
{
    return address + QStringLiteral("  ") + name;
}

// ---------------------------------------------------------------------------------------
// Settings and address book

void ControlWindow::loadSettings()
{
    const auto store = openStore();

    QString name = readString(*store, MyNameKey);
    if (name.isEmpty())
        name = QStringLiteral("NoName");
    nameEdit->setText(name);
    m_loadedName = name;

    // The router is asked only when the player has asked for it: off unless stored as 1.
    routerBox->setChecked(store->value(OpenRouterPortKey).toInt() == 1);

    // A missing count (the first start) or one that is not a number: no book, the warning,
    // and the help window on the timer's first tick. Nothing is written here, so this
    // repeats until something stores a count. The warning waits for the main loop and does
    // not hold it: a modal box here would run the whole program, link included, inside its
    // own loop before the other windows exist.
    bool ok = false;
    const QVariant countValue = store->value(NamesCountKey);
    int count = countValue.isValid() ? countValue.toInt(&ok) : 0;
    if (!ok) {
        count = 0;
        QMetaObject::invokeMethod(
            this, [this] { warningNotice(this, FirstStartText); }, Qt::QueuedConnection);
        m_engine.setShowHelpPending(true);
        m_engine.switchTimer(true);
    }
    count = std::clamp(count, 0, MaxAddressCount);

    m_addresses.clear();
    m_partnerNames.clear();
    for (int i = 1; i <= count; ++i)
        m_addresses.append(readString(*store, addressKey(i)));
    for (int i = 1; i <= count; ++i)
        m_partnerNames.append(readString(*store, nameKey(i)));

    const bool smooth = store->value(SmoothMovesKey, false).toBool();
    m_engine.setSmoothMoves(smooth);
    smoothMovesBox->setChecked(smooth);

    addressBox->clear();
    for (int i = 0; i < count; ++i)
        addressBox->addItem(bookLine(m_addresses[i], m_partnerNames[i]));
    // Filling the list must not put the first entry into the address field.
    addressBox->setCurrentIndex(-1);
    addressBox->setEditText(QString());
}

namespace {
QString placeKey(const QString &window, bool secondCopy)
{
    return QStringLiteral("WindowPlaces/%1/%2")
        .arg(secondCopy ? QStringLiteral("second") : QStringLiteral("first"), window);
}
} // namespace

std::optional<QPoint> ControlWindow::windowPlace(const QString &window, bool secondCopy) const
{
    return windowPlace(m_settings, window, secondCopy);
}

void ControlWindow::saveWindowPlace(const QString &window, bool secondCopy, QPoint place)
{
    saveWindowPlace(m_settings, window, secondCopy, place);
}

std::optional<QPoint> ControlWindow::windowPlace(
    const SettingsFactory &settings, const QString &window, bool secondCopy)
{
    const auto store = settings ? settings() : openDefaultStore();
    const QVariant value = store->value(placeKey(window, secondCopy));
    if (value.typeId() != QMetaType::QPoint)
        return std::nullopt;
    return value.toPoint();
}

void ControlWindow::saveWindowPlace(
    const SettingsFactory &settings, const QString &window, bool secondCopy, QPoint place)
{
    const auto store = settings ? settings() : openDefaultStore();
    store->setValue(placeKey(window, secondCopy), place);
}

void ControlWindow::setSmoothMoves(bool on)
{
    m_engine.setSmoothMoves(on);
    if (smoothMovesBox->isChecked() != on)
        smoothMovesBox->setChecked(on);
    openStore()->setValue(SmoothMovesKey, on);
}

void ControlWindow::saveName()
{
    openStore()->setValue(MyNameKey, nameEdit->text());
}

void ControlWindow::rememberPartner(const QString &address, const QString &name)
{
    // Nothing to connect to without an address; such an entry would only clutter the book.
    if (address.isEmpty() || m_addresses.contains(address))
        return;
    m_addresses.append(address);
    m_partnerNames.append(name);
    addressBox->addItem(bookLine(address, name));

    // A full book drops its oldest entries, so the store never holds more than the program
    // reads back; the entries move up one place, and the whole book is written again.
    bool dropped = false;
    while (addressCount() > MaxAddressCount) {
        m_addresses.removeFirst();
        m_partnerNames.removeFirst();
        addressBox->removeItem(0);
        dropped = true;
    }

    {
        const auto store = openStore();
        if (dropped) {
            writeBook(*store);
        } else {
            const int count = addressCount();
            store->setValue(NamesCountKey, count);
            store->setValue(addressKey(count), address);
            store->setValue(nameKey(count), name);
        }
    }

    addressBox->setCurrentIndex(addressBox->count() - 1);
}

void ControlWindow::deleteCurrentAddress()
{
    const QString text = addressBox->currentText();
    const qsizetype blank = text.indexOf(QLatin1Char(' '));
    if (blank < 0)
        return;
    const QString address = text.left(blank);
    const QString name = text.mid(blank + 2);

    qsizetype entry = -1;
    for (qsizetype i = m_addresses.size() - 1; i >= 0; --i) {
        if (m_addresses[i] == address && m_partnerNames[i] == name) {
            entry = i;
            break;
        }
    }
    if (entry < 0)
        return;

    m_addresses.removeAt(entry);
    m_partnerNames.removeAt(entry);

    addressBox->setEditText(QString());
    addressBox->removeItem(int(entry));
    // Removing the current line makes the box pick a neighbour; the field stays empty.
    addressBox->setCurrentIndex(-1);
    addressBox->setEditText(QString());

    const auto store = openStore();
    writeBook(*store);
}

// Rewrites the whole book: the entries of the old count go, and with them any other "a<n>"
// or "n<n>" value the store may hold (from a damaged count); then the count and the entries
// in order. Only values that exist are visited, whatever the stored count claimed.
void ControlWindow::writeBook(QSettings &store) const
{
    static const QRegularExpression entryKey(QStringLiteral("^[an][1-9][0-9]*$"));
    for (const QString &key : store.childKeys()) {
        if (entryKey.match(key).hasMatch())
            store.remove(key);
    }
    store.setValue(NamesCountKey, addressCount());
    for (int i = 1; i <= addressCount(); ++i) {
        store.setValue(addressKey(i), m_addresses[i - 1]);
        store.setValue(nameKey(i), m_partnerNames[i - 1]);
    }
}

void ControlWindow::deleteAllAddresses()
{
    if (!askYesNo(this, DeleteAllQuestion))
        return;
    openStore()->clear();
    m_addresses.clear();
    m_partnerNames.clear();
    addressBox->clear();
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
    for (QPushButton *button :
        { helpButton, connectButton, deleteAddressButton, twoOnCompButton, chatButton,
            computerButton })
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
        saveNameIfChanged();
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
}

void ControlWindow::saveNameIfChanged()
{
    if (nameEdit->text() != m_loadedName)
        saveName();
}

void ControlWindow::showAddressMenu()
{
    addressMenu->popup(QCursor::pos());
}

// ---------------------------------------------------------------------------------------
// Link and application side

QString ControlWindow::myName() const
{
    return nameEdit->text();
}
QString ControlWindow::gameName() const
{
    return gameList->currentText();
}
QString ControlWindow::ipText() const
{
    return addressBox->currentText();
}
bool ControlWindow::twoOnCompDown() const
{
    return twoOnCompButton->isChecked();
}
void ControlWindow::setChatEnabled(bool enabled)
{
    chatButton->setEnabled(enabled);
}
void ControlWindow::setTwoOnCompEnabled(bool enabled)
{
    twoOnCompButton->setEnabled(enabled);
}

int ControlWindow::levelNumber() const
{
    return levelList->currentIndex() + 1;
}

void ControlWindow::setComputerEnabled(bool enabled)
{
    computerButton->setEnabled(enabled);
    levelList->setEnabled(enabled);
}

void ControlWindow::render(const LinkView &view)
{
    if (connectButton->text() != view.connectCaption) {
        connectButton->setText(view.connectCaption);
        fitText(connectButton, view.connectCaption, connectButton->width() - ButtonPadding);
    }
    connectButton->setEnabled(view.connectEnabled);
    if (portLabel->text() != view.portLabel) {
        portLabel->setText(view.portLabel);
        fitText(portLabel, view.portLabel, portLabel->width());
    }
    m_linkIp = view.myIp;
    showIp();
    if (m_reachNote != view.reachNote) {
        m_reachNote = view.reachNote;
        showStatus();
    }
}

void ControlWindow::renderRouter(const QString &publicAddress, const QString &status)
{
    m_routerIp = publicAddress;
    m_routerStatus = status;
    showStatus();
    showIp();
}

void ControlWindow::showStatus()
{
    // Who has to connect to whom matters more than the router's last answer; the tooltip
    // keeps both.
    const QString shown = m_reachNote.isEmpty() ? m_routerStatus : m_reachNote;
    routerLabel->setText(shown);
    QStringList both;
    for (const QString &line : { m_reachNote, m_routerStatus }) {
        if (!line.isEmpty())
            both << line;
    }
    routerLabel->setToolTip(both.join(QLatin1Char('\n')));
}

void ControlWindow::showIp()
{
    ipEdit->setText(m_linkIp.isEmpty() ? m_routerIp : m_linkIp);
    ipEdit->setToolTip(m_routerIp.isEmpty()
            ? QString()
            : QStringLiteral("Адрес в Интернет, даден от рутера: %1").arg(m_routerIp));
}

bool ControlWindow::routerWanted() const
{
    return routerBox->isChecked();
}

} // namespace tabla
