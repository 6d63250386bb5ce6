// Board geometry and the board picture.
//
// drawBoard derives the geometry the rest of the program works with (the frame width, the
// height of a quarter, the width of a point, and the rectangle of every row) and paints the
// static board into View.tableImage, or, with the compact board, leaves it to be painted by
// paintBoard wherever it is shown. Checkers and dice are separate images laid over the board.
#include "engine.h"

#include <QPainter>
#include <QPoint>
#include <QPolygon>
#include <QtMath>
#include <initializer_list>

namespace tabla {

namespace {

const QColor FieldColor(0x96, 0x55, 0x44);
const QColor FrameColor(0x68, 0x3A, 0x2C);
const QColor HingeColor(0x9A, 0x90, 0x36);
const QColor StarLightColor(0xA6, 0x65, 0x44);

// One filled polygon with the canvas pen (solid black, 1 pixel) as its outline.
void fillPolygon(QPainter &painter, const QColor &brush, std::initializer_list<QPoint> corners)
{
    painter.setBrush(brush);
    painter.drawPolygon(QPolygon(QList<QPoint>(corners)));
}

// A four-armed compass star around (x, y) with arms of length r. Each arm is split lengthwise
// into two triangles: `first` fills the half on the arm's clockwise side as seen on screen
// (the upper half of the left arm, the right half of the top arm, ...), `second` the other.
void drawStar(QPainter &painter, int x, int y, int r, const QColor &first, const QColor &second)
{
    const QPoint c(x, y);
    fillPolygon(painter, first, { c, QPoint(x - r, y), QPoint(x - 10, y - 10) });
    fillPolygon(painter, first, { c, QPoint(x + 10, y - 10), QPoint(x, y - r) });
    fillPolygon(painter, first, { c, QPoint(x + 10, y + 10), QPoint(x + r, y) });
    fillPolygon(painter, first, { c, QPoint(x - 10, y + 10), QPoint(x, y + r) });
    fillPolygon(painter, second, { c, QPoint(x - 10, y - 10), QPoint(x, y - r) });
    fillPolygon(painter, second, { c, QPoint(x + 10, y - 10), QPoint(x + r, y) });
    fillPolygon(painter, second, { c, QPoint(x + 10, y + 10), QPoint(x, y + r) });
    fillPolygon(painter, second, { c, QPoint(x - 10, y + 10), QPoint(x - r, y) });
}

// The same pixels as 8-bit indices into a table of the picture's colours; a null image when
// it has more than 256 colours.
QImage indexedCopy(const QImage &picture)
{
    QImage indexed(picture.size(), QImage::Format_Indexed8);
    if (indexed.isNull() || picture.format() != QImage::Format_RGB32)
        return {};
    QList<QRgb> colours;
    QRgb last = 0;
    int lastIndex = -1;
    const int width = picture.width();
    for (int y = 0; y < picture.height(); ++y) {
        const auto *in = reinterpret_cast<const QRgb *>(picture.constScanLine(y));
        uchar *out = indexed.scanLine(y);
        for (int x = 0; x < width; ++x) {
            const QRgb colour = in[x];
            if (lastIndex < 0 || colour != last) {
                lastIndex = int(colours.indexOf(colour));
                if (lastIndex < 0) {
                    if (colours.size() == 256)
                        return {};
                    lastIndex = int(colours.size());
                    colours.append(colour);
                }
                last = colour;
            }
            out[x] = uchar(lastIndex);
        }
    }
    indexed.setColorTable(colours);
    indexed.setDevicePixelRatio(picture.devicePixelRatio());
    return indexed;
}

} // namespace

bool Engine::boardDrawnOnDemand() const
{
    // Painted again at a whole number of device pixels a logical one, the board lands on the
    // same device pixels as its picture would: at a fractional ratio it might not.
    const qreal ratio = m_geometry.pixelRatio > 0 ? m_geometry.pixelRatio : 1.0;
    return m_compactBoard && ratio == qRound(ratio);
}

void Engine::setCompactBoard(bool on)
{
    if (on == m_compactBoard)
        return;
    m_compactBoard = on;
    if (m_view.tableSize.isEmpty())
        return;
    if (boardDrawnOnDemand()) {
        m_view.tableImage = QImage();
    } else if (on) {
        if (QImage indexed = indexedCopy(m_view.tableImage); !indexed.isNull())
            m_view.tableImage = std::move(indexed);
    } else {
        m_view.tableImage = boardPicture();
    }
    ++m_view.tableVersion;
    changed();
}

QImage Engine::boardPicture() const
{
    if (!m_view.tableImage.isNull()) {
        if (m_view.tableImage.format() == QImage::Format_RGB32)
            return m_view.tableImage;
        QImage full = m_view.tableImage.convertToFormat(QImage::Format_RGB32);
        full.setDevicePixelRatio(m_view.tableImage.devicePixelRatio());
        return full;
    }
    if (m_view.tableSize.isEmpty())
        return {};
    const qreal ratio = m_geometry.pixelRatio > 0 ? m_geometry.pixelRatio : 1.0;
    QImage picture(qCeil(m_view.tableSize.width() * ratio),
        qCeil(m_view.tableSize.height() * ratio), QImage::Format_RGB32);
    if (picture.isNull())
        return picture;
    // The painter works in logical pixels on an image with a device pixel ratio.
    picture.setDevicePixelRatio(ratio);
    picture.fill(FieldColor);
    QPainter painter(&picture);
    paintBoard(painter);
    return picture;
}

void Engine::drawBoard(int width, int height)
{
    const int W = width;
    const int H = height;
    const int M = 10;
    m_geometry.boardWidth = W;
    m_geometry.boardHeight = H;
    m_geometry.boardMargin = M;
    m_geometry.pointUnit = (H - 2 * M) / 4;
    m_geometry.pointWidth = (W - 4 * M - 2) / 12;
    const int P = m_geometry.pointWidth;
    const int half = W / 2;

    // Row rectangles. A point's stacking area reaches D pixels from the board edge towards
    // the middle; the four rows of the central column are the quarters of the height.
    const int D = P / 3 + 5 * P;
    const int Q = (H - 2 * M) / 4;
    const auto setRect = [this](int row, int left, int right, int baseY, int farY) {
        m_board[row].left = left;
        m_board[row].right = right;
        m_board[row].baseY = baseY;
        m_board[row].farY = farY;
    };
    for (int i = 1; i <= 6; ++i) {
        const int leftL = M + (i - 1) * P + 2;
        const int leftR = M + i * P;
        const int rightL = half + M + (i - 1) * P + 3;
        const int rightR = half + M + i * P + 1;
        setRect(i, leftL, leftR, H - M, H - M - D);
        setRect(6 + i, rightL, rightR, H - M, H - M - D);
        setRect(25 - i, leftL, leftR, M, M + D);
        setRect(19 - i, rightL, rightR, M, M + D);
    }
    for (int k = 0; k < 4; ++k)
        setRect(PartnerTray + k, (W - P) / 2 + 1, (W - P) / 2 + P, M + k * Q, M + (k + 1) * Q);

    m_view.tableSize = W > 0 && H > 0 ? QSize(W, H) : QSize();
    ++m_view.tableVersion;
    m_view.tableImage = QImage();
    if (!boardDrawnOnDemand()) {
        m_view.tableImage = boardPicture();
        if (m_compactBoard) {
            if (QImage indexed = indexedCopy(m_view.tableImage); !indexed.isNull())
                m_view.tableImage = std::move(indexed);
        }
    }
    changed();
}

void Engine::paintBoard(QPainter &painter) const
{
    const int W = m_view.tableSize.width();
    const int H = m_view.tableSize.height();
    if (W <= 0 || H <= 0)
        return;
    const int M = m_geometry.boardMargin;
    const int U = m_geometry.pointUnit;
    const int P = m_geometry.pointWidth;
    const int half = W / 2;

    // Aliased painting keeps every colour exact inside the shapes.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    painter.fillRect(QRect(0, 0, W, H), FieldColor);
    painter.setPen(QPen(Qt::black, 1, Qt::SolidLine));

    // Field and frames.
    fillPolygon(painter, FieldColor, { { 0, 0 }, { 0, H }, { W, H }, { W, 0 } });
    fillPolygon(painter, FrameColor, { { 0, 0 }, { 0, H }, { M, H - M }, { M, M } });
    fillPolygon(painter, FrameColor, { { 0, 0 }, { M, M }, { W - M, M }, { W, 0 } });
    fillPolygon(painter, FrameColor, { { 0, H }, { W, H }, { W - M, H - M }, { M, H - M } });
    fillPolygon(painter, FrameColor, { { W - M, M }, { W - M, H - M }, { W, H }, { W, 0 } });
    fillPolygon(painter, FrameColor,
        { { half - 1, 0 }, { half - 1, H }, { half - M - 1, H - M }, { half - M - 1, M } });
    fillPolygon(painter, FrameColor,
        { { half + 1, 0 }, { half + 1, H }, { half + M + 1, H - M }, { half + M + 1, M } });

    // The 24 points, all in the frame colour. The lower tips reach M pixels further than
    // the upper ones.
    for (int i = 1; i <= 6; ++i) {
        const int l = M + (i - 1) * P + 1;
        const int r = M + i * P + 1;
        const int rl = half + M + 2 + (i - 1) * P;
        const int rr = half + M + 2 + i * P;
        fillPolygon(painter, FrameColor, { { l, M }, { l + P / 2, M + U }, { r, M } });
        fillPolygon(
            painter, FrameColor, { { l, H - M }, { l + P / 2, H - 2 * M - U }, { r, H - M } });
        fillPolygon(painter, FrameColor, { { rl, M }, { rl + P / 2, M + U }, { rr, M } });
        fillPolygon(
            painter, FrameColor, { { rl, H - M }, { rl + P / 2, H - 2 * M - U }, { rr, H - M } });
    }

    // Centre line, its small mark at the top, and the two hinges.
    fillPolygon(
        painter, Qt::black, { { half - 1, 0 }, { half - 1, H }, { half + 1, H }, { half + 1, 0 } });
    fillPolygon(painter, m_geometry.buttonFace,
        { { half - 1, 0 }, { half - 1, 4 }, { half + 1, 4 }, { half + 1, 0 } });
    fillPolygon(painter, HingeColor,
        { { half - 4, M + U - 20 }, { half - 4, M + U - 55 }, { half + 4, M + U - 55 },
            { half + 4, M + U - 20 } });
    fillPolygon(painter, HingeColor,
        { { half - 4, H - M - U + 20 }, { half - 4, H - M - U + 55 }, { half + 4, H - M - U + 55 },
            { half + 4, H - M - U + 20 } });

    // The two stars, with their shades swapped.
    const int cx = (W - 4 * M + 32) / 4;
    const int cy = H / 2;
    drawStar(painter, cx, cy, U / 2, FrameColor, StarLightColor);
    drawStar(painter, cx + half, cy, U / 2, StarLightColor, FrameColor);
    painter.restore();
}

void Engine::resizeBoard(int width, int height)
{
    const int oldWidth = m_geometry.boardWidth;
    const int oldHeight = m_geometry.boardHeight;
    if (width == oldWidth && height == oldHeight && !m_view.tableSize.isEmpty())
        return;
    drawBoard(width, height);
    if (oldWidth <= 0 || oldHeight <= 0)
        return;
    const auto scaleX = [&](qint32 &x) { x = qint32(qint64(x) * width / oldWidth); };
    const auto scaleY = [&](qint32 &y) { y = qint32(qint64(y) * height / oldHeight); };

    // Checkers: painted again at the new point width, in the colours they had, and stacked.
    if (!m_view.checker[1].picture.isNull())
        paintCheckers(m_lightIsMine);
    for (int row = 1; row <= RowCount; ++row)
        layoutRow(row);
    layoutHintMarks();
    // The dice are painted at their size for the new board; they and a throw in flight keep
    // their place relative to the board.
    redrawDice();
    for (ImageState *die : { &m_view.dieLeft, &m_view.dieRight }) {
        scaleX(die->left);
        scaleY(die->top);
    }
    scaleX(m_animation.leftDieX);
    scaleX(m_animation.rightDieX);
    scaleY(m_animation.leftDieY);
    scaleY(m_animation.rightDieY);
    changed();
}

int Engine::rowAt(int x, int y) const
{
    // Bottom rows grow upwards (farY <= baseY), top rows downwards; all bounds inclusive.
    for (int row = 1; row <= 12; ++row) {
        const BoardRow &r = m_board[row];
        if (r.left <= x && x <= r.right && r.farY <= y && y <= r.baseY)
            return row;
    }
    for (int row = 12; row <= 24; ++row) {
        const BoardRow &r = m_board[row];
        if (r.left <= x && x <= r.right && r.baseY <= y && y <= r.farY)
            return row;
    }
    return 0;
}

} // namespace tabla
