// Board geometry (sizes, row rectangles, hit test) and the painted board picture.
#include "engine/engine.h"

#include <QPainter>
#include <QtMath>
#include <QtTest>
#include <climits>

using namespace tabla;

namespace {

// qRgb gives fully opaque values and the tests compare pixels exactly, so a small change to a
// painted colour fails them. Frame is also the colour of the points and of one shade in each star,
// so a match on it does not tell those parts apart.
const QRgb Field = qRgb(0x96, 0x55, 0x44);
const QRgb Frame = qRgb(0x68, 0x3A, 0x2C);
const QRgb Hinge = qRgb(0x9A, 0x90, 0x36);
const QRgb StarLight = qRgb(0xA6, 0x65, 0x44);
const QRgb Black = qRgb(0, 0, 0);

} // namespace

// Qt Test runs the private slots as tests and feeds each one the table built by the slot of the
// same name ending in _data. Every test makes its own Engine, so no board state passes from one
// test, or one table row, to the next.
class TestGeometry : public QObject
{
    Q_OBJECT

private slots:
    void defaultSizes();
    void defaultRectangles_data();
    void defaultRectangles();
    void nonDefaultSize_data();
    void nonDefaultSize();
    void rowAt_data();
    void rowAt();
    void rowAtEveryRowCentre();
    void rowAtBeforeDrawBoardFindsNothingOffOrigin();
    void boardColours_data();
    void boardColours();
    void lowerTipsReachMarginFurtherThanUpperTips();
    void nonDefaultSizeColours();
    void degenerateSizeComputesGeometryWithoutPainting();
    void compactBoardHasTheSamePixels_data();
    void compactBoardHasTheSamePixels();
};

// Without arguments drawBoard makes a 489 x 449 board. The expected unit is (449 - 20) div 4 = 107
// and the point width (489 - 42) div 12 = 37; both divisions drop a remainder.
void TestGeometry::defaultSizes()
{
    Engine e;
    e.drawBoard();
    QCOMPARE(e.geometry().boardMargin, 10);
    QCOMPARE(e.geometry().pointUnit, 107);
    QCOMPARE(e.geometry().pointWidth, 37);
    QCOMPARE(e.geometry().boardWidth, 489);
    QCOMPARE(e.geometry().boardHeight, 449);
    QCOMPARE(e.view().tableImage.size(), QSize(489, 449));
}

void TestGeometry::defaultRectangles_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("left");
    QTest::addColumn<int>("right");
    QTest::addColumn<int>("baseY");
    QTest::addColumn<int>("farY");

    // Columns of the twelve points from left to right; rows 1..12 at the bottom, 24..13 on top.
    const int lefts[12] = { 12, 49, 86, 123, 160, 197, 257, 294, 331, 368, 405, 442 };
    const int rights[12] = { 47, 84, 121, 158, 195, 232, 292, 329, 366, 403, 440, 477 };
    // Each column holds one lower and one upper row whose numbers add up to 25: c = 0 gives rows 1
    // and 24, c = 11 gives 12 and 13. Lefts step by the point width 37, except from 197 to 257,
    // where the middle column lies between.
    for (int c = 0; c < 12; ++c) {
        const int bottom = c + 1;
        const int top = 24 - c;
        QTest::addRow("row %d", bottom) << bottom << lefts[c] << rights[c] << 439 << 242;
        QTest::addRow("row %d", top) << top << lefts[c] << rights[c] << 10 << 207;
    }
    // The four middle rows share one column, (489 - 37) div 2 = 226, which gives left 227 and
    // right 263. They are stacked in steps of 107 from y = 10, each starting where the one before
    // ends. The last ends at 438, not 439, because of the remainder lost in 429 div 4.
    QTest::newRow("row 25 PartnerTray") << 25 << 227 << 263 << 10 << 117;
    QTest::newRow("row 26 PartnerBar") << 26 << 227 << 263 << 117 << 224;
    QTest::newRow("row 27 MyBar") << 27 << 227 << 263 << 224 << 331;
    QTest::newRow("row 28 MyTray") << 28 << 227 << 263 << 331 << 438;
}

void TestGeometry::defaultRectangles()
{
    QFETCH(int, row);
    QFETCH(int, left);
    QFETCH(int, right);
    QFETCH(int, baseY);
    QFETCH(int, farY);
    Engine e;
    // The slot is filled before painting, so that the last check can tell whether drawBoard, which
    // writes the rectangles into the same row objects, also touched their contents.
    e.setSlot(row, 1, 5);
    e.drawBoard();
    QCOMPARE(e.board()[row].left, left);
    QCOMPARE(e.board()[row].right, right);
    QCOMPARE(e.board()[row].baseY, baseY);
    QCOMPARE(e.board()[row].farY, farY);
    QVERIFY2(e.board()[row].slot(1) == 5, "painting the board must leave the checkers alone");
}

void TestGeometry::nonDefaultSize_data()
{
    // 600 x 500: M = 10, U = 480 div 4 = 120, P = 558 div 12 = 46, D = 15 + 230 = 245,
    // W div 2 = 300, middle column (600 - 46) div 2 = 277.
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("left");
    QTest::addColumn<int>("right");
    QTest::addColumn<int>("baseY");
    QTest::addColumn<int>("farY");
    // Row 1 runs from 12 to 12 + 46 - 2 = 56, and row 6 starts five widths further on, at 12 + 230
    // = 242. Row 7 starts at 300 + 13 = 313. Bottom rows go from 490 up by D to 245, top rows from
    // 10 down by D to 255, so at this size the two areas overlap in height.
    QTest::newRow("row 1") << 1 << 12 << 56 << 490 << 245;
    QTest::newRow("row 6") << 6 << 242 << 286 << 490 << 245;
    QTest::newRow("row 7") << 7 << 313 << 357 << 490 << 245;
    QTest::newRow("row 12") << 12 << 543 << 587 << 490 << 245;
    QTest::newRow("row 13") << 13 << 543 << 587 << 10 << 255;
    QTest::newRow("row 18") << 18 << 313 << 357 << 10 << 255;
    QTest::newRow("row 19") << 19 << 242 << 286 << 10 << 255;
    QTest::newRow("row 24") << 24 << 12 << 56 << 10 << 255;
    // Here 480 divides by 4 exactly, so the stack of four ends at 490, level with the base of the
    // bottom rows, unlike at the default size.
    QTest::newRow("row 25") << 25 << 278 << 323 << 10 << 130;
    QTest::newRow("row 26") << 26 << 278 << 323 << 130 << 250;
    QTest::newRow("row 27") << 27 << 278 << 323 << 250 << 370;
    QTest::newRow("row 28") << 28 << 278 << 323 << 370 << 490;
}

void TestGeometry::nonDefaultSize()
{
    QFETCH(int, row);
    QFETCH(int, left);
    QFETCH(int, right);
    QFETCH(int, baseY);
    QFETCH(int, farY);
    Engine e;
    e.drawBoard(600, 500);
    QCOMPARE(e.geometry().boardWidth, 600);
    QCOMPARE(e.geometry().boardHeight, 500);
    QCOMPARE(e.geometry().boardMargin, 10);
    QCOMPARE(e.geometry().pointUnit, 120);
    QCOMPARE(e.geometry().pointWidth, 46);
    QCOMPARE(e.view().tableImage.size(), QSize(600, 500));
    QCOMPARE(e.board()[row].left, left);
    QCOMPARE(e.board()[row].right, right);
    QCOMPARE(e.board()[row].baseY, baseY);
    QCOMPARE(e.board()[row].farY, farY);
}

// The expected row 0 means that no row was hit. The table relies on the default size, where the
// rectangles are those listed in defaultRectangles_data.
void TestGeometry::rowAt_data()
{
    QTest::addColumn<int>("x");
    QTest::addColumn<int>("y");
    QTest::addColumn<int>("row");

    // Edges are inclusive.
    QTest::newRow("row 1 left/base corner") << 12 << 439 << 1;
    QTest::newRow("row 1 right/far corner") << 47 << 242 << 1;
    QTest::newRow("row 13 right/base corner") << 477 << 10 << 13;
    QTest::newRow("row 13 left/far corner") << 442 << 207 << 13;
    QTest::newRow("row 24 top-left corner") << 12 << 10 << 24;
    QTest::newRow("row 12 bottom-right corner") << 477 << 439 << 12;
    QTest::newRow("row 6 right edge") << 232 << 300 << 6;
    QTest::newRow("row 7 left edge") << 257 << 300 << 7;
    QTest::newRow("row 19 far edge") << 200 << 207 << 19;
    QTest::newRow("row 18 base edge") << 260 << 10 << 18;

    // Gaps and places where no point lies.
    QTest::newRow("gap between rows 1 and 2") << 48 << 400 << 0;
    // Row 24 ends at x = 47 and row 23 starts at 49, so 48 is the single column of pixels that
    // belongs to neither.
    QTest::newRow("gap between rows 23 and 24") << 48 << 50 << 0;
    QTest::newRow("gap between rows 11 and 12") << 441 << 400 << 0;
    // The upper areas end at y = 207 and the lower ones start at 242. 208 and 241 are the first
    // and last lines between them, which catches an error of one pixel at either edge.
    QTest::newRow("between upper and lower areas, top") << 30 << 208 << 0;
    QTest::newRow("between upper and lower areas, bottom") << 30 << 241 << 0;
    QTest::newRow("left of row 1") << 11 << 400 << 0;
    QTest::newRow("right of row 12") << 478 << 400 << 0;
    QTest::newRow("between rows 6 and 7, left") << 233 << 400 << 0;
    QTest::newRow("between rows 6 and 7, right") << 256 << 400 << 0;
    // Both points lie inside rectangles that drawBoard did set, those of rows 27 and 25. The hit
    // test must therefore leave out the middle rows by number; checking rectangles alone would
    // find them.
    QTest::newRow("middle column MyBar is no target") << 245 << 250 << 0;
    QTest::newRow("middle column PartnerTray is no target") << 245 << 50 << 0;
    QTest::newRow("bottom frame below row 1") << 30 << 440 << 0;
    QTest::newRow("top frame above row 24") << 30 << 9 << 0;

    // Far outside the image.
    QTest::newRow("far left") << -100000 << 400 << 0;
    QTest::newRow("far below") << 30 << 100000 << 0;
    // At the ends of the int range a hit test that subtracts an edge from the coordinate would
    // overflow, while plain comparisons stay correct. The mixed cases keep one coordinate valid,
    // so that each axis is tested by itself.
    QTest::newRow("INT_MIN corner") << INT_MIN << INT_MIN << 0;
    QTest::newRow("INT_MAX corner") << INT_MAX << INT_MAX << 0;
    QTest::newRow("INT_MIN x, row 1 y") << INT_MIN << 439 << 0;
    QTest::newRow("row 1 x, INT_MAX y") << 12 << INT_MAX << 0;
    QTest::newRow("row 24 x, INT_MIN y") << 12 << INT_MIN << 0;
}

void TestGeometry::rowAt()
{
    QFETCH(int, x);
    QFETCH(int, y);
    QFETCH(int, row);
    Engine e;
    e.drawBoard();
    QCOMPARE(e.rowAt(x, y), row);
}

void TestGeometry::rowAtEveryRowCentre()
{
    // The middle of each point's stacking area maps back to that point.
    Engine e;
    e.drawBoard();
    const int lefts[12] = { 12, 49, 86, 123, 160, 197, 257, 294, 331, 368, 405, 442 };
    for (int c = 0; c < 12; ++c) {
        // A point's area is 35 wide, so left + 17 is its middle: 12 + 17 = 29 for row 1. The
        // heights 340 and 108 are the middles of 242 to 439 and of 10 to 207.
        const int x = lefts[c] + 17;
        QCOMPARE(e.rowAt(x, 340), c + 1);
        QCOMPARE(e.rowAt(x, 108), 24 - c);
    }
}

// The origin is left out on purpose: edges are inclusive, so a rectangle of zeros would contain
// (0, 0).
void TestGeometry::rowAtBeforeDrawBoardFindsNothingOffOrigin()
{
    // All rectangles are zero until the board is painted.
    Engine e;
    QCOMPARE(e.rowAt(12, 439), 0);
    QCOMPARE(e.rowAt(245, 250), 0);
}

void TestGeometry::boardColours_data()
{
    QTest::addColumn<int>("x");
    QTest::addColumn<int>("y");
    QTest::addColumn<QRgb>("colour");

    QTest::newRow("field left of the left star") << 30 << 224 << Field;
    QTest::newRow("field between two lower point tips") << 48 << 330 << Field;
    QTest::newRow("field beside a lower point near its base") << 13 << 330 << Field;
    QTest::newRow("field in the right half") << 470 << 300 << Field;
    QTest::newRow("left frame") << 4 << 224 << Frame;
    QTest::newRow("top frame") << 100 << 4 << Frame;
    QTest::newRow("bottom frame") << 100 << 445 << Frame;
    QTest::newRow("right frame") << 485 << 224 << Frame;
    QTest::newRow("inner frame of the left half") << 238 << 224 << Frame;
    QTest::newRow("inner frame of the right half") << 250 << 224 << Frame;
    QTest::newRow("lower point of row 1") << 29 << 420 << Frame;
    QTest::newRow("upper point of row 24") << 29 << 30 << Frame;
    QTest::newRow("lower point of row 12") << 461 << 420 << Frame;
    QTest::newRow("upper point of row 18") << 275 << 30 << Frame;
    QTest::newRow("centre line") << 244 << 224 << Black;
    QTest::newRow("centre line near the bottom") << 244 << 440 << Black;
    QTest::newRow("button-face mark") << 244 << 2 << qRgb(0xF0, 0xF0, 0xF0);
    QTest::newRow("upper hinge") << 244 << 80 << Hinge;
    QTest::newRow("lower hinge") << 244 << 370 << Hinge;

    // Star centres (120, 224) and (364, 224), arm length 53; one point near the centroid of
    // each of the eight triangles.
    const struct
    {
        const char *name;
        int dx, dy;
        bool firstShade;
    } triangles[] = {
        { "T1", -21, -3, true },
        { "T2", 3, -21, true },
        { "T3", 21, 3, true },
        { "T4", -3, 21, true },
        { "T5", -3, -21, false },
        { "T6", 21, -3, false },
        { "T7", 3, 21, false },
        { "T8", -21, 3, false },
    };
    // The right star is the left one moved by 244 with its two shades swapped. T1, for example, is
    // Frame at (99, 221) on the left and StarLight at (343, 221) on the right.
    for (const auto &t : triangles) {
        QTest::addRow("left star %s", t.name)
            << 120 + t.dx << 224 + t.dy << (t.firstShade ? Frame : StarLight);
        QTest::addRow("right star %s", t.name)
            << 364 + t.dx << 224 + t.dy << (t.firstShade ? StarLight : Frame);
    }
}

void TestGeometry::boardColours()
{
    QFETCH(int, x);
    QFETCH(int, y);
    QFETCH(QRgb, colour);
    Engine e;
    e.drawBoard();
    // The alpha byte is forced to opaque to match the qRgb constants, so only the colour itself
    // decides the result.
    const QRgb actual = e.view().tableImage.pixel(x, y) | 0xFF000000u;
    QVERIFY2(actual == colour,
        qPrintable(QStringLiteral("pixel (%1, %2) is %3, expected %4")
                       .arg(x)
                       .arg(y)
                       .arg(actual, 8, 16)
                       .arg(colour, 8, 16)));
}

void TestGeometry::lowerTipsReachMarginFurtherThanUpperTips()
{
    // Along the axis of rows 1 and 24 (x = 11 + 37 div 2 = 29) the field runs from just below
    // the upper tip (y = 117) to just above the lower tip (y = 449 - 20 - 107 = 322).
    Engine e;
    e.drawBoard();
    const QImage &img = e.view().tableImage;
    int up = 224;
    // The walk starts at mid-height on plain field, left of the star, and stops at the first pixel
    // of another colour, which is the tip. The bound keeps it inside the picture if no tip is
    // found.
    while (up > 0 && (img.pixel(29, up) | 0xFF000000u) == Field)
        --up;
    int down = 224;
    while (down < 448 && (img.pixel(29, down) | 0xFF000000u) == Field)
        ++down;
    QCOMPARE(up, 117);
    QCOMPARE(down, 322);
    // The lower point is 439 - 322 = 117 high and the upper one 117 - 10 = 107, so the lower one
    // is longer by exactly the margin of 10.
    QCOMPARE((439 - down) - (up - 10), 10);
}

void TestGeometry::nonDefaultSizeColours()
{
    // 600 x 500: centre at x = 300, hinges from y = 75 to 110 and 390 to 425, star centres
    // (148, 250) and (448, 250) with arms of 60, upper tips at y = 130, lower tips at 360.
    Engine e;
    e.drawBoard(600, 500);
    const QImage &img = e.view().tableImage;
    auto at = [&img](int x, int y) { return img.pixel(x, y) | 0xFF000000u; };
    QCOMPARE(at(300, 92), Hinge);
    QCOMPARE(at(300, 408), Hinge);
    QCOMPARE(at(300, 250), Black);
    QCOMPARE(at(300, 2), qRgb(0xF0, 0xF0, 0xF0));
    // These offsets fall in the triangles called T1 and T8 in boardColours_data, one of each
    // shade, and show that the shades are swapped between the stars at this size too.
    QCOMPARE(at(148 - 24, 250 - 3), Frame);
    QCOMPARE(at(148 - 24, 250 + 3), StarLight);
    QCOMPARE(at(448 - 24, 250 - 3), StarLight);
    QCOMPARE(at(448 - 24, 250 + 3), Frame);
    QCOMPARE(at(595, 250), Frame);
    // The probes lie on both sides of each tip: 140 and 110 around the upper tip at 130, 355 and
    // 380 around the lower one at 360.
    QCOMPARE(at(34, 140), Field); // below the upper tip of row 24 (x = 11 + 23)
    QCOMPARE(at(34, 110), Frame);
    QCOMPARE(at(34, 355), Field); // above the lower tip of row 1
    QCOMPARE(at(34, 380), Frame);
}

void TestGeometry::degenerateSizeComputesGeometryWithoutPainting()
{
    // A board too small to paint still gets its formulas, and nothing is drawn.
    Engine e;
    e.drawBoard(0, 0);
    QVERIFY(e.view().tableImage.isNull());
    QCOMPARE(e.geometry().pointUnit, -5);
    // (0 - 42) / 12 is -3.5, and C++ integer division cuts towards zero, giving -3. Rounding down
    // would give -4 and fail here.
    QCOMPARE(e.geometry().pointWidth, -3);
    // With negative sizes the rectangles make no sense, yet the hit test must still answer that
    // there is no row.
    QCOMPARE(e.rowAt(0, 0), 0);
}

namespace {

// The first pixel where two pictures differ, or an empty string.
QString firstDifference(const QImage &a, const QImage &b)
{
    // Sizes are compared first because the loops use the bounds of the first picture for both. Two
    // null pictures count as equal, so a caller must make sure that its reference is a real one.
    if (a.size() != b.size())
        return QStringLiteral("sizes differ");
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            // pixel() looks up the colour table of an indexed picture, so pictures of different
            // formats are compared by colour and not by stored bytes.
            if (a.pixel(x, y) != b.pixel(x, y))
                return QStringLiteral("pixel (%1, %2)").arg(x).arg(y);
        }
    }
    return {};
}

} // namespace

void TestGeometry::compactBoardHasTheSamePixels_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::addColumn<qreal>("ratio");
    QTest::addColumn<bool>("beforeDrawing"); // compact from the start, or the picture made compact
    QTest::addColumn<bool>("onDemand"); // no picture kept (else one of 8-bit indices)
    // In these rows the whole ratios 1.0 and 2.0 expect painting on demand, and the fractional
    // ones 1.5 and 1.25 expect a kept picture. At 1.5, for example, a width of 489 becomes 733.5
    // device pixels, which is not a whole number.
    QTest::newRow("default size, made compact") << 489 << 449 << 1.0 << false << true;
    QTest::newRow("default size, compact from the start") << 489 << 449 << 1.0 << true << true;
    QTest::newRow("scaled screen") << 489 << 449 << 2.0 << false << true;
    QTest::newRow("larger window") << 600 << 500 << 1.0 << true << true;
    QTest::newRow("fractional ratio") << 489 << 449 << 1.5 << false << false;
    QTest::newRow("fractional ratio, compact from the start")
        << 600 << 500 << 1.25 << true << false;
}

// The board painted on demand, as a window paints it: on a device of the pixel ratio, a
// rectangle at a time (clipped), over whatever stood there.
QImage paintedInPieces(const Engine &e, qreal ratio, const QList<QRect> &pieces)
{
    const QSize size = e.view().tableSize;
    QImage target(qCeil(size.width() * ratio), qCeil(size.height() * ratio), QImage::Format_RGB32);
    target.setDevicePixelRatio(ratio);
    // Green is not a board colour, so any pixel that paintBoard leaves out shows up as a
    // difference.
    target.fill(Qt::green);
    QPainter painter(&target);
    // A painter in another state than a fresh one: paintBoard sets what it needs.
    painter.setPen(QPen(Qt::yellow, 3));
    painter.setBrush(Qt::blue);
    painter.setRenderHint(QPainter::Antialiasing, true);
    for (const QRect &piece : pieces) {
        // The ratio was set on the image before the painter was opened, so clip rectangles are in
        // board units: at ratio 2.0 a piece 163 wide covers 326 device pixels.
        painter.setClipRect(piece);
        e.paintBoard(painter);
    }
    return target;
}

void TestGeometry::compactBoardHasTheSamePixels()
{
    QFETCH(int, width);
    QFETCH(int, height);
    QFETCH(qreal, ratio);
    QFETCH(bool, beforeDrawing);
    QFETCH(bool, onDemand);
    Engine full;
    full.setPixelRatio(ratio);
    full.drawBoard(width, height);
    Engine compact;
    compact.setPixelRatio(ratio);
    if (beforeDrawing)
        compact.setCompactBoard(true);
    compact.drawBoard(width, height);
    // The version is taken after drawing but before the late switch to compact. That switch
    // replaces the picture and must change the version; a board compact from the start has nothing
    // happen in between, so the check is waived for it.
    const quint64 version = compact.view().tableVersion;
    if (!beforeDrawing)
        compact.setCompactBoard(true);
    QVERIFY(compact.view().tableVersion != version || beforeDrawing);

    QCOMPARE(compact.boardDrawnOnDemand(), onDemand);
    QCOMPARE(compact.view().tableSize, QSize(width, height));
    const QImage &reference = full.view().tableImage;
    // This also proves that the reference is not null, without which the comparisons below could
    // pass on empty pictures.
    QCOMPARE(reference.format(), QImage::Format_RGB32);
    if (onDemand) {
        QVERIFY(compact.view().tableImage.isNull());
        // Whole, or a rectangle at a time, in the same pixels.
        const QRect whole(0, 0, width, height);
        QCOMPARE(firstDifference(paintedInPieces(compact, ratio, { whole }), reference), QString());
        // The pieces meet without gaps: at 489 x 449 the left third ends before x = 163, and the
        // rest is split at y = 224. The last two reach beyond the board, where the image itself
        // cuts them off.
        const QList<QRect> pieces { QRect(0, 0, width / 3, height),
            QRect(width / 3, 0, width, height / 2), QRect(width / 3, height / 2, width, height) };
        QCOMPARE(firstDifference(paintedInPieces(compact, ratio, pieces), reference), QString());
    } else {
        const QImage &picture = compact.view().tableImage;
        QCOMPARE(picture.format(), QImage::Format_Indexed8);
        // An indexed pixel takes one byte instead of four. The factor is 3 because each line is
        // padded to a multiple of four bytes: 750 pixels take 752 bytes against 3000.
        QVERIFY(picture.sizeInBytes() * 3 < reference.sizeInBytes());
        QCOMPARE(picture.devicePixelRatio(), ratio);
        QCOMPARE(picture.deviceIndependentSize(), reference.deviceIndependentSize());
        QCOMPARE(firstDifference(picture, reference), QString());
    }
    // boardPicture must give the full picture in both compact modes, including the one where
    // tableImage is null.
    QCOMPARE(firstDifference(compact.boardPicture(), reference), QString());
    QCOMPARE(compact.boardPicture().devicePixelRatio(), ratio);
    // The board panel as the window shows it is the same too.
    QCOMPARE(compact.renderPanel(), full.renderPanel());

    // A resize paints it again, compact as before.
    full.resizeBoard(width + 40, height + 30);
    compact.resizeBoard(width + 40, height + 30);
    QCOMPARE(compact.view().tableImage.isNull(), onDemand);
    QCOMPARE(firstDifference(compact.boardPicture(), full.view().tableImage), QString());

    // Switched off, the picture is kept in full colour again.
    compact.setCompactBoard(false);
    QCOMPARE(compact.view().tableImage.format(), QImage::Format_RGB32);
    QCOMPARE(compact.view().tableImage, full.view().tableImage);
}

// No application object is created, which is enough for painting into a QImage. A test that needs
// one, for example to use QPixmap, would need another main macro.
QTEST_APPLESS_MAIN(TestGeometry)
#include "tst_geometry.moc"
