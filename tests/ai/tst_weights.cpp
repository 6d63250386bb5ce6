// The network's weights file: the program's own file loads with the same weights and judges
// positions as before; a file that is cut short, of another version or game, or whose size does
// not fit the network's shape is refused with an empty network; a missing file too; and with
// no network the Master of Chelebi searches as it does in the other games.
#include "ai/evaluation.h"
#include "ai/network.h"
#include "ai/player.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>
#include <bit>
#include <limits>

using namespace tabla::model;
using tabla::ai::Chances;
using tabla::ai::Network;
using tabla::ai::NextAct;

Q_DECLARE_METATYPE(tabla::ai::NextAct::Kind)

namespace {

const QString ShippedPath = QStringLiteral(":/ai/networks/chelebi.weights");

Position parsed(const QString &text)
{
    QString error;
    const std::optional<Position> pos = Position::fromText(text, &error);
    if (!pos)
        qFatal("bad position %s: %s", qPrintable(text), qPrintable(error));
    return *pos;
}

void putField(QByteArray &file, int offset, quint32 value)
{
    qToLittleEndian(value, file.data() + offset);
}

bool samePlay(const Play &a, const Play &b)
{
    return a.position == b.position && a.end == b.end && a.moveCount == b.moveCount
        && std::equal(a.moveArray.begin(), a.moveArray.end(), b.moveArray.begin());
}

} // namespace

class TestWeights : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void shippedFileHoldsTheNetwork();
    void shippedNetworkJudgesAsBefore_data();
    void shippedNetworkJudgesAsBefore();
    void fileRoundTrip();
    void badFileIsRefused_data();
    void badFileIsRefused();
    void missingFileIsRefused();
    void masterWithoutNetworkSearches();
};

// The built-in file is Chelebi's network of 80 units without the features, and writing the
// loaded network again gives the file's bytes exactly: nothing is lost or rounded in reading.
// Nothing registers the built-in weights before a network is asked for; then they are there.
void TestWeights::initTestCase()
{
    QVERIFY(!QFile::exists(ShippedPath));
    QVERIFY(tabla::ai::registerShippedNetworks());
    QVERIFY(QFile::exists(ShippedPath));
}

// The shipped network is the one in the file.
void TestWeights::shippedFileHoldsTheNetwork()
{
    QFile file(ShippedPath);
    QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(file.errorString()));
    // Stored uncompressed, so that it is read where it lies in the program, not copied out.
    QVERIFY2(file.map(0, file.size()) != nullptr, "the built-in weights are compressed");
    const QByteArray bytes = file.readAll();
    QString error;
    const Network net = tabla::ai::loadNetwork(ShippedPath, GameMode::Chelebi, &error);
    QVERIFY2(!net.isEmpty(), qPrintable(error));
    QCOMPARE(net.hidden(), 80);
    QVERIFY(!net.withFeatures());
    QCOMPARE(net.data().size(), size_t(17523));
    QVERIFY(tabla::ai::weightsFile(net, GameMode::Chelebi) == bytes);
    QVERIFY(!tabla::ai::shippedNetwork(GameMode::Chelebi).isEmpty());
    QVERIFY(tabla::ai::shippedNetwork(GameMode::Chelebi).data() == net.data());
}

// The chances the shipped network gave for these positions when its weights were generated
// source, before they became a data file (pinned: the point is that nothing changed).
void TestWeights::shippedNetworkJudgesAsBefore_data()
{
    QTest::addColumn<QString>("position");
    QTest::addColumn<NextAct::Kind>("kind");
    QTest::addColumn<int>("die");
    QTest::addColumn<int>("moves");
    QTest::addColumn<float>("win");
    QTest::addColumn<float>("winMars");
    QTest::addColumn<float>("loseMars");

    const auto throwKind = NextAct::Kind::Throw;
    const auto stage = NextAct::Kind::Stage;
    const auto finish = NextAct::Kind::Finish;
    QTest::newRow("start, the partner throws")
        << "chelebi 24:m2 19:p5 17:p3 13:m5 12:p5 8:m3 6:m5 1:p2" << throwKind << 0 << 4
        << 0x1.00e57ep-1f << 0x1.251422p-2f << 0x1.1f7ba6p-2f;
    QTest::newRow("start, the partner plays 3-3")
        << "chelebi 24:m2 19:p5 17:p3 13:m5 12:p5 8:m3 6:m5 1:p2" << stage << 3 << 4
        << 0x1.28af0cp-2f << 0x1.e563cep-5f << 0x1.c543d6p-2f;
    QTest::newRow("race won, the partner finishes two of 5-5")
        << "chelebi 3:m2 2:m2 1:m mtray:m10 22:p5 12:p5 5:p5" << finish << 5 << 2 << 0x1.f86b46p-1f
        << 0x1.adfee4p-1f << 0x1.dd021p-18f;
    QTest::newRow("middle game, the partner throws")
        << "chelebi 20:m3 18:m2 11:m4 9:p4 7:m6 5:p3 2:p6 ptray:p2" << throwKind << 0 << 4
        << 0x1.39593ep-1f << 0x1.255bap-7f << 0x1.12cc0ap-3f;
    QTest::newRow("on the bar, the partner plays 3-3")
        << "chelebi mbar:m1 23:p2 16:m4 14:p3 10:m5 4:m5 3:p5 1:p5" << stage << 3 << 4
        << 0x1.e4eebep-2f << 0x1.019aa6p-2f << 0x1.2b4e6ep-2f;
}

void TestWeights::shippedNetworkJudgesAsBefore()
{
    QFETCH(QString, position);
    QFETCH(NextAct::Kind, kind);
    QFETCH(int, die);
    QFETCH(int, moves);
    QFETCH(float, win);
    QFETCH(float, winMars);
    QFETCH(float, loseMars);
    const Network &net = tabla::ai::shippedNetwork(GameMode::Chelebi);
    QVERIFY(!net.isEmpty());
    const Chances c = net.evaluate(parsed(position), NextAct { kind, die, moves });
    // The same weights and the same arithmetic: equal but for the last bits of exp().
    const float tolerance = 1e-6f;
    QVERIFY2(std::abs(c.win - win) < tolerance, qPrintable(QString::number(c.win, 'g', 9)));
    QVERIFY2(
        std::abs(c.winMars - winMars) < tolerance, qPrintable(QString::number(c.winMars, 'g', 9)));
    QVERIFY2(std::abs(c.loseMars - loseMars) < tolerance,
        qPrintable(QString::number(c.loseMars, 'g', 9)));
}

// A network written and read again, with and without the features, from memory and from a
// file on disk, is the same network.
void TestWeights::fileRoundTrip()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    for (bool withFeatures : { false, true }) {
        const Network net = Network::random(9, withFeatures, 0.5f, 11);
        const QByteArray bytes = tabla::ai::weightsFile(net, GameMode::Tapa);
        QString error;
        const Network read = tabla::ai::networkFromFile(bytes, GameMode::Tapa, &error);
        QVERIFY2(!read.isEmpty(), qPrintable(error));
        QCOMPARE(read.withFeatures(), withFeatures);
        QVERIFY(read.data() == net.data());

        const QString path = dir.filePath(QStringLiteral("tapa.weights"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        QCOMPARE(file.write(bytes), bytes.size());
        file.close();
        const Network loaded = tabla::ai::loadNetwork(path, GameMode::Tapa, &error);
        QVERIFY2(!loaded.isEmpty(), qPrintable(error));
        QVERIFY(loaded.data() == net.data());
    }
}

// Each row spoils a good file of a network of 6 units for Gulbara in one way.
void TestWeights::badFileIsRefused_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("reason");

    const QByteArray good
        = tabla::ai::weightsFile(Network::random(6, false, 0.5f, 2), GameMode::Gulbara);
    const int header = tabla::ai::WeightsHeaderSize;
    const int count = int((good.size() - header) / 4);
    auto changed = [&good](int offset, quint32 value) {
        QByteArray file = good;
        putField(file, offset, value);
        return file;
    };

    QTest::newRow("empty") << QByteArray() << "too short";
    QTest::newRow("cut in the header") << good.left(header - 1) << "too short";
    QTest::newRow("cut in the weights") << good.left(good.size() - 4) << "bytes";
    QTest::newRow("one byte short") << good.left(good.size() - 1) << "bytes";
    QTest::newRow("a byte too many") << good + '\0' << "bytes";
    QByteArray magic = good;
    magic[0] = 'X';
    QTest::newRow("wrong magic") << magic << "not a weights file";
    QTest::newRow("version 0") << changed(8, 0) << "version";
    QTest::newRow("a later version")
        << changed(8, tabla::ai::WeightsFormatVersion + 1) << "version";
    QTest::newRow("another game's network") << changed(12, quint32(GameMode::Tabla)) << "game";
    QTest::newRow("no hidden units") << changed(16, 0) << "hidden units";
    QTest::newRow("more hidden units than the network can have")
        << changed(16, tabla::ai::MaxHidden + 1) << "hidden units";
    QTest::newRow("an unknown flag") << changed(20, 2) << "flags";
    QTest::newRow("a count that does not fit the shape")
        << changed(24, quint32(count + 1)) << "weights, the shape has";
    // The count and the size agree, but a network of 7 units has more weights.
    QTest::newRow("units that do not fit the weights") << changed(16, 7) << "weights, the shape";
    // The features add inputs: the same weights are too few.
    QTest::newRow("the features flag without their weights")
        << changed(20, 1) << "weights, the shape";
    QTest::newRow("a weight that is not a number")
        << changed(header + 4 * 5, std::bit_cast<quint32>(std::numeric_limits<float>::quiet_NaN()))
        << "not a number";
    QTest::newRow("an infinite weight")
        << changed(good.size() - 4, std::bit_cast<quint32>(std::numeric_limits<float>::infinity()))
        << "not a number";
}

void TestWeights::badFileIsRefused()
{
    QFETCH(QByteArray, file);
    QFETCH(QString, reason);
    QString error;
    const Network net = tabla::ai::networkFromFile(file, GameMode::Gulbara, &error);
    QVERIFY(net.isEmpty());
    QVERIFY2(error.contains(reason), qPrintable(error));
    // An empty network judges nothing: even chances, no mars.
    const Chances c = net.evaluate(Position::start(GameMode::Gulbara), NextAct {});
    QCOMPARE(c.win, 0.5f);
    QCOMPARE(c.winMars, 0.0f);
}

void TestWeights::missingFileIsRefused()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    for (const QString &path :
        { dir.filePath(QStringLiteral("none.weights")), QStringLiteral(":/ai/networks/none") }) {
        QString error;
        QVERIFY(tabla::ai::loadNetwork(path, GameMode::Chelebi, &error).isEmpty());
        QVERIFY2(error.contains(QStringLiteral("cannot read")), qPrintable(error));
    }
}

// Without a network (what the program has when its file is refused), the Master of Chelebi
// searches with the game's hand-made weights, as in the other games: its choices are those of
// a Master told to use those weights. With the shipped network it chooses otherwise at times,
// so the comparison shows which of the two judged.
void TestWeights::masterWithoutNetworkSearches()
{
    const Network none;
    tabla::ai::Player withoutNetwork(tabla::ai::Level::Master, 3);
    withoutNetwork.setNetwork(&none);
    tabla::ai::Player byWeights(tabla::ai::Level::Master, 3);
    byWeights.setWeights(tabla::ai::defaultWeights(GameMode::Chelebi));
    tabla::ai::Player byNetwork(tabla::ai::Level::Master, 3);
    for (tabla::ai::Player *player : { &withoutNetwork, &byWeights, &byNetwork })
        player->setTimeLimit(std::chrono::hours(1));

    int differ = 0;
    for (const char *text : { "chelebi 24:m2 19:p5 17:p3 13:m5 12:p5 8:m3 6:m5 1:p2",
             "chelebi 20:m3 18:m2 11:m4 9:p4 7:m6 5:p3 2:p6 ptray:p2" }) {
        for (const auto &[die1, die2] : { std::pair { 3, 1 }, { 6, 4 }, { 5, 2 }, { 2, 2 } }) {
            tabla::ai::Task task;
            task.position = parsed(QLatin1String(text));
            task.die1 = die1;
            task.die2 = die2;
            const Play searched = withoutNetwork.choose(task);
            QVERIFY2(samePlay(searched, byWeights.choose(task)),
                qPrintable(
                    QStringLiteral("%1, %2-%3").arg(QLatin1String(text)).arg(die1).arg(die2)));
            if (!samePlay(searched, byNetwork.choose(task)))
                ++differ;
        }
    }
    QVERIFY2(differ > 0, "the network and the search agree on every task: the rows show nothing");
}

QTEST_GUILESS_MAIN(TestWeights)
#include "tst_weights.moc"
