#include "controlstate.h"

#include <QRegularExpression>
#include <algorithm>

namespace tabla {

namespace {

// Value names of the store.
const QString MyNameKey = QStringLiteral("MyName");
// A second copy on the same computer keeps a name of its own here.
const QString SecondCopyNameKey = QStringLiteral("SecondCopy/MyName");
const QString NamesCountKey = QStringLiteral("NamesCount");
// 1 when the player asked for the router to forward the port; missing or 0 otherwise.
const QString OpenRouterPortKey = QStringLiteral("OpenRouterPort");
const QString SmoothMovesKey = QStringLiteral("SmoothMoves");
// The last game chosen, by its name (the list's order may change, the names do not), and the
// computer's strength, 1 to 3.
const QString GameKey = QStringLiteral("Game");
const QString ComputerLevelKey = QStringLiteral("ComputerLevel");
QString addressKey(int entry)
{
    return QStringLiteral("a%1").arg(entry);
}
QString nameKey(int entry)
{
    return QStringLiteral("n%1").arg(entry);
}
QString placeKey(const QString &window, bool secondCopy)
{
    return QStringLiteral("WindowPlaces/%1/%2")
        .arg(secondCopy ? QStringLiteral("second") : QStringLiteral("first"), window);
}

// A string value; a missing value or one of another type reads as an empty string.
QString readString(const QSettings &store, const QString &key)
{
    const QVariant value = store.value(key);
    return value.typeId() == QMetaType::QString ? value.toString() : QString();
}

} // namespace

std::unique_ptr<QSettings> ControlState::openDefaultStore()
{
    return std::make_unique<QSettings>(QSettings::NativeFormat, QSettings::UserScope,
        QStringLiteral("DalveshProducts"), QStringLiteral("Ploven"));
}

ControlState::ControlState(Engine &engine, SettingsFactory settings, QObject *parent)
    : QObject(parent)
    , m_engine(engine)
    , m_settings(settings ? std::move(settings) : SettingsFactory(&openDefaultStore))
{ }

std::unique_ptr<QSettings> ControlState::openStore() const
{
    return m_settings();
}

QString ControlState::bookLine(const QString &address, const QString &name)
{
    return address + QStringLiteral("  ") + name;
}

// ---------------------------------------------------------------------------------------
// Settings and address book

bool ControlState::loadSettings()
{
    const auto store = openStore();

    // A second copy that has no name of its own yet starts from the first copy's.
    QString name = m_secondCopy ? readString(*store, SecondCopyNameKey) : QString();
    if (name.isEmpty())
        name = readString(*store, MyNameKey);
    if (name.isEmpty())
        name = QStringLiteral("NoName");
    m_myName = name;
    m_loadedName = name;

    // The router is asked only when the player has asked for it: off unless stored as 1.
    m_routerWanted = store->value(OpenRouterPortKey).toInt() == 1;

    // A missing count (the first start) or one that is not a number: no book, and the help
    // window on the timer's first tick. Nothing is written here, so this repeats until
    // something stores a count.
    bool ok = false;
    const QVariant countValue = store->value(NamesCountKey);
    int count = countValue.isValid() ? countValue.toInt(&ok) : 0;
    const bool firstStart = !ok;
    if (firstStart) {
        count = 0;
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

    m_engine.setSmoothMoves(store->value(SmoothMovesKey, false).toBool());

    // A name that is no game and a level out of range (a damaged store) are passed over.
    const QString game = readString(*store, GameKey);
    for (size_t i = 0; i < std::size(GameNames); ++i) {
        if (!game.isEmpty() && GameNames[i] == game)
            m_gameIndex = int(i);
    }
    bool levelOk = false;
    const int level = store->value(ComputerLevelKey).toInt(&levelOk);
    if (levelOk && level >= 1 && level <= 3)
        m_levelNumber = level;

    // Filling the list must not put the first entry into the address field.
    m_ipText.clear();
    emit bookReset();
    emit changed();
    return firstStart;
}

std::optional<QPoint> ControlState::windowPlace(const QString &window, bool secondCopy) const
{
    return windowPlace(m_settings, window, secondCopy);
}

void ControlState::saveWindowPlace(const QString &window, bool secondCopy, QPoint place)
{
    saveWindowPlace(m_settings, window, secondCopy, place);
}

std::optional<QPoint> ControlState::windowPlace(
    const SettingsFactory &settings, const QString &window, bool secondCopy)
{
    const auto store = settings ? settings() : openDefaultStore();
    const QVariant value = store->value(placeKey(window, secondCopy));
    if (value.typeId() != QMetaType::QPoint)
        return std::nullopt;
    return value.toPoint();
}

void ControlState::saveWindowPlace(
    const SettingsFactory &settings, const QString &window, bool secondCopy, QPoint place)
{
    const auto store = settings ? settings() : openDefaultStore();
    store->setValue(placeKey(window, secondCopy), place);
}

void ControlState::setSmoothMoves(bool on)
{
    m_engine.setSmoothMoves(on);
    openStore()->setValue(SmoothMovesKey, on);
    emit changed();
}

bool ControlState::smoothMoves() const
{
    return m_engine.smoothMoves();
}

void ControlState::setRouterWanted(bool on)
{
    m_routerWanted = on;
    openStore()->setValue(OpenRouterPortKey, on ? 1 : 0);
    emit changed();
}

void ControlState::saveName()
{
    openStore()->setValue(m_secondCopy ? SecondCopyNameKey : MyNameKey, m_myName);
}

void ControlState::saveNameIfChanged()
{
    if (m_myName != m_loadedName)
        saveName();
}

void ControlState::rememberPartner(const QString &address, const QString &name)
{
    // Nothing to connect to without an address; such an entry would only clutter the book.
    if (address.isEmpty() || m_addresses.contains(address))
        return;
    m_addresses.append(address);
    m_partnerNames.append(name);

    // A full book drops its oldest entries, so the store never holds more than the program
    // reads back; the entries move up one place, and the whole book is written again.
    int dropped = 0;
    while (addressCount() > MaxAddressCount) {
        m_addresses.removeFirst();
        m_partnerNames.removeFirst();
        ++dropped;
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

    m_ipText = bookLine(address, name);
    emit partnerAdded(dropped);
    emit changed();
}

void ControlState::deleteCurrentAddress()
{
    const qsizetype blank = m_ipText.indexOf(QLatin1Char(' '));
    if (blank < 0)
        return;
    const QString address = m_ipText.left(blank);
    const QString name = m_ipText.mid(blank + 2);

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
    m_ipText.clear();

    writeBook(*openStore());
    emit partnerRemoved(int(entry));
    emit changed();
}

// Rewrites the whole book: the entries of the old count go, and with them any other "a<n>"
// or "n<n>" value the store may hold (from a damaged count); then the count and the entries
// in order. Only values that exist are visited, whatever the stored count claimed.
void ControlState::writeBook(QSettings &store) const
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

void ControlState::deleteAllAddresses()
{
    openStore()->clear();
    m_addresses.clear();
    m_partnerNames.clear();
    m_ipText.clear();
    emit bookReset();
    emit changed();
}

// ---------------------------------------------------------------------------------------
// The player's choices and what the link drives

void ControlState::setMyName(const QString &name)
{
    const QString kept = name.left(MaxNameLength);
    if (m_myName == kept)
        return;
    m_myName = kept;
    emit changed();
}

void ControlState::setGameIndex(int index)
{
    index = std::clamp(index, 0, int(std::size(GameNames)) - 1);
    if (m_gameIndex == index)
        return;
    m_gameIndex = index;
    openStore()->setValue(GameKey, gameName());
    emit changed();
}

QString ControlState::gameName() const
{
    return GameNames[size_t(m_gameIndex)];
}

void ControlState::setIpText(const QString &text)
{
    if (m_ipText == text)
        return;
    m_ipText = text;
    emit changed();
}

void ControlState::setLevelNumber(int level)
{
    level = std::clamp(level, 1, 3);
    if (m_levelNumber == level)
        return;
    m_levelNumber = level;
    openStore()->setValue(ComputerLevelKey, level);
    emit changed();
    emit levelChosen(level);
}

void ControlState::setTwoOnCompDown(bool down)
{
    if (m_twoOnCompDown == down)
        return;
    m_twoOnCompDown = down;
    emit changed();
}

void ControlState::setChatEnabled(bool enabled)
{
    if (m_chatEnabled == enabled)
        return;
    m_chatEnabled = enabled;
    emit changed();
}

void ControlState::setTwoOnCompEnabled(bool enabled)
{
    if (m_twoOnCompEnabled == enabled)
        return;
    m_twoOnCompEnabled = enabled;
    emit changed();
}

void ControlState::setLevelEnabled(bool enabled)
{
    if (m_levelEnabled == enabled)
        return;
    m_levelEnabled = enabled;
    emit changed();
}

void ControlState::setComputerEnabled(bool enabled)
{
    if (m_computerEnabled == enabled)
        return;
    m_computerEnabled = enabled;
    emit changed();
}

void ControlState::setLinkView(const LinkView &view)
{
    const ShownLink shown = tabla::shownLink(view);
    if (m_shownLink == shown)
        return;
    m_shownLink = shown;
    emit changed();
}

void ControlState::setRouterReport(const QString &publicAddress, const QString &status)
{
    if (m_routerIp == publicAddress && m_routerStatus == status)
        return;
    m_routerIp = publicAddress;
    m_routerStatus = status;
    emit changed();
}

} // namespace tabla
