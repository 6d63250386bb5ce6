// The control window "Управление": choice of game, partner address, own name, the connect
// button, the chat and help buttons, the two-copies switch, and the address book that
// persists with the player name in the per-user settings store.
//
// The window owns the settings store: nothing else in the program reads or writes it. The
// socket work behind the connect button and the two-copies switch belongs to the link; the
// window only reports the clicks (signals below) and renders what the link's LinkView holds.
// Its message boxes go through warningBox (messagebox.h), which tests answer.
#pragma once

#include "engine/engine.h"
#include "link/linkview.h"

#include <QPoint>
#include <QPointer>
#include <QSettings>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

class QAction;
class QCheckBox;
class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;

namespace tabla {

class ControlWindow : public QWidget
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

    static const QString FirstStartText;
    static const QString DeleteAllQuestion;

    // The default store: organisation "DalveshProducts", application "Ploven", native format
    // for the current user (on Linux ~/.config/DalveshProducts/Ploven.conf).
    static std::unique_ptr<QSettings> openDefaultStore();

    explicit ControlWindow(Engine &engine, SettingsFactory settings = {}, QWidget *parent = nullptr);
    ~ControlWindow() override;

    // The window is centred over this one every time it becomes active.
    void setGameWindow(QWidget *gameWindow);

    // Settings and address book ---------------------------------------------------------
    // Reads the name and the address book. Called once at start, after the link began to
    // listen; on a first start it asks the timer to open the help and queues the warning,
    // shown once the event loop runs and without a loop of its own.
    void loadSettings();
    void saveName();
    // Adds a partner unless its address is in the book already (the old name then stays).
    // A book of MaxAddressCount entries drops its oldest one to make room.
    void rememberPartner(const QString &address, const QString &name);
    void deleteCurrentAddress();
    void deleteAllAddresses();
    // The smooth-moves option: the engine follows it and the store keeps it.
    void setSmoothMoves(bool on);

    // Where a window of this copy stood when the program last ended: window is "game" or
    // "chat", and the first and the second copy on one computer keep their own places.
    std::optional<QPoint> windowPlace(const QString &window, bool secondCopy) const;
    void saveWindowPlace(const QString &window, bool secondCopy, QPoint place);
    // The same on a store given by its factory (empty: the default store), for the game
    // window, which is placed before this window exists.
    static std::optional<QPoint> windowPlace(
        const SettingsFactory &settings, const QString &window, bool secondCopy);
    static void saveWindowPlace(
        const SettingsFactory &settings, const QString &window, bool secondCopy, QPoint place);

    int addressCount() const { return int(m_addresses.size()); }
    const QStringList &addresses() const { return m_addresses; }
    const QStringList &partnerNames() const { return m_partnerNames; }
    const QString &loadedName() const { return m_loadedName; }

    // Window events -------------------------------------------------------------------
    // On every activation: centred over the game window.
    void centreOverGameWindow();
    // On hiding: the name is stored when it differs from the one loaded at start.
    void saveNameIfChanged();
    // The address menu at the pointer (the delete-address button).
    void showAddressMenu();

    // What the link and the application read and drive ---------------------------------
    QString myName() const;
    QString gameName() const;
    QString ipText() const;
    bool twoOnCompDown() const;
    void setChatEnabled(bool enabled);
    // The two-copies switch cannot be used while an outgoing connection exists.
    void setTwoOnCompEnabled(bool enabled);
    // The strength chosen for a game against the computer: 1, 2 or 3 ("Начинаещ",
    // "Напреднал", "Майстор").
    int levelNumber() const;
    // The computer button and its list are usable only while no session or connection runs.
    void setComputerEnabled(bool enabled);
    // Connect button caption and state, portLabel and ipEdit from the link's state.
    void render(const LinkView &view);
    // What the router did: its public address, shown in ipEdit while no outgoing connection
    // is open (which shows its own local address), and the status line. routerLabel shows
    // the link's note on who has to connect to whom instead, while there is one.
    void renderRouter(const QString &publicAddress, const QString &status);
    // The player's wish that the router forward the port ("Отвори порта в рутера").
    bool routerWanted() const;

    // Controls, named by their role; each one's objectName is its member's name.
    QLabel *gameCaption = nullptr;
    QComboBox *gameList = nullptr;
    QPushButton *helpButton = nullptr;
    QPushButton *connectButton = nullptr;
    QLabel *addressCaption = nullptr;
    QComboBox *addressBox = nullptr;
    QLabel *nameCaption = nullptr;
    QLineEdit *nameEdit = nullptr;
    QLabel *ipCaption = nullptr;
    QLineEdit *ipEdit = nullptr;
    QPushButton *deleteAddressButton = nullptr;
    QPushButton *twoOnCompButton = nullptr;
    QPushButton *chatButton = nullptr;
    QLabel *portLabel = nullptr;
    // A game against the computer in this program, at the strength the list shows.
    QPushButton *computerButton = nullptr;
    QComboBox *levelList = nullptr;
    QFrame *aboutSeparator = nullptr;
    QCheckBox *routerBox = nullptr;
    QLabel *routerLabel = nullptr;
    QLabel *aboutLabel = nullptr;
    // "Плавни ходове": moves slide instead of blinking; remembered in the store.
    QCheckBox *smoothMovesBox = nullptr;
    QMenu *addressMenu = nullptr;
    QAction *deleteCurrentAction = nullptr;
    QAction *deleteAllAction = nullptr;
    QAction *closeMenuAction = nullptr; // "Изход": only closes the menu

signals:
    void connectClicked();
    void helpClicked();
    void chatClicked();
    // The two-copies toggle was pressed (down true) or released.
    void twoOnCompClicked(bool down);
    // The player ticked or unticked "Отвори порта в рутера" (already stored).
    void routerToggled(bool on);
    // "Игра с компютъра" was pressed.
    void computerClicked();

protected:
    bool event(QEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void fitCaptions();
    void showIp();
    void showStatus();
    std::unique_ptr<QSettings> openStore() const;
    void writeBook(QSettings &store) const;
    static QString bookLine(const QString &address, const QString &name);

    Engine &m_engine;
    SettingsFactory m_settings;
    QPointer<QWidget> m_gameWindow;

    QStringList m_addresses;
    QStringList m_partnerNames;
    QString m_loadedName;
    QString m_linkIp; // the local address of the open outgoing connection
    QString m_routerIp; // the router's public address while it forwards the port
    QString m_routerStatus; // the router's status line
    QString m_reachNote; // who has to connect to whom (LinkView::reachNote)
    bool m_captionsFitted = false;
};

} // namespace tabla
