// Golden wire transcripts: the exact bytes each of two copies writes during scripted sessions
// of all six games of the control window.
//
// The files under tests/data/golden/ were recorded from the program before its engine was
// rebuilt, and they hold it to that wire protocol byte for byte. Regenerate them only for a
// deliberate change of the protocol: run this test with TABLA_GOLDEN_WRITE=1 and it writes
// the files instead of comparing (and still checks that every scripted event happened).
//
// Each session is played in lockstep by two copies wired record by record: fixed dice (a
// scripted opening, then a seeded sequence per copy), a player per copy that chooses among
// the legal (die, row) pairs with its own seeded generator and acts through the die clicks,
// the pointer and the board click, a chat line each way, whole games up to the last bear-off,
// then a resignation in the next game and the winner's "s" that starts the one after it.
// The test checks from the records themselves that the session showed what it is meant to
// show (opening tie, doubles, hits and bar entries or pins, bear-off, in Gulbara and Chelebi
// the chain of higher doubles and a hand-over), so a transcript cannot quietly lose them.
#include "enginepair.h"

#include <QDir>
#include <QFile>
#include <QtTest>
#include <algorithm>
#include <array>
#include <memory>
#include <random>
#include <vector>

using namespace tabla;

namespace {

constexpr int SideA = 0; // the initiator
constexpr int SideB = 1;

using testsupport::SentRecord;

int sideOf(const SentRecord &sent)
{
    return sent.fromA ? SideA : SideB;
}

// The opening throws of every session: a tie (4-2 against 5-1), then A's 6-3 beats B's 2-1.
const std::vector<int> OpeningA = { 4, 2, 6, 3 };
const std::vector<int> OpeningB = { 5, 1, 2, 1 };

// Dice of one copy: the scripted values first, then a seeded sequence. Values come from the
// generator's raw output (not from a distribution, whose results the standard leaves to the
// library), so the transcript is the same with every standard library.
void setGoldenDice(Engine &e, std::vector<int> scripted, quint32 seed)
{
    struct Dice
    {
        std::vector<int> scripted;
        size_t next = 0;
        std::mt19937 rng;
    };
    auto dice = std::make_shared<Dice>(Dice { std::move(scripted), 0, std::mt19937(seed) });
    e.setDiceSource([dice] {
        if (dice->next < dice->scripted.size())
            return dice->scripted[dice->next++];
        return int(dice->rng() % 6) + 1;
    });
    // Animations and the shake only: nothing of them reaches the wire.
    auto rng = std::make_shared<std::mt19937>(seed ^ 0x5eedu);
    e.setRandom([rng](int n) { return n > 0 ? int((*rng)() % quint32(n)) : 0; });
}

// The modes of the games of a session, in order.
GameMode modeOfGame(int nameIndex, int game)
{
    switch (nameIndex) {
    case 0: {
        static const GameMode cycle[] = { GameMode::Tabla, GameMode::Gulbara, GameMode::Tapa };
        return cycle[game % 3];
    }
    case 1: {
        static const GameMode cycle[]
            = { GameMode::Tabla, GameMode::Gulbara, GameMode::Tapa, GameMode::Chelebi };
        return cycle[game % 4];
    }
    case 3:
        return GameMode::Gulbara;
    case 4:
        return GameMode::Tapa;
    case 5:
        return GameMode::Chelebi;
    default:
        return GameMode::Tabla;
    }
}

bool isCommand(const Record &record, char letter)
{
    return !record.command.isEmpty() && record.command.at(0) == letter;
}

// The digit at index i of a command (0-based; the letter is index 0).
int digitOf(const QByteArray &command, int i)
{
    return i < command.size() ? command.at(i) - '0' : -1;
}

// ---------------------------------------------------------------------------------------
// One scripted session.

struct Script
{
    int nameIndex; // into GameNames
    quint32 seed;
    int wholeGames; // games played to the last bear-off before the resigned one
    int throwsBeforeResign; // throws of the resigned game before its resignation
};

class Session
{
public:
    explicit Session(const Script &script)
        : m_script(script)
        , m_pickA(script.seed * 2 + 1)
        , m_pickB(script.seed * 2 + 2)
    {
        pair.keepTranscript();
        setGoldenDice(a, OpeningA, script.seed * 4 + 1);
        setGoldenDice(b, OpeningB, script.seed * 4 + 3);
    }

    // Wired record by record, the hosts named Иван and Петър.
    testsupport::EnginePair pair;
    Engine &a = pair.a;
    Engine &b = pair.b;
    const std::vector<SentRecord> &log = pair.transcript;
    QString error;

    const QString chatA = QStringLiteral("Здравей, Петър! Да играем — успех.");
    const QString chatB = QStringLiteral("Благодаря, Иване! Хвърляй зарове.");

    // Plays the whole script. False with error set when something went wrong.
    bool run()
    {
        pair.connect(GameNames[m_script.nameIndex]);
        a.sendChat(chatA);
        flush();

        const int resignedGame = m_script.wholeGames;
        for (int actions = 0; actions < 20000; ++actions) {
            if (!settle())
                return false;
            const int game = gamesStarted();
            if (game > resignedGame)
                return true; // the winner's "s" after the resignation has come through
            if (game == 0 && throwsInGame() == 5 && !m_chatSentB) {
                m_chatSentB = true;
                b.sendChat(chatB);
                flush();
                continue;
            }
            Engine *e = testsupport::mayAct(a) ? &a : testsupport::mayAct(b) ? &b : nullptr;
            if (!e)
                return fail(QStringLiteral("nobody can act"));
            if (game == resignedGame && e->turnState() == TurnState::Throw
                && throwsInGame() >= m_script.throwsBeforeResign) {
                if (!e->view().resignEnabled)
                    return fail(QStringLiteral("the resign button is off"));
                e->resign();
                continue;
            }
            if (!act(*e, e == &a ? m_pickA : m_pickB))
                return false;
        }
        return fail(QStringLiteral("the script did not end within its action bound"));
    }

    // The records one copy wrote, in order.
    QList<Record> records(int side) const
    {
        QList<Record> out;
        for (const SentRecord &s : log) {
            if (sideOf(s) == side)
                out << s.record;
        }
        return out;
    }

private:
    bool fail(const QString &why)
    {
        error = why + QStringLiteral("\nA: ") + testsupport::dumpState(a) + QStringLiteral("B: ")
            + testsupport::dumpState(b);
        return false;
    }

    // Every "s" starts a game; the first game starts with the session.
    int gamesStarted() const
    {
        int n = 0;
        for (const SentRecord &s : log)
            n += isCommand(s.record, 's');
        return n;
    }

    int throwsInGame() const
    {
        int n = 0;
        for (const SentRecord &s : log) {
            if (isCommand(s.record, 's'))
                n = 0;
            n += isCommand(s.record, 'n');
        }
        return n;
    }

    void flush() { pair.deliver(); }

    // Ticks both copies (delivering after each tick) until nothing moves, nothing is on its
    // way, no end-of-game period runs and no partner event waits to be played back.
    bool settle()
    {
        const QString bad = pair.settle(5000);
        return bad.isEmpty() || fail(bad);
    }

    // One action of the copy whose turn it is: a throw, or one move chosen among the legal
    // (die, row) pairs, left die before right die and rows 1..28 in order.
    bool act(Engine &e, std::mt19937 &pick)
    {
        if (e.turnState() == TurnState::Throw) {
            e.clickLeftDie();
            return e.animation().diceRolling
                || fail(QStringLiteral("a die click in tsThrow threw nothing"));
        }
        struct Choice
        {
            bool left;
            int row;
        };
        std::vector<Choice> choices;
        for (const bool left : { true, false }) {
            if (!(left ? e.dice().leftPlayable : e.dice().rightPlayable))
                continue;
            const int die = left ? e.dice().leftValue : e.dice().rightValue;
            for (int row = 1; row <= RowCount; ++row) {
                if (e.canMove(row, die))
                    choices.push_back({ left, row });
            }
        }
        if (choices.empty())
            return fail(QStringLiteral("a playable die but no legal move"));
        const Choice c = choices[pick() % choices.size()];

        // Take the chosen die on the pointer unless it is already there.
        const bool carried
            = e.dice().dieAttached && (c.left ? e.dice().leftSelected : e.dice().rightSelected);
        if (!carried) {
            if (c.left)
                e.clickLeftDie();
            else
                e.clickRightDie();
        }
        const int die = c.left ? e.dice().leftValue : e.dice().rightValue;
        if (!e.dice().dieAttached || e.dice().selectedValue != die)
            return fail(
                QStringLiteral("the %1 die was not attached").arg(c.left ? "left" : "right"));

        // Point at the row: the middle of a point on the board, the top checker on the bar.
        if (c.row <= 24) {
            const BoardRow &r = e.board()[c.row];
            e.movePointerOnBoard((r.left + r.right) / 2, (r.baseY + r.farY) / 2);
        } else {
            e.movePointerOnChecker(e.topChecker(c.row), 2, 2);
        }
        if (e.pointer().rowUnderPointer != c.row)
            return fail(QStringLiteral("the pointer is over row %1, not %2")
                            .arg(e.pointer().rowUnderPointer)
                            .arg(c.row));
        e.clickBoard();
        if (!e.animation().moveAnimating || !e.animation().moveIsMine
            || e.animation().moveFrom != c.row)
            return fail(QStringLiteral("a click on row %1 started no move").arg(c.row));
        return true;
    }

    Script m_script;
    std::mt19937 m_pickA, m_pickB;
    bool m_chatSentB = false;
};

// ---------------------------------------------------------------------------------------
// What the records show: a replay of every move on a board of sides (in A's numbering),
// and the counts of the events the scripts must contain.

struct Events
{
    int hits = 0;
    int pins = 0;
    int barEntries = 0;
    int bearOffs = 0;
    int doubles = 0;
    int chains = 0; // moves with a die above the thrown double, by the thrower
    int handOvers = 0;
    int handOversTakenUp = 0; // the partner's next record is a move of the double
    int resignations = 0;
    int newGames = 0;
    int newGameAfterResignation = 0; // an "s" from the partner of the one who resigned
    int gamesBorneOff = 0; // games that ended with fifteen checkers in a tray
    QString inconsistency;
};

Events replay(const std::vector<SentRecord> &log, int nameIndex)
{
    Events ev;
    std::array<std::vector<int>, RowCount + 1> rows; // sides, bottom to top
    int game = 0;
    GameMode mode = modeOfGame(nameIndex, 0);
    const auto setUp = [&] {
        for (auto &row : rows)
            row.clear();
        const auto put
            = [&](int side, int row, int count) { rows[row].insert(rows[row].end(), count, side); };
        switch (mode) {
        case GameMode::Gulbara:
            put(SideA, 24, 15);
            put(SideB, 12, 15);
            break;
        case GameMode::Tapa:
            put(SideA, 24, 15);
            put(SideB, 1, 15);
            break;
        default:
            put(SideA, 24, 2);
            put(SideA, 13, 5);
            put(SideA, 8, 3);
            put(SideA, 6, 5);
            put(SideB, 1, 2);
            put(SideB, 12, 5);
            put(SideB, 17, 3);
            put(SideB, 19, 5);
            break;
        }
    };
    setUp();

    std::array<int, 2> doubleThrown { 0, 0 }; // the double each side is playing, 0 if none
    std::array<bool, 2> handedOver { false, false }; // the side's partner owes its answer to an "o"
    int resignedBy = -1;
    const auto wrong = [&](const QString &what) {
        if (ev.inconsistency.isEmpty())
            ev.inconsistency = QStringLiteral("game %1: %2").arg(game + 1).arg(what);
    };

    for (size_t i = 0; i < log.size(); ++i) {
        const int side = sideOf(log[i]);
        const QByteArray &c = log[i].record.command;
        if (c.isEmpty())
            continue;
        if (handedOver[1 - side]) {
            // The partner finishes the double or, with nothing to play, throws (or resigns
            // instead): it never hands the turn back.
            handedOver[1 - side] = false;
            if (c.at(0) == 'm')
                ++ev.handOversTakenUp;
            else if (c.at(0) != 'n' && c.at(0) != 't')
                wrong(QStringLiteral("record %1 (%2) answers a hand-over")
                          .arg(i)
                          .arg(QString::fromLatin1(c)));
        }
        switch (c.at(0)) {
        case 'n':
            doubleThrown[side] = digitOf(c, 1) == digitOf(c, 2) ? digitOf(c, 1) : 0;
            ev.doubles += doubleThrown[side] != 0;
            break;
        case 'y':
        case 'o':
            doubleThrown[side] = 0;
            ev.handOvers += c.at(0) == 'o';
            handedOver[side] = c.at(0) == 'o';
            break;
        case 'm': {
            const int die = digitOf(c, 5);
            if (doubleThrown[side] != 0 && die > doubleThrown[side])
                ++ev.chains;
            const int from0 = digitOf(c, 1) * 10 + digitOf(c, 2);
            const int to0 = digitOf(c, 3) * 10 + digitOf(c, 4);
            const int from = side == SideA ? from0 : mirrorRow(mode, from0);
            const int to = side == SideA ? to0 : mirrorRow(mode, to0);
            if (!isValidRow(from) || !isValidRow(to) || rows[from].empty()
                || rows[from].back() != side) {
                wrong(QStringLiteral("record %1 (%2) moves no checker of its sender")
                          .arg(i)
                          .arg(QString::fromLatin1(c)));
                break;
            }
            rows[from].pop_back();
            ev.barEntries += from0 == MyBar;
            ev.bearOffs += to0 == MyTray;
            if (to <= 24 && !rows[to].empty() && rows[to].back() != side) {
                if (rows[to].size() != 1) {
                    wrong(QStringLiteral("record %1 (%2) lands on a blocked point")
                              .arg(i)
                              .arg(QString::fromLatin1(c)));
                } else if (mode == GameMode::Tapa) {
                    ++ev.pins; // the lone checker stays, pinned under the arriving one
                } else if (mode == GameMode::Gulbara) {
                    wrong(QStringLiteral("record %1 hits in Gulbara").arg(i));
                } else {
                    ++ev.hits;
                    const int hitSide = rows[to].back();
                    rows[to].clear();
                    // The hit checker's bar, in A's numbering.
                    rows[hitSide == SideA ? MyBar : PartnerBar].push_back(hitSide);
                }
            }
            rows[to].push_back(side);
            break;
        }
        case 't':
            ++ev.resignations;
            resignedBy = side;
            break;
        case 's':
            ++ev.newGames;
            if (resignedBy >= 0) {
                ev.newGameAfterResignation += side != resignedBy;
            } else if (rows[MyTray].size() == 15 || rows[PartnerTray].size() == 15) {
                ++ev.gamesBorneOff;
            } else {
                wrong(QStringLiteral("a new game before the last one ended"));
            }
            resignedBy = -1;
            doubleThrown = { 0, 0 };
            mode = modeOfGame(nameIndex, ++game);
            setUp();
            break;
        default:
            break;
        }
    }
    return ev;
}

// ---------------------------------------------------------------------------------------
// The transcript files: one record per line, its bytes in hex, then its fields.

QString rendering(const Record &record)
{
    QString out = QLatin1Char('|') + fromWire(record.command) + QLatin1Char('|');
    if (!record.gameName.isEmpty() || !record.text.isEmpty())
        out += fromWire(record.gameName) + QLatin1Char('|');
    if (!record.text.isEmpty())
        out += fromWire(record.text) + QLatin1Char('|');
    return out;
}

QString transcriptLine(const QByteArray &bytes, const Record &record)
{
    return QString::fromLatin1(bytes.toHex(' ')) + QStringLiteral("  ") + rendering(record);
}

QString goldenPath(const QString &tag, int side)
{
    return QStringLiteral(TABLA_GOLDEN_DIR "/%1.%2.txt").arg(tag, side == SideA ? "a" : "b");
}

struct ExpectedRecord
{
    QByteArray bytes;
    QString line; // as stored, for messages
};

// The records of a transcript file; false when it cannot be read or a line is not hex.
bool readTranscript(const QString &path, QList<ExpectedRecord> &out, QString &error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        error = QStringLiteral("cannot read %1 (TABLA_GOLDEN_WRITE=1 writes it)").arg(path);
        return false;
    }
    int lineNumber = 0;
    while (!file.atEnd()) {
        QByteArray raw = file.readLine();
        while (raw.endsWith('\n') || raw.endsWith('\r'))
            raw.chop(1);
        const QString line = QString::fromUtf8(raw);
        ++lineNumber;
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        const qsizetype end = line.indexOf(QStringLiteral("  |"));
        const QByteArray hex = line.left(end).toLatin1();
        const QByteArray bytes = QByteArray::fromHex(hex);
        if (end <= 0 || bytes.toHex(' ') != hex) {
            error = QStringLiteral("%1:%2 is not a record line").arg(path).arg(lineNumber);
            return false;
        }
        out << ExpectedRecord { bytes, line };
    }
    return true;
}

bool writeTranscript(const QString &path, const QString &header, const QList<Record> &records)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text))
        return false;
    QString text = header;
    for (const Record &record : records)
        text += transcriptLine(encodeRecord(record), record) + QLatin1Char('\n');
    return file.write(text.toUtf8()) >= 0;
}

} // namespace

class GoldenTest : public QObject
{
    Q_OBJECT

private slots:
    void wireTranscript_data();
    void wireTranscript();
};

void GoldenTest::wireTranscript_data()
{
    QTest::addColumn<QString>("tag");
    QTest::addColumn<int>("nameIndex");
    QTest::addColumn<quint32>("seed");
    QTest::addColumn<int>("wholeGames");
    QTest::addColumn<int>("throwsBeforeResign");

    // The series play three whole games (Tabla, Gulbara, Tapa), so the game changes twice
    // before the resigned fourth and once more with the "s" after it.
    QTest::newRow("mixed without chelebi")
        << QStringLiteral("mixed-without-chelebi") << 0 << 1u << 3 << 6;
    QTest::newRow("mixed with chelebi")
        << QStringLiteral("mixed-with-chelebi") << 1 << 2u << 3 << 7;
    QTest::newRow("tabla") << QStringLiteral("tabla") << 2 << 1u << 1 << 4;
    QTest::newRow("gulbara") << QStringLiteral("gulbara") << 3 << 1u << 1 << 5;
    QTest::newRow("tapa") << QStringLiteral("tapa") << 4 << 1u << 1 << 3;
    QTest::newRow("chelebi") << QStringLiteral("chelebi") << 5 << 17u << 1 << 6;
}

void GoldenTest::wireTranscript()
{
    QFETCH(QString, tag);
    QFETCH(int, nameIndex);
    QFETCH(quint32, seed);
    QFETCH(int, wholeGames);
    QFETCH(int, throwsBeforeResign);

    Session s({ nameIndex, seed, wholeGames, throwsBeforeResign });
    QVERIFY2(s.run(), qPrintable(s.error));

    // The handshake opens both transcripts: the initiator's game name and each side's own
    // name, in Windows-1251.
    const QList<Record> sentA = s.records(SideA);
    const QList<Record> sentB = s.records(SideB);
    QVERIFY(!sentA.isEmpty() && !sentB.isEmpty());
    const QByteArray gameName = toWire(GameNames[nameIndex]);
    QCOMPARE(sentA.first().command, QByteArray("a"));
    QCOMPARE(sentA.first().gameName, gameName);
    QCOMPARE(sentA.first().text, toWire(QStringLiteral("Иван")));
    QCOMPARE(sentB.first().command, QByteArray("a"));
    QCOMPARE(sentB.first().gameName, gameName);
    QCOMPARE(sentB.first().text, toWire(QStringLiteral("Петър")));
    QVERIFY(uchar(gameName.at(0)) >= 0xC0); // a Cyrillic capital, not UTF-8

    // A chat line each way, shown on the other copy.
    QCOMPARE(s.pair.hostB.partnerLines, QStringList { s.chatA });
    QCOMPARE(s.pair.hostA.partnerLines, QStringList { s.chatB });

    // The opening throws: a tie, thrown again.
    QList<QByteArray> openingA, openingB;
    for (const Record &r : sentA) {
        if (isCommand(r, 'f'))
            openingA << r.command;
    }
    for (const Record &r : sentB) {
        if (isCommand(r, 'f'))
            openingB << r.command;
    }
    QCOMPARE(openingA, (QList<QByteArray> { "f42", "f63" }));
    QCOMPARE(openingB, (QList<QByteArray> { "f51", "f21" }));

    const Events ev = replay(s.log, nameIndex);
    QVERIFY2(ev.inconsistency.isEmpty(), qPrintable(ev.inconsistency));
    bool tablaLike = false, gulbaraLike = false, tapa = false;
    for (int game = 0; game < wholeGames; ++game) {
        const GameMode mode = modeOfGame(nameIndex, game);
        tablaLike |= mode == GameMode::Tabla || mode == GameMode::Chelebi;
        gulbaraLike |= mode == GameMode::Gulbara || mode == GameMode::Chelebi;
        tapa |= mode == GameMode::Tapa;
    }
    const QString counts
        = QStringLiteral("hits %1, pins %2, bar entries %3, bear-offs %4, doubles %5, chains %6, "
                         "hand-overs %7")
              .arg(ev.hits)
              .arg(ev.pins)
              .arg(ev.barEntries)
              .arg(ev.bearOffs)
              .arg(ev.doubles)
              .arg(ev.chains)
              .arg(ev.handOvers)
        + QStringLiteral(" (%1 taken up by a move)").arg(ev.handOversTakenUp);
    QVERIFY2(ev.gamesBorneOff == wholeGames, qPrintable(counts));
    QVERIFY2(ev.bearOffs >= 15 * wholeGames, qPrintable(counts));
    QVERIFY2(ev.doubles > 0, qPrintable(counts));
    if (tablaLike)
        QVERIFY2(ev.hits > 0 && ev.barEntries > 0, qPrintable(counts));
    if (tapa)
        QVERIFY2(ev.pins > 0, qPrintable(counts));
    if (gulbaraLike)
        QVERIFY2(ev.chains > 0 && ev.handOversTakenUp > 0, qPrintable(counts));
    // One resignation, answered by the winner's next game; the game named by the series moved on.
    QCOMPARE(ev.resignations, 1);
    QCOMPARE(ev.newGameAfterResignation, 1);
    QCOMPARE(ev.newGames, wholeGames + 1);
    QCOMPARE(s.a.gameMode(), modeOfGame(nameIndex, wholeGames + 1));
    QCOMPARE(s.b.gameMode(), modeOfGame(nameIndex, wholeGames + 1));
    qDebug("records %lld / %lld; %s", qlonglong(sentA.size()), qlonglong(sentB.size()),
        qPrintable(counts));

    for (const int side : { SideA, SideB }) {
        const QList<Record> sent = side == SideA ? sentA : sentB;
        const QString path = goldenPath(tag, side);
        if (qEnvironmentVariableIntValue("TABLA_GOLDEN_WRITE") == 1) {
            const QString header
                = QStringLiteral("# %1: the records copy %2 writes, in order.\n"
                                 "# Recorded from the program before its engine was rebuilt; "
                                 "regenerate only for a deliberate change of the wire protocol.\n"
                                 "# Each line: the record's bytes in hex, then |command|game "
                                 "name|text| decoded from Windows-1251.\n")
                      .arg(GameNames[nameIndex],
                          side == SideA ? QStringLiteral("A (the initiator, Иван)")
                                        : QStringLiteral("B (its partner, Петър)"));
            QVERIFY2(writeTranscript(path, header, sent), qPrintable(path));
            qInfo("wrote %s: %lld records", qPrintable(path), qlonglong(sent.size()));
            continue;
        }
        QList<ExpectedRecord> expected;
        QString error;
        QVERIFY2(readTranscript(path, expected, error), qPrintable(error));
        const qsizetype n = std::max(expected.size(), sent.size());
        for (qsizetype i = 0; i < n; ++i) {
            const QByteArray actual = i < sent.size() ? encodeRecord(sent[i]) : QByteArray();
            if (i < expected.size() && i < sent.size() && expected[i].bytes == actual)
                continue;
            const QString message
                = QStringLiteral("%1, record %2 of %3 / %4 (recorded / now) differs:\n"
                                 "  recorded: %5\n  now:      %6")
                      .arg(path)
                      .arg(i + 1)
                      .arg(expected.size())
                      .arg(sent.size())
                      .arg(i < expected.size() ? expected[i].line : QStringLiteral("(none)"),
                          i < sent.size() ? transcriptLine(actual, sent[i])
                                          : QStringLiteral("(none)"));
            QFAIL(qPrintable(message));
        }
    }
}

QTEST_GUILESS_MAIN(GoldenTest)
#include "tst_golden.moc"
