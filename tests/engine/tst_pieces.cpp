// Checker and dice pictures, stacking of a row's checkers, and the composed board panel.
#include "engine/engine.h"

#include <QtTest>
#include <vector>

using namespace tabla;

Q_DECLARE_METATYPE(std::vector<int>)

namespace {

struct Disc
{
    QRgb outerPen, outerBrush, innerPen, innerBrush;
    int inset;
};
const Disc Dark { qRgb(0x2E, 0x27, 0x27), qRgb(0x1F, 0x18, 0x18), qRgb(0x2E, 0x27, 0x27),
    qRgb(0x1A, 0x13, 0x13), 9 };
const Disc Light { qRgb(0xD6, 0xC9, 0xB0), qRgb(0xE0, 0xD3, 0xBA), qRgb(0xF4, 0xD3, 0xBA),
    qRgb(0xCC, 0xBF, 0xA6), 8 };

const QRgb White = qRgb(0xFF, 0xFF, 0xFF);
const QRgb Black = qRgb(0, 0, 0);

// Pip centres of a die face, in the order centre, top-left, top-right, middle-left,
// middle-right, bottom-left, bottom-right; each is the middle of its box.
const QPoint PipCentres[7]
    = { { 10, 10 }, { 5, 5 }, { 15, 5 }, { 5, 10 }, { 15, 10 }, { 5, 15 }, { 15, 15 } };
// Which of those pips each face 1..6 shows.
const bool FacePips[7][7] = {
    {},
    { true, false, false, false, false, false, false },
    { false, true, false, false, false, false, true },
    { true, true, false, false, false, false, true },
    { false, true, true, false, false, true, true },
    { true, true, true, false, false, true, true },
    { false, true, true, true, true, true, true },
};

// A board painted at the default size, as the game window has it before any session.
struct Table
{
    Engine e;
    Table() { e.drawBoard(); }
    void put(int row, std::initializer_list<int> ids)
    {
        int s = 1;
        for (int id : ids)
            e.setSlot(row, s++, quint8(id));
    }
};

QRgb opaque(QRgb c)
{
    return c | 0xFF000000u;
}

// The face value a die picture shows, judged by its seven pip centres; 0 when no face fits.
int faceOf(const QImage &die)
{
    const QRgb face = opaque(die.pixel(0, 0));
    for (int value = 1; value <= 6; ++value) {
        bool fits = true;
        for (int p = 0; p < 7; ++p)
            fits = fits && ((opaque(die.pixel(PipCentres[p])) != face) == FacePips[value][p]);
        if (fits)
            return value;
    }
    return 0;
}

// The same judged on a die painted `scale` times larger at a device pixel ratio: the pip
// centres are the middles of their scaled pixels, in device pixels.
int faceOf(const QImage &die, qreal scale)
{
    const qreal ratio = die.devicePixelRatio();
    const auto at = [&](QPoint designed) {
        return QPoint(
            int((designed.x() + 0.5) * scale * ratio), int((designed.y() + 0.5) * scale * ratio));
    };
    const QRgb face = opaque(die.pixel(0, 0));
    for (int value = 1; value <= 6; ++value) {
        bool fits = true;
        for (int p = 0; p < 7; ++p)
            fits = fits && ((opaque(die.pixel(at(PipCentres[p]))) != face) == FacePips[value][p]);
        if (fits)
            return value;
    }
    return 0;
}

} // namespace

class TestPieces : public QObject
{
    Q_OBJECT

private slots:
    void noPicturesBeforeTheFirstSession();
    void checkerDiscs_data();
    void checkerDiscs();
    void newSessionAsInitiatorRepaintsOwnCheckersLight();
    void dieFaces_data();
    void dieFaces();
    void dieWithoutFaceIsHidden_data();
    void dieWithoutFaceIsHidden();
    void drawDieNeverShowsAHiddenDie();
    void showDiceRandomFacesIgnoreTheRightValue();
    void showDiceActivity_data();
    void showDiceActivity();
    void layoutRow_data();
    void layoutRow();
    void layoutRowOutsideTheBoardChangesNothing_data();
    void layoutRowOutsideTheBoardChangesNothing();
    void layoutRowWithGapOrForeignValueStaysInsideTheImages();
    void renderPanelZOrder();
    void picturesOnAScaledScreenCarryItsPixels();
    void diceGrowWithTheBoard_data();
    void diceGrowWithTheBoard();
    void diceStandApartOnALargeBoard();
    void resizedBoardPaintsTheShownDiceAgain();
    void renderPanelBeforeTheFirstSessionShowsOnlyTheBoard();
};

void TestPieces::noPicturesBeforeTheFirstSession()
{
    Table t;
    for (int id = 1; id <= CheckerIdCount; ++id)
        QVERIFY(t.e.view().checker[id].picture.isNull());
    QVERIFY(t.e.view().dieLeft.picture.isNull());
    QVERIFY(t.e.view().dieRight.picture.isNull());
    QVERIFY(t.e.view().phantomDie.picture.isNull());
}

void TestPieces::checkerDiscs_data()
{
    QTest::addColumn<bool>("initiator");
    QTest::addColumn<int>("id");
    QTest::addColumn<bool>("light");
    QTest::newRow("initiator, own first checker light") << true << 1 << true;
    QTest::newRow("initiator, own last checker light") << true << 15 << true;
    QTest::newRow("initiator, partner's first checker dark") << true << 16 << false;
    QTest::newRow("initiator, partner's last checker dark") << true << 30 << false;
    QTest::newRow("not initiator, own first checker dark") << false << 1 << false;
    QTest::newRow("not initiator, own last checker dark") << false << 15 << false;
    QTest::newRow("not initiator, partner's first checker light") << false << 16 << true;
    QTest::newRow("not initiator, partner's last checker light") << false << 30 << true;
}

void TestPieces::checkerDiscs()
{
    QFETCH(bool, initiator);
    QFETCH(int, id);
    QFETCH(bool, light);
    Table t;
    t.e.setInitiator(initiator);
    t.e.createCheckers();
    const ImageState &image = t.e.view().checker[id];
    QCOMPARE(image.tag, id);
    QCOMPARE(image.picture.size(), QSize(35, 35));
    QVERIFY(image.picture.hasAlphaChannel());

    // Outer box (0, 0, 35, 35) covers pixels 0..34; the pen is the disc's edge.
    const Disc &d = light ? Light : Dark;
    const QImage &pic = image.picture;
    QCOMPARE(pic.pixel(0, 17), d.outerPen);
    QCOMPARE(pic.pixel(34, 17), d.outerPen);
    QCOMPARE(pic.pixel(17, 0), d.outerPen);
    QCOMPARE(pic.pixel(17, 34), d.outerPen);
    QCOMPARE(pic.pixel(4, 17), d.outerBrush);
    QCOMPARE(pic.pixel(17, 30), d.outerBrush);
    QCOMPARE(pic.pixel(d.inset, 17), d.innerPen);
    QCOMPARE(pic.pixel(17, d.inset), d.innerPen);
    QCOMPARE(pic.pixel(17, 17), d.innerBrush);
    QCOMPARE(pic.pixel(d.inset + 3, 17), d.innerBrush);
    // Outside the disc nothing shows.
    QCOMPARE(qAlpha(pic.pixel(0, 0)), 0);
    QCOMPARE(qAlpha(pic.pixel(34, 0)), 0);
    QCOMPARE(qAlpha(pic.pixel(0, 34)), 0);
    QCOMPARE(qAlpha(pic.pixel(34, 34)), 0);
    QCOMPARE(qAlpha(pic.pixel(3, 3)), 0);
}

void TestPieces::newSessionAsInitiatorRepaintsOwnCheckersLight()
{
    Table t;
    t.e.setInitiator(false);
    t.e.createCheckers();
    QCOMPARE(t.e.view().checker[1].picture.pixel(17, 17), Dark.innerBrush);
    QCOMPARE(t.e.view().checker[16].picture.pixel(17, 17), Light.innerBrush);

    t.e.setInitiator(true);
    t.e.createCheckers();
    for (int id = 1; id <= 15; ++id) {
        QCOMPARE(t.e.view().checker[id].picture.pixel(17, 17), Light.innerBrush);
        QCOMPARE(t.e.view().checker[id].picture.pixel(4, 17), Light.outerBrush);
    }
    for (int id = 16; id <= 30; ++id)
        QCOMPARE(t.e.view().checker[id].picture.pixel(17, 17), Dark.innerBrush);
}

void TestPieces::dieFaces_data()
{
    QTest::addColumn<int>("value");
    QTest::addColumn<bool>("active");
    for (int value = 1; value <= 6; ++value) {
        QTest::addRow("%d active", value) << value << true;
        QTest::addRow("%d inactive", value) << value << false;
    }
}

void TestPieces::dieFaces()
{
    QFETCH(int, value);
    QFETCH(bool, active);
    Table t;
    const ImageState &die = t.e.view().dieLeft;
    t.e.drawDie(Engine::DieImage::Left, value, active);
    QVERIFY(die.visible);
    const QImage &pic = die.picture;
    QCOMPARE(pic.size(), QSize(20, 19));
    QVERIFY(!pic.hasAlphaChannel());

    const QRgb face = active ? White : Black;
    const QRgb pip = active ? Black : White;
    for (QPoint corner :
        { QPoint(0, 0), QPoint(19, 0), QPoint(0, 18), QPoint(19, 18), QPoint(10, 1) })
        QCOMPARE(opaque(pic.pixel(corner)), face);
    for (int p = 0; p < 7; ++p) {
        const QRgb expected = FacePips[value][p] ? pip : face;
        QVERIFY2(opaque(pic.pixel(PipCentres[p])) == expected,
            qPrintable(QStringLiteral("pip %1 of face %2").arg(p).arg(value)));
        if (FacePips[value][p]) {
            // Every pip has a black outline on its box's left edge, so a white pip on a
            // black die is a smaller dot than a black pip on a white one.
            QCOMPARE(opaque(pic.pixel(PipCentres[p] + QPoint(-2, 0))), Black);
            QCOMPARE(opaque(pic.pixel(PipCentres[p] + QPoint(-1, 0))), pip);
            // The box's right edge is excluded: its last column is outline, the next is face.
            QCOMPARE(opaque(pic.pixel(PipCentres[p] + QPoint(1, 0))), Black);
            QCOMPARE(opaque(pic.pixel(PipCentres[p] + QPoint(2, 0))), face);
        }
    }
    QCOMPARE(faceOf(pic), value);
}

void TestPieces::dieWithoutFaceIsHidden_data()
{
    QTest::addColumn<int>("value");
    QTest::addColumn<bool>("active");
    QTest::newRow("0 active") << 0 << true;
    QTest::newRow("7 active") << 7 << true;
    QTest::newRow("-1 inactive") << -1 << false;
    QTest::newRow("255 active") << 255 << true;
    QTest::newRow("0 inactive") << 0 << false;
}

void TestPieces::dieWithoutFaceIsHidden()
{
    QFETCH(int, value);
    QFETCH(bool, active);
    Table t;
    const ImageState &die = t.e.view().dieRight;
    t.e.drawDie(Engine::DieImage::Right, value, active);
    QVERIFY(!die.visible);
    // The blank face is painted, and no pip anywhere.
    QCOMPARE(die.picture.size(), QSize(20, 19));
    const QRgb face = active ? White : Black;
    for (int y = 0; y < 19; ++y)
        for (int x = 0; x < 20; ++x)
            QCOMPARE(opaque(die.picture.pixel(x, y)), face);
}

void TestPieces::drawDieNeverShowsAHiddenDie()
{
    Table t;
    const ImageState &die = t.e.view().phantomDie;
    t.e.setUpView([](View &v) { v.phantomDie.visible = false; });
    t.e.drawDie(Engine::DieImage::Phantom, 4, true);
    QVERIFY(!die.visible);
    QCOMPARE(faceOf(die.picture), 4);
}

void TestPieces::showDiceRandomFacesIgnoreTheRightValue()
{
    Table t;
    std::vector<int> bounds;
    std::vector<int> draws { 250, 599 }; // 250 div 100 + 1 = 3, 599 div 100 + 1 = 6
    t.e.setRandom([&](int n) {
        bounds.push_back(n);
        const int v = draws.front();
        draws.erase(draws.begin());
        return v;
    });
    t.e.showDice(0, 5);
    QCOMPARE(bounds, (std::vector<int> { 600, 600 }));
    QCOMPARE(faceOf(t.e.view().dieLeft.picture), 3);
    QCOMPARE(faceOf(t.e.view().dieRight.picture), 6);

    // The lowest draw gives a 1.
    draws = { 0, 99 };
    t.e.showDice(0, 5);
    QCOMPARE(faceOf(t.e.view().dieLeft.picture), 1);
    QCOMPARE(faceOf(t.e.view().dieRight.picture), 1);
}

void TestPieces::showDiceActivity_data()
{
    QTest::addColumn<int>("rollTick");
    QTest::addColumn<bool>("leftPlayable");
    QTest::addColumn<bool>("rightPlayable");
    QTest::addColumn<bool>("leftActive");
    QTest::addColumn<bool>("rightActive");
    QTest::newRow("rolling: both active") << 3 << false << false << true << true;
    QTest::newRow("left playable only") << 0 << true << false << true << false;
    QTest::newRow("right playable only") << 0 << false << true << false << true;
    QTest::newRow("neither playable") << 0 << false << false << false << false;
    QTest::newRow("both playable") << 0 << true << true << true << true;
}

void TestPieces::showDiceActivity()
{
    QFETCH(int, rollTick);
    QFETCH(bool, leftPlayable);
    QFETCH(bool, rightPlayable);
    QFETCH(bool, leftActive);
    QFETCH(bool, rightActive);
    Table t;
    bool randomUsed = false;
    t.e.setRandom([&randomUsed](int) {
        randomUsed = true;
        return 0;
    });
    t.e.setUpAnimation([&](Animation &a) { a.rollTick = quint8(rollTick); });
    t.e.setUpDice([&](DiceState &d) {
        d.leftPlayable = leftPlayable;
        d.rightPlayable = rightPlayable;
    });
    t.e.showDice(5, 2);
    QCOMPARE(faceOf(t.e.view().dieLeft.picture), 5);
    QCOMPARE(faceOf(t.e.view().dieRight.picture), 2);
    QCOMPARE(opaque(t.e.view().dieLeft.picture.pixel(0, 0)), leftActive ? White : Black);
    QCOMPARE(opaque(t.e.view().dieRight.picture.pixel(0, 0)), rightActive ? White : Black);
    QVERIFY2(!randomUsed, "random faces only when the left value is 0");
}

void TestPieces::layoutRow_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("left");
    QTest::addColumn<std::vector<int>>("tops");

    QTest::newRow("one on row 1") << 1 << 1 << 12 << std::vector<int> { 404 };
    QTest::newRow("five on row 1, edge to edge")
        << 1 << 5 << 12 << std::vector<int> { 404, 369, 334, 299, 264 };
    QTest::newRow("six on row 1, overlapping")
        << 1 << 6 << 12 << std::vector<int> { 404, 376, 348, 320, 292, 264 };
    std::vector<int> fifteenDown;
    for (int j = 0; j < 15; ++j)
        fifteenDown.push_back(404 - 9 * j); // last top 278
    QTest::newRow("fifteen on row 1") << 1 << 15 << 12 << fifteenDown;
    QTest::newRow("five on row 13") << 13 << 5 << 442 << std::vector<int> { 12, 47, 82, 117, 152 };
    QTest::newRow("three on row 25") << 25 << 3 << 227 << std::vector<int> { 12, 43, 74 };
    std::vector<int> fifteenTray;
    for (int j = 0; j < 15; ++j)
        fifteenTray.push_back(333 + 3 * j); // 333 to 375
    QTest::newRow("fifteen on row 28") << 28 << 15 << 227 << fifteenTray;
    QTest::newRow("two on row 7") << 7 << 2 << 257 << std::vector<int> { 404, 369 };
}

void TestPieces::layoutRow()
{
    QFETCH(int, row);
    QFETCH(int, count);
    QFETCH(int, left);
    QFETCH(std::vector<int>, tops);
    Table t;
    // Ids in the order of the stack; descending ids show the stack order is by slot, not id.
    for (int s = 1; s <= count; ++s)
        t.e.setSlot(row, s, quint8(16 - s));
    t.e.setUpView([&](View &v) {
        v.checker[16].left = -7; // a checker of another row keeps its place
        v.checker[16].top = -9;
    });
    t.e.layoutRow(row);
    for (int s = 1; s <= count; ++s) {
        const ImageState &image = t.e.view().checker[16 - s];
        QCOMPARE(image.left, left);
        QCOMPARE(image.top, tops[size_t(s - 1)]);
    }
    QCOMPARE(t.e.view().checker[16].left, -7);
    QCOMPARE(t.e.view().checker[16].top, -9);
}

void TestPieces::layoutRowOutsideTheBoardChangesNothing_data()
{
    QTest::addColumn<int>("row");
    QTest::newRow("row 0") << 0;
    QTest::newRow("row 29") << 29;
    QTest::newRow("row -1") << -1;
    QTest::newRow("row 255") << 255;
    QTest::newRow("empty row 5") << 5;
}

void TestPieces::layoutRowOutsideTheBoardChangesNothing()
{
    QFETCH(int, row);
    Table t;
    // The unused element 0 of the board holds checkers, so a layout of row 0 would move them.
    t.e.setSlot(0, 1, 1);
    t.e.setSlot(0, 2, 2);
    for (int id = 1; id <= CheckerIdCount; ++id) {
        t.e.setUpView([&](View &v) {
            v.checker[id].left = 1000 + id;
            v.checker[id].top = 2000 + id;
        });
    }
    t.e.layoutRow(row);
    for (int id = 1; id <= CheckerIdCount; ++id) {
        QCOMPARE(t.e.view().checker[id].left, 1000 + id);
        QCOMPARE(t.e.view().checker[id].top, 2000 + id);
    }
}

void TestPieces::layoutRowWithGapOrForeignValueStaysInsideTheImages()
{
    // A row whose slots have a gap or hold a value that is no checker id: the real checkers
    // are stacked by their place among the occupied slots and nothing else is touched.
    Table t;
    t.put(1, { 3, 0, 5 });
    t.e.setUpView([&](View &v) { v.checker[0].top = 777; });
    t.e.layoutRow(1);
    QCOMPARE(t.e.view().checker[3].top, 404);
    QCOMPARE(t.e.view().checker[5].top, 369); // two checkers: raw -98, edge to edge
    QCOMPARE(t.e.view().checker[0].top, 777);

    t.put(13, { 4, 200, 6 });
    t.e.layoutRow(13);
    QCOMPARE(t.e.view().checker[4].top, 12);
    QCOMPARE(t.e.view().checker[6].top, 82); // third of three: raw 65, edge to edge at 35
    QCOMPARE(t.e.view().checker[0].top, 777);
}

void TestPieces::renderPanelZOrder()
{
    Table t;
    t.e.setInitiator(true);
    t.e.createCheckers();
    t.put(1, { 1 });
    t.e.layoutRow(1); // checker 1 at (12, 404), light
    t.e.drawDie(Engine::DieImage::Right, 1, true);
    t.e.setUpView([&](View &v) {
        v.dieRight.left = 12; // under the checker's top-left corner
        v.dieRight.top = 404;
    });
    t.e.drawDie(Engine::DieImage::Left, 2, false);
    t.e.setUpView([&](View &v) {
        v.dieLeft.left = 32; // over the checker's right part
        v.dieLeft.top = 414;
    });

    const QImage panel = t.e.renderPanel();
    QCOMPARE(panel.size(), QSize(491, 452));
    // Through the checker's transparent corner the white face of dieRight shows.
    QCOMPARE(opaque(panel.pixel(12, 404)), White);
    // Where the disc covers dieRight, the checker wins.
    QCOMPARE(opaque(panel.pixel(12 + 4, 404 + 17)), Light.outerBrush);
    QCOMPARE(opaque(panel.pixel(12 + 17, 404 + 17)), Light.innerBrush);
    // dieLeft (inactive, black face) lies over the checker.
    QCOMPARE(opaque(panel.pixel(32 + 1, 414 + 1)), Black);
    QCOMPARE(opaque(panel.pixel(42, 421)), Black);
    // Its pips: top-left at (5, 5) white.
    QCOMPARE(opaque(panel.pixel(32 + 5, 414 + 5)), White);

    // A hidden die is not drawn: the checker shows again.
    t.e.setUpView([&](View &v) { v.dieLeft.visible = false; });
    const QImage hidden = t.e.renderPanel();
    QCOMPARE(opaque(hidden.pixel(42, 421)), Light.outerBrush); // checker pixel (30, 17)

    // The phantom die lies over dieLeft.
    t.e.setUpView([&](View &v) { v.dieLeft.visible = true; });
    t.e.drawDie(Engine::DieImage::Phantom, 1, true);
    t.e.setUpView([&](View &v) {
        v.phantomDie.left = 32;
        v.phantomDie.top = 414;
    });
    QCOMPARE(opaque(t.e.renderPanel().pixel(32 + 1, 414 + 1)), White);

    // Of two overlapping checkers the higher id is on top, whatever the stack order.
    t.e.setUpView([&](View &v) {
        v.checker[20].left = 12;
        v.checker[20].top = 404;
    });
    QCOMPARE(opaque(t.e.renderPanel().pixel(12 + 17, 404 + 17)), Dark.innerBrush);
}

void TestPieces::renderPanelBeforeTheFirstSessionShowsOnlyTheBoard()
{
    // No checker or die has a picture yet; the board sits at (3, 1) on the olive panel.
    Table t;
    const QImage panel = t.e.renderPanel();
    const QRgb olive = qRgb(0x80, 0x80, 0x00);
    QCOMPARE(opaque(panel.pixel(0, 0)), olive);
    QCOMPARE(opaque(panel.pixel(2, 300)), olive);
    QCOMPARE(opaque(panel.pixel(100, 450)), olive); // the board covers y = 1 to 449
    for (int y = 0; y < 449; y += 7)
        for (int x = 0; x < 489; x += 5)
            QCOMPARE(opaque(panel.pixel(3 + x, 1 + y)), opaque(t.e.view().tableImage.pixel(x, y)));
}

// On a 2x screen the board, checkers and dice keep their logical sizes and places but carry
// twice the pixels each way, so the window draws them crisp instead of enlarged.
void TestPieces::picturesOnAScaledScreenCarryItsPixels()
{
    Engine e;
    e.setPixelRatio(2.0);
    e.drawBoard();
    QCOMPARE(e.view().tableImage.size(), QSize(978, 898));
    QCOMPARE(e.view().tableImage.deviceIndependentSize().toSize(), QSize(489, 449));
    QCOMPARE(e.geometry().pointWidth, 37); // geometry stays logical
    // The centre line (logical x 243..245) is black across both device columns of x 244.
    QCOMPARE(e.view().tableImage.pixelColor(488, 400), QColor(Qt::black));
    QCOMPARE(e.view().tableImage.pixelColor(489, 400), QColor(Qt::black));
    QCOMPARE(e.view().tableImage.pixelColor(2 * 60, 2 * 200), QColor(0x96, 0x55, 0x44)); // field

    e.createCheckers();
    const QImage &checker = e.view().checker[1].picture;
    QCOMPARE(checker.size(), QSize(70, 70));
    QCOMPARE(checker.deviceIndependentSize().toSize(), QSize(35, 35));
    QCOMPARE(checker.pixelColor(0, 0).alpha(), 0); // the corner stays transparent
    QCOMPARE(checker.pixelColor(35, 35), QColor(0x1A, 0x13, 0x13)); // dark inner ring

    e.drawDie(Engine::DieImage::Left, 1, true);
    const QImage &die = e.view().dieLeft.picture;
    QCOMPARE(die.size(), QSize(40, 38));
    QCOMPARE(die.deviceIndependentSize().toSize(), QSize(20, 19));
    QCOMPARE(die.pixelColor(20, 20), QColor(Qt::black)); // the centre pip
    QCOMPARE(die.pixelColor(4, 4), QColor(Qt::white)); // the face
}

// The dice keep their designed 20 x 19 pixels up to the default board's points (37 pixels) and
// grow with wider points; they are painted at that size on the device pixels, so their pips
// grow too and their edges stay sharp (a die scaled up from its small picture would blur
// each edge over several pixels).
void TestPieces::diceGrowWithTheBoard_data()
{
    QTest::addColumn<QSize>("board");
    QTest::addColumn<qreal>("ratio");
    QTest::addColumn<QSize>("die"); // logical
    QTest::addColumn<qreal>("scale"); // points / 37
    QTest::newRow("default board") << QSize(489, 449) << 1.0 << QSize(20, 19) << 1.0;
    // Points of (327 - 42) / 12 = 23 pixels: the dice do not shrink.
    QTest::newRow("smallest board") << QSize(327, 300) << 1.0 << QSize(20, 19) << 1.0;
    // Points of (1400 - 42) / 12 = 113 pixels: 20 and 19 times 113 / 37.
    QTest::newRow("maximised board") << QSize(1400, 1000) << 1.0 << QSize(61, 58) << 113 / 37.0;
    // Points of 79 pixels, on a screen of scale 2: 20 and 19 times 79 / 37.
    QTest::newRow("larger board at 2") << QSize(1000, 700) << 2.0 << QSize(43, 41) << 79 / 37.0;
}

void TestPieces::diceGrowWithTheBoard()
{
    QFETCH(QSize, board);
    QFETCH(qreal, ratio);
    QFETCH(QSize, die);
    QFETCH(qreal, scale);
    Engine e;
    e.setPixelRatio(ratio);
    e.drawBoard(board.width(), board.height());
    for (int value = 1; value <= 6; ++value) {
        for (bool active : { true, false }) {
            e.drawDie(Engine::DieImage::Right, value, active);
            const QImage &pic = e.view().dieRight.picture;
            QCOMPARE(pic.deviceIndependentSize().toSize(), die);
            QCOMPARE(pic.size(), die * ratio);
            QCOMPARE(faceOf(pic, scale), value);
        }
    }
    // Face 1, active: across the middle the row is white, the pip black and 4 designed pixels
    // wide, white again; between them at most two blended pixels an edge.
    e.drawDie(Engine::DieImage::Right, 1, true);
    const QImage &pic = e.view().dieRight.picture;
    const int y = int(10 * scale * ratio);
    int black = 0;
    int blended = 0;
    for (int x = 0; x < pic.width(); ++x) {
        const QRgb c = opaque(pic.pixel(x, y));
        black += c == Black ? 1 : 0;
        blended += c != Black && c != White ? 1 : 0;
    }
    QVERIFY2(blended <= 4, qPrintable(QStringLiteral("%1 blended pixels").arg(blended)));
    const qreal pipWidth = 4 * scale * ratio;
    QVERIFY2(qAbs(black - pipWidth) <= 2,
        qPrintable(QStringLiteral("pip %1 pixels wide, not %2").arg(black).arg(pipWidth)));
}

// Larger dice stand as far apart as the designed ones, scaled: they never cover each other,
// at the start of a session nor once thrown, and they stay on their half of the board.
void TestPieces::diceStandApartOnALargeBoard()
{
    Engine e;
    e.drawBoard(1400, 1000);
    e.startSession();
    const auto apart = [&] {
        const ImageState &left = e.view().dieLeft;
        const ImageState &right = e.view().dieRight;
        return right.left >= left.left + left.picture.deviceIndependentSize().width()
            && right.left + right.picture.deviceIndependentSize().width() < 1400
            && left.top + left.picture.deviceIndependentSize().height() < 1000 && left.top > 0;
    };
    QCOMPARE(e.view().dieLeft.picture.deviceIndependentSize().toSize(), QSize(61, 58));
    QVERIFY(apart());
    QVERIFY(e.view().dieLeft.left > 700); // this player's half
    // A throw, played out tick by tick until the dice land.
    e.setDiceSource([] { return 3; });
    e.restoreOpening(false);
    e.restoreTurnState(TurnState::Throw);
    e.throwDice();
    for (int i = 0; i < 40 && e.animation().diceRolling; ++i)
        e.tick();
    QVERIFY(!e.animation().diceRolling);
    QVERIFY(apart());
    QVERIFY(e.view().dieLeft.left > 700);
}

// The window grows with dice on the board: they are painted again at their new size, with the
// faces they showed.
void TestPieces::resizedBoardPaintsTheShownDiceAgain()
{
    Engine e;
    e.drawBoard();
    e.startSession(); // both dice show a 6
    e.drawDie(Engine::DieImage::Right, 2, false);
    e.resizeBoard(1400, 1000);
    QCOMPARE(e.view().dieLeft.picture.deviceIndependentSize().toSize(), QSize(61, 58));
    QCOMPARE(faceOf(e.view().dieLeft.picture, 113 / 37.0), 6);
    QCOMPARE(opaque(e.view().dieLeft.picture.pixel(0, 0)), White);
    QCOMPARE(faceOf(e.view().dieRight.picture, 113 / 37.0), 2);
    QCOMPARE(opaque(e.view().dieRight.picture.pixel(0, 0)), Black); // still inactive
    // And back: the designed pictures.
    e.resizeBoard(489, 449);
    Engine fresh;
    fresh.drawBoard();
    fresh.drawDie(Engine::DieImage::Left, 6, true);
    QCOMPARE(e.view().dieLeft.picture, fresh.view().dieLeft.picture);
}

QTEST_APPLESS_MAIN(TestPieces)
#include "tst_pieces.moc"
