// The chat window: what the history shows and how (headings bold red, lines regular black,
// the partner's text never read as markup), what is sent, where the focus goes, and the
// one-time shift of a second copy's window.
#include "enginepair.h"
#include "enginescript.h"
#include "ui/chatwindow.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextEdit>

using namespace tabla;
using tabla::testsupport::RecordingHost;

namespace {

// One line of the history with the look of its characters.
struct Line
{
    QString text;
    bool bold = false;
    QColor colour;
    // bold and colour come from the line's first fragment, and a later fragment that differs
    // clears this. A single tagged word rendered as markup would therefore show up here.
    bool uniform = true; // every fragment of the line has the same look
};

// Turns each text block of the document into one Line. A QTextDocument keeps at least one block
// even when empty, so a cleared history still gives one empty Line here; tests for emptiness ask
// document()->isEmpty() instead.
QList<Line> historyOf(const ChatWindow &chat)
{
    QList<Line> lines;
    for (QTextBlock block = chat.chatView->document()->begin(); block.isValid();
         block = block.next()) {
        Line line;
        line.text = block.text();
        bool first = true;
        // Qt groups neighbouring characters of the same format into one fragment, so comparing
        // fragments covers the look of all characters in the line.
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextCharFormat format = it.fragment().charFormat();
            const bool bold = format.fontWeight() >= QFont::Bold;
            const QColor colour = format.foreground().color();
            if (first) {
                line.bold = bold;
                line.colour = colour;
                first = false;
            } else if (bold != line.bold || colour != line.colour) {
                line.uniform = false;
            }
        }
        // first is still true when the block had no fragment to read a format from. The row that
        // sends an empty line depends on this branch for its look check.
        if (first) { // an empty line: the look it was given
            line.bold = block.charFormat().fontWeight() >= QFont::Bold;
            line.colour = block.charFormat().foreground().color();
        }
        lines.append(line);
    }
    return lines;
}

QStringList textsOf(const ChatWindow &chat)
{
    QStringList texts;
    for (const Line &line : historyOf(chat))
        texts.append(line.text);
    return texts;
}

// Checks the look of a heading (bold red) or a text line (regular black).
void checkLook(const Line &line, bool heading)
{
    // The QTest macros return from this helper and not from its caller: a wrong look is recorded
    // as a failure, but the calling test goes on with its next line.
    QVERIFY2(line.uniform, qPrintable(line.text));
    QCOMPARE(line.bold, heading);
    QCOMPARE(line.colour, heading ? QColor(Qt::red) : QColor(Qt::black));
}

// Hands the engine's notice of replaced letters to the chat window, as the application does.
class NoticeHost : public RecordingHost
{
public:
    ChatWindow *chat = nullptr;
    void showReplacedLetters(const QList<protocol::Replacement> &replaced) override
    {
        chat->showReplacedLetters(replaced);
    }
};

} // namespace

class TestChatWindow : public QObject
{
    Q_OBJECT

private slots:
    void partnerTextIsNeverMarkup_data();
    void partnerTextIsNeverMarkup();
    void enterShowsAndSendsLine_data();
    void enterShowsAndSendsLine();
    void otherKeysDoNotSend();
    void replacedLettersAreToldOnceAfterTheLine();
    void lineWhileHiddenInSessionShowsWindowAndFocusesInput();
    void lineWithoutSessionLeavesFocusAlone();
    void clearEmptiesHistoryAndFocusesInput();
    void secondCopyMovesOnFirstActivationOnly_data();
    void secondCopyMovesOnFirstActivationOnly();
    void floodOfLinesKeepsHistoryBounded();
    void partnerBurstBeyondRateIsCut_data();
    void partnerBurstBeyondRateIsCut();
    void droppedNoticeOncePerBurst();
};

void TestChatWindow::partnerTextIsNeverMarkup_data()
{
    QTest::addColumn<QString>("partnerName");
    QTest::addColumn<QString>("text");

    QTest::newRow("bold tags in the line") << QStringLiteral("Иван") << QStringLiteral("<b>x</b>");
    QTest::newRow("markup in the name")
        << QStringLiteral("<i>Петър</i>&amp;<img src=x>") << QStringLiteral("здрасти");
    QTest::newRow("html document and entities")
        << QStringLiteral("<font color=blue>Ана</font>")
        << QStringLiteral("<html><body><h1>big</h1>&lt;&nbsp;</body></html>");
    // 9 characters repeated 2,000 times make 18,000, far over the 4,000 characters allowed in a
    // second. The line must still appear whole, because the first line of a second is shown at any
    // length.
    QTest::newRow("a very long line")
        << QStringLiteral("Иван") << QString(QStringLiteral("<p>ab</p>")).repeated(2000);
}

void TestChatWindow::partnerTextIsNeverMarkup()
{
    QFETCH(QString, partnerName);
    QFETCH(QString, text);
    Engine engine;
    // The engine takes the name in its wire form, and the heading is later compared with the
    // original text, so the names in the table must survive that conversion unchanged.
    engine.setPartnerName(toWire(partnerName));
    ChatWindow chat(engine);

    chat.showPartnerLine(text);

    const QList<Line> lines = historyOf(chat);
    // Block text holds what is displayed, so a tag or entity that had been interpreted would be
    // missing from it. The comparison also ensures three lines exist before lines[1] and lines[2]
    // are read.
    QCOMPARE(textsOf(chat),
        (QStringList { QStringLiteral(" "), partnerName + QStringLiteral(" каза:"), text }));
    checkLook(lines[1], true);
    checkLook(lines[2], false);
    QVERIFY(chat.isVisible());
}

void TestChatWindow::enterShowsAndSendsLine_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
    // What the history shows under "Аз казах:", one entry per record sent, and the records'
    // texts: the history shows exactly what the partner reads.
    QTest::addColumn<QStringList>("shown");
    QTest::addColumn<QList<QByteArray>>("sentTexts");

    // Seven Cyrillic letters leave as seven bytes, one byte a letter, where UTF-8 would need
    // fourteen.
    QTest::newRow("a word") << QStringLiteral("Здравей") << Qt::KeyboardModifiers()
                            << QStringList { QStringLiteral("Здравей") }
                            << QList<QByteArray> { "\xc7\xe4\xf0\xe0\xe2\xe5\xe9" };
    QTest::newRow("shift+enter sends too")
        << QStringLiteral("ok") << Qt::KeyboardModifiers(Qt::ShiftModifier)
        << QStringList { QStringLiteral("ok") } << QList<QByteArray> { "ok" };
    // Enter on an empty input is not ignored: it sends a record with empty text and adds a heading
    // with an empty line under it.
    QTest::newRow("empty line") << QString() << Qt::KeyboardModifiers() << QStringList { QString() }
                                << QList<QByteArray> { QByteArray() };
    // 300 characters: two records, and the history shows both, nothing dropped.
    const QString longLine = QString(QStringLiteral("0123456789")).repeated(30);
    // The split falls after 255 characters, so the pieces are 255 and 45 long. Each piece gets its
    // own heading, which makes six lines of history.
    QTest::newRow("300 characters")
        << longLine << Qt::KeyboardModifiers()
        << QStringList { longLine.left(255), longLine.mid(255) }
        << QList<QByteArray> { longLine.left(255).toLatin1(), longLine.mid(255).toLatin1() };
    // The wire encoding has no ѝ, so the nearest letter goes out. The sender sees the replacement
    // too, not the letter typed.
    QTest::newRow("ѝ is sent and shown as и")
        << QStringLiteral("ѝ") << Qt::KeyboardModifiers() << QStringList { QStringLiteral("и") }
        << QList<QByteArray> { "\xe8" };
    // The emoji takes two UTF-16 units in a QString but must become a single question mark, so the
    // conversion has to go by whole characters.
    QTest::newRow("an emoji is sent and shown as ?")
        << QStringLiteral("ок 🙂") << Qt::KeyboardModifiers()
        << QStringList { QStringLiteral("ок ?") } << QList<QByteArray> { "\xee\xea ?" };
}

void TestChatWindow::enterShowsAndSendsLine()
{
    QFETCH(QString, typed);
    QFETCH(Qt::KeyboardModifiers, modifiers);
    QFETCH(QStringList, shown);
    QFETCH(QList<QByteArray>, sentTexts);
    RecordingHost host;
    Engine engine(&host);
    ChatWindow chat(engine);
    chat.setInputEnabled(true);
    chat.show();
    chat.activateWindow();
    // Qt gives a widget the focus only in an active window, so the focus check further down
    // depends on this wait.
    QVERIFY(QTest::qWaitForWindowActive(&chat));

    chat.inputEdit->setText(typed);
    QTest::keyClick(chat.inputEdit, Qt::Key_Return, modifiers);

    const QList<Line> lines = historyOf(chat);
    QStringList expected;
    // Three lines of history for each record: a blank one holding a space, the heading and the
    // text.
    for (const QString &piece : shown)
        expected << QStringLiteral(" ") << QStringLiteral("Аз казах:") << piece;
    QCOMPARE(textsOf(chat), expected);
    checkLook(lines[1], true);
    checkLook(lines[2], false);
    // The sizes are compared first because the loop indexes host.sent by the expected count.
    QCOMPARE(host.sent.size(), sentTexts.size());
    for (qsizetype i = 0; i < sentTexts.size(); ++i) {
        QCOMPARE(host.sent[i].command, QByteArray("c"));
        QCOMPARE(host.sent[i].text, sentTexts[i]);
        QCOMPARE(host.sent[i].gameName, QByteArray());
    }
    QCOMPARE(chat.inputEdit->text(), QString());
    // Retried because the focus may settle only after events have been processed.
    QTRY_COMPARE(QApplication::focusWidget(), chat.inputEdit);

    // A second line follows the first; the keypad's Enter sends as well.
    chat.inputEdit->setText(QStringLiteral("още"));
    QTest::keyClick(chat.inputEdit, Qt::Key_Enter, Qt::KeypadModifier);
    // Skipping expected.size() lines leaves just what the second Enter added, whichever row ran
    // before it.
    QCOMPARE(textsOf(chat).mid(expected.size()),
        (QStringList { QStringLiteral(" "), QStringLiteral("Аз казах:"), QStringLiteral("още") }));
    QCOMPARE(host.sent.size(), sentTexts.size() + 1);
}

void TestChatWindow::replacedLettersAreToldOnceAfterTheLine()
{
    // The partner reads only Windows-1251 (no extensions agreed): the first line that loses
    // letters is followed by one notice of what became what; later ones say nothing more.
    NoticeHost host;
    Engine engine(&host);
    ChatWindow chat(engine);
    host.chat = &chat;
    chat.setInputEnabled(true);
    chat.show();

    chat.inputEdit->setText(QStringLiteral("Дай ѝ зара. Ѝ 😀"));
    QTest::keyClick(chat.inputEdit, Qt::Key_Return);
    const QString notice = QStringLiteral(
        "(програмата на партньора не познава някои знаци и той ги вижда заменени: ѝ → и, Ѝ → И, "
        "😀 → ?)");
    QCOMPARE(textsOf(chat),
        (QStringList { QStringLiteral(" "), QStringLiteral("Аз казах:"),
            QStringLiteral("Дай и зара. И ?"), QStringLiteral(" "), notice }));
    checkLook(historyOf(chat)[4], false);

    chat.inputEdit->setText(QStringLiteral("Zoë ѝ"));
    QTest::keyClick(chat.inputEdit, Qt::Key_Return);
    QCOMPARE(textsOf(chat).mid(5),
        (QStringList {
            QStringLiteral(" "), QStringLiteral("Аз казах:"), QStringLiteral("Zo? и") }));

    // A notice that comes while the window is hidden (the name, when the session settles)
    // shows the window; a long list ends after its first eight pairs.
    chat.hide();
    QList<protocol::Replacement> many;
    for (char16_t c = u'α'; c < u'α' + 10; ++c)
        many.append({ QString(QChar(c)), QStringLiteral("?") });
    chat.showReplacedLetters(many);
    QVERIFY(chat.isVisible());
    QCOMPARE(textsOf(chat).last(),
        QStringLiteral("(програмата на партньора не познава някои знаци и той ги вижда заменени: "
                       "α → ?, β → ?, γ → ?, δ → ?, ε → ?, ζ → ?, η → ?, θ → ?, …)"));
}

// Keys go straight to the input widget, so the window need not be active. Tab and Escape must
// neither send, nor add a character, nor clear what was typed.
void TestChatWindow::otherKeysDoNotSend()
{
    RecordingHost host;
    Engine engine(&host);
    ChatWindow chat(engine);
    chat.setInputEnabled(true);
    chat.show();
    QTest::keyClicks(chat.inputEdit, QStringLiteral("ab"));
    QTest::keyClick(chat.inputEdit, Qt::Key_Tab);
    QTest::keyClick(chat.inputEdit, Qt::Key_Escape);
    QVERIFY(host.sent.isEmpty());
    QVERIFY(chat.chatView->document()->isEmpty());
    QCOMPARE(chat.inputEdit->text(), QStringLiteral("ab"));
}

// Another window of the program holds the focus when the line arrives. With the input enabled, the
// line must both open the chat window and take the focus from that field.
void TestChatWindow::lineWhileHiddenInSessionShowsWindowAndFocusesInput()
{
    Engine engine;
    engine.setPartnerName(toWire(QStringLiteral("Иван")));
    QWidget game;
    auto *gameField = new QLineEdit(&game);
    game.show();
    game.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&game));
    gameField->setFocus();

    ChatWindow chat(engine);
    chat.setInputEnabled(true); // a session runs
    // Makes sure the window is hidden beforehand, so that its being visible later is the work of
    // showPartnerLine.
    QVERIFY(!chat.isVisible());
    chat.showPartnerLine(QStringLiteral("здрасти"));

    QVERIFY(chat.isVisible());
    QCOMPARE(textsOf(chat),
        (QStringList {
            QStringLiteral(" "), QStringLiteral("Иван каза:"), QStringLiteral("здрасти") }));
    QTRY_COMPARE(QApplication::focusWidget(), chat.inputEdit);
}

// setInputEnabled is never called here, so the input stays disabled. The line is still shown, but
// the focus must stay on the button that had it.
void TestChatWindow::lineWithoutSessionLeavesFocusAlone()
{
    Engine engine;
    engine.setPartnerName(toWire(QStringLiteral("Иван")));
    ChatWindow chat(engine);
    chat.show();
    chat.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&chat));
    chat.clearButton->setFocus();
    QTRY_COMPARE(QApplication::focusWidget(), chat.clearButton);

    chat.showPartnerLine(QStringLiteral("късно"));

    QCOMPARE(textsOf(chat),
        (QStringList {
            QStringLiteral(" "), QStringLiteral("Иван каза:"), QStringLiteral("късно") }));
    QVERIFY(!chat.inputEdit->isEnabled());
    QCOMPARE(QApplication::focusWidget(), chat.clearButton);
}

void TestChatWindow::clearEmptiesHistoryAndFocusesInput()
{
    Engine engine;
    ChatWindow chat(engine);
    chat.setInputEnabled(true);
    // The window is not shown explicitly: this line opens it, and the wait below relies on that.
    // No partner name is set, as the test looks at the number of lines and not at the heading.
    chat.showPartnerLine(QStringLiteral("едно"));
    QVERIFY(QTest::qWaitForWindowActive(&chat));
    // The focus starts away from the input, so finding it there afterwards proves that clearing
    // moved it.
    chat.clearButton->setFocus();

    QTest::mouseClick(chat.clearButton, Qt::LeftButton);

    QVERIFY(chat.chatView->document()->isEmpty());
    QTRY_COMPARE(QApplication::focusWidget(), chat.inputEdit);
    // The history starts again from its first line.
    chat.showPartnerLine(QStringLiteral("две"));
    // Exactly three lines beginning with the blank one: no empty block left by the clearing may
    // stand before them.
    QCOMPARE(textsOf(chat).size(), 3);
    QCOMPARE(textsOf(chat).first(), QStringLiteral(" "));
}

void TestChatWindow::secondCopyMovesOnFirstActivationOnly_data()
{
    QTest::addColumn<bool>("secondInstance");
    QTest::addColumn<QPoint>("expected");
    // The second copy is expected at (688, 181).
    QTest::newRow("second copy: 30 left, 20 down") << true << QPoint(718 - 30, 161 + 20);
    QTest::newRow("first copy stays") << false << QPoint(718, 161);
}

void TestChatWindow::secondCopyMovesOnFirstActivationOnly()
{
    QFETCH(bool, secondInstance);
    QFETCH(QPoint, expected);
    Engine engine;
    ChatWindow chat(engine);
    chat.setSecondInstance(secondInstance);
    // Setting the second instance moves nothing yet; the shift waits for the first activation.
    QCOMPARE(chat.pos(), QPoint(718, 161));
    QWidget other;
    other.show();

    chat.show();
    chat.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&chat));
    QTRY_COMPARE(chat.pos(), expected);
    // The shift uses up the flag, so it is false for a second copy by now, while a first copy
    // leaves it true.
    QCOMPARE(chat.firstActivation, !secondInstance);

    // Takes the activation away and gives it back twice. A shift repeated on the first return
    // would put the second copy at (658, 201).
    for (int round = 0; round < 2; ++round) {
        other.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&other));
        chat.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&chat));
        QCOMPARE(chat.pos(), expected);
    }
}

void TestChatWindow::floodOfLinesKeepsHistoryBounded()
{
    Engine engine;
    engine.setPartnerName(toWire(QStringLiteral("Иван")));
    ChatWindow chat(engine);
    // A second passes between lines, so the rate limit lets every one through.
    qint64 now = 0;
    // The window reads the time through this reference, in milliseconds, so the test moves time by
    // changing now and never has to sleep.
    chat.setClock([&now] { return now; });

    // 7,000 partner lines: 21,000 lines of history (blank, heading, text each).
    constexpr int Lines = 7000;
    for (int i = 0; i < Lines; ++i) {
        chat.showPartnerLine(QStringLiteral("<b>%1</b>").arg(i));
        now += 1000;
    }

    // The pointer is used again after clearHistory, so clearing has to empty this document and not
    // replace it.
    QTextDocument *document = chat.chatView->document();
    QCOMPARE(document->blockCount(), ChatWindow::MaxHistoryLines);
    // The newest lines stay, in order, still plain text; the oldest left from the top.
    const QStringList texts = textsOf(chat);
    // The last six lines are the two newest messages, numbered 6998 and 6999.
    QCOMPARE(texts.mid(texts.size() - 6),
        (QStringList { QStringLiteral(" "), QStringLiteral("Иван каза:"),
            QStringLiteral("<b>%1</b>").arg(Lines - 2), QStringLiteral(" "),
            QStringLiteral("Иван каза:"), QStringLiteral("<b>%1</b>").arg(Lines - 1) }));
    QVERIFY(!texts.contains(QStringLiteral("<b>0</b>")));
    checkLook(historyOf(chat).last(), false);

    // Cleared and filled again, the bound still holds.
    chat.clearHistory();
    // 1,000 messages make 3,000 lines of history. The check after the loop reaches the bound only
    // while MaxHistoryLines is no greater than that, so raising the constant further means raising
    // this count.
    for (int i = 0; i < 1000; ++i) {
        chat.showPartnerLine(QStringLiteral("още"));
        now += 1000;
    }
    QCOMPARE(document->blockCount(), ChatWindow::MaxHistoryLines);
}

void TestChatWindow::partnerBurstBeyondRateIsCut_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<int>("shown"); // lines of the burst that the history shows

    // "Иван каза:" is 10 characters; a line costs its heading and its text.
    QTest::newRow("short lines: the line budget")
        << QStringLiteral("x") << ChatWindow::MaxPartnerLinesPerSecond;
    // 10 + 255 = 265 characters a line: 15 lines are 3,975 of the 4,000, a 16th is too many.
    QTest::newRow("full records: the character budget") << QString(255, u'я') << 15;
    // The first line of a second is shown whatever its length; nothing after it fits.
    QTest::newRow("one line over the budget") << QString(5000, u'<') << 1;
}

// The clock starts at 5000 and steps by 9, so the hundredth line comes at 5891, still within the
// second of the first. The table's counts hold only while the whole burst fits in that second.
void TestChatWindow::partnerBurstBeyondRateIsCut()
{
    QFETCH(QString, line);
    QFETCH(int, shown);
    Engine engine;
    engine.setPartnerName(toWire(QStringLiteral("Иван")));
    ChatWindow chat(engine);
    qint64 now = 5000;
    chat.setClock([&now] { return now; });

    // 100 lines within one second.
    for (int i = 0; i < 100; ++i) {
        chat.showPartnerLine(line);
        now += 9;
    }

    QStringList expected;
    for (int i = 0; i < shown; ++i)
        expected << QStringLiteral(" ") << QStringLiteral("Иван каза:") << line;
    // However many lines were dropped, the notice comes once, after a blank line and without a
    // heading.
    expected << QStringLiteral(" ") << ChatWindow::DroppedNotice;
    QCOMPARE(textsOf(chat), expected);
    checkLook(historyOf(chat).last(), false);

    // The next second shows lines again.
    now = 6000;
    chat.showPartnerLine(QStringLiteral("<b>x</b>"));
    QCOMPARE(textsOf(chat).mid(expected.size()),
        (QStringList {
            QStringLiteral(" "), QStringLiteral("Иван каза:"), QStringLiteral("<b>x</b>") }));
}

void TestChatWindow::droppedNoticeOncePerBurst()
{
    RecordingHost host;
    Engine engine(&host);
    engine.setPartnerName(toWire(QStringLiteral("Иван")));
    ChatWindow chat(engine);
    qint64 now = 0;
    chat.setClock([&now] { return now; });
    // The clock stands still during a burst, so the short lines run into the line budget and the
    // last five are dropped.
    const auto burst = [&chat] {
        for (int i = 0; i < ChatWindow::MaxPartnerLinesPerSecond + 5; ++i)
            chat.showPartnerLine(QStringLiteral("a"));
    };
    // Converted to int because QCOMPARE wants both sides of the same type and the expected counts
    // are int literals.
    const auto notices = [&chat] { return int(textsOf(chat).count(ChatWindow::DroppedNotice)); };

    burst(); // second 0
    QCOMPARE(notices(), 1);
    now = 1000; // a flood that goes on: the same burst, no second notice
    burst();
    // Time passing does not end a burst by itself: 1.5 seconds have gone by, but the last second
    // that had lines also dropped some, so no new notice is due.
    now = 2500;
    burst();
    QCOMPARE(notices(), 1);
    // A second with lines and no drop is what ends the burst and lets the next one bring a notice
    // of its own.
    now = 3500; // one line, nothing dropped in this second
    chat.showPartnerLine(QStringLiteral("a"));
    now = 4500; // a new burst after a quiet second
    burst();
    QCOMPARE(notices(), 2);
    // The player's own lines are never limited.
    chat.setInputEnabled(true);
    // The clock still stands at 4500, where the burst has just spent the partner's budget, so
    // these lines would be cut if they counted against it.
    for (int i = 0; i < 50; ++i) {
        chat.inputEdit->setText(QStringLiteral("мое"));
        chat.sendInputLine();
    }
    QCOMPARE(host.sent.size(), 50);
    QCOMPARE(textsOf(chat).count(QStringLiteral("мое")), 50);
}

// Supplies main() with a QApplication, which the widgets need. The moc output is included below
// because the Q_OBJECT class is declared in this source file and not in a header.
QTEST_MAIN(TestChatWindow)
#include "tst_chatwindow.moc"
