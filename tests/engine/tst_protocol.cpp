// The game protocol: what each command letter does on the receiving copy, the handshake,
// the partner event queue, and the records and events that are refused.
#include "enginechecks.h"
#include "enginepair.h"
#include "enginescript.h"

#include <QtTest>

using namespace tabla;
using namespace tabla::testsupport;

class TestProtocol : public QObject
{
    Q_OBJECT

private slots:
    void partnerMoveIsMapped_data();
    void partnerMoveIsMapped();
    void moveThenTurnPassedInOneText();
    void newGameDropsOldEvents();
    void winnersLastMoveIsPlayedBeforeNewGame();
    void resignDuringPartnerMove();
    void handshakeCaptionsAndReply();
    void handshakeSelectsMode_data();
    void handshakeSelectsMode();
    void handshakeReplyNameIsCut();
    void chatLineIsShown();
    void senders();
    void queueIsFirstInFirstOut();
    void floodOfTurnRecordsDoesNotGrowTheQueue();
    void malformedRecordIsRejected_data();
    void malformedRecordIsRejected();
    void moveThatDoesNotFitTheBoardIsDropped_data();
    void moveThatDoesNotFitTheBoardIsDropped();
    void partnerLandingFollowsTheRules_data();
    void partnerLandingFollowsTheRules();
    void throwArrivingDuringPartnerMoveWaits();
    void loserKeepsWinnersNewGameThatCameEarly();
    void loserDropsStaleEventsWhenNewGameComesLate();
    void resignationOfNextGameDuringLosersPeriodCountsForIt();
};

namespace {

Record commandRecord(const QByteArray &command)
{
    Record record;
    record.setCommand(command);
    return record;
}

// A copy in a running game, waiting for its partner's moves.
void startWaiting(Engine &e, GameMode mode)
{
    startPlaying(e, mode);
    e.restoreTurnState(TurnState::Waiting);
    e.setReadyForEvent(true);
    // These tests feed the queue bare partner records (a move without its throw) to show how
    // the queue and the board take them; the rules on such records are the referee's, tested
    // on their own, so it does not judge here.
    e.setUpReferee([](Referee &r) { r.stop(); });
}

void runPartnerMove(Engine &e)
{
    e.tick(); // the event is taken
    runTicks(e, 21);
}

} // namespace

void TestProtocol::partnerMoveIsMapped_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<QByteArray>("command");
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("to");
    QTest::newRow("Tabla, bearing off") << int(GameMode::Tabla) << QByteArray("m03285") << 22 << 25;
    QTest::newRow("Tabla, entering from the bar")
        << int(GameMode::Tabla) << QByteArray("m27232") << 26 << 2;
    QTest::newRow("Tabla, a move") << int(GameMode::Tabla) << QByteArray("m24186") << 1 << 7;
    QTest::newRow("Gulbara, a move") << int(GameMode::Gulbara) << QByteArray("m24204") << 12 << 8;
    QTest::newRow("Gulbara, across the corner")
        << int(GameMode::Gulbara) << QByteArray("m10046") << 22 << 16;
    QTest::newRow("Gulbara, bearing off")
        << int(GameMode::Gulbara) << QByteArray("m05285") << 17 << 25;
}

void TestProtocol::partnerMoveIsMapped()
{
    QFETCH(int, mode);
    QFETCH(QByteArray, command);
    QFETCH(int, from);
    QFETCH(int, to);
    RecordingHost host;
    Engine e(&host);
    startWaiting(e, GameMode(mode));
    // One partner checker on the source row, the others out of the way.
    place(e, { { 24, 15 } }, { { from, 1 }, { from == 13 ? 14 : 13, 14 } });
    const int id = e.topChecker(from);

    e.handleRecord(commandRecord(command));
    QCOMPARE(e.eventQueue().size(), size_t(1));
    QVERIFY(e.eventsPending());
    QVERIFY(e.timerEnabled());
    runPartnerMove(e);
    QVERIFY(!e.animation().moveAnimating);
    QCOMPARE(e.rowOfChecker(id), to);
    QCOMPARE(e.dice().partnerMoveDie, command.right(1).toInt());
    QVERIFY(boardFault(e).isEmpty());
}

void TestProtocol::moveThenTurnPassedInOneText()
{
    RecordingHost host;
    Engine e(&host);
    startWaiting(e, GameMode::Tabla);
    const QByteArray text
        = encodeRecord(commandRecord("m24186")) + encodeRecord(commandRecord("y"));
    receiveText(text, [&e](const Record &record) { e.handleRecord(record); });
    QCOMPARE(e.eventQueue().size(), size_t(2));
    QCOMPARE(e.eventQueue()[0].kind, PartnerEventKind::Move);
    QCOMPARE(e.eventQueue()[1].kind, PartnerEventKind::TurnPassed);

    // The turn passes only once the move has been shown.
    for (int tick = 1; tick <= 21; ++tick) {
        e.tick();
        QCOMPARE(e.turnState(), TurnState::Waiting);
    }
    QCOMPARE(e.checkerCount(7), 1);
    e.tick(); // the move ends and the next event is taken in the same tick
    QCOMPARE(e.turnState(), TurnState::Throw);
    QCOMPARE(e.view().hintText, QStringLiteral("Хвърляй"));
    QVERIFY(!e.eventsPending());
    QVERIFY(!e.readyForEvent());
}

void TestProtocol::newGameDropsOldEvents()
{
    RecordingHost host;
    Engine e(&host);
    startWaiting(e, GameMode::Tabla);
    e.endGame(false);
    e.handleRecord(commandRecord("m24186"));
    e.handleRecord(commandRecord("y"));
    QCOMPARE(e.eventQueue().size(), size_t(2));
    e.handleRecord(commandRecord("s"));
    QVERIFY(e.eventQueue().empty());
}

// The winner's copy ran ahead: its last move and its "s" arrive before this copy has played
// the move back. The move still ends the game here, and the new game's throw is kept.
void TestProtocol::winnersLastMoveIsPlayedBeforeNewGame()
{
    RecordingHost host;
    Engine e(&host);
    startWaiting(e, GameMode::Tabla);
    place(e, { { 24, 15 } }, { { PartnerTray, 14 }, { 22, 1 } });
    e.handleRecord(commandRecord("m03285"));
    e.handleRecord(commandRecord("s"));
    e.handleRecord(commandRecord("n52"));
    QCOMPARE(e.eventQueue().size(), size_t(2));
    runPartnerMove(e);
    QCOMPARE(e.turnState(), TurnState::Lost);
    runTicks(e, 74);
    QVERIFY(!e.animation().gameOverShowing);
    QCOMPARE(e.score().partnerWeekPoints, quint8(2));
    QVERIFY(e.animation().diceRolling); // the winner's first throw of the new game
    QCOMPARE(e.dice().partnerLeft, 5);
    QVERIFY(e.eventQueue().empty());
}

// The partner resigns while its move is being shown, with another move queued. It sent both
// before resigning, so both count on this board (and so in the mars decision) as on its own.
void TestProtocol::resignDuringPartnerMove()
{
    RecordingHost host;
    Engine e(&host);
    startWaiting(e, GameMode::Tabla);
    place(e, { { 24, 15 } }, { { 22, 1 }, { 3, 2 }, { 19, 12 } });
    e.handleRecord(commandRecord("m22211")); // local 3 -> 4
    e.handleRecord(commandRecord("m03285")); // local 22 -> its tray
    e.handleRecord(commandRecord("y"));
    e.tick();
    runTicks(e, 5);
    QVERIFY(e.animation().moveAnimating);
    QCOMPARE(e.checkerCount(3), 2);

    e.handleRecord(commandRecord("t"));
    QVERIFY(!e.animation().moveAnimating);
    QVERIFY(!e.eventsPending());
    QVERIFY(!e.readyForEvent());
    QVERIFY(e.eventQueue().empty());
    QCOMPARE(e.turnState(), TurnState::Won);
    QVERIFY(e.animation().shaking);
    QVERIFY(e.timerEnabled());
    QCOMPARE(e.checkerCount(3), 1); // the move counts once
    QCOMPARE(e.checkerCount(4), 1);
    QCOMPARE(e.checkerCount(PartnerTray), 1);
    for (int id = 1; id <= CheckerIdCount; ++id)
        QVERIFY(e.view().checker[id].visible);

    runTicks(e, 80);
    QVERIFY(!e.animation().gameOverShowing);
    QCOMPARE(e.score().myWeekPoints, quint8(1)); // the partner had borne one off: no mars
    QCOMPARE(host.commands(), QStringList({ "s" }));
}

void TestProtocol::handshakeCaptionsAndReply()
{
    EnginePair p;
    p.connect(QStringLiteral("Тапа"));
    // The initiator's handshake carries its game and name; the reply the same game and the
    // replier's name.
    QCOMPARE(p.hostA.sent.size(), 1);
    QCOMPARE(p.hostA.sent[0].command, QByteArray("a"));
    QCOMPARE(p.hostA.sent[0].gameName, toWire(QStringLiteral("Тапа")));
    QCOMPARE(p.hostA.sent[0].text, toWire(QStringLiteral("Иван")));
    QCOMPARE(p.hostB.sent.size(), 1);
    QCOMPARE(p.hostB.sent[0].command, QByteArray("a"));
    QCOMPARE(p.hostB.sent[0].gameName, toWire(QStringLiteral("Тапа")));
    QCOMPARE(p.hostB.sent[0].text, toWire(QStringLiteral("Петър")));

    QCOMPARE(
        p.a.view().caption, QStringLiteral("Тапа (бели) Играя с Петър    F1 - упътване, F2 - Чат"));
    QCOMPARE(
        p.b.view().caption, QStringLiteral("Тапа (черни) Играя с Иван    F1 - упътване, F2 - Чат"));
    QCOMPARE(p.a.partnerName(), toWire(QStringLiteral("Петър")));
    QCOMPARE(p.b.partnerName(), toWire(QStringLiteral("Иван")));
    QCOMPARE(p.hostA.remembered, QStringList({ "Петър" }));
    QCOMPARE(p.hostB.remembered, QStringList({ "Иван" }));
    for (Engine *e : { &p.a, &p.b }) {
        QCOMPARE(e->gameMode(), GameMode::Tapa);
        QCOMPARE(e->view().gameNameLabel, QStringLiteral("Тапа"));
        QCOMPARE(e->gameName(), toWire(QStringLiteral("Тапа")));
        QCOMPARE(e->turnState(), TurnState::Throw);
        QCOMPARE(e->checkerCount(24), 15);
    }
}

void TestProtocol::handshakeSelectsMode_data()
{
    QTest::addColumn<QString>("gameName");
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("label");
    QTest::newRow("ordinary tabla after Tapa")
        << QStringLiteral("Обикновенна табла") << int(GameMode::Tabla) << QStringLiteral("Табла");
    QTest::newRow("mixed with Chelebi starts with Tabla") << QStringLiteral(
        "Смесена табла с челеби") << int(GameMode::Tabla) << QStringLiteral("Табла");
    QTest::newRow("mixed without Chelebi") << QStringLiteral("Смесена табла без челеби")
                                           << int(GameMode::Tabla) << QStringLiteral("Табла");
    QTest::newRow("Gulbara") << QStringLiteral("Гюлбаара") << int(GameMode::Gulbara)
                             << QStringLiteral("Гюлбаара");
    QTest::newRow("Chelebi") << QStringLiteral("Челеби") << int(GameMode::Chelebi)
                             << QStringLiteral("Челеби");
    // Names are compared whole and case-sensitively; an unknown one changes nothing.
    QTest::newRow("unknown name keeps Tapa")
        << QStringLiteral("тапа") << int(GameMode::Tapa) << QStringLiteral("Тапа");
    QTest::newRow("longer name keeps Tapa")
        << QStringLiteral("Тапа ") << int(GameMode::Tapa) << QStringLiteral("Тапа");
}

void TestProtocol::handshakeSelectsMode()
{
    QFETCH(QString, gameName);
    QFETCH(int, mode);
    QFETCH(QString, label);
    RecordingHost host;
    Engine e(&host);
    e.drawBoard();
    Record previous = commandRecord("a");
    previous.setGameName(toWire(QStringLiteral("Тапа")));
    e.handleRecord(previous);
    QCOMPARE(e.gameMode(), GameMode::Tapa);

    Record record = commandRecord("a");
    record.setGameName(toWire(gameName));
    record.setText(toWire(QStringLiteral("Петър")));
    e.handleRecord(record);
    QCOMPARE(int(e.gameMode()), mode);
    QCOMPARE(e.view().gameNameLabel, label);
    QVERIFY(e.sessionActive());
}

void TestProtocol::handshakeReplyNameIsCut()
{
    RecordingHost host;
    host.name = QString(300, QChar(0x0416)); // "Ж"
    Engine e(&host);
    Record record = commandRecord("a");
    record.setGameName(toWire(QStringLiteral("Челеби")));
    record.setText("Ivan");
    e.handleRecord(record);
    QCOMPARE(host.sent.size(), 1);
    QCOMPARE(host.sent[0].text, QByteArray(255, char(0xC6)));
    QCOMPARE(host.sent[0].gameName, record.gameName);

    // The initiator does not answer.
    RecordingHost initiatorHost;
    Engine initiator(&initiatorHost);
    initiator.setInitiator(true);
    initiator.handleRecord(record);
    QVERIFY(initiatorHost.sent.isEmpty());
    QVERIFY(initiator.sessionActive());
}

void TestProtocol::chatLineIsShown()
{
    RecordingHost host;
    Engine e(&host);
    Record record = commandRecord("c");
    record.setText(toWire(QStringLiteral("<b>здравей</b>")));
    e.handleRecord(record);
    QCOMPARE(host.partnerLines, QStringList({ "<b>здравей</b>" }));
    QVERIFY(e.eventQueue().empty());

    e.sendChat(QStringLiteral("добре"));
    QCOMPARE(host.sent.last().command, QByteArray("c"));
    QCOMPARE(host.sent.last().text, toWire(QStringLiteral("добре")));
}

void TestProtocol::senders()
{
    RecordingHost host;
    Engine e(&host);
    e.setUpDice([&](DiceState &d) {
        d.leftValue = 6;
        d.rightValue = 4;
    });
    e.sendThrow(true);
    e.sendThrow(false);
    e.restoreMove(3, 28, true);
    e.setUpDice([&](DiceState &d) { d.selectedValue = 5; });
    e.sendMove();
    e.setUpDice([&](DiceState &d) { d.handOver = { 4, 1, true, false, false, true }; });
    e.sendHandOver();
    e.sendTurnPassed();
    e.sendNewGame();
    e.sendResign();
    QCOMPARE(host.commands(), QStringList({ "f64", "n64", "m03285", "o41ynny", "y", "s", "t" }));
    for (const Record &record : std::as_const(host.sent)) {
        QVERIFY(record.gameName.isEmpty());
        QVERIFY(record.text.isEmpty());
    }
}

// A hostile peer sending "y" records without end while this copy plays its own turn: the
// queue is only looked at in the partner's turn, so without a bound it grows with the flood.
void TestProtocol::floodOfTurnRecordsDoesNotGrowTheQueue()
{
    RecordingHost host;
    Engine e(&host);
    for (int i = 0; i < 100000; ++i)
        e.handleRecord(commandRecord("y"));
    QCOMPARE(e.eventQueue().size(), Engine::MaxQueuedEvents);
    // The first events are kept, in order.
    PartnerEvent out;
    QVERIFY(e.popEvent(out));
    QCOMPARE(out.kind, PartnerEventKind::TurnPassed);
}

void TestProtocol::queueIsFirstInFirstOut()
{
    RecordingHost host;
    Engine e(&host);
    PartnerEvent first;
    first.kind = PartnerEventKind::Throw;
    first.left = 5;
    PartnerEvent second;
    second.kind = PartnerEventKind::Move;
    second.die = 3;
    e.pushEvent(first);
    e.pushEvent(second);
    PartnerEvent out;
    QVERIFY(e.popEvent(out));
    QCOMPARE(out, first);
    QVERIFY(e.popEvent(out));
    QCOMPARE(out, second);
    QVERIFY(!e.popEvent(out));
    QCOMPARE(out, second); // left as it was

    e.pushEvent(first);
    e.clearEvents();
    QVERIFY(!e.popEvent(out));

    // "o" fills the hand-over event from its digits and letters.
    e.handleRecord(commandRecord("o53nyyn"));
    QVERIFY(e.popEvent(out));
    QCOMPARE(out.kind, PartnerEventKind::HandOver);
    QCOMPARE(out.handOver.value, 5);
    QCOMPARE(out.handOver.count, 3);
    QVERIFY(!out.handOver.leftUsed);
    QVERIFY(out.handOver.rightUsed);
    QVERIFY(out.handOver.leftSelected);
    QVERIFY(!out.handOver.rightSelected);
}

void TestProtocol::malformedRecordIsRejected_data()
{
    QTest::addColumn<QByteArray>("command");
    QTest::newRow("throw without dice") << QByteArray("f");
    QTest::newRow("throw with one die") << QByteArray("n5");
    QTest::newRow("throw with a letter") << QByteArray("f5x");
    QTest::newRow("throw with a blank") << QByteArray("n 5");
    QTest::newRow("throw with a 0") << QByteArray("f50");
    QTest::newRow("throw with a 7") << QByteArray("n73");
    QTest::newRow("throw with a 9") << QByteArray("f93");
    QTest::newRow("move too short") << QByteArray("m2418");
    QTest::newRow("move with a letter in a row") << QByteArray("m2x186");
    QTest::newRow("move with a letter as die") << QByteArray("m2418x");
    QTest::newRow("move from row 0") << QByteArray("m00186");
    QTest::newRow("move from row 29") << QByteArray("m29186");
    QTest::newRow("move to row 0") << QByteArray("m24006");
    QTest::newRow("move to row 99") << QByteArray("m24996");
    QTest::newRow("move with die 0") << QByteArray("m24180");
    QTest::newRow("move with die 7") << QByteArray("m24177");
    QTest::newRow("move with a sign") << QByteArray("m-1186");
    QTest::newRow("hand-over without value") << QByteArray("o");
    QTest::newRow("hand-over without count") << QByteArray("o4");
    QTest::newRow("hand-over with value 0") << QByteArray("o01ynny");
    QTest::newRow("hand-over with value 8") << QByteArray("o81ynny");
    QTest::newRow("hand-over with a letter as count") << QByteArray("o4yynny");
}

void TestProtocol::malformedRecordIsRejected()
{
    QFETCH(QByteArray, command);
    RecordingHost host;
    Engine e(&host);
    QVERIFY(!e.timerEnabled());
    e.handleRecord(commandRecord(command));
    QVERIFY(e.eventQueue().empty());
    QVERIFY(!e.eventsPending());
    QVERIFY(!e.readyForEvent());
    QVERIFY(!e.timerEnabled());
    QCOMPARE(host.beeps, 0);

    // The same letter with sound values is taken.
    const QByteArray sound = command.at(0) == 'm' ? QByteArray("m24186")
        : command.at(0) == 'o'                    ? QByteArray("o41ynny")
                                                  : command.left(1) + "53";
    e.handleRecord(commandRecord(sound));
    QCOMPARE(e.eventQueue().size(), size_t(1));
    QVERIFY(e.eventsPending());
    QVERIFY(e.timerEnabled());
    // A throw makes the copy ready for it; a move or a hand-over leaves that alone.
    QCOMPARE(e.readyForEvent(), sound.at(0) == 'f' || sound.at(0) == 'n');
}

void TestProtocol::moveThatDoesNotFitTheBoardIsDropped_data()
{
    QTest::addColumn<QByteArray>("command");
    // Tabla's starting position, seen by the receiver: the partner holds its rows 1, 12, 17
    // and 19; the receiver 6, 8, 13 and 24.
    QTest::newRow("source row empty") << QByteArray("m10055");
    QTest::newRow("source row holds my checkers") << QByteArray("m19136");
    QTest::newRow("source is the partner's empty bar") << QByteArray("m27223");
    QTest::newRow("source off the board (partner's tray)") << QByteArray("m28226");
    QTest::newRow("destination is a bar") << QByteArray("m24256");
    QTest::newRow("destination is my bar") << QByteArray("m24266");
    QTest::newRow("hit under my other checkers") << QByteArray("m24195");
}

void TestProtocol::moveThatDoesNotFitTheBoardIsDropped()
{
    QFETCH(QByteArray, command);
    RecordingHost host;
    Engine e(&host);
    startWaiting(e, GameMode::Tabla);
    std::array<std::array<quint8, SlotCount>, RowCount + 1> board;
    for (int row = 0; row <= RowCount; ++row)
        board[row] = e.board()[row].checkers;
    e.handleRecord(commandRecord(command));
    QCOMPARE(e.eventQueue().size(), size_t(1));
    e.tick();
    QVERIFY(e.eventQueue().empty());
    QVERIFY(!e.animation().moveAnimating);
    QVERIFY(e.readyForEvent());
    QVERIFY(!e.view().phantomDie.visible);
    runTicks(e, 30);
    for (int row = 0; row <= RowCount; ++row)
        QVERIFY2(e.board()[row].checkers == board[row], qPrintable(QString::number(row)));
    QCOMPARE(e.turnState(), TurnState::Waiting);

    // The next event is played as usual.
    e.handleRecord(commandRecord("m24186"));
    runPartnerMove(e);
    QCOMPARE(e.checkerCount(7), 1);
}

void TestProtocol::partnerLandingFollowsTheRules_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("mine"); // local checkers on the target row, the rest on 24
    QTest::addColumn<bool>("applied");
    // The partner moves from its 24 to its 5: local 1 -> 20 (Gulbara: local 12 -> 17).
    QTest::newRow("Tabla, lone local checker is hit") << int(GameMode::Tabla) << 1 << true;
    QTest::newRow("Tabla, two local checkers") << int(GameMode::Tabla) << 2 << false;
    QTest::newRow("Tabla, empty point") << int(GameMode::Tabla) << 0 << true;
    QTest::newRow("Tapa, lone local checker is pinned") << int(GameMode::Tapa) << 1 << true;
    QTest::newRow("Tapa, two local checkers") << int(GameMode::Tapa) << 2 << false;
    QTest::newRow("Chelebi, two local checkers") << int(GameMode::Chelebi) << 2 << false;
    QTest::newRow("Gulbara, lone local checker") << int(GameMode::Gulbara) << 1 << false;
    QTest::newRow("Gulbara, empty point") << int(GameMode::Gulbara) << 0 << true;
}

void TestProtocol::partnerLandingFollowsTheRules()
{
    QFETCH(int, mode);
    QFETCH(int, mine);
    QFETCH(bool, applied);
    RecordingHost host;
    Engine e(&host);
    startWaiting(e, GameMode(mode));
    const bool gulbara = GameMode(mode) == GameMode::Gulbara;
    const int source = gulbara ? 12 : 1;
    const int target = gulbara ? 17 : 20;
    place(e, { { target, mine }, { 24, 15 - mine } }, { { source, 15 } });
    e.handleRecord(commandRecord("m24054"));
    runPartnerMove(e);
    QCOMPARE(e.checkerCount(source), applied ? 14 : 15);
    QCOMPARE(isPartners(e.topChecker(target)), applied);
    QCOMPARE(
        e.checkerCount(MyBar), applied && mine == 1 && GameMode(mode) != GameMode::Tapa ? 1 : 0);
    QVERIFY2(boardFault(e).isEmpty(), qPrintable(boardFault(e)));
}

// The partner finishes a double and throws at once: its throw arrives while its move is
// still being shown and must not let the next queued move start over it.
void TestProtocol::throwArrivingDuringPartnerMoveWaits()
{
    RecordingHost host;
    Engine e(&host);
    startWaiting(e, GameMode::Tabla);
    e.handleRecord(commandRecord("m24186"));
    e.tick();
    runTicks(e, 4);
    QVERIFY(e.animation().moveAnimating);
    e.handleRecord(commandRecord("m24186"));
    e.handleRecord(commandRecord("n53"));
    QVERIFY(!e.readyForEvent());
    runTicks(e, 17); // the first move ends
    QCOMPARE(e.checkerCount(7), 1);
    runTicks(e, 22); // the second follows
    QCOMPARE(e.checkerCount(7), 2);
    QCOMPARE(e.checkerCount(1), 0);
    runTicks(e, 1);
    QVERIFY(e.animation().diceRolling);
    QVERIFY(!e.animation().rollIsMine);
    QVERIFY(boardFault(e).isEmpty());
}

// Regression: the losing copy's own end of the period cleared the queue and so dropped the
// winner's throw of the next game, which had already come after the "s".
void TestProtocol::loserKeepsWinnersNewGameThatCameEarly()
{
    RecordingHost host;
    Engine e(&host);
    startWaiting(e, GameMode::Tabla);
    e.handleRecord(commandRecord("m24186")); // left over from the old game
    e.endGame(false);
    runTicks(e, 20);
    e.handleRecord(commandRecord("s"));
    e.handleRecord(commandRecord("n52"));
    e.handleRecord(commandRecord("m24186"));
    QCOMPARE(e.eventQueue().size(), size_t(2));

    // On tick 74 of the period the next game is set up and, in the same tick, the winner's
    // throw is taken.
    runTicks(e, 53);
    QVERIFY(e.animation().gameOverShowing);
    e.tick();
    QVERIFY(!e.animation().gameOverShowing);
    QCOMPARE(e.turnState(), TurnState::Waiting);
    QCOMPARE(e.view().hintText, QStringLiteral("Той играе"));
    QVERIFY(e.animation().diceRolling);
    QVERIFY(!e.animation().rollIsMine);
    QCOMPARE(e.dice().partnerLeft, 5);
    QCOMPARE(e.dice().partnerRight, 2);
    QCOMPARE(e.eventQueue().size(), size_t(1));
    runTicks(e, 10);
    QVERIFY(e.animation().moveAnimating);
    QCOMPARE(e.animation().moveFrom, 1);
    QCOMPARE(e.animation().moveTo, 7);
}

void TestProtocol::loserDropsStaleEventsWhenNewGameComesLate()
{
    RecordingHost host;
    Engine e(&host);
    startWaiting(e, GameMode::Tabla);
    for (int game = 0; game < 2; ++game) {
        e.endGame(false);
        e.handleRecord(commandRecord("m24186")); // in flight from the old game
        runTicks(e, 74);
        QVERIFY(!e.animation().gameOverShowing);
        // The stale move was dropped, not played on the new starting position.
        QVERIFY2(e.eventQueue().empty(), qPrintable(QStringLiteral("game %1").arg(game)));
        QVERIFY(!e.animation().moveAnimating);
        QCOMPARE(e.checkerCount(1), 2);
        e.handleRecord(commandRecord("m24186")); // still in flight, before the "s"
        e.handleRecord(commandRecord("y"));
        runTicks(e, 40); // nothing of the old game is played on the new board
        QVERIFY(!e.animation().moveAnimating);
        QCOMPARE(e.turnState(), TurnState::Waiting);
        QCOMPARE(e.eventQueue().size(), size_t(2));
        e.handleRecord(commandRecord("s"));
        QVERIFY(e.eventQueue().empty());
        e.handleRecord(commandRecord("n52"));
        QCOMPARE(e.eventQueue().size(), size_t(1));
        e.tick();
        QVERIFY(e.animation().diceRolling);
        runTicks(e, 10);
        QVERIFY(!e.animation().diceRolling);
    }
}

// The winner sets up the next game and gives it up at once; its "s" and "t" reach the loser
// while the loser still shows the old result. The old game is scored as lost, then the new
// one as won, each on its own tick, as on the winner's copy.
void TestProtocol::resignationOfNextGameDuringLosersPeriodCountsForIt()
{
    RecordingHost host;
    Engine e(&host);
    startWaiting(e, GameMode::Tabla);
    e.finishGame(false); // this copy resigned the old game
    runTicks(e, 10);
    e.handleRecord(commandRecord("s"));
    e.handleRecord(commandRecord("t"));
    QCOMPARE(e.turnState(), TurnState::Lost); // the old game is not over yet here
    QVERIFY(e.animation().gameOverShowing);

    e.tick(); // the old game's period ends: scored as lost
    QVERIFY(!e.animation().gameOverShowing);
    QCOMPARE(e.turnState(), TurnState::Waiting);
    QCOMPARE(e.view().result7Label, QStringLiteral("0:2"));
    e.tick(); // the resignation of the new game
    QCOMPARE(e.turnState(), TurnState::Won);
    QVERIFY(e.animation().gameOverShowing);
    QVERIFY(e.animation().shaking);
    runTicks(e, 74);
    QVERIFY(!e.animation().gameOverShowing);
    QCOMPARE(e.view().result7Label, QStringLiteral("2:2"));
    QCOMPARE(e.view().mars7Label, QStringLiteral("1:1"));
    QCOMPARE(e.turnState(), TurnState::Throw);
    QCOMPARE(host.commands(), QStringList({ "s" }));
}

QTEST_GUILESS_MAIN(TestProtocol)
#include "tst_protocol.moc"
