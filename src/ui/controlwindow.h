// The control window "Управление": choice of game, partner address, own name, the connect
// button, the chat and help buttons, the two-copies switch, and the address book that
// persists with the player name in the per-user settings store.
//
// What the window shows and keeps lives in a ControlState (the settings store, the address
// book, the choices the link reads), so the program builds the window only when the player
// first opens it; the window renders that state and writes the player's edits to it. The
// socket work behind the connect button and the two-copies switch belongs to the link; the
// window only reports the clicks (signals below) and renders what the link's LinkView holds, in its
// own words. Its message boxes go through warningBox (messagebox.h), which tests answer.
#pragma once

#include "controlstate.h"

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
    using SettingsFactory = ControlState::SettingsFactory;
    static constexpr int MaxAddressCount = ControlState::MaxAddressCount;
    static constexpr int MaxNameLength = ControlState::MaxNameLength;

    static const QString FirstStartText;
    static const QString DeleteAllQuestion;

    static std::unique_ptr<QSettings> openDefaultStore()
    {
        return ControlState::openDefaultStore();
    }

    // A window that shows state, which outlives it (the program's own, kept from the start).
    explicit ControlWindow(ControlState &state, QWidget *parent = nullptr);
    // A window with a state of its own on this store (an empty factory: the default store).
    explicit ControlWindow(
        Engine &engine, SettingsFactory settings = {}, QWidget *parent = nullptr);
    ~ControlWindow() override;

    // The window is centred over this one every time it becomes active.
    void setGameWindow(QWidget *gameWindow);
    // A part of the game window this one must not hide while it is visible (the result of the
    // last game): centred over the game window, this one would stand over it.
    void setKeptInView(QWidget *widget) { m_keptInView = widget; }

    // Settings and address book (ControlState) ------------------------------------------
    // Reads the name and the address book; on a first start it asks the timer to open the
    // help and queues the warning, shown once the event loop runs and without a loop of its
    // own. The program's own start reads its ControlState instead, before this window exists.
    void loadSettings();
    void saveName() { m_state->saveName(); }
    void rememberPartner(const QString &address, const QString &name)
    {
        m_state->rememberPartner(address, name);
    }
    void deleteCurrentAddress() { m_state->deleteCurrentAddress(); }
    // After a Yes to DeleteAllQuestion.
    void deleteAllAddresses();
    void setSmoothMoves(bool on) { m_state->setSmoothMoves(on); }

    int addressCount() const { return m_state->addressCount(); }
    const QStringList &addresses() const { return m_state->addresses(); }
    const QStringList &partnerNames() const { return m_state->partnerNames(); }
    const QString &loadedName() const { return m_state->loadedName(); }

    // Window events -------------------------------------------------------------------
    // On every activation: centred over the game window.
    void centreOverGameWindow();
    // While it covers the part kept in view: beside the game window where the screen has room,
    // else above or below that part, always wholly on the screen. Anywhere else it stays.
    void standClearOfKeptInView();
    // The address menu at the pointer (the delete-address button).
    void showAddressMenu();

    // What the link and the application read and drive (ControlState) -----------------
    QString myName() const { return m_state->myName(); }
    QString gameName() const { return m_state->gameName(); }
    QString ipText() const { return m_state->ipText(); }
    bool twoOnCompDown() const { return m_state->twoOnCompDown(); }
    void setChatEnabled(bool enabled) { m_state->setChatEnabled(enabled); }
    void setTwoOnCompEnabled(bool enabled) { m_state->setTwoOnCompEnabled(enabled); }
    int levelNumber() const { return m_state->levelNumber(); }
    void setComputerEnabled(bool enabled) { m_state->setComputerEnabled(enabled); }
    // Connect button caption and state, portLabel and ipEdit from the link's state.
    void render(const LinkView &view) { m_state->setLinkView(view); }
    // What the router did: its public address, shown in ipEdit while no outgoing connection
    // is open (which shows its own local address), and the status line. routerLabel shows
    // the link's note on who has to connect to whom instead, while there is one.
    void renderRouter(const QString &publicAddress, const QString &status)
    {
        m_state->setRouterReport(publicAddress, status);
    }
    bool routerWanted() const { return m_state->routerWanted(); }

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
    // Shows the state: every control that differs from it is set.
    void showState();
    // The address list afresh from the book, and the field's text.
    void fillAddressList();
    void showIp();
    void showStatus();
    void fitStatusLine();
    // Runs a change of the controls made to show the state, so that their signals do not
    // write it back.
    template <typename F> void showing(F &&change)
    {
        const bool was = m_showing;
        m_showing = true;
        change();
        m_showing = was;
    }

    std::unique_ptr<ControlState> m_ownState;
    ControlState *m_state;
    QPointer<QWidget> m_gameWindow;
    QPointer<QWidget> m_keptInView;
    bool m_showing = false;
    bool m_captionsFitted = false;
};

} // namespace tabla
