// The control window: the address book and the player name in a temporary settings store,
// the game list, the controls' places, the pop-up menu and the centring over the game window.
#include "link/address.h"
#include "link/connection.h"
#include "offscreenscreens.h"
#include "ui/controlwindow.h"
#include "ui/linktexts.h"
#include "ui/messagebox.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCursor>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace tabla;

// The windows' places these tests remember and check lie on one large screen; windows are
// kept on the screen they open on, and the default offscreen screen is only 800 x 600.
static const bool largeScreen = tabla::testsupport::useOffscreenScreens(
    "[" + tabla::testsupport::offscreenScreen("large", 0, 0, 1920, 1080, 1) + "]");

namespace {

// A list line is the address, two blanks and the name, so an entry with both parts empty reads as
// just these two blanks. The tests on a wrong count compare with it.
const QString ManyBlanks = QStringLiteral("  ");

// A settings store in a temporary directory and the boxes the window shows, answered with a
// chosen button.
class Fixture
{
public:
    // The handler captures this fixture by pointer, so the fixture must stay alive until the
    // destructor puts the previous handler back. While it is installed, no real box opens and
    // nothing waits for a player.
    Fixture()
    {
        m_previous = setMessageBoxHandler(
            [this](QWidget *, const QString &text, QMessageBox::StandardButtons buttons) {
                // The text is recorded before the answer is chosen, so the tests can check how
                // many boxes were shown, in which order and with which words.
                boxes.append(text);
                // A box that offers Yes counts as a question and gets answerYes as it stands at
                // that moment; a test may therefore change the flag after the window is made.
                // Other boxes are notices and get OK.
                if (buttons & QMessageBox::Yes)
                    return answerYes ? QMessageBox::Yes : QMessageBox::No;
                return QMessageBox::Ok;
            });
    }
    // Without this, a box in a later test would call a lambda that points to a destroyed fixture.
    // The tests declare the window after the fixture, so the window is gone before this runs.
    ~Fixture() { setMessageBoxHandler(m_previous); }

    // Every store of one fixture opens this same file, which is how a second window sees what the
    // first one saved. Each fixture has its own directory, so the tests share nothing.
    QString path() const { return m_dir.filePath(QStringLiteral("Ploven.conf")); }
    // Gives a fresh object on the same file at each call. The INI format with an explicit path
    // keeps the tests away from the player's own settings. A temporary store writes its changes
    // out when it is destroyed, and objects on one file in one process see each other's values.
    std::unique_ptr<QSettings> store() const
    {
        return std::make_unique<QSettings>(path(), QSettings::IniFormat);
    }
    // The returned function holds a pointer to the fixture, so it may be called only while the
    // fixture lives.
    ControlWindow::SettingsFactory factory() const
    {
        return [this] { return store(); };
    }
    // Writes values before the window reads them.
    void prefill(const QList<QPair<QString, QVariant>> &values) const
    {
        // The store goes out of scope at the end of the method and writes its values then, so a
        // window made afterwards finds them.
        auto s = store();
        for (const auto &[key, value] : values)
            s->setValue(key, value);
    }
    // Writes the book in the layout the window reads: the count, then the pairs a1/n1, a2/n2 and
    // so on, numbered from 1 while the lists count from 0. Three addresses give NamesCount 3 and
    // the pairs 1 to 3. The names list must be at least as long as the address list, since the
    // count comes from the addresses.
    void prefillBook(const QStringList &addresses, const QStringList &names) const
    {
        auto s = store();
        s->setValue(QStringLiteral("NamesCount"), int(addresses.size()));
        for (int i = 0; i < addresses.size(); ++i) {
            s->setValue(QStringLiteral("a%1").arg(i + 1), addresses[i]);
            s->setValue(QStringLiteral("n%1").arg(i + 1), names[i]);
        }
    }
    // Sorted, so that a comparison does not depend on the order in which the store lists its keys.
    // Capitals sort before small letters, so MyName and NamesCount come before a1 and n1.
    QStringList keys() const
    {
        QStringList k = store()->allKeys();
        k.sort();
        return k;
    }
    // A missing key gives an invalid QVariant. The tests use isValid() to tell "never written"
    // from "written, but empty".
    QVariant value(const QString &key) const { return store()->value(key); }

    // A window that loaded its settings, and the event loop's turn that follows (where the
    // first-start warning shows).
    std::unique_ptr<ControlWindow> makeWindow(Engine &engine) const
    {
        // Constructing the window and loading its settings are two steps; a window that was only
        // constructed has read nothing from the book yet.
        auto window = std::make_unique<ControlWindow>(engine, factory());
        window->loadSettings();
        // Delivers only the queued calls of this window, at once, so the first-start warning is
        // already in boxes when the method returns. Other pending events stay in the queue.
        QCoreApplication::sendPostedEvents(window.get(), QEvent::MetaCall);
        return window;
    }

    // Collects over all windows made with this fixture, so a second first start leaves two texts
    // here unless a test clears the list in between.
    QStringList boxes;
    // The answer for the next question box; Yes unless a test changes it.
    bool answerYes = true;

private:
    // Removes the directory and the store in it when the fixture is destroyed.
    QTemporaryDir m_dir;
    // The handler that was installed before this fixture, kept only to be put back.
    MessageBoxHandler m_previous;
};

// The lines of the box from top to bottom, so that one comparison checks their number, order and
// wording together.
QStringList listLines(const QComboBox *box)
{
    QStringList lines;
    for (int i = 0; i < box->count(); ++i)
        lines.append(box->itemText(i));
    return lines;
}

} // namespace

// Lets a ReachNote travel in a QVariant, which is how a column of a test table holds its values.
// The macro has to stand outside every namespace, hence the full name.
Q_DECLARE_METATYPE(tabla::ReachNote)

class TestControlWindow : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs these slots in the order of their declaration. A slot whose name ends in _data
    // is not a test itself: it fills the table for the slot of the same name without the ending,
    // which then runs once for each row.
    void firstStartShowsWarningOnceAndAsksForHelp();
    void firstStartWarningWaitsForEventLoopAndDoesNotBlock();
    void rememberedPartnerIsStoredAndShownAtNextStart();
    void sameAddressWithAnotherNameKeepsOldName();
    void ipv6PartnerIsStoredAndReadBack();
    void deleteSecondOfThreeRewritesStore();
    void deleteCurrentIgnoresTextWithoutEntry_data();
    void deleteCurrentIgnoresTextWithoutEntry();
    void deleteAll_data();
    void deleteAll();
    void nameFieldTakesAtMost25Characters();
    void typedAddressIsNotCompletedFromBook();
    void saveNameOnHideOnlyWhenChanged_data();
    void saveNameOnHideOnlyWhenChanged();
    void countLargerThanEntriesGivesBlankLines();
    void damagedCountIsBounded_data();
    void damagedCountIsBounded();
    void bookOfThousandDropsOldestWhenWriting();
    void gameListInOrder();
    void chosenGameAndLevelAreRememberedAtNextStart();
    void damagedGameOrLevelIsPassedOver_data();
    void damagedGameOrLevelIsPassedOver();
    void controlsAtTheirPlaces_data();
    void controlsAtTheirPlaces();
    void buttonsReportClicks();
    void renderShowsLinkState();
    void reachNoteTakesTheRouterLineWhileThereIsOne();
    void everyReachNoteShowsWhole_data();
    void everyReachNoteShowsWhole();
    void routerBoxIsOffUntilTickedAndRemembered();
    void routerPublicAddressShownUntilTheLinkHasItsOwn();
    void popupMenuOpensAtPointer();
    void activationCentresOverGameWindow_data();
    void activationCentresOverGameWindow();
    void smoothMovesOptionIsRemembered();
    void oldStoreIsReadUnderItsOwnNames();
};

// An empty store means a first start: the default name, an empty book, one warning and a pending
// request for the help.
void TestControlWindow::firstStartShowsWarningOnceAndAsksForHelp()
{
    Fixture f;
    Engine engine;
    auto window = f.makeWindow(engine);

    QCOMPARE(window->nameEdit->text(), QStringLiteral("NoName"));
    QCOMPARE(window->loadedName(), QStringLiteral("NoName"));
    QCOMPARE(window->addressBox->count(), 0);
    QCOMPARE(window->addressCount(), 0);
    QCOMPARE(f.boxes,
        QStringList { QStringLiteral("Изглежда, стартирате играта за първи път?\n\r      Прочетете "
                                     "внимателно упътването!") });
    // Loading sets this flag on the engine; the test checks the request and not a help window.
    QVERIFY(engine.showHelpPending());
    QVERIFY(engine.timerEnabled());
    // The missing keys are what marks a first start, so a window that wrote its defaults while
    // loading would silence the warning the next time.
    QVERIFY2(f.keys().isEmpty(), "loading must not write to the store");

    // Nothing was written, so the next start warns again.
    Engine second;
    // Uses the same fixture and so the same, still empty store; boxes now holds one warning from
    // each start, 2 in all.
    auto again = f.makeWindow(second);
    QCOMPARE(f.boxes.size(), 2);
}

// Splits into two steps what makeWindow() does in one: first that loading shows nothing, then that
// the real box comes from the event loop and holds nobody up.
void TestControlWindow::firstStartWarningWaitsForEventLoopAndDoesNotBlock()
{
    Fixture f;
    Engine engine;
    // Built by hand, because makeWindow() would deliver the queued warning before the test could
    // see that loading itself showed no box.
    ControlWindow window(engine, f.factory());

    window.loadSettings();
    QVERIFY2(f.boxes.isEmpty(), "no box while loading");
    // The request for help is set during loading already, while the warning still waits for the
    // event loop.
    QVERIFY(engine.showHelpPending());

    // Without the recording handler: a real box, shown by the event loop, that returns at
    // once and leaves every other window usable.
    setMessageBoxHandler({});
    // Looks through the top-level widgets for visible boxes with the warning's text. It builds a
    // new list at each call, so the checks below can ask repeatedly while the event loop runs.
    const auto noticeBoxes = [] {
        QList<QMessageBox *> found;
        for (QWidget *widget : QApplication::topLevelWidgets()) {
            auto *box = qobject_cast<QMessageBox *>(widget);
            if (box && box->isVisible() && box->text() == ControlWindow::FirstStartText)
                found.append(box);
        }
        return found;
    };
    // The warning is still only queued here. The next line runs the event loop until the box shows
    // or the waiting time is over.
    QVERIFY(noticeBoxes().isEmpty());
    QTRY_COMPARE(noticeBoxes().size(), 1);
    QMessageBox *box = noticeBoxes().first();
    QCOMPARE(box->windowModality(), Qt::NonModal);
    // A box run with its own nested event loop would be the active modal widget here and would
    // block the other windows.
    QCOMPARE(QApplication::activeModalWidget(), nullptr);
    // Plain text keeps the line break and the blanks of the warning as they are, with no guessing
    // whether the text is markup.
    QCOMPARE(box->textFormat(), Qt::PlainText);
    QCOMPARE(box->windowTitle(), QStringLiteral("Табла"));
    QCOMPARE(box->icon(), QMessageBox::Warning);

    // OK closes it and it goes away by itself.
    QPointer<QMessageBox> guard(box);
    QTest::mouseClick(box->button(QMessageBox::Ok), Qt::LeftButton);
    // The guarded pointer turns null only when the box object is destroyed, so this fails for a
    // box that is merely hidden after OK.
    QTRY_VERIFY(guard.isNull());
}

// Follows one partner through a whole restart: into the store, into the list, and back into the
// list of a new window.
void TestControlWindow::rememberedPartnerIsStoredAndShownAtNextStart()
{
    Fixture f;
    {
        // The inner block destroys the window and the engine, so the second start can learn of the
        // partner from the store alone.
        Engine engine;
        auto window = f.makeWindow(engine);
        window->rememberPartner(QStringLiteral("192.168.0.7"), QStringLiteral("Иван"));

        QCOMPARE(f.value(QStringLiteral("NamesCount")).toInt(), 1);
        QCOMPARE(f.value(QStringLiteral("a1")).toString(), QStringLiteral("192.168.0.7"));
        QCOMPARE(f.value(QStringLiteral("n1")).toString(), QStringLiteral("Иван"));
        QCOMPARE(
            listLines(window->addressBox), QStringList { QStringLiteral("192.168.0.7  Иван") });
        // A partner just remembered also becomes the current line; a line loaded at the start does
        // not, as the last check shows.
        QCOMPARE(window->addressBox->currentText(), QStringLiteral("192.168.0.7  Иван"));
    }
    // The first window found an empty store and gave its warning; clearing the list leaves only
    // what the second start shows.
    f.boxes.clear();
    Engine engine;
    auto window = f.makeWindow(engine);
    QVERIFY2(f.boxes.isEmpty(), qPrintable(f.boxes.join(u'|')));
    // The stored count makes this an ordinary start, though no player name was ever saved.
    QVERIFY(!engine.showHelpPending());
    QCOMPARE(listLines(window->addressBox), QStringList { QStringLiteral("192.168.0.7  Иван") });
    QCOMPARE(window->addressBox->currentText(), QString()); // a loaded line is not picked by itself
}

// IPv6 addresses contain colons, and a link-local one may end in a percent sign and an interface
// name. Both forms must come through the store, the list line and the parser unchanged.
void TestControlWindow::ipv6PartnerIsStoredAndReadBack()
{
    Fixture f;
    const QStringList addresses { QStringLiteral("2001:db8::7"), QStringLiteral("fe80::1%eth0") };
    {
        Engine engine;
        auto window = f.makeWindow(engine);
        window->rememberPartner(addresses[0], QStringLiteral("Иван"));
        window->rememberPartner(addresses[1], QStringLiteral("Мария"));
        QCOMPARE(f.value(QStringLiteral("NamesCount")).toInt(), 2);
    }
    Engine engine;
    auto window = f.makeWindow(engine);
    // The order is that in which the partners were remembered, oldest first.
    QCOMPARE(window->addresses(), addresses);
    QCOMPARE(listLines(window->addressBox),
        (QStringList {
            QStringLiteral("2001:db8::7  Иван"), QStringLiteral("fe80::1%eth0  Мария") }));
    // A picked line connects to the address it was stored under.
    for (int i = 0; i < addresses.size(); ++i) {
        window->addressBox->setCurrentIndex(i);
        // ipText() gives the text of the box, here the whole line with the name. typedAddress()
        // takes the address out of it, so "2001:db8::7  Иван" gives "2001:db8::7".
        const QString typed = typedAddress(window->ipText());
        QCOMPARE(typed, addresses[i]);
        QVERIFY(isValidAddress(typed));
        // Parsing and writing the address again must give the same text; a lost interface name or
        // another spelling would show here.
        QCOMPARE(addressText(parseAddress(typed)), addresses[i]);
    }
    // And the line can be deleted like any other.
    window->addressBox->setCurrentIndex(1);
    window->deleteCurrentAddress();
    QCOMPARE(f.value(QStringLiteral("NamesCount")).toInt(), 1);
    QCOMPARE(f.value(QStringLiteral("a1")).toString(), addresses[0]);
    // The pair that is no longer used has to leave the store, not just fall outside the count.
    QVERIFY(!f.keys().contains(QStringLiteral("a2")));
}

// The address alone identifies an entry. Remembering a known address under a new name adds no line
// and leaves the old name in the window, in the list and in the store.
void TestControlWindow::sameAddressWithAnotherNameKeepsOldName()
{
    Fixture f;
    f.prefillBook({ QStringLiteral("192.168.0.7") }, { QStringLiteral("Иван") });
    Engine engine;
    auto window = f.makeWindow(engine);

    window->rememberPartner(QStringLiteral("192.168.0.7"), QStringLiteral("Петър"));

    QCOMPARE(window->partnerNames(), QStringList { QStringLiteral("Иван") });
    QCOMPARE(listLines(window->addressBox), QStringList { QStringLiteral("192.168.0.7  Иван") });
    QCOMPARE(f.value(QStringLiteral("NamesCount")).toInt(), 1);
    QCOMPARE(f.value(QStringLiteral("n1")).toString(), QStringLiteral("Иван"));
}

// Deleting from the middle must close the gap: the third entry moves to number 2 and the keys of
// number 3 disappear.
void TestControlWindow::deleteSecondOfThreeRewritesStore()
{
    Fixture f;
    // A key that does not belong to the book, to show that rewriting the book leaves it alone.
    f.prefill({ { QStringLiteral("MyName"), QStringLiteral("Мария") } });
    f.prefillBook(
        { QStringLiteral("10.1.1.1"), QStringLiteral("10.2.2.2"), QStringLiteral("10.3.3.3") },
        { QStringLiteral("Първи"), QStringLiteral("Втори"), QStringLiteral("Трети") });
    Engine engine;
    auto window = f.makeWindow(engine);

    window->addressBox->setCurrentIndex(1);
    QCOMPARE(window->addressBox->currentText(), QStringLiteral("10.2.2.2  Втори"));
    window->deleteCurrentAction->trigger();

    // Comparing the whole set of keys catches a leftover a3 or n3, which a look at the count and
    // the first two pairs would miss.
    QCOMPARE(f.keys(),
        (QStringList { QStringLiteral("MyName"), QStringLiteral("NamesCount"), QStringLiteral("a1"),
            QStringLiteral("a2"), QStringLiteral("n1"), QStringLiteral("n2") }));
    QCOMPARE(f.value(QStringLiteral("NamesCount")).toInt(), 2);
    QCOMPARE(f.value(QStringLiteral("a1")).toString(), QStringLiteral("10.1.1.1"));
    QCOMPARE(f.value(QStringLiteral("n1")).toString(), QStringLiteral("Първи"));
    QCOMPARE(f.value(QStringLiteral("a2")).toString(), QStringLiteral("10.3.3.3"));
    QCOMPARE(f.value(QStringLiteral("n2")).toString(), QStringLiteral("Трети"));
    QCOMPARE(listLines(window->addressBox),
        (QStringList { QStringLiteral("10.1.1.1  Първи"), QStringLiteral("10.3.3.3  Трети") }));
    // No other line is picked in place of the deleted one; the field becomes empty.
    QCOMPARE(window->addressBox->currentText(), QString());
    QCOMPARE(window->addresses(),
        (QStringList { QStringLiteral("10.1.1.1"), QStringLiteral("10.3.3.3") }));
}

// Texts that resemble the entry but are not its exact line. An entry is found by the complete
// line, so none of these may delete anything.
void TestControlWindow::deleteCurrentIgnoresTextWithoutEntry_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("bare address of an entry") << QStringLiteral("10.1.1.1");
    QTest::newRow("address with a name not in the book") << QStringLiteral("10.1.1.1  Друг");
    QTest::newRow("one blank between address and name") << QStringLiteral("10.1.1.1 Първи");
}

void TestControlWindow::deleteCurrentIgnoresTextWithoutEntry()
{
    QFETCH(QString, text);
    Fixture f;
    f.prefillBook({ QStringLiteral("10.1.1.1") }, { QStringLiteral("Първи") });
    Engine engine;
    auto window = f.makeWindow(engine);

    // Puts the text in the field as if typed, without picking a line of the list.
    window->addressBox->setEditText(text);
    window->deleteCurrentAction->trigger();

    QCOMPARE(window->addressCount(), 1);
    QCOMPARE(listLines(window->addressBox), QStringList { QStringLiteral("10.1.1.1  Първи") });
    // A deletion that finds no entry also leaves the typed text in the field, so the player does
    // not lose it.
    QCOMPARE(window->addressBox->currentText(), text);
    QCOMPARE(f.value(QStringLiteral("NamesCount")).toInt(), 1);
    QCOMPARE(f.value(QStringLiteral("a1")).toString(), QStringLiteral("10.1.1.1"));
}

void TestControlWindow::deleteAll_data()
{
    QTest::addColumn<bool>("yes");
    QTest::newRow("yes") << true;
    QTest::newRow("no") << false;
}

// Yes empties the whole store, the player's name included; No leaves the store and the list
// untouched.
void TestControlWindow::deleteAll()
{
    QFETCH(bool, yes);
    Fixture f;
    f.prefill({ { QStringLiteral("MyName"), QStringLiteral("Мария") } });
    f.prefillBook({ QStringLiteral("10.1.1.1"), QStringLiteral("10.2.2.2") },
        { QStringLiteral("Първи"), QStringLiteral("Втори") });
    Engine engine;
    auto window = f.makeWindow(engine);
    // Set after the window is made, which is early enough: the handler reads the flag only when
    // the question comes.
    f.answerYes = yes;

    window->deleteAllAction->trigger();

    // The prefilled count makes this no first start, so the question is the only box so far.
    QCOMPARE(
        f.boxes, QStringList { QStringLiteral("Наистина ли искате да изтриете всички адреси?") });
    if (yes) {
        QCOMPARE(f.keys(), QStringList());
        QCOMPARE(window->addressBox->count(), 0);
        QCOMPARE(window->addressCount(), 0);
        // The name is gone from the store, but the open window goes on showing the one it loaded.
        QCOMPARE(window->nameEdit->text(), QStringLiteral("Мария"));
        // The next start is a first start again, with the default name.
        Engine next;
        auto again = f.makeWindow(next);
        // The question and the new first-start warning make two.
        QCOMPARE(f.boxes.size(), 2);
        QCOMPARE(f.boxes.last(), ControlWindow::FirstStartText);
        QCOMPARE(again->nameEdit->text(), QStringLiteral("NoName"));
    } else {
        // Six keys: MyName, NamesCount and the two pairs a1/n1 and a2/n2.
        QCOMPARE(f.keys().size(), 6);
        QCOMPARE(window->addressBox->count(), 2);
        QCOMPARE(window->addressCount(), 2);
    }
}

void TestControlWindow::nameFieldTakesAtMost25Characters()
{
    Fixture f;
    Engine engine;
    auto window = f.makeWindow(engine);
    window->show();
    // The default name is in the field at the start and would use up 6 of the 25 places.
    window->nameEdit->clear();
    // 28 letters typed one by one.
    for (const QChar c : QStringLiteral("АБВГДЕЖЗИЙКЛМНОПРСТУФХЦЧШЩЪЬ"))
        QTest::sendKeyEvent(
            QTest::Click, window->nameEdit, Qt::Key_unknown, QString(c), Qt::NoModifier);
    // The last three of the 28 letters, Щ, Ъ and Ь, are refused; what was typed before them stays
    // as it was.
    QCOMPARE(window->nameEdit->text(), QStringLiteral("АБВГДЕЖЗИЙКЛМНОПРСТУФХЦЧШ"));
    QCOMPARE(window->nameEdit->text().size(), 25);
}

void TestControlWindow::typedAddressIsNotCompletedFromBook()
{
    Fixture f;
    f.prefillBook({ QStringLiteral("10.0.0.25") }, { QStringLiteral("Друг") });
    Engine engine;
    auto window = f.makeWindow(engine);
    window->show();
    window->activateWindow();
    // Key presses and completion depend on the focus, and a field has it only in an active window;
    // without the wait the test could pass because nothing was completed for that reason.
    QVERIFY(QTest::qWaitForWindowActive(window.get()));
    window->addressBox->setFocus();
    // The keys go to the line edit inside the box, where completion would take place as each one
    // arrives.
    QTest::keyClicks(window->addressBox->lineEdit(), QStringLiteral("10.0.0.2"));
    QCOMPARE(window->ipText(), QStringLiteral("10.0.0.2"));
}

// The name is written only if it differs from the loaded one. With nothing stored, the loaded one
// is the default, so leaving NoName in the field writes nothing.
void TestControlWindow::saveNameOnHideOnlyWhenChanged_data()
{
    QTest::addColumn<QString>("stored"); // MyName in the store at start; empty: none
    QTest::addColumn<QString>("typed"); // the field's text when the window hides
    QTest::addColumn<bool>("written");

    QTest::newRow("default name unchanged") << QString() << QStringLiteral("NoName") << false;
    QTest::newRow("stored name unchanged")
        << QStringLiteral("Мария") << QStringLiteral("Мария") << false;
    QTest::newRow("name changed") << QStringLiteral("Мария") << QStringLiteral("Петя") << true;
    // The comparison is exact: a capital turned into a small letter is a change.
    QTest::newRow("case differs") << QStringLiteral("Мария") << QStringLiteral("мария") << true;
}

void TestControlWindow::saveNameOnHideOnlyWhenChanged()
{
    QFETCH(QString, stored);
    QFETCH(QString, typed);
    QFETCH(bool, written);
    Fixture f;
    // For the row with no stored name the key is left out altogether, so that the window falls
    // back to its default.
    if (!stored.isEmpty())
        f.prefill({ { QStringLiteral("MyName"), stored } });
    Engine engine;
    auto window = f.makeWindow(engine);
    // Remove the value after loading, so that a write shows up as its return.
    f.store()->remove(QStringLiteral("MyName"));

    // The window must be shown first, since hiding one that is not visible gives no hide event and
    // nothing would be saved.
    window->show();
    window->nameEdit->setText(typed);
    window->hide();

    // The key was removed after loading, so its mere presence now proves that hiding the window
    // wrote it.
    QCOMPARE(f.value(QStringLiteral("MyName")).isValid(), written);
    if (written) {
        QCOMPARE(f.value(QStringLiteral("MyName")).toString(), typed);
        // The loaded name never changes, so every later hide writes the name again.
        f.store()->remove(QStringLiteral("MyName"));
        // Shows the window again because only a visible one can be hidden; the field still holds
        // the typed name.
        window->show();
        window->hide();
        QCOMPARE(f.value(QStringLiteral("MyName")).toString(), typed);
    }
}

// The count decides how many lines there are, not the keys that exist. With a count of 3 and one
// stored pair, entries 2 and 3 have an empty address and name.
void TestControlWindow::countLargerThanEntriesGivesBlankLines()
{
    Fixture f;
    f.prefill(
        { { QStringLiteral("NamesCount"), 3 }, { QStringLiteral("a1"), QStringLiteral("10.1.1.1") },
            { QStringLiteral("n1"), QStringLiteral("Първи") } });
    Engine engine;
    auto window = f.makeWindow(engine);
    QCOMPARE(listLines(window->addressBox),
        (QStringList { QStringLiteral("10.1.1.1  Първи"), ManyBlanks, ManyBlanks }));
    QVERIFY(f.boxes.isEmpty());

    // A line of two blanks is an entry with empty address and name, and can be removed.
    window->addressBox->setCurrentIndex(2);
    window->deleteCurrentAction->trigger();
    QCOMPARE(listLines(window->addressBox),
        (QStringList { QStringLiteral("10.1.1.1  Първи"), ManyBlanks }));
    QCOMPARE(f.value(QStringLiteral("NamesCount")).toInt(), 2);
    QCOMPARE(f.value(QStringLiteral("a2")).toString(), QString());
    // After the rewrite nothing is stored beyond the new count of 2.
    QVERIFY(!f.value(QStringLiteral("a3")).isValid());
}

// A count that is a number never causes the first-start warning, however wrong it is; it is only
// brought into the range from 0 to MaxAddressCount. A count that is not a number is treated like a
// missing one.
void TestControlWindow::damagedCountIsBounded_data()
{
    QTest::addColumn<QVariant>("count");
    QTest::addColumn<int>("entries");
    QTest::addColumn<bool>("firstStart");

    QTest::newRow("negative count: no entries") << QVariant(-5) << 0 << false;
    // The bit pattern with only the sign bit set, as a signed integer: -2147483648.
    QTest::newRow("smallest integer") << QVariant(int(0x80000000u)) << 0 << false;
    // Without the cap, loading would go on for over two thousand million entries.
    QTest::newRow("largest integer: capped")
        << QVariant(0x7fffffff) << ControlWindow::MaxAddressCount << false;
    QTest::newRow("count not a number: first start")
        << QVariant(QStringLiteral("много")) << 0 << true;
}

void TestControlWindow::damagedCountIsBounded()
{
    QFETCH(QVariant, count);
    QFETCH(int, entries);
    QFETCH(bool, firstStart);
    Fixture f;
    f.prefill({ { QStringLiteral("NamesCount"), count },
        { QStringLiteral("a1"), QStringLiteral("10.1.1.1") },
        { QStringLiteral("n1"), QStringLiteral("Първи") } });
    Engine engine;
    auto window = f.makeWindow(engine);

    QCOMPARE(window->addressCount(), entries);
    QCOMPARE(window->addressBox->count(), entries);
    QCOMPARE(f.boxes.size(), firstStart ? 1 : 0);
    QCOMPARE(engine.showHelpPending(), firstStart);
    // In the capped row the first line comes from a1 and n1, while the last, at index entries - 1,
    // has no keys behind it and is blank.
    if (entries > 0) {
        QCOMPARE(window->addressBox->itemText(0), QStringLiteral("10.1.1.1  Първи"));
        QCOMPARE(window->addressBox->itemText(entries - 1), ManyBlanks);
    }
}

// A full book stays at 1,000 entries: each new partner goes in at the end, and the oldest drops
// out at the front.
void TestControlWindow::bookOfThousandDropsOldestWhenWriting()
{
    Fixture f;
    Engine engine;
    auto window = f.makeWindow(engine);
    const auto addressOf
        = [](int i) { return QStringLiteral("10.0.%1.%2").arg(i / 250).arg(i % 250 + 1); };

    // 1,001 partners from distinct addresses, the first one oldest.
    for (int i = 0; i <= ControlWindow::MaxAddressCount; ++i)
        window->rememberPartner(addressOf(i), QStringLiteral("P%1").arg(i));

    QCOMPARE(f.value(QStringLiteral("NamesCount")).toInt(), 1000);
    // Partner 0 has dropped out, so the entries are partners 1 to 1000 and here each key's number
    // happens to equal its partner's.
    QCOMPARE(f.value(QStringLiteral("a1")).toString(), addressOf(1));
    QCOMPARE(f.value(QStringLiteral("n1")).toString(), QStringLiteral("P1"));
    QCOMPARE(f.value(QStringLiteral("a1000")).toString(), addressOf(1000));
    QCOMPARE(f.value(QStringLiteral("n1000")).toString(), QStringLiteral("P1000"));
    QVERIFY(!f.value(QStringLiteral("a1001")).isValid());
    QVERIFY(!f.value(QStringLiteral("n1001")).isValid());
    // Two keys for each entry and the count itself. The player's name was never saved, so there is
    // no further key.
    QCOMPARE(f.keys().size(), 2 * 1000 + 1);
    QCOMPARE(window->addressCount(), 1000);
    // The lists in the window are shortened together with the store, so the two do not drift apart
    // before the next start.
    QVERIFY(!window->addresses().contains(addressOf(0)));
    QCOMPARE(window->addressBox->count(), 1000);
    QCOMPARE(window->addressBox->itemText(0), addressOf(1) + QStringLiteral("  P1"));
    QCOMPARE(window->addressBox->currentText(), addressOf(1000) + QStringLiteral("  P1000"));

    // The oldest one is a new partner again, and pushes out the next oldest.
    window->rememberPartner(addressOf(0), QStringLiteral("P0"));
    // The book held partners 1 to 1000. Adding partner 0 pushes out partner 1, so number 1 is now
    // partner 2 and number 1000 is partner 0.
    QCOMPARE(f.value(QStringLiteral("NamesCount")).toInt(), 1000);
    QCOMPARE(f.value(QStringLiteral("a1")).toString(), addressOf(2));
    QCOMPARE(f.value(QStringLiteral("a1000")).toString(), addressOf(0));

    // The next start reads the same 1,000.
    Engine next;
    auto again = f.makeWindow(next);
    QCOMPARE(again->addresses(), window->addresses());
    QCOMPARE(again->partnerNames(), window->partnerNames());
}

// The choice must reach the store without a save step: the test only moves in the lists and then
// lets the window go.
void TestControlWindow::chosenGameAndLevelAreRememberedAtNextStart()
{
    Fixture f;
    {
        Engine engine;
        auto window = f.makeWindow(engine);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        // Chosen with the keyboard in the lists, as a player does: Tapa and the master.
        for (int i = 0; i < 4; ++i)
            QTest::keyClick(window->gameList, Qt::Key_Down);
        // The list starts at its first line, level 1; two steps down reach index 2, which is level
        // 3. In the same way the four steps above lead from game index 0 to index 4.
        QTest::keyClick(window->levelList, Qt::Key_Down);
        QTest::keyClick(window->levelList, Qt::Key_Down);
        QCOMPARE(window->gameName(), QStringLiteral("Тапа"));
        QCOMPARE(window->levelNumber(), 3);
    }
    // Stored by name, so another order of the list would still find it.
    QCOMPARE(f.value(QStringLiteral("Game")).toString(), QStringLiteral("Тапа"));
    Engine next;
    // This window is never shown, so the choice comes from loading the settings alone.
    auto again = f.makeWindow(next);
    QCOMPARE(again->gameList->currentText(), QStringLiteral("Тапа"));
    QCOMPARE(again->gameName(), QStringLiteral("Тапа"));
    QCOMPARE(again->levelList->currentText(), QStringLiteral("Майстор"));
    QCOMPARE(again->levelNumber(), 3);
}

// The game and the level are checked separately, so a bad value in one does not discard the other.
// An unknown game gives the first line of the list, and a level outside 1 to 3 gives level 1.
void TestControlWindow::damagedGameOrLevelIsPassedOver_data()
{
    QTest::addColumn<QVariant>("game");
    QTest::addColumn<QVariant>("level");
    QTest::addColumn<QString>("gameShown");
    QTest::addColumn<int>("levelShown");
    const QString first = QStringLiteral("Смесена табла без челеби");
    QTest::newRow("nothing stored") << QVariant() << QVariant() << first << 1;
    // The unknown game falls back to the first line while the valid level 2 is kept.
    QTest::newRow("a game of another program")
        << QVariant(QStringLiteral("Шах")) << QVariant(2) << first << 2;
    // The reverse case: the level is out of range and becomes 1, but the stored game stays.
    QTest::newRow("a level above the master")
        << QVariant(QStringLiteral("Челеби")) << QVariant(4) << QStringLiteral("Челеби") << 1;
    QTest::newRow("a level of no number")
        << QVariant(QStringLiteral("Гюлбаара")) << QVariant(QStringLiteral("x"))
        << QStringLiteral("Гюлбаара") << 1;
    QTest::newRow("level zero") << QVariant() << QVariant(0) << first << 1;
}

void TestControlWindow::damagedGameOrLevelIsPassedOver()
{
    QFETCH(QVariant, game);
    QFETCH(QVariant, level);
    QFETCH(QString, gameShown);
    QFETCH(int, levelShown);
    Fixture f;
    // A stored count of 0 makes this an ordinary start with an empty book, so no first-start
    // warning interferes.
    f.prefill({ { QStringLiteral("NamesCount"), 0 } });
    // An invalid value stands for a key that is not there, so nothing is written for it.
    if (game.isValid())
        f.prefill({ { QStringLiteral("Game"), game } });
    if (level.isValid())
        f.prefill({ { QStringLiteral("ComputerLevel"), level } });
    Engine engine;
    auto window = f.makeWindow(engine);
    QCOMPARE(window->gameList->currentText(), gameShown);
    QCOMPARE(window->levelNumber(), levelShown);
    // Levels count from 1 and the lines of the list from 0, so level 1 is index 0.
    QCOMPARE(window->levelList->currentIndex(), levelShown - 1);
}

// Both the wording and the order matter: the stored choice is found by its text, and the test of
// the remembered choice counts steps down this list.
void TestControlWindow::gameListInOrder()
{
    Fixture f;
    Engine engine;
    auto window = f.makeWindow(engine);
    QCOMPARE(listLines(window->gameList),
        (QStringList { QStringLiteral("Смесена табла без челеби"),
            QStringLiteral("Смесена табла с челеби"), QStringLiteral("Обикновенна табла"),
            QStringLiteral("Гюлбаара"), QStringLiteral("Тапа"), QStringLiteral("Челеби") }));
    QCOMPARE(window->gameList->currentIndex(), 0);
    // The player can only pick a game, never type one, so the name is always one of these lines.
    QVERIFY(!window->gameList->isEditable());
    QCOMPARE(window->gameName(), QStringLiteral("Смесена табла без челеби"));
    window->gameList->setCurrentIndex(4);
    QCOMPARE(window->gameName(), QStringLiteral("Тапа"));
}

// Each place is x, y, width and height inside the window. The caption is compared only for labels
// and push buttons; for the other controls the column is not looked at.
void TestControlWindow::controlsAtTheirPlaces_data()
{
    QTest::addColumn<QString>("control");
    QTest::addColumn<QRect>("place");
    QTest::addColumn<QString>("caption");

    QTest::newRow("gameCaption") << "gameCaption" << QRect(1, 12, 67, 13) << "Избери игра:";
    QTest::newRow("gameList") << "gameList" << QRect(72, 5, 165, 21) << "";
    QTest::newRow("helpButton") << "helpButton" << QRect(240, 5, 67, 21) << "Помощ";
    QTest::newRow("connectButton") << "connectButton" << QRect(310, 5, 67, 21) << "Включи се";
    QTest::newRow("addressCaption") << "addressCaption" << QRect(1, 37, 54, 13) << "IP адрес:";
    QTest::newRow("addressBox") << "addressBox" << QRect(62, 30, 313, 21) << "";
    QTest::newRow("nameCaption") << "nameCaption" << QRect(1, 65, 58, 13) << "Моето име:";
    QTest::newRow("nameEdit") << "nameEdit" << QRect(62, 57, 164, 21) << "";
    QTest::newRow("ipCaption") << "ipCaption" << QRect(230, 65, 22, 13) << "и IP:";
    QTest::newRow("ipEdit") << "ipEdit" << QRect(254, 57, 121, 21) << "";
    QTest::newRow("deleteAddressButton")
        << "deleteAddressButton" << QRect(8, 84, 120, 21) << "Изтриване на адреси";
    QTest::newRow("twoOnCompButton")
        << "twoOnCompButton" << QRect(140, 84, 120, 21) << "Двама на един комп";
    QTest::newRow("chatButton") << "chatButton" << QRect(272, 84, 105, 21) << "Чат с партньра";
    // The port label before any link state was rendered; later render() puts the listening port
    // there.
    QTest::newRow("portLabel") << "portLabel" << QRect(20, 120, 52, 13) << "Порт 40000";
    // Right of the line at x 98: the router's box and its status line, above the about text.
    QTest::newRow("routerBox") << "routerBox" << QRect(108, 110, 268, 17) << "";
    QTest::newRow("routerLabel") << "routerLabel" << QRect(108, 128, 268, 26) << "";
}

void TestControlWindow::controlsAtTheirPlaces()
{
    QFETCH(QString, control);
    QFETCH(QRect, place);
    QFETCH(QString, caption);
    Fixture f;
    Engine engine;
    // Only constructed, without loading or showing, so the places checked are those the
    // constructor gives.
    ControlWindow window(engine, f.factory());

    // Each control is found by its objectName, which is its member's name.
    auto *widget = window.findChild<QWidget *>(control);
    QVERIFY2(widget, qPrintable(control));
    QCOMPARE(widget->geometry(), place);
    if (auto *label = qobject_cast<QLabel *>(widget))
        QCOMPARE(label->text(), caption);
    if (auto *button = qobject_cast<QPushButton *>(widget))
        QCOMPARE(button->text(), caption);

    QCOMPARE(window.windowTitle(), QStringLiteral("Управление"));
    QCOMPARE(window.size(), QSize(384, 192));
    // A size in pixels, not points, keeps the text in step with the fixed places whatever the
    // screen's resolution setting.
    QCOMPARE(window.font().pixelSize(), 11);
    QVERIFY(window.windowFlags() & Qt::WindowStaysOnTopHint);
    QCOMPARE(window.windowType(), Qt::Tool);
    QVERIFY(!window.chatButton->isEnabled());
    QVERIFY(window.ipEdit->isReadOnly());
    QCOMPARE(window.nameEdit->maxLength(), 25);
    QCOMPARE(window.aboutSeparator->geometry().center().x(), 98);
    // The window does not show itself; whoever creates it decides when.
    QVERIFY(!window.isVisible());
}

// The window only reports what was pressed and carries out nothing itself here; each signal is
// counted on its own.
void TestControlWindow::buttonsReportClicks()
{
    Fixture f;
    Engine engine;
    auto window = f.makeWindow(engine);
    window->show();
    QSignalSpy connectSpy(window.get(), &ControlWindow::connectClicked);
    QSignalSpy helpSpy(window.get(), &ControlWindow::helpClicked);
    QSignalSpy chatSpy(window.get(), &ControlWindow::chatClicked);
    QSignalSpy twoSpy(window.get(), &ControlWindow::twoOnCompClicked);

    QTest::mouseClick(window->connectButton, Qt::LeftButton);
    QTest::mouseClick(window->helpButton, Qt::LeftButton);
    QTest::mouseClick(window->chatButton, Qt::LeftButton); // disabled at start
    window->setChatEnabled(true);
    QTest::mouseClick(window->chatButton, Qt::LeftButton);
    // This button stays down until it is pressed again. Each press sends the signal with the new
    // state, so two clicks give true and then false.
    QTest::mouseClick(window->twoOnCompButton, Qt::LeftButton);
    QVERIFY(window->twoOnCompDown());
    QTest::mouseClick(window->twoOnCompButton, Qt::LeftButton);
    QVERIFY(!window->twoOnCompDown());

    QCOMPARE(connectSpy.size(), 1);
    QCOMPARE(helpSpy.size(), 1);
    // Two clicks were made on the chat button, but the first one met a disabled button and must
    // not count.
    QCOMPARE(chatSpy.size(), 1);
    QCOMPARE(twoSpy.size(), 2);
    QCOMPARE(twoSpy.at(0).at(0).toBool(), true);
    QCOMPARE(twoSpy.at(1).at(0).toBool(), false);
}

// render() shows what the LinkView says and nothing else. The button's caption and whether it can
// be pressed are separate fields, so "Disconnect" may be shown disabled.
void TestControlWindow::renderShowsLinkState()
{
    Fixture f;
    Engine engine;
    auto window = f.makeWindow(engine);
    LinkView view;
    view.button = LinkView::Button::Disconnect;
    view.connectEnabled = false;
    view.listeningPort = 35000;
    view.myIp = QStringLiteral("192.0.2.1");
    window->render(view);
    QCOMPARE(window->connectButton->text(), QStringLiteral("Изключи се"));
    QVERIFY(!window->connectButton->isEnabled());
    // Shown in Bulgarian, as every other label.
    QCOMPARE(window->portLabel->text(), QStringLiteral("Порт 35000"));
    QCOMPARE(window->ipEdit->text(), QStringLiteral("192.0.2.1"));
    // Nothing listens; the button connects again.
    view.button = LinkView::Button::Connect;
    view.connectEnabled = true;
    // Port 0 means that nothing listens, and the label then says so in words and shows no number.
    view.listeningPort = 0;
    window->render(view);
    QCOMPARE(window->connectButton->text(), QStringLiteral("Включи се"));
    QVERIFY(window->connectButton->isEnabled());
    QCOMPARE(window->portLabel->text(), QStringLiteral("Не слуша"));
}

// Who has to connect to whom is shown in the router's status line while the link has a note;
// the router's own line comes back when the note goes, and the tooltip keeps both.
void TestControlWindow::reachNoteTakesTheRouterLineWhileThereIsOne()
{
    Fixture f;
    Engine engine;
    auto window = f.makeWindow(engine);
    const QString routerLine = QStringLiteral("Не намерих рутер, който да отваря портове.");
    // The first argument is the router's public address, empty when there is none; the second is
    // its status line.
    window->renderRouter(QString(), routerLine);
    LinkView view;
    view.reachNote = ReachNote::CalledFallback;
    window->render(view);
    QCOMPARE(window->routerLabel->text(), LinkTexts::CalledFallbackText);
    // The note stands first in the tooltip and the router's line below it, so the covered line can
    // still be read.
    QCOMPARE(window->routerLabel->toolTip(), LinkTexts::CalledFallbackText + "\n" + routerLine);
    // A new router line does not hide the note.
    window->renderRouter(QString(), QStringLiteral("Портът в рутера е затворен."));
    QCOMPARE(window->routerLabel->text(), LinkTexts::CalledFallbackText);
    view.reachNote = ReachNote::None;
    window->render(view);
    // The line that comes back is the latest one, received while the note covered it, and not the
    // one shown before the note.
    QCOMPARE(window->routerLabel->text(), QStringLiteral("Портът в рутера е затворен."));
    QCOMPARE(window->routerLabel->toolTip(), QStringLiteral("Портът в рутера е затворен."));
}

// The notes on who has to connect to whom are longer than the two lines the status line was
// made for: each wraps whole, nothing under it is covered, and the window holds it all; with
// the note gone the window is back at its designed size.
void TestControlWindow::everyReachNoteShowsWhole_data()
{
    QTest::addColumn<ReachNote>("note");
    QTest::newRow("partner unreachable") << ReachNote::PartnerUnreachable;
    QTest::newRow("caller unreachable") << ReachNote::CallerUnreachable;
    QTest::newRow("called fell back") << ReachNote::CalledFallback;
    QTest::newRow("call back failed") << ReachNote::CallBackFailed;
}

// Checks the layout with the longest texts and then that it shrinks back; a window that only grew
// would pass the first half alone.
void TestControlWindow::everyReachNoteShowsWhole()
{
    QFETCH(ReachNote, note);
    Fixture f;
    Engine engine;
    auto window = f.makeWindow(engine);
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    LinkView view;
    view.reachNote = note;
    // Passed on to the note's text, so the expected text is built with the same port.
    view.serverPort = 45000;
    window->render(view);
    QLabel *line = window->routerLabel;
    QCOMPARE(line->text(), LinkTexts::reachNote(note, 45000));
    // Measures how much room the text needs when wrapped at the label's present width. If that
    // rectangle lies within the label's contents, no line of the text is cut off.
    const QRect needed = line->fontMetrics().boundingRect(
        line->contentsRect(), Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, line->text());
    QVERIFY2(line->contentsRect().contains(needed),
        qPrintable(QStringLiteral("needs %1 px, has %2").arg(needed.height()).arg(line->height())));
    // A rectangle's bottom() is its last row of pixels, so a strict "less than" means that the two
    // controls share no row. The line, the box for smooth moves and the about text must follow
    // each other in this order.
    QVERIFY(line->geometry().bottom() < window->smoothMovesBox->geometry().top());
    QVERIFY(window->smoothMovesBox->geometry().bottom() < window->aboutLabel->geometry().top());
    QVERIFY(window->rect().contains(window->aboutLabel->geometry()));
    QVERIFY(window->aboutSeparator->geometry().bottom() <= window->aboutLabel->geometry().bottom());

    // Taking the note away must undo the growth completely: the window, the line and the about
    // text return to their designed places.
    view.reachNote = ReachNote::None;
    window->render(view);
    QCOMPARE(window->size(), QSize(384, 192));
    QCOMPARE(line->geometry(), QRect(108, 128, 268, 26));
    QCOMPARE(window->aboutLabel->geometry().top(), 174);
}

// Goes through three starts: never set, ticked, and unticked again. The router is asked for
// nothing unless the player ticks the box.
void TestControlWindow::routerBoxIsOffUntilTickedAndRemembered()
{
    Fixture f;
    {
        Engine engine;
        auto window = f.makeWindow(engine);
        window->show();
        QCOMPARE(window->routerBox->text(), QStringLiteral("Отвори порта в рутера"));
        QVERIFY(!window->routerBox->isChecked());
        QVERIFY(!window->routerWanted());
        // Showing the box unticked must not store a value; the key appears with the player's first
        // click.
        QVERIFY(!f.keys().contains(QStringLiteral("OpenRouterPort")));

        QSignalSpy toggled(window.get(), &ControlWindow::routerToggled);
        QTest::mouseClick(window->routerBox, Qt::LeftButton);
        QCOMPARE(toggled.size(), 1);
        QCOMPARE(toggled.at(0).at(0).toBool(), true);
        QCOMPARE(f.value(QStringLiteral("OpenRouterPort")).toInt(), 1);
    }
    {
        Engine engine;
        auto window = f.makeWindow(engine);
        window->show();
        QVERIFY(window->routerWanted());
        // Created after the settings were loaded, so it counts the click alone and not the ticking
        // done by loading.
        QSignalSpy toggled(window.get(), &ControlWindow::routerToggled);
        QTest::mouseClick(window->routerBox, Qt::LeftButton);
        QCOMPARE(toggled.size(), 1);
        QCOMPARE(toggled.at(0).at(0).toBool(), false);
        // Unticking stores 0 and does not remove the key, and the third start reads that as off.
        QCOMPARE(f.value(QStringLiteral("OpenRouterPort")).toInt(), 0);
    }
    Engine engine;
    auto window = f.makeWindow(engine);
    QVERIFY(!window->routerWanted());
}

// Two sources share the address field. The link's own address goes first, and the router's public
// one fills in while the link has none.
void TestControlWindow::routerPublicAddressShownUntilTheLinkHasItsOwn()
{
    Fixture f;
    Engine engine;
    auto window = f.makeWindow(engine);
    window->renderRouter(
        QStringLiteral("198.51.100.7"), QStringLiteral("Рутерът отвори порт 40000 (UPnP)."));
    QCOMPARE(window->ipEdit->text(), QStringLiteral("198.51.100.7"));
    QCOMPARE(window->routerLabel->text(), QStringLiteral("Рутерът отвори порт 40000 (UPnP)."));
    QCOMPARE(window->routerLabel->textFormat(), Qt::PlainText);

    // The open outgoing connection shows its own local address; once it has closed, the
    // router's public address is back.
    LinkView view;
    view.myIp = QStringLiteral("192.168.1.5");
    window->render(view);
    QCOMPARE(window->ipEdit->text(), QStringLiteral("192.168.1.5"));
    // While the link's address covers it, the public address is still to be found in the tooltip.
    QVERIFY(window->ipEdit->toolTip().contains(QStringLiteral("198.51.100.7")));
    view.myIp.clear();
    window->render(view);
    QCOMPARE(window->ipEdit->text(), QStringLiteral("198.51.100.7"));

    // With no public address and no link address left, both the field and its tooltip must be
    // empty, or the player would pass on an address that no longer works.
    window->renderRouter(QString(), QStringLiteral("Портът в рутера е затворен."));
    QCOMPARE(window->ipEdit->text(), QString());
    QCOMPARE(window->ipEdit->toolTip(), QString());
}

void TestControlWindow::popupMenuOpensAtPointer()
{
    Fixture f;
    Engine engine;
    auto window = f.makeWindow(engine);
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    QCOMPARE(window->addressMenu->actions().size(), 3);
    QCOMPARE(window->closeMenuAction->text(), QStringLiteral("Изход"));

    QCursor::setPos(150, 120);
    // Setting the pointer's place may take effect a little later, and the menu opens wherever the
    // pointer is, so the test waits for it first.
    QTRY_COMPARE(QCursor::pos(), QPoint(150, 120));
    // Presses the button from the program and leaves the pointer at (150, 120), away from the
    // button. A menu placed by the button would therefore show up as wrong.
    window->deleteAddressButton->click();
    QTRY_VERIFY(window->addressMenu->isVisible());
    QCOMPARE(window->addressMenu->pos(), QPoint(150, 120));
    // An open pop-up menu takes the mouse and the keyboard, so it is closed before the next test.
    window->addressMenu->hide();
}

void TestControlWindow::activationCentresOverGameWindow_data()
{
    QTest::addColumn<QRect>("game");
    QTest::addColumn<QPoint>("expected");

    // left = 100 + (601 - 384) div 2 = 208, top = 50 + (451 - 192) div 2 = 179
    QTest::newRow("game window larger") << QRect(100, 50, 601, 451) << QPoint(208, 179);
    // left = 500 + (300 - 384) div 2 = 458, top = 400 + (101 - 192) div 2 = 400 - 45 = 355
    // (the division truncates toward zero: -91 div 2 is -45, not -46)
    QTest::newRow("game window smaller") << QRect(500, 400, 300, 101) << QPoint(458, 355);
}

void TestControlWindow::activationCentresOverGameWindow()
{
    QFETCH(QRect, game);
    QFETCH(QPoint, expected);
    Fixture f;
    Engine engine;
    // Declared before the control window and so destroyed after it; the pointer handed to
    // setGameWindow() stays valid for as long as the control window lives.
    QWidget gameWindow;
    gameWindow.setGeometry(game);
    gameWindow.show();
    QVERIFY(QTest::qWaitForWindowExposed(&gameWindow));
    auto window = f.makeWindow(engine);
    window->setGameWindow(&gameWindow);

    // A place far from the expected one, so that only the centring can bring the window there.
    window->move(10, 10);
    window->show();
    window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(window.get()));
    // The move may follow the activation by a turn of the event loop, so the check is repeated
    // until it holds or the time runs out.
    QTRY_COMPARE(window->geometry().topLeft(), expected);

    // Moved away and activated again: back over the centre.
    gameWindow.activateWindow();
    // The control window must lose the activation first; activating a window that is already
    // active changes nothing and would not centre it.
    QVERIFY(QTest::qWaitForWindowActive(&gameWindow));
    window->move(20, 30);
    // While it is not active, the window stays where it is put; only the next activation brings it
    // back.
    QCOMPARE(window->pos(), QPoint(20, 30));
    window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(window.get()));
    QTRY_COMPARE(window->geometry().topLeft(), expected);
}

// The box, the engine and the store have to agree: a click changes the engine at once, and the
// next start sets both the box and the engine from the store.
void TestControlWindow::smoothMovesOptionIsRemembered()
{
    Fixture f;
    f.prefill({ { QStringLiteral("NamesCount"), 0 } });
    {
        Engine engine;
        auto window = f.makeWindow(engine);
        // Off by default: the blinking move stays the default.
        QVERIFY(!window->smoothMovesBox->isChecked());
        QVERIFY(!engine.smoothMoves());
        QCOMPARE(window->smoothMovesBox->text(), QStringLiteral("Плавни ходове"));
        window->smoothMovesBox->click();
        QVERIFY(engine.smoothMoves());
    }
    Engine engine;
    auto window = f.makeWindow(engine);
    QVERIFY(window->smoothMovesBox->isChecked());
    // Ticking the box at loading is not enough; the engine must be told as well, or the moves
    // would blink in spite of the tick.
    QVERIFY(engine.smoothMoves());
    window->smoothMovesBox->click();
    QVERIFY(!engine.smoothMoves());
    QCOMPARE(f.value(QStringLiteral("SmoothMoves")).toBool(), false);
}

void TestControlWindow::oldStoreIsReadUnderItsOwnNames()
{
    // The program's visible name changed; the store a player's book lives in did not.
    QCoreApplication::setApplicationName(QStringLiteral("Tabla"));
    // Opens the real default store, so the test only looks at its names and place and writes
    // nothing into it.
    const std::unique_ptr<QSettings> store = ControlWindow::openDefaultStore();
    // The names must be fixed in openDefaultStore(). Taken from the application's name set above,
    // they would lead to a new, empty store, and players would lose sight of their book.
    QCOMPARE(store->organizationName(), QStringLiteral("DalveshProducts"));
    QCOMPARE(store->applicationName(), QStringLiteral("Ploven"));
    QCOMPARE(store->format(), QSettings::NativeFormat);
#ifdef Q_OS_WIN
    // On Windows the native store is the user's registry, under the same names.
    QCOMPARE(store->fileName(),
        QStringLiteral("\\HKEY_CURRENT_USER\\Software\\DalveshProducts\\Ploven"));
#else
    // Only the end of the path is compared, because the directory before it depends on the user
    // and the system.
    QVERIFY(store->fileName().endsWith(QStringLiteral("DalveshProducts/Ploven.conf")));
#endif
}

// Creates the QApplication and runs the slots. The static largeScreen above is set before main
// starts, so the large screen is already chosen when the application opens its screens. The
// include below is needed because the class with Q_OBJECT is defined in this source file and not
// in a header.
QTEST_MAIN(TestControlWindow)
#include "tst_controlwindow.moc"
