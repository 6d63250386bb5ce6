// The control window: the address book and the player name in a temporary settings store,
// the game list, the controls' places, the pop-up menu and the centring over the game window.
#include "ui/controlwindow.h"
#include "ui/messagebox.h"

#include <QAction>
#include <QComboBox>
#include <QCursor>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace tabla;

namespace {

const QString ManyBlanks = QStringLiteral("  ");

// A settings store in a temporary directory and the boxes the form shows, answered with a
// chosen button.
class Fixture
{
public:
    Fixture()
    {
        m_previous = SetMessageBoxHandler(
            [this](QWidget *, const QString &text, QMessageBox::StandardButtons buttons) {
                boxes.append(text);
                if (buttons & QMessageBox::Yes)
                    return answerYes ? QMessageBox::Yes : QMessageBox::No;
                return QMessageBox::Ok;
            });
    }
    ~Fixture() { SetMessageBoxHandler(m_previous); }

    QString path() const { return m_dir.filePath(QStringLiteral("Ploven.conf")); }
    std::unique_ptr<QSettings> store() const
    {
        return std::make_unique<QSettings>(path(), QSettings::IniFormat);
    }
    ControlWindow::SettingsFactory factory() const
    {
        return [this] { return store(); };
    }
    // Writes values before the form reads them.
    void prefill(const QList<QPair<QString, QVariant>> &values) const
    {
        auto s = store();
        for (const auto &[key, value] : values)
            s->setValue(key, value);
    }
    void prefillBook(const QStringList &addresses, const QStringList &names) const
    {
        auto s = store();
        s->setValue(QStringLiteral("NamesCount"), int(addresses.size()));
        for (int i = 0; i < addresses.size(); ++i) {
            s->setValue(QStringLiteral("a%1").arg(i + 1), addresses[i]);
            s->setValue(QStringLiteral("n%1").arg(i + 1), names[i]);
        }
    }
    QStringList keys() const
    {
        QStringList k = store()->allKeys();
        k.sort();
        return k;
    }
    QVariant value(const QString &key) const { return store()->value(key); }

    std::unique_ptr<ControlWindow> makeForm(Engine &engine) const
    {
        auto form = std::make_unique<ControlWindow>(engine, factory());
        form->LoadSettings();
        return form;
    }

    QStringList boxes;
    bool answerYes = true;

private:
    QTemporaryDir m_dir;
    MessageBoxHandler m_previous;
};

QStringList listLines(const QComboBox *box)
{
    QStringList lines;
    for (int i = 0; i < box->count(); ++i)
        lines.append(box->itemText(i));
    return lines;
}

} // namespace

class TestControlWindow : public QObject
{
    Q_OBJECT

private slots:
    void firstStartShowsWarningOnceAndAsksForHelp();
    void rememberedPartnerIsStoredAndShownAtNextStart();
    void sameAddressWithAnotherNameKeepsOldName();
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
    void gameListInOrder();
    void controlsAtTheirPlaces_data();
    void controlsAtTheirPlaces();
    void buttonsReportClicks();
    void renderShowsLinkState();
    void popupMenuOpensAtPointer();
    void activationCentresOverGameWindow_data();
    void activationCentresOverGameWindow();
};

void TestControlWindow::firstStartShowsWarningOnceAndAsksForHelp()
{
    Fixture f;
    Engine engine;
    auto form = f.makeForm(engine);

    QCOMPARE(form->MyNameEdit->text(), QStringLiteral("NoName"));
    QCOMPARE(form->LoadedName(), QStringLiteral("NoName"));
    QCOMPARE(form->IpCb->count(), 0);
    QCOMPARE(form->AddressCount(), 0);
    QCOMPARE(f.boxes,
        QStringList { QStringLiteral("Изглежда, стартирате играта за първи път?\n\r      Прочетете "
                                     "внимателно упътването!") });
    QVERIFY(engine.showHelpPending);
    QVERIFY(engine.timerEnabled);
    QVERIFY2(f.keys().isEmpty(), "loading must not write to the store");

    // Nothing was written, so the next start warns again.
    Engine second;
    auto again = f.makeForm(second);
    QCOMPARE(f.boxes.size(), 2);
}

void TestControlWindow::rememberedPartnerIsStoredAndShownAtNextStart()
{
    Fixture f;
    {
        Engine engine;
        auto form = f.makeForm(engine);
        form->RememberPartner(QStringLiteral("192.168.0.7"), QStringLiteral("Иван"));

        QCOMPARE(f.value(QStringLiteral("NamesCount")).toInt(), 1);
        QCOMPARE(f.value(QStringLiteral("a1")).toString(), QStringLiteral("192.168.0.7"));
        QCOMPARE(f.value(QStringLiteral("n1")).toString(), QStringLiteral("Иван"));
        QCOMPARE(listLines(form->IpCb), QStringList { QStringLiteral("192.168.0.7  Иван") });
        QCOMPARE(form->IpCb->currentText(), QStringLiteral("192.168.0.7  Иван"));
    }
    f.boxes.clear();
    Engine engine;
    auto form = f.makeForm(engine);
    QVERIFY2(f.boxes.isEmpty(), qPrintable(f.boxes.join(u'|')));
    QVERIFY(!engine.showHelpPending);
    QCOMPARE(listLines(form->IpCb), QStringList { QStringLiteral("192.168.0.7  Иван") });
    QCOMPARE(form->IpCb->currentText(), QString()); // a loaded line is not picked by itself
}

void TestControlWindow::sameAddressWithAnotherNameKeepsOldName()
{
    Fixture f;
    f.prefillBook({ QStringLiteral("192.168.0.7") }, { QStringLiteral("Иван") });
    Engine engine;
    auto form = f.makeForm(engine);

    form->RememberPartner(QStringLiteral("192.168.0.7"), QStringLiteral("Петър"));

    QCOMPARE(form->PartnerNames(), QStringList { QStringLiteral("Иван") });
    QCOMPARE(listLines(form->IpCb), QStringList { QStringLiteral("192.168.0.7  Иван") });
    QCOMPARE(f.value(QStringLiteral("NamesCount")).toInt(), 1);
    QCOMPARE(f.value(QStringLiteral("n1")).toString(), QStringLiteral("Иван"));
}

void TestControlWindow::deleteSecondOfThreeRewritesStore()
{
    Fixture f;
    f.prefill({ { QStringLiteral("MyName"), QStringLiteral("Мария") } });
    f.prefillBook(
        { QStringLiteral("10.1.1.1"), QStringLiteral("10.2.2.2"), QStringLiteral("10.3.3.3") },
        { QStringLiteral("Първи"), QStringLiteral("Втори"), QStringLiteral("Трети") });
    Engine engine;
    auto form = f.makeForm(engine);

    form->IpCb->setCurrentIndex(1);
    QCOMPARE(form->IpCb->currentText(), QStringLiteral("10.2.2.2  Втори"));
    form->DeleteCurrent->trigger();

    QCOMPARE(f.keys(),
        (QStringList { QStringLiteral("MyName"), QStringLiteral("NamesCount"), QStringLiteral("a1"),
            QStringLiteral("a2"), QStringLiteral("n1"), QStringLiteral("n2") }));
    QCOMPARE(f.value(QStringLiteral("NamesCount")).toInt(), 2);
    QCOMPARE(f.value(QStringLiteral("a1")).toString(), QStringLiteral("10.1.1.1"));
    QCOMPARE(f.value(QStringLiteral("n1")).toString(), QStringLiteral("Първи"));
    QCOMPARE(f.value(QStringLiteral("a2")).toString(), QStringLiteral("10.3.3.3"));
    QCOMPARE(f.value(QStringLiteral("n2")).toString(), QStringLiteral("Трети"));
    QCOMPARE(listLines(form->IpCb),
        (QStringList { QStringLiteral("10.1.1.1  Първи"), QStringLiteral("10.3.3.3  Трети") }));
    QCOMPARE(form->IpCb->currentText(), QString());
    QCOMPARE(form->Addresses(),
        (QStringList { QStringLiteral("10.1.1.1"), QStringLiteral("10.3.3.3") }));
}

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
    auto form = f.makeForm(engine);

    form->IpCb->setEditText(text);
    form->DeleteCurrent->trigger();

    QCOMPARE(form->AddressCount(), 1);
    QCOMPARE(listLines(form->IpCb), QStringList { QStringLiteral("10.1.1.1  Първи") });
    QCOMPARE(form->IpCb->currentText(), text);
    QCOMPARE(f.value(QStringLiteral("NamesCount")).toInt(), 1);
    QCOMPARE(f.value(QStringLiteral("a1")).toString(), QStringLiteral("10.1.1.1"));
}

void TestControlWindow::deleteAll_data()
{
    QTest::addColumn<bool>("yes");
    QTest::newRow("yes") << true;
    QTest::newRow("no") << false;
}

void TestControlWindow::deleteAll()
{
    QFETCH(bool, yes);
    Fixture f;
    f.prefill({ { QStringLiteral("MyName"), QStringLiteral("Мария") } });
    f.prefillBook({ QStringLiteral("10.1.1.1"), QStringLiteral("10.2.2.2") },
        { QStringLiteral("Първи"), QStringLiteral("Втори") });
    Engine engine;
    auto form = f.makeForm(engine);
    f.answerYes = yes;

    form->DeleteAll->trigger();

    QCOMPARE(
        f.boxes, QStringList { QStringLiteral("Наистина ли искате да изтриете всички адреси?") });
    if (yes) {
        QCOMPARE(f.keys(), QStringList());
        QCOMPARE(form->IpCb->count(), 0);
        QCOMPARE(form->AddressCount(), 0);
        QCOMPARE(form->MyNameEdit->text(), QStringLiteral("Мария"));
        // The next start is a first start again, with the default name.
        Engine next;
        auto again = f.makeForm(next);
        QCOMPARE(f.boxes.size(), 2);
        QCOMPARE(f.boxes.last(), ControlWindow::FirstStartText);
        QCOMPARE(again->MyNameEdit->text(), QStringLiteral("NoName"));
    } else {
        QCOMPARE(f.keys().size(), 6);
        QCOMPARE(form->IpCb->count(), 2);
        QCOMPARE(form->AddressCount(), 2);
    }
}

void TestControlWindow::nameFieldTakesAtMost25Characters()
{
    Fixture f;
    Engine engine;
    auto form = f.makeForm(engine);
    form->show();
    form->MyNameEdit->clear();
    // 28 letters typed one by one.
    for (const QChar c : QStringLiteral("АБВГДЕЖЗИЙКЛМНОПРСТУФХЦЧШЩЪЬ"))
        QTest::sendKeyEvent(
            QTest::Click, form->MyNameEdit, Qt::Key_unknown, QString(c), Qt::NoModifier);
    QCOMPARE(form->MyNameEdit->text(), QStringLiteral("АБВГДЕЖЗИЙКЛМНОПРСТУФХЦЧШ"));
    QCOMPARE(form->MyNameEdit->text().size(), 25);
}

void TestControlWindow::typedAddressIsNotCompletedFromBook()
{
    Fixture f;
    f.prefillBook({ QStringLiteral("10.0.0.25") }, { QStringLiteral("Друг") });
    Engine engine;
    auto form = f.makeForm(engine);
    form->show();
    form->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(form.get()));
    form->IpCb->setFocus();
    QTest::keyClicks(form->IpCb->lineEdit(), QStringLiteral("10.0.0.2"));
    QCOMPARE(form->ipText(), QStringLiteral("10.0.0.2"));
}

void TestControlWindow::saveNameOnHideOnlyWhenChanged_data()
{
    QTest::addColumn<QString>("stored"); // MyName in the store at start; empty: none
    QTest::addColumn<QString>("typed"); // the field's text when the window hides
    QTest::addColumn<bool>("written");

    QTest::newRow("default name unchanged") << QString() << QStringLiteral("NoName") << false;
    QTest::newRow("stored name unchanged")
        << QStringLiteral("Мария") << QStringLiteral("Мария") << false;
    QTest::newRow("name changed") << QStringLiteral("Мария") << QStringLiteral("Петя") << true;
    QTest::newRow("case differs") << QStringLiteral("Мария") << QStringLiteral("мария") << true;
}

void TestControlWindow::saveNameOnHideOnlyWhenChanged()
{
    QFETCH(QString, stored);
    QFETCH(QString, typed);
    QFETCH(bool, written);
    Fixture f;
    if (!stored.isEmpty())
        f.prefill({ { QStringLiteral("MyName"), stored } });
    Engine engine;
    auto form = f.makeForm(engine);
    // Remove the value after loading, so that a write shows up as its return.
    f.store()->remove(QStringLiteral("MyName"));

    form->show();
    form->MyNameEdit->setText(typed);
    form->hide();

    QCOMPARE(f.value(QStringLiteral("MyName")).isValid(), written);
    if (written) {
        QCOMPARE(f.value(QStringLiteral("MyName")).toString(), typed);
        // The loaded name never changes, so every later hide writes the name again.
        f.store()->remove(QStringLiteral("MyName"));
        form->show();
        form->hide();
        QCOMPARE(f.value(QStringLiteral("MyName")).toString(), typed);
    }
}

void TestControlWindow::countLargerThanEntriesGivesBlankLines()
{
    Fixture f;
    f.prefill(
        { { QStringLiteral("NamesCount"), 3 }, { QStringLiteral("a1"), QStringLiteral("10.1.1.1") },
            { QStringLiteral("n1"), QStringLiteral("Първи") } });
    Engine engine;
    auto form = f.makeForm(engine);
    QCOMPARE(listLines(form->IpCb),
        (QStringList { QStringLiteral("10.1.1.1  Първи"), ManyBlanks, ManyBlanks }));
    QVERIFY(f.boxes.isEmpty());

    // A line of two blanks is an entry with empty address and name, and can be removed.
    form->IpCb->setCurrentIndex(2);
    form->DeleteCurrent->trigger();
    QCOMPARE(
        listLines(form->IpCb), (QStringList { QStringLiteral("10.1.1.1  Първи"), ManyBlanks }));
    QCOMPARE(f.value(QStringLiteral("NamesCount")).toInt(), 2);
    QCOMPARE(f.value(QStringLiteral("a2")).toString(), QString());
    QVERIFY(!f.value(QStringLiteral("a3")).isValid());
}

void TestControlWindow::damagedCountIsBounded_data()
{
    QTest::addColumn<QVariant>("count");
    QTest::addColumn<int>("entries");
    QTest::addColumn<bool>("firstStart");

    QTest::newRow("negative count: no entries") << QVariant(-5) << 0 << false;
    QTest::newRow("smallest integer") << QVariant(int(0x80000000u)) << 0 << false;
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
    auto form = f.makeForm(engine);

    QCOMPARE(form->AddressCount(), entries);
    QCOMPARE(form->IpCb->count(), entries);
    QCOMPARE(f.boxes.size(), firstStart ? 1 : 0);
    QCOMPARE(engine.showHelpPending, firstStart);
    if (entries > 0) {
        QCOMPARE(form->IpCb->itemText(0), QStringLiteral("10.1.1.1  Първи"));
        QCOMPARE(form->IpCb->itemText(entries - 1), ManyBlanks);
    }
}

void TestControlWindow::gameListInOrder()
{
    Fixture f;
    Engine engine;
    auto form = f.makeForm(engine);
    QCOMPARE(listLines(form->GameCb),
        (QStringList { QStringLiteral("Смесена табла без челеби"),
            QStringLiteral("Смесена табла с челеби"), QStringLiteral("Обикновенна табла"),
            QStringLiteral("Гюлбаара"), QStringLiteral("Тапа"), QStringLiteral("Челеби") }));
    QCOMPARE(form->GameCb->currentIndex(), 0);
    QVERIFY(!form->GameCb->isEditable());
    QCOMPARE(form->gameName(), QStringLiteral("Смесена табла без челеби"));
    form->GameCb->setCurrentIndex(4);
    QCOMPARE(form->gameName(), QStringLiteral("Тапа"));
}

void TestControlWindow::controlsAtTheirPlaces_data()
{
    QTest::addColumn<QString>("control");
    QTest::addColumn<QRect>("place");
    QTest::addColumn<QString>("caption");

    QTest::newRow("Label7") << "Label7" << QRect(1, 12, 67, 13) << "Избери игра:";
    QTest::newRow("GameCb") << "GameCb" << QRect(72, 5, 165, 21) << "";
    QTest::newRow("SpeedButton1") << "SpeedButton1" << QRect(240, 5, 67, 21) << "Помощ";
    QTest::newRow("ConnectBtn") << "ConnectBtn" << QRect(310, 5, 67, 21) << "Включи се";
    QTest::newRow("Label6") << "Label6" << QRect(1, 37, 54, 13) << "IP Address:";
    QTest::newRow("IpCb") << "IpCb" << QRect(62, 30, 313, 21) << "";
    QTest::newRow("Label2") << "Label2" << QRect(1, 65, 58, 13) << "Моето име:";
    QTest::newRow("MyNameEdit") << "MyNameEdit" << QRect(62, 57, 164, 21) << "";
    QTest::newRow("Label3") << "Label3" << QRect(230, 65, 22, 13) << "и IP:";
    QTest::newRow("MyIPEdit") << "MyIPEdit" << QRect(254, 57, 121, 21) << "";
    QTest::newRow("DelAddrBtn") << "DelAddrBtn" << QRect(8, 84, 120, 21) << "Изтриване на адреси";
    QTest::newRow("TwoOnCompBtn") << "TwoOnCompBtn" << QRect(140, 84, 120, 21)
                                  << "Двама на един комп";
    QTest::newRow("ChatBtn") << "ChatBtn" << QRect(272, 84, 105, 21) << "Чат с партньра";
    QTest::newRow("PortLabel") << "PortLabel" << QRect(20, 120, 52, 13) << "Port 40000";
}

void TestControlWindow::controlsAtTheirPlaces()
{
    QFETCH(QString, control);
    QFETCH(QRect, place);
    QFETCH(QString, caption);
    Fixture f;
    Engine engine;
    ControlWindow form(engine, f.factory());

    const QHash<QString, QWidget *> controls { { "Label7", form.Label7 }, { "GameCb", form.GameCb },
        { "SpeedButton1", form.SpeedButton1 }, { "ConnectBtn", form.ConnectBtn },
        { "Label6", form.Label6 }, { "IpCb", form.IpCb }, { "Label2", form.Label2 },
        { "MyNameEdit", form.MyNameEdit }, { "Label3", form.Label3 }, { "MyIPEdit", form.MyIPEdit },
        { "DelAddrBtn", form.DelAddrBtn }, { "TwoOnCompBtn", form.TwoOnCompBtn },
        { "ChatBtn", form.ChatBtn }, { "PortLabel", form.portLabel } };
    QWidget *widget = controls.value(control);
    QVERIFY(widget);
    QCOMPARE(widget->geometry(), place);
    if (auto *label = qobject_cast<QLabel *>(widget))
        QCOMPARE(label->text(), caption);
    if (auto *button = qobject_cast<QPushButton *>(widget))
        QCOMPARE(button->text(), caption);

    QCOMPARE(form.windowTitle(), QStringLiteral("Управление"));
    QCOMPARE(form.size(), QSize(384, 192));
    QCOMPARE(form.font().pixelSize(), 11);
    QVERIFY(form.windowFlags() & Qt::WindowStaysOnTopHint);
    QCOMPARE(form.windowType(), Qt::Tool);
    QVERIFY(!form.ChatBtn->isEnabled());
    QVERIFY(form.MyIPEdit->isReadOnly());
    QCOMPARE(form.MyNameEdit->maxLength(), 25);
    QCOMPARE(form.AboutLine->geometry().center().x(), 98);
    QVERIFY(!form.isVisible());
}

void TestControlWindow::buttonsReportClicks()
{
    Fixture f;
    Engine engine;
    auto form = f.makeForm(engine);
    form->show();
    QSignalSpy connectSpy(form.get(), &ControlWindow::connectClicked);
    QSignalSpy helpSpy(form.get(), &ControlWindow::helpClicked);
    QSignalSpy chatSpy(form.get(), &ControlWindow::chatClicked);
    QSignalSpy twoSpy(form.get(), &ControlWindow::twoOnCompClicked);

    QTest::mouseClick(form->ConnectBtn, Qt::LeftButton);
    QTest::mouseClick(form->SpeedButton1, Qt::LeftButton);
    QTest::mouseClick(form->ChatBtn, Qt::LeftButton); // disabled at start
    form->setChatEnabled(true);
    QTest::mouseClick(form->ChatBtn, Qt::LeftButton);
    QTest::mouseClick(form->TwoOnCompBtn, Qt::LeftButton);
    QVERIFY(form->twoOnCompDown());
    QTest::mouseClick(form->TwoOnCompBtn, Qt::LeftButton);
    QVERIFY(!form->twoOnCompDown());

    QCOMPARE(connectSpy.size(), 1);
    QCOMPARE(helpSpy.size(), 1);
    QCOMPARE(chatSpy.size(), 1);
    QCOMPARE(twoSpy.size(), 2);
    QCOMPARE(twoSpy.at(0).at(0).toBool(), true);
    QCOMPARE(twoSpy.at(1).at(0).toBool(), false);
}

void TestControlWindow::renderShowsLinkState()
{
    Fixture f;
    Engine engine;
    auto form = f.makeForm(engine);
    View view;
    view.connectCaption = QStringLiteral("Изключи се");
    view.connectEnabled = false;
    view.portLabel = QStringLiteral("Port 35000");
    view.myIp = QStringLiteral("192.0.2.1");
    form->render(view);
    QCOMPARE(form->ConnectBtn->text(), QStringLiteral("Изключи се"));
    QVERIFY(!form->ConnectBtn->isEnabled());
    QCOMPARE(form->portLabel->text(), QStringLiteral("Port 35000"));
    QCOMPARE(form->MyIPEdit->text(), QStringLiteral("192.0.2.1"));
}

void TestControlWindow::popupMenuOpensAtPointer()
{
    Fixture f;
    Engine engine;
    auto form = f.makeForm(engine);
    form->show();
    QVERIFY(QTest::qWaitForWindowExposed(form.get()));
    QCOMPARE(form->PopupMenu->actions().size(), 3);
    QCOMPARE(form->N3->text(), QStringLiteral("Изход"));

    QCursor::setPos(150, 120);
    QTRY_COMPARE(QCursor::pos(), QPoint(150, 120));
    form->DelAddrBtn->click();
    QTRY_VERIFY(form->PopupMenu->isVisible());
    QCOMPARE(form->PopupMenu->pos(), QPoint(150, 120));
    form->PopupMenu->hide();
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
    QWidget gameWindow;
    gameWindow.setGeometry(game);
    gameWindow.show();
    QVERIFY(QTest::qWaitForWindowExposed(&gameWindow));
    auto form = f.makeForm(engine);
    form->setGameWindow(&gameWindow);

    form->move(10, 10);
    form->show();
    form->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(form.get()));
    QTRY_COMPARE(form->geometry().topLeft(), expected);

    // Moved away and activated again: back over the centre.
    gameWindow.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&gameWindow));
    form->move(20, 30);
    QCOMPARE(form->pos(), QPoint(20, 30));
    form->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(form.get()));
    QTRY_COMPARE(form->geometry().topLeft(), expected);
}

QTEST_MAIN(TestControlWindow)
#include "tst_controlwindow.moc"
