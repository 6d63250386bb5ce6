// The control window "Управление": choice of game, partner address, own name, the connect
// button, the chat and help buttons, the two-copies switch, and the address book that
// persists with the player name in the per-user settings store.
//
// The window owns the settings store: nothing else in the program reads or writes it. The
// socket work behind the connect button and the two-copies switch belongs to the link; the
// window only reports the clicks (signals below) and renders what the engine's View holds.
// Its message boxes go through WarningBox (messagebox.h), which tests answer.
#pragma once

#include "engine/engine.h"

#include <QPointer>
#include <QSettings>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <memory>

class QAction;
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

    // A stored NamesCount above this is read as this many entries; a negative one as none.
    // A hand-edited or damaged store must not make the program allocate or read without end.
    static constexpr int MaxAddressCount = 1000;
    static constexpr int MaxNameLength = 25;

    static const QString FirstStartText;
    static const QString DeleteAllQuestion;

    // The default store: organisation "DalveshProducts", application "Ploven", native format
    // for the current user (on Linux ~/.config/DalveshProducts/Ploven.conf).
    static std::unique_ptr<QSettings> OpenDefaultStore();

    explicit ControlWindow(Engine &engine, SettingsFactory settings = {}, QWidget *parent = nullptr);
    ~ControlWindow() override;

    // The window is centred over this one every time it becomes active.
    void setGameWindow(QWidget *gameWindow);

    // Settings and address book ---------------------------------------------------------
    // Reads the name and the address book. Called once at start, after the link began to
    // listen; on a first start it shows the warning and asks the timer to open the help.
    void LoadSettings();
    void SaveName();
    // Adds a partner unless its address is in the book already (the old name then stays).
    void RememberPartner(const QString &address, const QString &name);
    void DeleteCurrentClick();
    void DeleteAllClick();

    int AddressCount() const { return int(m_addresses.size()); }
    const QStringList &Addresses() const { return m_addresses; }
    const QStringList &PartnerNames() const { return m_partnerNames; }
    const QString &LoadedName() const { return m_loadedName; }

    // Window events -------------------------------------------------------------------
    void FormActivate();
    void FormHide();
    void DelAddrBtnClick();

    // What the link and the application read and drive ---------------------------------
    QString myName() const;
    QString gameName() const;
    QString ipText() const;
    bool twoOnCompDown() const;
    void setChatEnabled(bool enabled);
    // The two-copies switch cannot be used while an outgoing connection exists.
    void setTwoOnCompEnabled(bool enabled);
    // Connect button caption and state, portLabel and MyIPEdit from the presentation state.
    void render(const View &view);

    // Controls, named as in the window description.
    QLabel *Label7 = nullptr;
    QComboBox *GameCb = nullptr;
    QPushButton *SpeedButton1 = nullptr;
    QPushButton *ConnectBtn = nullptr;
    QLabel *Label6 = nullptr;
    QComboBox *IpCb = nullptr;
    QLabel *Label2 = nullptr;
    QLineEdit *MyNameEdit = nullptr;
    QLabel *Label3 = nullptr;
    QLineEdit *MyIPEdit = nullptr;
    QPushButton *DelAddrBtn = nullptr;
    QPushButton *TwoOnCompBtn = nullptr;
    QPushButton *ChatBtn = nullptr;
    QLabel *portLabel = nullptr;
    QFrame *AboutLine = nullptr;
    QLabel *AboutLabel = nullptr;
    QMenu *PopupMenu = nullptr;
    QAction *DeleteCurrent = nullptr;
    QAction *DeleteAll = nullptr;
    QAction *N3 = nullptr;

signals:
    void connectClicked();
    void helpClicked();
    void chatClicked();
    // The two-copies toggle was pressed (down true) or released.
    void twoOnCompClicked(bool down);

protected:
    bool event(QEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void fitCaptions();
    std::unique_ptr<QSettings> openStore() const;
    void writeBook(QSettings &store) const;
    static QString bookLine(const QString &address, const QString &name);

    Engine &m_engine;
    SettingsFactory m_settings;
    QPointer<QWidget> m_gameWindow;

    QStringList m_addresses;
    QStringList m_partnerNames;
    QString m_loadedName;
    bool m_captionsFitted = false;
};

} // namespace tabla
