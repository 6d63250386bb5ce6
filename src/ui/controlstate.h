// What the control window "Управление" shows and keeps, without the window: the player name
// and the address book that persist in the per-user settings store, the remembered window
// places, the choices the link reads (game, partner address, strength of the computer, the
// two-copies switch) and what the link and the router last reported.
//
// The program keeps one of these from its start; the window itself is built only when the
// player first opens it, and renders this state and writes the player's edits back to it.
// The link and the engine read and drive the state, so they never need the window.
//
// This is the one place that reads or writes the settings store.
#pragma once

#include "engine/engine.h"
#include "link/linkview.h"
#include "linktexts.h"

#include <QObject>
#include <QPoint>
#include <QSettings>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

namespace tabla {

class ControlState : public QObject
{
    Q_OBJECT
public:
    // Opens the store for one operation; the store is closed (and flushed) when the
    // returned object is destroyed.
    using SettingsFactory = std::function<std::unique_ptr<QSettings>()>;

    // The book holds at most this many entries. A stored NamesCount above it is read as this
    // many entries; a negative one as none. A hand-edited or damaged store must not make the
    // program allocate or read without end.
    static constexpr int MaxAddressCount = 1000;
    static constexpr int MaxNameLength = 25;

    // The default store: organisation "DalveshProducts", application "Ploven", native format
    // for the current user (on Linux ~/.config/DalveshProducts/Ploven.conf).
    static std::unique_ptr<QSettings> openDefaultStore();

    // An empty factory stands for the default store.
    explicit ControlState(Engine &engine, SettingsFactory settings = {}, QObject *parent = nullptr);

    // Settings and address book ---------------------------------------------------------
    // Reads the name, the router wish, the smooth-moves option, the last game and computer
    // level chosen and the address book; nothing is written. On a first start (no stored count) it
    // asks the engine's timer to open the help and returns true: the caller then shows the
    // first-start notice, once the event loop runs.
    bool loadSettings();
    // This is the second copy of the program on this computer (before loadSettings): its
    // name is its own, stored apart from the first copy's, so two players on one computer
    // each keep theirs. Until it has stored one, it starts from the first copy's name.
    void setSecondCopy(bool second) { m_secondCopy = second; }
    bool secondCopy() const { return m_secondCopy; }
    void saveName();
    // On hiding the window: the name is stored when it differs from the one loaded at start.
    void saveNameIfChanged();
    // Adds a partner unless its address is in the book already (the old name then stays).
    // A book of MaxAddressCount entries drops its oldest one to make room. The new entry
    // becomes the address field's text.
    void rememberPartner(const QString &address, const QString &name);
    // Removes the entry whose book line is the address field's text (the last such entry);
    // the field is emptied. A text that names no entry changes nothing.
    void deleteCurrentAddress();
    // Empties the book and the whole store.
    void deleteAllAddresses();
    // The smooth-moves option: the engine follows it and the store keeps it.
    void setSmoothMoves(bool on);
    bool smoothMoves() const;
    // The player's wish that the router forward the port ("Отвори порта в рутера"), stored.
    void setRouterWanted(bool on);
    bool routerWanted() const { return m_routerWanted; }

    int addressCount() const { return int(m_addresses.size()); }
    const QStringList &addresses() const { return m_addresses; }
    const QStringList &partnerNames() const { return m_partnerNames; }
    const QString &loadedName() const { return m_loadedName; }
    // One line of the address list: the address, two blanks, the partner's name.
    static QString bookLine(const QString &address, const QString &name);

    // Where a window of this copy stood when the program last ended: window is "game" or
    // "chat", and the first and the second copy on one computer keep their own places.
    std::optional<QPoint> windowPlace(const QString &window, bool secondCopy) const;
    void saveWindowPlace(const QString &window, bool secondCopy, QPoint place);
    static std::optional<QPoint> windowPlace(
        const SettingsFactory &settings, const QString &window, bool secondCopy);
    static void saveWindowPlace(
        const SettingsFactory &settings, const QString &window, bool secondCopy, QPoint place);

    // The player's choices -----------------------------------------------------------
    QString myName() const { return m_myName; }
    void setMyName(const QString &name);
    // The index into GameNames of the chosen game, and its name; a change is stored.
    int gameIndex() const { return m_gameIndex; }
    void setGameIndex(int index);
    QString gameName() const;
    // The text of the address field.
    QString ipText() const { return m_ipText; }
    void setIpText(const QString &text);
    // The strength chosen for a game against the computer: 1, 2 or 3 ("Начинаещ",
    // "Напреднал", "Майстор"); a change is stored.
    int levelNumber() const { return m_levelNumber; }
    void setLevelNumber(int level);
    bool twoOnCompDown() const { return m_twoOnCompDown; }
    void setTwoOnCompDown(bool down);

    // What the link and the application drive ---------------------------------------
    bool chatEnabled() const { return m_chatEnabled; }
    void setChatEnabled(bool enabled);
    // The two-copies switch cannot be used while an outgoing connection exists.
    bool twoOnCompEnabled() const { return m_twoOnCompEnabled; }
    void setTwoOnCompEnabled(bool enabled);
    // The computer button is usable only while no session or connection runs.
    bool computerEnabled() const { return m_computerEnabled; }
    void setComputerEnabled(bool enabled);
    // The level list: as the computer button, and also during a game against the computer,
    // whose level changes at once for its next play.
    bool levelEnabled() const { return m_levelEnabled; }
    void setLevelEnabled(bool enabled);
    // The connect button's caption and state, the port label and the link's own address.
    // The link's fields as the control window shows them (in its words, ui/linktexts.h).
    const ShownLink &shownLink() const { return m_shownLink; }
    void setLinkView(const LinkView &view);
    // What the router did: its public address and its status line.
    const QString &routerAddress() const { return m_routerIp; }
    const QString &routerStatus() const { return m_routerStatus; }
    void setRouterReport(const QString &publicAddress, const QString &status);

signals:
    // Anything above changed; the window shows it again.
    void changed();
    // The player chose another level (setLevelNumber with a new one).
    void levelChosen(int level);
    // The book was read or emptied: the window fills its list afresh.
    void bookReset();
    // rememberPartner added an entry at the end, after dropping this many of the oldest.
    void partnerAdded(int dropped);
    // deleteCurrentAddress removed the entry at this index.
    void partnerRemoved(int index);

private:
    std::unique_ptr<QSettings> openStore() const;
    void writeBook(QSettings &store) const;

    Engine &m_engine;
    SettingsFactory m_settings;

    QStringList m_addresses;
    QStringList m_partnerNames;
    QString m_myName = QStringLiteral("NoName");
    QString m_loadedName;
    bool m_routerWanted = false;
    bool m_secondCopy = false;

    int m_gameIndex = 0;
    QString m_ipText;
    int m_levelNumber = 1;
    bool m_twoOnCompDown = false;
    bool m_chatEnabled = false;
    bool m_twoOnCompEnabled = true;
    bool m_computerEnabled = true;
    bool m_levelEnabled = true;
    ShownLink m_shownLink;
    QString m_routerIp;
    QString m_routerStatus;
};

} // namespace tabla
