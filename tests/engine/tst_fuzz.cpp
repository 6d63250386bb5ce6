// Hostile and broken input from the partner: random bytes, random records and mutations of
// real game traffic are fed through a RecordReader into a copy caught in every turn state,
// during animations and during the end-of-game period, with timer ticks and the copy's own
// player acting in between. The copy must never crash, its board must stay sound, and what
// the dispatcher lets into the engine must stay within the ranges the engine relies on.
#include "enginepair.h"

#include <QTest>
#include <algorithm>
#include <map>
#include <memory>

using namespace tabla;
using namespace tabla::testsupport;

namespace {

enum Target { Waiting, Throw, Play, FinishDouble, DiceRoll, MoveRun, GameOver };
enum Stream { RandomBytes, RandomRecords, MutatedTraffic };

bool reached(const Engine &e, Target target)
{
    switch (target) {
    case Waiting:
        return e.turnState() == TurnState::Waiting && !animating(e)
            && !e.animation().gameOverShowing && !e.firstThrowPhase();
    case Throw:
        return e.turnState() == TurnState::Throw && !animating(e) && !e.firstThrowPhase();
    case Play:
        return e.turnState() == TurnState::Play && !animating(e);
    case FinishDouble:
        return e.turnState() == TurnState::FinishDouble && !animating(e);
    case DiceRoll:
        return e.animation().diceRolling && e.animation().rollTick > 2;
    case MoveRun:
        return e.animation().moveAnimating && e.animation().moveStep > 3;
    case GameOver:
        return e.animation().gameOverShowing && e.animation().gameOverTick > 3;
    }
    return false;
}

// Plays both copies (each acting as soon as it may, records delivered at once, both timers
// ticking) until B is in the target state. False if it is not reached within the bound.
bool driveUntil(EnginePair &t, Target target, long long maxTicks)
{
    for (long long i = 0; i < maxTicks; ++i) {
        if (reached(t.b, target))
            return true;
        if (t.playerA->wantsToAct())
            t.playerA->act();
        if (reached(t.b, target))
            return true;
        if (t.playerB->wantsToAct())
            t.playerB->act();
        if (!t.playerA->error().isEmpty() || !t.playerB->error().isEmpty())
            return false;
        t.deliver();
        if (reached(t.b, target))
            return true;
        t.tick();
    }
    return false;
}

// Everything the engine holds from the partner stays in range.
QString checkSound(const Engine &e)
{
    QString bad = boardFault(e);
    if (!bad.isEmpty())
        return bad;
    if (e.turnState() > TurnState::Lost)
        return QStringLiteral("TurnState %1").arg(int(e.turnState()));
    if (e.gameMode() > GameMode::Chelebi)
        return QStringLiteral("GameMode %1").arg(int(e.gameMode()));
    if (e.animation().moveFrom < 0 || e.animation().moveFrom > RowCount || e.animation().moveTo < 0
        || e.animation().moveTo > RowCount)
        return QStringLiteral("move rows %1 -> %2")
            .arg(e.animation().moveFrom)
            .arg(e.animation().moveTo);
    // 7 is where a Gulbara doubles sequence ends after the 6-6.
    auto dieOk = [](int v) { return v >= 0 && v <= 7; };
    if (!dieOk(e.dice().leftValue) || !dieOk(e.dice().rightValue) || !dieOk(e.dice().selectedValue))
        return QStringLiteral("dice %1 %2 selected %3")
            .arg(e.dice().leftValue)
            .arg(e.dice().rightValue)
            .arg(e.dice().selectedValue);
    if (e.dice().partnerLeft < 0 || e.dice().partnerLeft > 6 || e.dice().partnerRight < 0
        || e.dice().partnerRight > 6 || e.dice().partnerMoveDie < 0 || e.dice().partnerMoveDie > 6)
        return QStringLiteral("partner dice %1 %2 move die %3")
            .arg(e.dice().partnerLeft)
            .arg(e.dice().partnerRight)
            .arg(e.dice().partnerMoveDie);
    for (const PartnerEvent &ev : e.eventQueue()) {
        switch (ev.kind) {
        case PartnerEventKind::FirstThrow:
        case PartnerEventKind::Throw:
            if (!isValidDie(ev.left) || !isValidDie(ev.right))
                return QStringLiteral("queued throw %1-%2").arg(ev.left).arg(ev.right);
            break;
        case PartnerEventKind::Move:
            if (!isValidRow(ev.from) || !isValidRow(ev.to) || !isValidDie(ev.die))
                return QStringLiteral("queued move %1 -> %2 die %3")
                    .arg(ev.from)
                    .arg(ev.to)
                    .arg(ev.die);
            break;
        case PartnerEventKind::HandOver:
            if (!isValidDie(ev.handOver.value) || ev.handOver.count > 9)
                return QStringLiteral("queued hand-over %1 count %2")
                    .arg(ev.handOver.value)
                    .arg(ev.handOver.count);
            break;
        case PartnerEventKind::TurnPassed:
            break;
        default:
            return QStringLiteral("queued event of kind %1").arg(int(ev.kind));
        }
    }
    return {};
}

// Splits a stream of encoded records at each record start.
QList<QByteArray> splitRecords(const QByteArray &stream)
{
    QList<QByteArray> out;
    qsizetype start = 0;
    for (qsizetype i = 1; i <= stream.size(); ++i) {
        if (i == stream.size() || stream[i] == '\x10') {
            out << stream.mid(start, i - start);
            start = i;
        }
    }
    return out;
}

class Generator
{
public:
    explicit Generator(quint32 seed)
        : m_rng(seed)
    { }

    int uniform(int lo, int hi)
    {
        return lo >= hi ? lo : std::uniform_int_distribution<int>(lo, hi)(m_rng);
    }

    char interestingByte()
    {
        static const char framing[]
            = { '\x10', '\x1a', '\x1b', '\x1c', '\x1d', '\x00', '\x09', '\x1f', '\x7f' };
        static const char letters[] = "acfmnostyACz";
        switch (uniform(0, 4)) {
        case 0:
            return framing[uniform(0, int(sizeof framing) - 1)];
        case 1:
            return letters[uniform(0, int(sizeof letters) - 2)];
        case 2:
            return char('0' + uniform(0, 9));
        case 3:
            return char(uniform(0xC0, 0xFF)); // Cyrillic in Windows-1251
        default:
            return char(uniform(0, 255));
        }
    }

    QByteArray randomBytes(int n)
    {
        QByteArray out;
        for (int i = 0; i < n; ++i)
            out += interestingByte();
        return out;
    }

    // A well-framed record with a command letter and arguments that may or may not make
    // sense: rows and dice near and beyond their ranges, letters where digits belong.
    QByteArray randomRecord(const Engine *target = nullptr)
    {
        // Moves, throws and turn hand-overs most often; a resignation or a new handshake
        // ends the state being probed, so those come rarely.
        static const char letters[] = "mmmmmmnnnyyyooffsstac";
        QByteArray command(1, letters[uniform(0, int(sizeof letters) - 2)]);
        const int args = uniform(0, 8);
        for (int i = 0; i < args; ++i)
            command += uniform(0, 5) == 0 ? interestingByte() : char('0' + uniform(0, 9));
        if (command[0] == 'o' && uniform(0, 1))
            command = "o" + QByteArray::number(uniform(0, 9)) + QByteArray::number(uniform(0, 9))
                + (uniform(0, 1) ? "yn" : "ny") + (uniform(0, 1) ? "yy" : "nn");
        if (command[0] == 'm' && uniform(0, 1))
            command = QStringLiteral("m%1%2%3")
                          .arg(uniform(0, 30), 2, 10, QLatin1Char('0'))
                          .arg(uniform(0, 30), 2, 10, QLatin1Char('0'))
                          .arg(uniform(0, 7))
                          .toLatin1();
        if (command[0] == 'm' && target && uniform(0, 1))
            command = plausibleMove(*target);
        Record record;
        record.setCommand(command);
        if (uniform(0, 9) == 0)
            record.setGameName(toWire(GameNames[size_t(uniform(0, 5))]));
        if (uniform(0, 9) == 0)
            record.setText(randomBytes(uniform(0, 300)).replace('\x10', 'x'));
        return encodeRecord(record);
    }

    // A move of one of the partner's checkers as the partner's copy would write it (in its
    // own numbering), by a random die to where that die takes it, legal or not.
    QByteArray plausibleMove(const Engine &e)
    {
        std::vector<int> rows;
        for (int r = 1; r <= PartnerBar; ++r) {
            if (isPartners(e.topChecker(r)) && r != PartnerTray)
                rows.push_back(r);
        }
        if (rows.empty())
            return "m24186";
        const int local = rows[size_t(uniform(0, int(rows.size()) - 1))];
        int from;
        if (local == PartnerBar)
            from = MyBar;
        else if (e.gameMode() == GameMode::Gulbara)
            from = local > 12 ? local - 12 : local + 12;
        else
            from = 25 - local;
        const int die = uniform(1, 6);
        const int to = from == MyBar ? 25 - die : (from - die <= 0 ? MyTray : from - die);
        return QStringLiteral("m%1%2%3")
            .arg(from, 2, 10, QLatin1Char('0'))
            .arg(to, 2, 10, QLatin1Char('0'))
            .arg(die)
            .toLatin1();
    }

    // A stretch of real traffic with a few mutations applied.
    QByteArray mutate(const QByteArray &traffic, const QByteArray &other)
    {
        const QList<QByteArray> records = splitRecords(traffic);
        QByteArray out;
        if (records.isEmpty())
            return out;
        const int from = uniform(0, int(records.size()) - 1);
        const int count = uniform(1, 12);
        QList<QByteArray> piece = records.mid(from, count);
        if (piece.size() > 1 && uniform(0, 3) == 0)
            piece.swapItemsAt(uniform(0, int(piece.size()) - 1), uniform(0, int(piece.size()) - 1));
        if (uniform(0, 3) == 0)
            piece.insert(uniform(0, int(piece.size())), piece[uniform(0, int(piece.size()) - 1)]);
        for (const QByteArray &r : piece)
            out += r;
        const int mutations = uniform(0, 4);
        for (int i = 0; i < mutations && !out.isEmpty(); ++i) {
            const int at = uniform(0, int(out.size()) - 1);
            switch (uniform(0, 6)) {
            case 0:
                out[at] = char(out[at] ^ (1 << uniform(0, 7)));
                break;
            case 1:
                out[at] = interestingByte();
                break;
            case 2:
                out.insert(at, interestingByte());
                break;
            case 3:
                out.remove(at, uniform(1, 6));
                break;
            case 4:
                out.insert(at, out.mid(at, uniform(1, 20)));
                break;
            case 5:
                if (!other.isEmpty()) {
                    const int o = uniform(0, int(other.size()) - 1);
                    out.insert(at, other.mid(o, uniform(1, 40)));
                }
                break;
            default:
                if (out[at] >= '0' && out[at] <= '9')
                    out[at] = char('0' + uniform(0, 9));
                break;
            }
        }
        return out;
    }

private:
    std::mt19937 m_rng;
};

// Real traffic of whole games, as each copy received it.
struct Corpus
{
    QByteArray toB; // what A sent
    QByteArray toA; // what B sent
};

} // namespace

class FuzzTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void hostileInputInEveryState_data();
    void hostileInputInEveryState();
    void randomBytesBeforeAnySession();

private:
    std::map<QString, Corpus> m_corpus;
};

void FuzzTest::initTestCase()
{
    quint32 seed = 77;
    for (const QString &name : { QStringLiteral("Обикновенна табла"), QStringLiteral("Гюлбаара"),
             QStringLiteral("Тапа"), QStringLiteral("Смесена табла с челеби") }) {
        EnginePair t(++seed);
        t.hostA.logging = true;
        t.hostB.logging = true;
        t.connect(name);
        const QString bad = t.runLockstep(2);
        QVERIFY2(bad.isEmpty(), qPrintable(bad));
        m_corpus[name] = { t.hostA.sentLog, t.hostB.sentLog };
        QVERIFY(t.hostA.sentLog.size() > 100);
    }
}

void FuzzTest::hostileInputInEveryState_data()
{
    QTest::addColumn<QString>("gameName");
    QTest::addColumn<int>("target");
    QTest::addColumn<int>("stream");
    QTest::addColumn<quint32>("seed");

    struct Row
    {
        const char *tag;
        Target target;
        const char *game;
    };
    const Row rows[] = {
        { "waiting", Waiting, "Обикновенна табла" },
        { "throw", Throw, "Тапа" },
        { "play", Play, "Обикновенна табла" },
        { "finish double", FinishDouble, "Гюлбаара" },
        { "dice rolling", DiceRoll, "Тапа" },
        { "move running", MoveRun, "Обикновенна табла" },
        { "end of game", GameOver, "Смесена табла с челеби" },
    };
    const char *streams[] = { "random bytes", "random records", "mutated traffic" };
    quint32 seed = 300;
    for (const Row &r : rows) {
        for (int s = 0; s < 3; ++s) {
            ++seed;
            QTest::addRow("%s, %s, %u", r.tag, streams[s], seed)
                << QString::fromUtf8(r.game) << int(r.target) << s << seed;
        }
    }
}

void FuzzTest::hostileInputInEveryState()
{
    QFETCH(QString, gameName);
    QFETCH(int, target);
    QFETCH(int, stream);
    QFETCH(quint32, seed);

    // Reach the state with a fair game first; a doubles hand-over can take a few seeds.
    std::unique_ptr<EnginePair> t;
    bool reached = false;
    for (quint32 s = seed; s < seed + 40 && !reached; ++s) {
        t = std::make_unique<EnginePair>(s, EnginePair::WholeRecords);
        t->playerA->resignPerMille = target == GameOver ? 100 : 0;
        t->playerB->resignPerMille = 0;
        t->connect(gameName);
        reached = driveUntil(*t, Target(target), 40000);
    }
    QVERIFY2(reached, "the target state was not reached");
    QVERIFY2(checkSound(t->b).isEmpty(), qPrintable(checkSound(t->b)));

    // From now on B hears only the hostile stream; what B sends goes nowhere.
    Engine &b = t->b;
    const Corpus &corpus = m_corpus[gameName.startsWith(QStringLiteral("Смесена"))
            ? QStringLiteral("Смесена табла с челеби")
            : gameName];
    Generator g(seed * 31u + 5);
    RecordReader reader;
    int records = 0;
    int partnerMoves = 0; // partner moves the fuzzed stream got played back
    QByteArray letters;
    for (int round = 0; round < 150; ++round) {
        QByteArray bytes;
        switch (Stream(stream)) {
        case RandomBytes:
            bytes = g.randomBytes(g.uniform(1, 120));
            break;
        case RandomRecords:
            for (int i = g.uniform(1, 4); i > 0; --i)
                bytes
                    += g.uniform(0, 5) == 0 ? g.randomBytes(g.uniform(1, 10)) : g.randomRecord(&b);
            break;
        case MutatedTraffic:
            bytes = g.mutate(corpus.toB, corpus.toA);
            break;
        }
        while (!bytes.isEmpty()) {
            const QByteArray piece = bytes.left(g.uniform(1, 64));
            bytes.remove(0, piece.size());
            reader.feed(piece, [&](const Record &record) {
                ++records;
                if (!record.command.isEmpty() && !letters.contains(record.command[0]))
                    letters += record.command[0];
                b.handleRecord(record);
                const QString bad = checkSound(b);
                QVERIFY2(bad.isEmpty(),
                    qPrintable(QStringLiteral("after record \"%1\": %2\n%3")
                                   .arg(QString::fromLatin1(record.command.toPercentEncoding()),
                                       bad, dumpState(b))));
            });
            if (QTest::currentTestFailed())
                return;
        }
        for (int i = g.uniform(0, 60); i > 0; --i) {
            if (b.timerEnabled())
                b.tick();
            partnerMoves += b.animation().moveAnimating && !b.animation().moveIsMine
                && b.animation().moveStep == 10;
            if (t->playerB->wantsToAct() && g.uniform(0, 9) == 0)
                t->playerB->act();
            const QString bad = checkSound(b);
            QVERIFY2(bad.isEmpty(), qPrintable(bad + QStringLiteral("\n") + dumpState(b)));
        }
        t->hostB.wire.clear();
        QVERIFY(reader.pending() <= RecordReader::MaxTail);
    }
    QVERIFY(records > 0);
    std::sort(letters.begin(), letters.end());
    qDebug("%d records (commands %s), %d partner moves played back, ends in %s", records,
        letters.constData(), partnerMoves, qPrintable(turnStateName(b.turnState())));
}

// A copy that has never started a session gets garbage and random records: nothing starts
// moving on an empty board, and a handshake in the stream starts a sound session.
void FuzzTest::randomBytesBeforeAnySession()
{
    for (quint32 seed = 1; seed <= 20; ++seed) {
        LoopbackHost host;
        Engine e(&host);
        seedDice(e, seed);
        e.drawBoard();
        Generator g(seed);
        RecordReader reader;
        for (int round = 0; round < 100; ++round) {
            const QByteArray bytes
                = g.uniform(0, 1) ? g.randomBytes(g.uniform(1, 100)) : g.randomRecord();
            reader.feed(bytes, [&](const Record &record) { e.handleRecord(record); });
            for (int i = 0; i < 30 && e.timerEnabled(); ++i)
                e.tick();
            const QString bad = checkSound(e);
            QVERIFY2(bad.isEmpty(), qPrintable(QStringLiteral("seed %1: %2").arg(seed).arg(bad)));
        }
    }
}

QTEST_GUILESS_MAIN(FuzzTest)
#include "tst_fuzz.moc"
