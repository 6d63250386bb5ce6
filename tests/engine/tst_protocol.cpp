// The game protocol: what each command letter does on the receiving copy, the handshake,
// the partner event queue, and the records and events that are refused.
#include "wired_engines.h"

#include <QtTest>

using namespace tabla;
using namespace tabla::scripted;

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

TGameMessage Command(const QByteArray &command)
{
    TGameMessage record;
    record.setCommand(command);
    return record;
}

// A copy in a running game, waiting for its partner's moves.
void StartWaiting(Engine &e, TGameMode mode)
{
    StartPlaying(e, mode);
    e.TurnState = tsWaiting;
    e.ReadyForEvent = true;
}

void RunPartnerMove(Engine &e)
{
    e.ExecutionTimerTimer(); // the event is taken
    Tick(e, 21);
}

} // namespace

void TestProtocol::partnerMoveIsMapped_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<QByteArray>("command");
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("to");
    QTest::newRow("Tabla, bearing off") << int(gmTabla) << QByteArray("m03285") << 22 << 25;
    QTest::newRow("Tabla, entering from the bar")
        << int(gmTabla) << QByteArray("m27232") << 26 << 2;
    QTest::newRow("Tabla, a move") << int(gmTabla) << QByteArray("m24186") << 1 << 7;
    QTest::newRow("Gulbara, a move") << int(gmGulbara) << QByteArray("m24204") << 12 << 8;
    QTest::newRow("Gulbara, across the corner")
        << int(gmGulbara) << QByteArray("m10046") << 22 << 16;
    QTest::newRow("Gulbara, bearing off") << int(gmGulbara) << QByteArray("m05285") << 17 << 25;
}

void TestProtocol::partnerMoveIsMapped()
{
    QFETCH(int, mode);
    QFETCH(QByteArray, command);
    QFETCH(int, from);
    QFETCH(int, to);
    RecordingHost host;
    Engine e(&host);
    StartWaiting(e, TGameMode(mode));
    // One partner checker on the source row, the others out of the way.
    Place(e, { { 24, 15 } }, { { from, 1 }, { from == 13 ? 14 : 13, 14 } });
    const int id = e.TopChecker(from);

    e.HandleMessage(Command(command));
    QCOMPARE(e.EventQueue.size(), size_t(1));
    QVERIFY(e.EventsPending);
    QVERIFY(e.TimerEnabled);
    RunPartnerMove(e);
    QVERIFY(!e.MoveAnimating);
    QCOMPARE(e.RowOfChecker(id), to);
    QCOMPARE(e.PartnerMoveDie, command.right(1).toInt());
    QVERIFY(e.CheckBoardInvariants().isEmpty());
}

void TestProtocol::moveThenTurnPassedInOneText()
{
    RecordingHost host;
    Engine e(&host);
    StartWaiting(e, gmTabla);
    const QByteArray text = EncodeMessage(Command("m24186")) + EncodeMessage(Command("y"));
    ReceiveText(text, [&e](const TGameMessage &record) { e.HandleMessage(record); });
    QCOMPARE(e.EventQueue.size(), size_t(2));
    QCOMPARE(e.EventQueue[0].Kind, evMove);
    QCOMPARE(e.EventQueue[1].Kind, evTurnPassed);

    // The turn passes only once the move has been shown.
    for (int tick = 1; tick <= 21; ++tick) {
        e.ExecutionTimerTimer();
        QCOMPARE(e.TurnState, tsWaiting);
    }
    QCOMPARE(e.CheckerCount(7), 1);
    e.ExecutionTimerTimer(); // the move ends and the next event is taken in the same tick
    QCOMPARE(e.TurnState, tsThrow);
    QCOMPARE(e.View.HintText, QStringLiteral("Хвърляй"));
    QVERIFY(!e.EventsPending);
    QVERIFY(!e.ReadyForEvent);
}

void TestProtocol::newGameDropsOldEvents()
{
    RecordingHost host;
    Engine e(&host);
    StartWaiting(e, gmTabla);
    e.EndGame(false);
    e.HandleMessage(Command("m24186"));
    e.HandleMessage(Command("y"));
    QCOMPARE(e.EventQueue.size(), size_t(2));
    e.HandleMessage(Command("s"));
    QVERIFY(e.EventQueue.empty());
}

// The winner's copy ran ahead: its last move and its "s" arrive before this copy has played
// the move back. The move still ends the game here, and the new game's throw is kept.
void TestProtocol::winnersLastMoveIsPlayedBeforeNewGame()
{
    RecordingHost host;
    Engine e(&host);
    StartWaiting(e, gmTabla);
    Place(e, { { 24, 15 } }, { { PartnerTray, 14 }, { 22, 1 } });
    e.HandleMessage(Command("m03285"));
    e.HandleMessage(Command("s"));
    e.HandleMessage(Command("n52"));
    QCOMPARE(e.EventQueue.size(), size_t(2));
    RunPartnerMove(e);
    QCOMPARE(e.TurnState, tsLost);
    Tick(e, 74);
    QVERIFY(!e.GameOverShowing);
    QCOMPARE(e.PartnerWeekPoints, quint8(2));
    QVERIFY(e.DiceRolling); // the winner's first throw of the new game
    QCOMPARE(e.PartnerLeft, 5);
    QVERIFY(e.EventQueue.empty());
}

// The partner resigns while its move is being shown, with another move queued. It sent both
// before resigning, so both count on this board (and so in the mars decision) as on its own.
void TestProtocol::resignDuringPartnerMove()
{
    RecordingHost host;
    Engine e(&host);
    StartWaiting(e, gmTabla);
    Place(e, { { 24, 15 } }, { { 22, 1 }, { 3, 2 }, { 19, 12 } });
    e.HandleMessage(Command("m22211")); // local 3 -> 4
    e.HandleMessage(Command("m03285")); // local 22 -> its tray
    e.HandleMessage(Command("y"));
    e.ExecutionTimerTimer();
    Tick(e, 5);
    QVERIFY(e.MoveAnimating);
    QCOMPARE(e.CheckerCount(3), 2);

    e.HandleMessage(Command("t"));
    QVERIFY(!e.MoveAnimating);
    QVERIFY(!e.EventsPending);
    QVERIFY(!e.ReadyForEvent);
    QVERIFY(e.EventQueue.empty());
    QCOMPARE(e.TurnState, tsWon);
    QVERIFY(e.Shaking);
    QVERIFY(e.TimerEnabled);
    QCOMPARE(e.CheckerCount(3), 1); // the move counts once
    QCOMPARE(e.CheckerCount(4), 1);
    QCOMPARE(e.CheckerCount(PartnerTray), 1);
    for (int id = 1; id <= CheckerIdCount; ++id)
        QVERIFY(e.View.Checker[id].Visible);

    Tick(e, 80);
    QVERIFY(!e.GameOverShowing);
    QCOMPARE(e.MyWeekPoints, quint8(1)); // the partner had borne one off: no mars
    QCOMPARE(host.commands(), QStringList({ "s" }));
}

void TestProtocol::handshakeCaptionsAndReply()
{
    Pair p;
    p.connect(QStringLiteral("Тапа"));
    // The initiator's handshake carries its game and name; the reply the same game and the
    // replier's name.
    QCOMPARE(p.ha.sent.size(), 1);
    QCOMPARE(p.ha.sent[0].Command, QByteArray("a"));
    QCOMPARE(p.ha.sent[0].GameName, ToWire(QStringLiteral("Тапа")));
    QCOMPARE(p.ha.sent[0].Text, ToWire(QStringLiteral("Иван")));
    QCOMPARE(p.hb.sent.size(), 1);
    QCOMPARE(p.hb.sent[0].Command, QByteArray("a"));
    QCOMPARE(p.hb.sent[0].GameName, ToWire(QStringLiteral("Тапа")));
    QCOMPARE(p.hb.sent[0].Text, ToWire(QStringLiteral("Петър")));

    QCOMPARE(
        p.a.View.Caption, QStringLiteral("Тапа (бели) Играя с Петър    F1 - упътване, F2 - Чат"));
    QCOMPARE(
        p.b.View.Caption, QStringLiteral("Тапа (черни) Играя с Иван    F1 - упътване, F2 - Чат"));
    QCOMPARE(p.a.PartnerName, ToWire(QStringLiteral("Петър")));
    QCOMPARE(p.b.PartnerName, ToWire(QStringLiteral("Иван")));
    QCOMPARE(p.ha.remembered, QStringList({ "Петър" }));
    QCOMPARE(p.hb.remembered, QStringList({ "Иван" }));
    for (Engine *e : { &p.a, &p.b }) {
        QCOMPARE(e->GameMode, gmTapa);
        QCOMPARE(e->View.GameNameLabel, QStringLiteral("Тапа"));
        QCOMPARE(e->GameName, ToWire(QStringLiteral("Тапа")));
        QCOMPARE(e->TurnState, tsThrow);
        QCOMPARE(e->CheckerCount(24), 15);
    }
}

void TestProtocol::handshakeSelectsMode_data()
{
    QTest::addColumn<QString>("gameName");
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("label");
    QTest::newRow("ordinary tabla after Tapa")
        << QStringLiteral("Обикновенна табла") << int(gmTabla) << QStringLiteral("Табла");
    QTest::newRow("mixed with Chelebi starts with Tabla")
        << QStringLiteral("Смесена табла с челеби") << int(gmTabla) << QStringLiteral("Табла");
    QTest::newRow("mixed without Chelebi")
        << QStringLiteral("Смесена табла без челеби") << int(gmTabla) << QStringLiteral("Табла");
    QTest::newRow("Gulbara") << QStringLiteral("Гюлбаара") << int(gmGulbara)
                             << QStringLiteral("Гюлбаара");
    QTest::newRow("Chelebi") << QStringLiteral("Челеби") << int(gmChelebi)
                             << QStringLiteral("Челеби");
    // Names are compared whole and case-sensitively; an unknown one changes nothing.
    QTest::newRow("unknown name keeps Tapa")
        << QStringLiteral("тапа") << int(gmTapa) << QStringLiteral("Тапа");
    QTest::newRow("longer name keeps Tapa")
        << QStringLiteral("Тапа ") << int(gmTapa) << QStringLiteral("Тапа");
}

void TestProtocol::handshakeSelectsMode()
{
    QFETCH(QString, gameName);
    QFETCH(int, mode);
    QFETCH(QString, label);
    RecordingHost host;
    Engine e(&host);
    e.DrawBoard();
    TGameMessage previous = Command("a");
    previous.setGameName(ToWire(QStringLiteral("Тапа")));
    e.HandleMessage(previous);
    QCOMPARE(e.GameMode, gmTapa);

    TGameMessage record = Command("a");
    record.setGameName(ToWire(gameName));
    record.setText(ToWire(QStringLiteral("Петър")));
    e.HandleMessage(record);
    QCOMPARE(int(e.GameMode), mode);
    QCOMPARE(e.View.GameNameLabel, label);
    QVERIFY(e.SessionActive);
}

void TestProtocol::handshakeReplyNameIsCut()
{
    RecordingHost host;
    host.name = QString(300, QChar(0x0416)); // "Ж"
    Engine e(&host);
    TGameMessage record = Command("a");
    record.setGameName(ToWire(QStringLiteral("Челеби")));
    record.setText("Ivan");
    e.HandleMessage(record);
    QCOMPARE(host.sent.size(), 1);
    QCOMPARE(host.sent[0].Text, QByteArray(255, char(0xC6)));
    QCOMPARE(host.sent[0].GameName, record.GameName);

    // The initiator does not answer.
    RecordingHost initiatorHost;
    Engine initiator(&initiatorHost);
    initiator.Link.Initiator = true;
    initiator.HandleMessage(record);
    QVERIFY(initiatorHost.sent.isEmpty());
    QVERIFY(initiator.SessionActive);
}

void TestProtocol::chatLineIsShown()
{
    RecordingHost host;
    Engine e(&host);
    TGameMessage record = Command("c");
    record.setText(ToWire(QStringLiteral("<b>здравей</b>")));
    e.HandleMessage(record);
    QCOMPARE(host.partnerLines, QStringList({ "<b>здравей</b>" }));
    QVERIFY(e.EventQueue.empty());

    e.SendChat(QStringLiteral("добре"));
    QCOMPARE(host.sent.last().Command, QByteArray("c"));
    QCOMPARE(host.sent.last().Text, ToWire(QStringLiteral("добре")));
}

void TestProtocol::senders()
{
    RecordingHost host;
    Engine e(&host);
    e.FirstThrowPhase = true;
    e.LeftValue = 6;
    e.RightValue = 4;
    e.SendThrow();
    e.FirstThrowPhase = false;
    e.SendThrow();
    e.MoveFrom = 3;
    e.MoveTo = 28;
    e.SelectedValue = 5;
    e.SendMove();
    e.DoubleValue = 4;
    e.MovesPlayed = 2;
    e.DoubleSnapshot = { true, false, false, true };
    e.SendHandOver();
    e.SendTurnPassed();
    e.SendNewGame();
    e.SendResign();
    QCOMPARE(host.commands(), QStringList({ "f64", "n64", "m03285", "o41ynny", "y", "s", "t" }));
    for (const TGameMessage &record : std::as_const(host.sent)) {
        QVERIFY(record.GameName.isEmpty());
        QVERIFY(record.Text.isEmpty());
    }
}

// A hostile peer sending "y" records without end while this copy plays its own turn: the
// queue is only looked at in the partner's turn, so without a bound it grows with the flood.
void TestProtocol::floodOfTurnRecordsDoesNotGrowTheQueue()
{
    RecordingHost host;
    Engine e(&host);
    for (int i = 0; i < 100000; ++i)
        e.HandleMessage(Command("y"));
    QCOMPARE(e.EventQueue.size(), Engine::MaxQueuedEvents);
    // The first events are kept, in order.
    TRemoteEvent out;
    QVERIFY(e.PopEvent(out));
    QCOMPARE(out.Kind, evTurnPassed);
}

void TestProtocol::queueIsFirstInFirstOut()
{
    RecordingHost host;
    Engine e(&host);
    TRemoteEvent first;
    first.Kind = evThrow;
    first.Value1 = 5;
    TRemoteEvent second;
    second.Kind = evMove;
    second.Die = 3;
    e.PushEvent(first);
    e.PushEvent(second);
    TRemoteEvent out;
    QVERIFY(e.PopEvent(out));
    QCOMPARE(out, first);
    QVERIFY(e.PopEvent(out));
    QCOMPARE(out, second);
    QVERIFY(!e.PopEvent(out));
    QCOMPARE(out, second); // left as it was

    e.PushEvent(first);
    e.ClearEvents();
    QVERIFY(!e.PopEvent(out));

    // "o" fills the hand-over event from its digits and letters.
    e.HandleMessage(Command("o53nyyn"));
    QVERIFY(e.PopEvent(out));
    QCOMPARE(out.Kind, evHandOver);
    QCOMPARE(out.Value1, quint8(5));
    QCOMPARE(out.Count, quint8(3));
    QVERIFY(!out.LeftUsed);
    QVERIFY(out.RightUsed);
    QVERIFY(out.LeftSelected);
    QVERIFY(!out.RightSelected);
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
    QVERIFY(!e.TimerEnabled);
    e.HandleMessage(Command(command));
    QVERIFY(e.EventQueue.empty());
    QVERIFY(!e.EventsPending);
    QVERIFY(!e.ReadyForEvent);
    QVERIFY(!e.TimerEnabled);
    QCOMPARE(host.beeps, 0);

    // The same letter with sound values is taken.
    const QByteArray sound = command.at(0) == 'm' ? QByteArray("m24186")
        : command.at(0) == 'o'                    ? QByteArray("o41ynny")
                                                  : command.left(1) + "53";
    e.HandleMessage(Command(sound));
    QCOMPARE(e.EventQueue.size(), size_t(1));
    QVERIFY(e.EventsPending);
    QVERIFY(e.TimerEnabled);
    // A throw makes the copy ready for it; a move or a hand-over leaves that alone.
    QCOMPARE(e.ReadyForEvent, sound.at(0) == 'f' || sound.at(0) == 'n');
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
    StartWaiting(e, gmTabla);
    std::array<std::array<quint8, SlotCount>, RowCount + 1> board;
    for (int row = 0; row <= RowCount; ++row)
        board[row] = e.Board[row].Checkers;
    e.HandleMessage(Command(command));
    QCOMPARE(e.EventQueue.size(), size_t(1));
    e.ExecutionTimerTimer();
    QVERIFY(e.EventQueue.empty());
    QVERIFY(!e.MoveAnimating);
    QVERIFY(e.ReadyForEvent);
    QVERIFY(!e.View.PhantomDie.Visible);
    Tick(e, 30);
    for (int row = 0; row <= RowCount; ++row)
        QVERIFY2(e.Board[row].Checkers == board[row], qPrintable(QString::number(row)));
    QCOMPARE(e.TurnState, tsWaiting);

    // The next event is played as usual.
    e.HandleMessage(Command("m24186"));
    RunPartnerMove(e);
    QCOMPARE(e.CheckerCount(7), 1);
}

void TestProtocol::partnerLandingFollowsTheRules_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("mine"); // local checkers on the target row, the rest on 24
    QTest::addColumn<bool>("applied");
    // The partner moves from its 24 to its 5: local 1 -> 20 (Gulbara: local 12 -> 17).
    QTest::newRow("Tabla, lone local checker is hit") << int(gmTabla) << 1 << true;
    QTest::newRow("Tabla, two local checkers") << int(gmTabla) << 2 << false;
    QTest::newRow("Tabla, empty point") << int(gmTabla) << 0 << true;
    QTest::newRow("Tapa, lone local checker is pinned") << int(gmTapa) << 1 << true;
    QTest::newRow("Tapa, two local checkers") << int(gmTapa) << 2 << false;
    QTest::newRow("Chelebi, two local checkers") << int(gmChelebi) << 2 << false;
    QTest::newRow("Gulbara, lone local checker") << int(gmGulbara) << 1 << false;
    QTest::newRow("Gulbara, empty point") << int(gmGulbara) << 0 << true;
}

void TestProtocol::partnerLandingFollowsTheRules()
{
    QFETCH(int, mode);
    QFETCH(int, mine);
    QFETCH(bool, applied);
    RecordingHost host;
    Engine e(&host);
    StartWaiting(e, TGameMode(mode));
    const bool gulbara = mode == gmGulbara;
    const int source = gulbara ? 12 : 1;
    const int target = gulbara ? 17 : 20;
    Place(e, { { target, mine }, { 24, 15 - mine } }, { { source, 15 } });
    e.HandleMessage(Command("m24054"));
    RunPartnerMove(e);
    QCOMPARE(e.CheckerCount(source), applied ? 14 : 15);
    QCOMPARE(IsPartners(e.TopChecker(target)), applied);
    QCOMPARE(e.CheckerCount(MyBar), applied && mine == 1 && mode != gmTapa ? 1 : 0);
    QVERIFY2(e.CheckBoardInvariants().isEmpty(), qPrintable(e.CheckBoardInvariants()));
}

// The partner finishes a double and throws at once: its throw arrives while its move is
// still being shown and must not let the next queued move start over it.
void TestProtocol::throwArrivingDuringPartnerMoveWaits()
{
    RecordingHost host;
    Engine e(&host);
    StartWaiting(e, gmTabla);
    e.HandleMessage(Command("m24186"));
    e.ExecutionTimerTimer();
    Tick(e, 4);
    QVERIFY(e.MoveAnimating);
    e.HandleMessage(Command("m24186"));
    e.HandleMessage(Command("n53"));
    QVERIFY(!e.ReadyForEvent);
    Tick(e, 17); // the first move ends
    QCOMPARE(e.CheckerCount(7), 1);
    Tick(e, 22); // the second follows
    QCOMPARE(e.CheckerCount(7), 2);
    QCOMPARE(e.CheckerCount(1), 0);
    Tick(e, 1);
    QVERIFY(e.DiceRolling);
    QVERIFY(!e.RollIsMine);
    QVERIFY(e.CheckBoardInvariants().isEmpty());
}

// Regression: the losing copy's own end of the period cleared the queue and so dropped the
// winner's throw of the next game, which had already come after the "s".
void TestProtocol::loserKeepsWinnersNewGameThatCameEarly()
{
    RecordingHost host;
    Engine e(&host);
    StartWaiting(e, gmTabla);
    e.HandleMessage(Command("m24186")); // left over from the old game
    e.EndGame(false);
    Tick(e, 20);
    e.HandleMessage(Command("s"));
    e.HandleMessage(Command("n52"));
    e.HandleMessage(Command("m24186"));
    QCOMPARE(e.EventQueue.size(), size_t(2));

    // On tick 74 of the period the next game is set up and, in the same tick, the winner's
    // throw is taken.
    Tick(e, 53);
    QVERIFY(e.GameOverShowing);
    e.ExecutionTimerTimer();
    QVERIFY(!e.GameOverShowing);
    QCOMPARE(e.TurnState, tsWaiting);
    QCOMPARE(e.View.HintText, QStringLiteral("Той играе"));
    QVERIFY(e.DiceRolling);
    QVERIFY(!e.RollIsMine);
    QCOMPARE(e.PartnerLeft, 5);
    QCOMPARE(e.PartnerRight, 2);
    QCOMPARE(e.EventQueue.size(), size_t(1));
    Tick(e, 10);
    QVERIFY(e.MoveAnimating);
    QCOMPARE(e.MoveFrom, 1);
    QCOMPARE(e.MoveTo, 7);
}

void TestProtocol::loserDropsStaleEventsWhenNewGameComesLate()
{
    RecordingHost host;
    Engine e(&host);
    StartWaiting(e, gmTabla);
    for (int game = 0; game < 2; ++game) {
        e.EndGame(false);
        e.HandleMessage(Command("m24186")); // in flight from the old game
        Tick(e, 74);
        QVERIFY(!e.GameOverShowing);
        // The stale move was dropped, not played on the new starting position.
        QVERIFY2(e.EventQueue.empty(), qPrintable(QStringLiteral("game %1").arg(game)));
        QVERIFY(!e.MoveAnimating);
        QCOMPARE(e.CheckerCount(1), 2);
        e.HandleMessage(Command("m24186")); // still in flight, before the "s"
        e.HandleMessage(Command("y"));
        Tick(e, 40); // nothing of the old game is played on the new board
        QVERIFY(!e.MoveAnimating);
        QCOMPARE(e.TurnState, tsWaiting);
        QCOMPARE(e.EventQueue.size(), size_t(2));
        e.HandleMessage(Command("s"));
        QVERIFY(e.EventQueue.empty());
        e.HandleMessage(Command("n52"));
        QCOMPARE(e.EventQueue.size(), size_t(1));
        e.ExecutionTimerTimer();
        QVERIFY(e.DiceRolling);
        Tick(e, 10);
        QVERIFY(!e.DiceRolling);
    }
}

// The winner sets up the next game and gives it up at once; its "s" and "t" reach the loser
// while the loser still shows the old result. The old game is scored as lost, then the new
// one as won, each on its own tick, as on the winner's copy.
void TestProtocol::resignationOfNextGameDuringLosersPeriodCountsForIt()
{
    RecordingHost host;
    Engine e(&host);
    StartWaiting(e, gmTabla);
    e.FinishGame(false); // this copy resigned the old game
    Tick(e, 10);
    e.HandleMessage(Command("s"));
    e.HandleMessage(Command("t"));
    QCOMPARE(e.TurnState, tsLost); // the old game is not over yet here
    QVERIFY(e.GameOverShowing);

    e.ExecutionTimerTimer(); // the old game's period ends: scored as lost
    QVERIFY(!e.GameOverShowing);
    QCOMPARE(e.TurnState, tsWaiting);
    QCOMPARE(e.View.Result7Label, QStringLiteral("0:2"));
    e.ExecutionTimerTimer(); // the resignation of the new game
    QCOMPARE(e.TurnState, tsWon);
    QVERIFY(e.GameOverShowing);
    QVERIFY(e.Shaking);
    Tick(e, 74);
    QVERIFY(!e.GameOverShowing);
    QCOMPARE(e.View.Result7Label, QStringLiteral("2:2"));
    QCOMPARE(e.View.Mars7Label, QStringLiteral("1:1"));
    QCOMPARE(e.TurnState, tsThrow);
    QCOMPARE(host.commands(), QStringList({ "s" }));
}

QTEST_GUILESS_MAIN(TestProtocol)
#include "tst_protocol.moc"
