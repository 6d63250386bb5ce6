// The help window: docking beside the game window, hiding, and the manual's text.
#include "ui/helpwindow.h"

#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextEdit>
#include <QTextImageFormat>
#include <QTimer>

using namespace tabla;

class TestHelpWindow : public QObject
{
    Q_OBJECT

    // Stands in for the game window: its height, but narrower, so that the pair fits the
    // offscreen platform's 800-pixel screen.
    std::unique_ptr<QWidget> game;
    HelpWindow *help = nullptr; // child of game

    QRect available() const { return game->screen()->availableGeometry(); }
    // One past the last pixel, so a window is flush when its x plus its width equals this. An area
    // that starts at 0 and is 800 wide gives 800, where QRect::right() would give 799.
    int screenRight() const { return available().x() + available().width(); }

private slots:
    void init()
    {
        game = std::make_unique<QWidget>();
        game->setFixedSize(300, 498);
        // Far enough to the left that plain docking needs no push: 10 + 300 + 311 is 621, which
        // leaves room for a frame on an 800-pixel screen.
        game->move(available().x() + 10, available().y() + 10);
        game->show();
        // The frame belongs to the shown window, and the tests compare frameGeometry(), so they
        // must not start before the window is on the screen.
        QVERIFY(QTest::qWaitForWindowExposed(game.get()));
        help = new HelpWindow(game.get());
    }

    // Takes the help window along, since a parent deletes its children; the help pointer is stale
    // until the next init() sets it.
    void cleanup() { game.reset(); }

    void createdHiddenWithItsDesign()
    {
        QVERIFY(!help->isVisible());
        QVERIFY(!help->dockTimer->isActive());
        QCOMPARE(help->dockTimer->interval(), 220);
        QCOMPARE(help->size(), QSize(311, 465));
        QVERIFY(help->windowFlags() & Qt::FramelessWindowHint);
        QCOMPARE(help->windowFlags() & Qt::Tool, Qt::Tool);
        // "Добре", as in every box, in a strip of its own under the memo: it never covers
        // the text, however far it is scrolled.
        QCOMPARE(help->okButton->text(), QStringLiteral("Добре"));
        QVERIFY(help->okButton->font().bold());
        QCOMPARE(help->okButton->geometry(), QRect(305 - 75, 459 - 23, 75, 23));
        QCOMPARE(help->okButton->parentWidget(), help->framePanel);
        QCOMPARE(help->manualView->geometry(), QRect(6, 6, 299, 453 - 28));
        QVERIFY(!help->manualView->geometry().intersects(help->okButton->geometry()));
        QVERIFY(help->manualView->isReadOnly());
        QCOMPARE(help->manualView->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
        QCOMPARE(help->manualView->palette().color(QPalette::Base),
            help->palette().color(QPalette::ToolTipBase));
        QCOMPARE(help->manualView->toPlainText(), helpManual());
    }

    void showingMatchesTheGameWindowsHeightAndStartsTheTimer()
    {
        help->show();
        QCOMPARE(help->height(), game->frameGeometry().height());
        QCOMPARE(help->width(), 311);
        QCOMPARE(help->manualView->geometry(),
            QRect(6, 6, 299, game->frameGeometry().height() - 12 - 28));
        QCOMPARE(help->okButton->geometry().bottom(), help->height() - 7);
        QVERIFY(help->dockTimer->isActive());
    }

    void dockingPutsTheWindowAtTheGameWindowsRightEdge()
    {
        help->show();
        help->dock();
        const QRect outer = game->frameGeometry();
        QCOMPARE(help->pos(), QPoint(outer.x() + outer.width(), outer.y()));
        // The game window moves; the help window follows at the next step.
        game->move(game->x() + 7, game->y() + 5);
        help->dock();
        // QRect::right() is x + width - 1, so the added 1 gives the same edge as the sum used
        // above.
        QCOMPARE(help->pos(), QPoint(game->frameGeometry().right() + 1, game->frameGeometry().y()));
    }

    // Game window near the right edge: the first step docks the help window beyond the
    // screen, the next one (it tests the help window's place from the step before) pushes
    // the game window left so that the pair ends flush with the screen's right edge. All
    // places and sizes are outer ones (the game window has a frame).
    void nearTheRightEdgeThePairSnapsFlush()
    {
        const int outerWidth = game->frameGeometry().width();
        // Leaves 100 pixels where 311 are needed. With a screen 800 wide and an outer width of
        // 304, the game window starts at 396 and the help window docks at 700, reaching 1011. The
        // second step moves them to 185 and 489, and 489 + 311 is 800.
        game->move(screenRight() - outerWidth - 100, available().y() + 20);
        const int startX = game->frameGeometry().x();
        help->show();
        // Direct calls keep the steps countable; waiting for the timer could run more than one
        // between two checks.
        help->dock();
        QCOMPARE(game->frameGeometry().x(), startX);
        QCOMPARE(help->x(), screenRight() - 100);
        help->dock();
        QCOMPARE(game->frameGeometry().x(), screenRight() - outerWidth - 311);
        QCOMPARE(help->x(), screenRight() - 311);
        QCOMPARE(help->x() + help->width(), screenRight());
        QCOMPARE(help->y(), game->frameGeometry().y());
        // Flush, the pair stays where it is.
        help->dock();
        QCOMPARE(game->frameGeometry().x(), screenRight() - outerWidth - 311);
    }

    void theTimerDocksOnItsOwn()
    {
        game->move(screenRight() - game->frameGeometry().width() - 50, available().y() + 20);
        help->show();
        // The macro keeps processing events while it waits, which lets the timer fire. Two steps
        // of 220 ms are enough, so 3000 ms leaves ample room for a slow computer.
        QTRY_COMPARE_WITH_TIMEOUT(help->x() + help->width(), screenRight(), 3000);
        QCOMPARE(game->frameGeometry().right() + 1, help->x());
    }

    void okHidesAndStopsTheTimer()
    {
        help->show();
        QVERIFY(help->dockTimer->isActive());
        QTest::mouseClick(help->okButton, Qt::LeftButton);
        QVERIFY(!help->isVisible());
        QVERIFY(!help->dockTimer->isActive());
    }

    void f1InTheMemoHides()
    {
        help->show();
        // An ordinary key goes first, to show that F1 hides the window and not just any key press
        // in the memo.
        QTest::keyClick(help->manualView, Qt::Key_Down);
        QVERIFY(help->isVisible());
        QVERIFY(help->dockTimer->isActive());
        QTest::keyClick(help->manualView, Qt::Key_F1);
        QVERIFY(!help->isVisible());
        QVERIFY(!help->dockTimer->isActive());
    }

    void showingAVisibleWindowChangesNothing()
    {
        help->show();
        help->dock();
        const QPoint docked = help->pos();
        // The second show() must neither move the docked window nor stop its timer.
        help->show();
        QVERIFY(help->isVisible());
        QVERIFY(help->dockTimer->isActive());
        QCOMPARE(help->pos(), docked);
    }

    // The manual is wrapped by hand; the memo must show each of its lines whole, never
    // breaking one in two.
    void memoShowsEveryManualLineWhole()
    {
        help->show();
        QTextDocument *document = help->manualView->document();
        QTRY_VERIFY(document->lineCount() > 0);
        // A block is the text between two newlines and lineCount() counts lines as laid out, so a
        // single wrapped block makes the first number larger than the second.
        QCOMPARE(document->lineCount(), document->blockCount());
    }

    // The pictures of the starting positions are painted when the manual is first shown, each
    // in a line of its own under the heading of its game's rules; the text stays the manual's.
    void startPicturesFollowTheirHeadingsOnceShown()
    {
        QCOMPARE(help->manualView->toPlainText(), helpManual());
        help->show();
        QTextDocument *document = help->manualView->document();
        QStringList headings;
        QStringList textLines;
        for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
            bool image = false;
            for (auto part = block.begin(); !part.atEnd(); ++part) {
                if (part.fragment().charFormat().isImageFormat()) {
                    image = true;
                    const QTextImageFormat format = part.fragment().charFormat().toImageFormat();
                    const QVariant picture
                        = document->resource(QTextDocument::ImageResource, QUrl(format.name()));
                    QVERIFY2(!picture.value<QImage>().isNull(), qPrintable(format.name()));
                    QCOMPARE(format.width(), qreal(StartPictureSize.width()));
                }
            }
            if (image) {
                QCOMPARE(block.text(), QString(QChar::ObjectReplacementCharacter));
                headings << block.previous().text();
            } else {
                textLines << block.text();
            }
        }
        QCOMPARE(headings,
            (QStringList { QStringLiteral("Табла:"), QStringLiteral("Гюлбаара:"),
                QStringLiteral("Тапа:"), QStringLiteral("Челеби:") }));
        QCOMPARE(textLines.join(u'\n'), helpManual());
        // Shown again, nothing is added twice.
        help->hide();
        const int blocks = document->blockCount();
        help->show();
        QCOMPARE(document->blockCount(), blocks);
    }

    void startPictureShowsTheModelsStart_data()
    {
        QTest::addColumn<int>("mode");
        QTest::newRow("tabla") << int(model::GameMode::Tabla);
        QTest::newRow("gulbara") << int(model::GameMode::Gulbara);
        QTest::newRow("tapa") << int(model::GameMode::Tapa);
        QTest::newRow("chelebi") << int(model::GameMode::Chelebi);
    }

    // Every point of the picture shows what the game's start puts there: the player's checkers
    // light, the partner's dark, nothing on the others. The first checker of a point stands
    // at its outer edge: bottom points (1 to 12, left to right), top points (13 to 24, right
    // to left), six points a side of a 10-pixel bar inside a 6-pixel frame, 19 pixels a point.
    void startPictureShowsTheModelsStart()
    {
        QFETCH(int, mode);
        const auto game = model::GameMode(mode);
        const QImage picture = paintStartPicture(game, 1);
        QCOMPARE(picture.size(), StartPictureSize);
        const model::Position start = model::Position::start(game);
        for (int row = 1; row <= 24; ++row) {
            const int column = row <= 12 ? row - 1 : 24 - row;
            const int x = 6 + column * 19 + (column >= 6 ? 10 : 0) + 9;
            const int y = row <= 12 ? StartPictureSize.height() - 6 - 9 : 6 + 9;
            const int grey = qGray(picture.pixel(x, y));
            const QString where = QStringLiteral("row %1: grey %2").arg(row).arg(grey);
            if (start.count(row) == 0)
                QVERIFY2(grey > 60 && grey < 200, qPrintable(where));
            else if (start.top(row) == model::Side::Mine)
                QVERIFY2(grey >= 200, qPrintable(where));
            else
                QVERIFY2(grey <= 60, qPrintable(where));
        }
    }

    void manualLinesAreAtMost52Characters()
    {
        const QStringList lines = helpManual().split(QLatin1Char('\n'));
        // Guards the loop below, which an empty manual would pass: splitting an empty string gives
        // one line of length 0.
        QVERIFY(lines.size() > 100);
        for (qsizetype i = 0; i < lines.size(); ++i)
            QVERIFY2(lines[i].size() <= 52,
                qPrintable(QStringLiteral("line %1 has %2: %3")
                               .arg(i + 1)
                               .arg(lines[i].size())
                               .arg(lines[i])));
    }

    void manualBeginsAndEndsAsItShould()
    {
        const QStringList lines = helpManual().split(QLatin1Char('\n'));
        QCOMPARE(lines[0], QString());
        QCOMPARE(lines[1], QString(18, QLatin1Char(' ')) + QStringLiteral("Упътване  Табла"));
        QCOMPARE(lines[2], QString());
        QCOMPARE(lines[3], QString());
        QVERIFY(lines[4].contains(QStringLiteral("табла")));
        QVERIFY(lines[4].contains(QStringLiteral("Интернет"))
            || lines[5].contains(QStringLiteral("Интернет")));
        const qsizetype n = lines.size();
        QCOMPARE(
            lines[n - 4], QStringLiteral(" Това упътване се скрива и с F1 или бутона \"Добре\"!"));
        QCOMPARE(lines[n - 3], QString());
        QCOMPARE(lines[n - 2], QString());
        QCOMPARE(lines[n - 1], QString());
    }

    void manualHasItsSectionsInOrder()
    {
        const QStringList headings {
            QStringLiteral("Осъществяване на връзка:"),
            QStringLiteral("Задаване на име:"),
            QStringLiteral("Избор на игра:"),
            QStringLiteral("Изтриване на адреси:"),
            QStringLiteral("Чат:"),
            QStringLiteral("Двама на един комп:"),
            QStringLiteral("Портове:"),
            QStringLiteral("Хвърляне на зарчетата:"),
            QStringLiteral("Избор на зар за играене:"),
            QStringLiteral("Местене на пуловете:"),
            QStringLiteral("Доиграване на чифтовете:"),
            QStringLiteral("Отказване от текущата игра:"),
            QStringLiteral("Игрите и правилата им:"),
            QStringLiteral("Табла:"),
            QStringLiteral("Гюлбаара:"),
            QStringLiteral("Тапа:"),
            QStringLiteral("Челеби:"),
            QStringLiteral("Смесените игри:"),
            QStringLiteral("Игра с компютъра:"),
        };
        const QStringList lines = helpManual().split(QLatin1Char('\n'));
        qsizetype previous = -1;
        for (const QString &heading : headings) {
            const qsizetype at = lines.indexOf(heading);
            QVERIFY2(at > previous, qPrintable(heading));
            previous = at;
        }
    }

    // The manual's own words, mended once: no doubled blanks between words (only the
    // centred title has them), no "Хвъляне", no "по - голям".
    void manualHasNoSpellingSlips()
    {
        const QStringList lines = helpManual().split(QLatin1Char('\n'));
        static const QRegularExpression doubled(QStringLiteral("\\S  +\\S"));
        for (qsizetype i = 2; i < lines.size(); ++i)
            QVERIFY2(!doubled.match(lines[i]).hasMatch(), qPrintable(lines[i]));
        QVERIFY(!helpManual().contains(QStringLiteral("Хвъляне")));
        QVERIFY(!helpManual().contains(QStringLiteral("по - ")));
    }

    void manualQuotesTheProgramsWords_data()
    {
        QTest::addColumn<QString>("phrase");
        for (const char *phrase : { "\"Връзка\"", "\"Управление\"", "\"Включи се\"",
                 "\"Изключи се\"", "\"Изтриване на адреси\"", "\"Двама на един комп\"",
                 "Програмата слуша на порт 40000.", "в диапазона 20000 - 60000",
                 "портът ще се намали с 5000", "се увеличи с 5000", "\"Хвърляй\"",
                 "първи играе този, който хвърли", "по-голям сбор",
                 "Черен цвят имат заровете на противника,", "\"Автом.\"", "\"Играй\"",
                 "\"Гюлбаара\"", "\"Челеби\"", "\"Отказвам се...\"",
                 "губи с единица, иначе с марс.", "никой не може да ги избере или предвиди.",
                 "\"Игра с компютъра\"", "\"Начинаещ\"", "\"Напреднал\"", "\"Майстор\"", "F3",
                 "\"Смесена табла без челеби\"", "\"Смесена табла с челеби\"" })
            QTest::newRow(phrase) << QString::fromUtf8(phrase);
    }

    void manualQuotesTheProgramsWords()
    {
        // The search is exact, double spaces included, and a phrase that the manual's wrapping
        // splits over two lines is not found.
        QFETCH(QString, phrase);
        QVERIFY2(helpManual().contains(phrase), qPrintable(phrase));
    }
};

QTEST_MAIN(TestHelpWindow)
#include "tst_helpwindow.moc"
