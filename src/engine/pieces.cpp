// Checker and dice images, and the stacking of a row's checkers.
//
// Checkers and dice are small pictures laid over the board; moving a piece only changes an
// image's position. Ellipses are given as boxes (left, top, right, bottom) whose right and
// bottom edges are excluded: a box (0, 0, 35, 35) covers the pixels 0 to 34. With aliased
// painting and a 1-pixel pen, QPainter::drawEllipse covers its rectangle plus one pixel to
// the right and below, so a box is drawn as QRect(left, top, right - left - 1, bottom - top - 1).
#include "engine.h"

#include <QPainter>
#include <QtMath>

namespace tabla {

namespace {

struct CheckerColors
{
    QColor outerPen;
    QColor outerBrush;
    QColor innerPen;
    QColor innerBrush;
    int innerInset; // the inner ellipse box is (inset, inset) to (P - 2 - inset, P - 2 - inset)
};

const CheckerColors DarkSet { QColor(0x2E, 0x27, 0x27), QColor(0x1F, 0x18, 0x18),
    QColor(0x2E, 0x27, 0x27), QColor(0x1A, 0x13, 0x13), 9 };
const CheckerColors LightSet { QColor(0xD6, 0xC9, 0xB0), QColor(0xE0, 0xD3, 0xBA),
    QColor(0xF4, 0xD3, 0xBA), QColor(0xCC, 0xBF, 0xA6), 8 };

const QColor PanelColor(0x80, 0x80, 0x00); // the olive board panel

constexpr int DieWidth = 20;
constexpr int DieHeight = 19;

void drawEllipseBox(QPainter &painter, int left, int top, int right, int bottom)
{
    painter.drawEllipse(QRect(left, top, right - left - 1, bottom - top - 1));
}

qreal pictureRatio(qreal ratio)
{
    return ratio > 0 ? ratio : 1.0;
}

// A picture of a logical size with the given device pixel ratio; painters on it work in
// logical pixels.
QImage newPicture(int width, int height, QImage::Format format, qreal ratio)
{
    QImage image(qCeil(width * ratio), qCeil(height * ratio), format);
    image.setDevicePixelRatio(ratio);
    return image;
}

QImage paintChecker(int size, const CheckerColors &colors, qreal ratio)
{
    // Everything outside the disc stays fully transparent.
    QImage image = newPicture(size, size, QImage::Format_ARGB32, ratio);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setPen(QPen(colors.outerPen, 1));
    painter.setBrush(colors.outerBrush);
    drawEllipseBox(painter, 0, 0, size, size);
    painter.setPen(QPen(colors.innerPen, 1));
    painter.setBrush(colors.innerBrush);
    drawEllipseBox(painter, colors.innerInset, colors.innerInset, size - colors.innerInset,
        size - colors.innerInset);
    return image;
}

// Pip boxes of a die face (left, top, right, bottom).
struct PipBox
{
    int left, top, right, bottom;
};
constexpr PipBox PipCentre { 8, 8, 12, 12 };
constexpr PipBox PipTopLeft { 3, 3, 7, 7 };
constexpr PipBox PipTopRight { 13, 3, 17, 7 };
constexpr PipBox PipMiddleLeft { 3, 8, 7, 12 };
constexpr PipBox PipMiddleRight { 13, 8, 17, 12 };
constexpr PipBox PipBottomLeft { 3, 13, 7, 17 };
constexpr PipBox PipBottomRight { 13, 13, 17, 17 };

struct Face
{
    int count;
    PipBox pips[6];
};
// Faces 1 to 6, each with its pips in drawing order.
constexpr Face Faces[6] = {
    { 1, { PipCentre } },
    { 2, { PipTopLeft, PipBottomRight } },
    { 3, { PipTopLeft, PipCentre, PipBottomRight } },
    { 4, { PipTopLeft, PipTopRight, PipBottomLeft, PipBottomRight } },
    { 5, { PipCentre, PipTopLeft, PipTopRight, PipBottomLeft, PipBottomRight } },
    { 6,
        { PipMiddleLeft, PipMiddleRight, PipTopLeft, PipTopRight, PipBottomLeft, PipBottomRight } },
};

} // namespace

void Engine::createCheckers()
{
    // The player who connected (the initiator) plays light.
    paintCheckers(m_link.initiator);
}

void Engine::paintCheckers(bool lightIsMine)
{
    m_lightIsMine = lightIsMine;
    const int size = m_geometry.pointWidth - 2;
    QImage light;
    QImage dark;
    if (size > 0) {
        light = paintChecker(size, LightSet, pictureRatio(m_geometry.pixelRatio));
        dark = paintChecker(size, DarkSet, pictureRatio(m_geometry.pixelRatio));
    }
    for (int id = 1; id <= CheckerIdCount; ++id) {
        ImageState &image = m_view.checker[id];
        image.tag = id;
        const bool isLight = lightIsMine == isMine(id);
        image.picture = isLight ? light : dark; // implicitly shared, detached on any write
    }
    changed();
}

ImageState &Engine::dieImage(DieImage die)
{
    switch (die) {
    case DieImage::Left:
        return m_view.dieLeft;
    case DieImage::Right:
        return m_view.dieRight;
    case DieImage::Phantom:
        break;
    }
    return m_view.phantomDie;
}

void Engine::drawDie(DieImage die, int value, bool active)
{
    drawDie(dieImage(die), value, active);
}

qreal Engine::dieScale() const
{
    constexpr int DesignedPointWidth = 37;
    return std::max(1.0, qreal(m_geometry.pointWidth) / DesignedPointWidth);
}

int Engine::dieScaled(int designed) const
{
    return qRound(designed * dieScale());
}

void Engine::drawDie(ImageState &image, int value, bool active)
{
    const size_t index = &image == &m_view.dieLeft ? 0 : &image == &m_view.dieRight ? 1 : 2;
    m_dieFaces[index] = { value, active };
    if (!m_animated)
        return; // nobody sees the dice of a copy that is not animated
    // The face colour covers the whole image; the pips take the other colour and always a
    // black outline, so white pips on a black (inactive) die look smaller.
    const qreal scale = dieScale();
    image.picture = newPicture(dieScaled(DieWidth), dieScaled(DieHeight), QImage::Format_RGB32,
        pictureRatio(m_geometry.pixelRatio));
    image.picture.fill(active ? Qt::white : Qt::black);
    if (value < 1 || value > 6) {
        image.visible = false;
        changed();
        return;
    }
    QPainter painter(&image.picture);
    painter.setBrush(active ? Qt::black : Qt::white);
    const Face &face = Faces[value - 1];
    if (scale == 1.0) {
        // The designed face, pixel for pixel.
        painter.setRenderHint(QPainter::Antialiasing, false);
        painter.setPen(QPen(Qt::black, 1));
        for (int i = 0; i < face.count; ++i) {
            const PipBox &pip = face.pips[i];
            drawEllipseBox(painter, pip.left, pip.top, pip.right, pip.bottom);
        }
    } else {
        // A larger die is painted at its own size on the picture's device pixels, its pips
        // and their outline as much larger, with smooth edges.
        painter.setRenderHint(QPainter::Antialiasing, true);
        painter.setPen(QPen(Qt::black, scale));
        const qreal inset = scale / 2;
        for (int i = 0; i < face.count; ++i) {
            const PipBox &pip = face.pips[i];
            painter.drawEllipse(QRectF(pip.left * scale, pip.top * scale,
                (pip.right - pip.left - 1) * scale, (pip.bottom - pip.top - 1) * scale)
                                    .adjusted(inset, inset, inset, inset));
        }
    }
    painter.end();
    changed();
}

void Engine::redrawDice()
{
    ImageState *const images[] = { &m_view.dieLeft, &m_view.dieRight, &m_view.phantomDie };
    for (size_t i = 0; i < 3; ++i) {
        if (images[i]->picture.isNull())
            continue;
        const bool visible = images[i]->visible;
        drawDie(*images[i], m_dieFaces[i].value, m_dieFaces[i].active);
        images[i]->visible = visible;
    }
}

void Engine::showDice(int left, int right)
{
    if (left == 0) {
        left = random(600) / 100 + 1;
        right = random(600) / 100 + 1;
    }
    if (m_animation.rollTick != 0) {
        // The roll animation shows both dice active.
        drawDie(m_view.dieLeft, left, true);
        drawDie(m_view.dieRight, right, true);
    } else {
        drawDie(m_view.dieLeft, left, m_dice.leftPlayable);
        drawDie(m_view.dieRight, right, m_dice.rightPlayable);
    }
}

QPoint Engine::stackedPlace(int row, int index, int count) const
{
    const BoardRow &r = m_board[row];
    const auto sign = [](int v) { return v < 0 ? -1 : 1; };
    const int P = m_geometry.pointWidth;
    const int raw = (r.farY - r.baseY) / std::max(count, 1);
    const int s = raw - 2 * sign(raw);
    const int length = s < 0 ? -s : s;
    const int step = length > P - 2 ? sign(s) * (P - 2) : sign(s) * (length - 2);
    const int offset = step >= 0 ? 2 : 2 - P;
    return QPoint(r.left, r.baseY + index * step + offset);
}

void Engine::layoutRow(int row)
{
    if (!isValidRow(row))
        return;
    const BoardRow &r = m_board[row];
    int n = 0;
    for (const quint8 id : r.checkers)
        n += id != 0;
    if (n == 0)
        return;

    // Divide the stacking area among the checkers. When there is room they lie edge to edge
    // (one checker image apart); otherwise they overlap, each two pixels closer again.
    const auto sign = [](int v) { return v < 0 ? -1 : 1; };
    const int P = m_geometry.pointWidth;
    const int raw = (r.farY - r.baseY) / n;
    const int s = raw - 2 * sign(raw);
    const int length = s < 0 ? -s : s;
    const int step = length > P - 2 ? sign(s) * (P - 2) : sign(s) * (length - 2);
    const int offset = step >= 0 ? 2 : 2 - P;

    // The j-th checker from the bottom of the stack. Empty slots and values that are no
    // checker id are passed over, so a damaged row can never reach outside the images.
    int j = 0;
    for (const quint8 id : r.checkers) {
        if (id == 0)
            continue;
        if (isValidCheckerId(id)) {
            ImageState &image = m_view.checker[id];
            image.left = r.left;
            image.top = r.baseY + j * step + offset;
        }
        ++j;
    }
    changed();
}

QImage Engine::renderPanel(int width, int height) const
{
    QImage panel(width > 0 ? width : 0, height > 0 ? height : 0, QImage::Format_RGB32);
    if (panel.isNull())
        return panel;
    panel.fill(PanelColor);
    QPainter painter(&panel);
    if (const QImage board = boardPicture(); !board.isNull())
        painter.drawImage(m_view.tablePos, board);
    const auto draw = [&painter](const ImageState &image) {
        if (image.visible && !image.picture.isNull())
            painter.drawImage(QPoint(image.left, image.top), image.picture);
    };
    // Later images lie over earlier ones; the order never changes.
    draw(m_view.dieRight);
    for (int id = 1; id <= CheckerIdCount; ++id)
        draw(m_view.checker[id]);
    draw(m_view.dieLeft);
    draw(m_view.phantomDie);
    return panel;
}

} // namespace tabla
