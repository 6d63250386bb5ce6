#include "controlwindow.h"

#include "formfont.h"
#include "messagebox.h"

#include <QAction>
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

std::unique_ptr<QSettings> ControlWindow::OpenDefaultStore()
{
    return std::make_unique<QSettings>(QSettings::NativeFormat, QSettings::UserScope,
        QStringLiteral("DalveshProducts"), QStringLiteral("Ploven"));
}

ControlWindow::ControlWindow(Engine &engine, SettingsFactory settings, QWidget *parent)
    : QWidget(parent,
        Qt::Tool | Qt::WindowStaysOnTopHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint
            | Qt::WindowCloseButtonHint)
    , m_engine(engine)
    , m_settings(settings ? std::move(settings) : SettingsFactory(&OpenDefaultStore))
{
    setWindowTitle(QStringLiteral("Управление"));
    setFont(FormFont());
    setFixedSize(384, 192);

    Label7 = place(new QLabel(QStringLiteral("Избери игра:"), this), 1, 12, 67, 13);
    GameCb = place(new QComboBox(this), 72, 5, 165, 21);
    for (const QString &name : GameNames)
        GameCb->addItem(name);
    GameCb->setCurrentIndex(0);
    SpeedButton1 = place(new QPushButton(QStringLiteral("Помощ"), this), 240, 5, 67, 21);
    SpeedButton1->setFocusPolicy(Qt::NoFocus);
    ConnectBtn = place(new QPushButton(QStringLiteral("Включи се"), this), 310, 5, 67, 21);

    Label6 = place(new QLabel(QStringLiteral("IP Address:"), this), 1, 37, 54, 13);
    IpCb = place(new QComboBox(this), 62, 30, 313, 21);
    IpCb->setEditable(true);
    // The list holds exactly the address book; Enter in the field must not add lines.
    IpCb->setInsertPolicy(QComboBox::NoInsert);
    // Suggestions from the book in a list, never completed into the field: an inline
    // completion would turn a typed 10.0.0.2 into a picked 10.0.0.25 line unnoticed.
    IpCb->completer()->setCompletionMode(QCompleter::PopupCompletion);

    Label2 = place(new QLabel(QStringLiteral("Моето име:"), this), 1, 65, 58, 13);
    MyNameEdit = place(new QLineEdit(this), 62, 57, 164, 21);
    MyNameEdit->setMaxLength(MaxNameLength);
    Label3 = place(new QLabel(QStringLiteral("и IP:"), this), 230, 65, 22, 13);
    MyIPEdit = place(new QLineEdit(this), 254, 57, 121, 21);
    MyIPEdit->setReadOnly(true);

    DelAddrBtn
        = place(new QPushButton(QStringLiteral("Изтриване на адреси"), this), 8, 84, 120, 21);
    TwoOnCompBtn
        = place(new QPushButton(QStringLiteral("Двама на един комп"), this), 140, 84, 120, 21);
    TwoOnCompBtn->setCheckable(true);
    ChatBtn = place(new QPushButton(QStringLiteral("Чат с партньра"), this), 272, 84, 105, 21);
    ChatBtn->setEnabled(false);

    portLabel = place(new QLabel(QStringLiteral("Port 40000"), this), 20, 120, 52, 13);

    // The about area: right of a raised vertical line at x 98, below the button row.
    AboutLine = place(new QFrame(this), 97, 112, 3, 74);
    AboutLine->setFrameShape(QFrame::VLine);
    AboutLine->setFrameShadow(QFrame::Raised);
    AboutLabel = place(new QLabel(this), 108, 112, 268, 74);
    AboutLabel->setTextFormat(Qt::PlainText);
    AboutLabel->setWordWrap(true);
    AboutLabel->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    AboutLabel->setText(
        QStringLiteral("Табла %1\n"
                       "Табла, Гюлбаара, Тапа и Челеби за двама играчи по мрежата.\n"
                       "F1 - упътване, F2 - чат.")
            .arg(QStringLiteral("1.0")));

    PopupMenu = new QMenu(this);
    DeleteCurrent = PopupMenu->addAction(QStringLiteral("Изтрий текущия адрес"));
    DeleteAll = PopupMenu->addAction(QStringLiteral("Изтрий всички адреси"));
    N3 = PopupMenu->addAction(QStringLiteral("Изход"));

    // The captions' type is fitted when the window is first shown (showEvent): the window
    // is created at start but often never opened, and measuring costs start-up time.

    setTabOrder(GameCb, IpCb);
    setTabOrder(IpCb, MyNameEdit);
    setTabOrder(MyNameEdit, MyIPEdit);

    connect(ConnectBtn, &QPushButton::clicked, this, &ControlWindow::connectClicked);
    connect(SpeedButton1, &QPushButton::clicked, this, &ControlWindow::helpClicked);
    connect(ChatBtn, &QPushButton::clicked, this, &ControlWindow::chatClicked);
    connect(TwoOnCompBtn, &QPushButton::clicked, this, &ControlWindow::twoOnCompClicked);
    connect(DelAddrBtn, &QPushButton::clicked, this, &ControlWindow::DelAddrBtnClick);
    connect(DeleteCurrent, &QAction::triggered, this, &ControlWindow::DeleteCurrentClick);
    connect(DeleteAll, &QAction::triggered, this, &ControlWindow::DeleteAllClick);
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

void ControlWindow::LoadSettings()
{
    const auto store = openStore();

    QString name = readString(*store, MyNameKey);
    if (name.isEmpty())
        name = QStringLiteral("NoName");
    MyNameEdit->setText(name);
    m_loadedName = name;

    // A missing count (the first start) or one that is not a number: no book, the warning,
    // and the help window on the timer's first tick. Nothing is written here, so this
    // repeats until something stores a count.
    bool ok = false;
    const QVariant countValue = store->value(NamesCountKey);
    int count = countValue.isValid() ? countValue.toInt(&ok) : 0;
    if (!ok) {
        count = 0;
        WarningBox(this, FirstStartText);
        m_engine.showHelpPending = true;
        m_engine.switchTimer(true);
    }
    count = std::clamp(count, 0, MaxAddressCount);

    m_addresses.clear();
    m_partnerNames.clear();
    for (int i = 1; i <= count; ++i)
        m_addresses.append(readString(*store, addressKey(i)));
    for (int i = 1; i <= count; ++i)
        m_partnerNames.append(readString(*store, nameKey(i)));

    IpCb->clear();
    for (int i = 0; i < count; ++i)
        IpCb->addItem(bookLine(m_addresses[i], m_partnerNames[i]));
    // Filling the list must not put the first entry into the address field.
    IpCb->setCurrentIndex(-1);
    IpCb->setEditText(QString());
}

void ControlWindow::SaveName()
{
    openStore()->setValue(MyNameKey, MyNameEdit->text());
}

void ControlWindow::RememberPartner(const QString &address, const QString &name)
{
    // Nothing to connect to without an address; such an entry would only clutter the book.
    if (address.isEmpty() || m_addresses.contains(address))
        return;
    m_addresses.append(address);
    m_partnerNames.append(name);
    const int count = AddressCount();

    {
        const auto store = openStore();
        store->setValue(NamesCountKey, count);
        store->setValue(addressKey(count), address);
        store->setValue(nameKey(count), name);
    }

    IpCb->addItem(bookLine(address, name));
    IpCb->setCurrentIndex(IpCb->count() - 1);
}

void ControlWindow::DeleteCurrentClick()
{
    const QString text = IpCb->currentText();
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

    IpCb->setEditText(QString());
    IpCb->removeItem(int(entry));
    // Removing the current line makes the box pick a neighbour; the field stays empty.
    IpCb->setCurrentIndex(-1);
    IpCb->setEditText(QString());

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
    store.setValue(NamesCountKey, AddressCount());
    for (int i = 1; i <= AddressCount(); ++i) {
        store.setValue(addressKey(i), m_addresses[i - 1]);
        store.setValue(nameKey(i), m_partnerNames[i - 1]);
    }
}

void ControlWindow::DeleteAllClick()
{
    if (!AskYesNo(this, DeleteAllQuestion))
        return;
    openStore()->clear();
    m_addresses.clear();
    m_partnerNames.clear();
    IpCb->clear();
}

// ---------------------------------------------------------------------------------------
// Window events

bool ControlWindow::event(QEvent *event)
{
    if (event->type() == QEvent::WindowActivate)
        FormActivate();
    return QWidget::event(event);
}

void ControlWindow::fitCaptions()
{
    // Fitting starts from the unnarrowed type each time, so the captions' current texts
    // (render() may have changed some) give the same type as fitting them on every change.
    for (QLabel *label : { Label7, Label6, Label2, Label3, portLabel })
        fitText(label, label->text(), label->width());
    for (QPushButton *button : { SpeedButton1, ConnectBtn, DelAddrBtn, TwoOnCompBtn, ChatBtn })
        fitText(button, button->text(), button->width() - ButtonPadding);
    QString longestGame;
    for (const QString &name : GameNames) {
        if (GameCb->fontMetrics().horizontalAdvance(name)
            > GameCb->fontMetrics().horizontalAdvance(longestGame))
            longestGame = name;
    }
    fitText(GameCb, longestGame, GameCb->width() - ComboPadding);
}

void ControlWindow::showEvent(QShowEvent *event)
{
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
        FormHide();
    QWidget::hideEvent(event);
}

void ControlWindow::FormActivate()
{
    if (!m_gameWindow)
        return;
    // Outer frames on both sides; integer division truncates toward zero as required.
    const QRect game = m_gameWindow->frameGeometry();
    const QRect own = frameGeometry();
    move(game.left() + (game.width() - own.width()) / 2,
        game.top() + (game.height() - own.height()) / 2);
}

void ControlWindow::FormHide()
{
    if (MyNameEdit->text() != m_loadedName)
        SaveName();
}

void ControlWindow::DelAddrBtnClick()
{
    PopupMenu->popup(QCursor::pos());
}

// ---------------------------------------------------------------------------------------
// Link and application side

QString ControlWindow::myName() const
{
    return MyNameEdit->text();
}
QString ControlWindow::gameName() const
{
    return GameCb->currentText();
}
QString ControlWindow::ipText() const
{
    return IpCb->currentText();
}
bool ControlWindow::twoOnCompDown() const
{
    return TwoOnCompBtn->isChecked();
}
void ControlWindow::setChatEnabled(bool enabled)
{
    ChatBtn->setEnabled(enabled);
}
void ControlWindow::setTwoOnCompEnabled(bool enabled)
{
    TwoOnCompBtn->setEnabled(enabled);
}

void ControlWindow::render(const View &view)
{
    if (ConnectBtn->text() != view.connectCaption) {
        ConnectBtn->setText(view.connectCaption);
        fitText(ConnectBtn, view.connectCaption, ConnectBtn->width() - ButtonPadding);
    }
    ConnectBtn->setEnabled(view.connectEnabled);
    if (portLabel->text() != view.portLabel) {
        portLabel->setText(view.portLabel);
        fitText(portLabel, view.portLabel, portLabel->width());
    }
    MyIPEdit->setText(view.myIp);
}

} // namespace tabla
