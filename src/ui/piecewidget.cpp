// One picture of the board panel (the board, a checker, a die), drawn from an image or by a
// drawing function, and the clicks on it.
#include "gamewindow.h"

#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <algorithm>
#include <cstring>

namespace tabla {

PieceWidget::PieceWidget(QWidget *parent)
    : QWidget(parent)
{
    setMouseTracking(true);
}

void PieceWidget::setDrawing(quint64 version, std::function<void(QPainter &)> paint)
{
    if (m_drawing && version == m_drawingVersion)
        return;
    m_pictureKey = 0;
    m_picture = QImage();
    m_drawing = std::move(paint);
    m_drawingVersion = version;
    setAttribute(Qt::WA_OpaquePaintEvent, true);
    update();
}

void PieceWidget::setPicture(const QImage &picture, bool transparentCorner)
{
    m_drawing = nullptr;
    if (picture.isNull()) {
        m_pictureKey = 0;
        m_picture = QImage();
        update();
        return;
    }
    if (picture.cacheKey() == m_pictureKey)
        return;
    m_pictureKey = picture.cacheKey();
    m_picture = picture; // implicitly shared: no copy of the pixels
    if (transparentCorner && !picture.hasAlphaChannel()) {
        // The background of a checker picture is the colour of its bottom-left pixel; it is
        // left out so that only the disc shows over the board.
        const QRgb key = picture.pixel(0, picture.height() - 1) & 0x00FFFFFF;
        m_picture = picture.convertToFormat(QImage::Format_ARGB32_Premultiplied);
        for (int y = 0; y < m_picture.height(); ++y) {
            auto *line = reinterpret_cast<QRgb *>(m_picture.scanLine(y));
            for (int x = 0; x < m_picture.width(); ++x) {
                if ((line[x] & 0x00FFFFFF) == key)
                    line[x] = 0;
            }
        }
    }
    setAttribute(Qt::WA_OpaquePaintEvent, !m_picture.hasAlphaChannel());
    update();
}

void PieceWidget::setMark(int number, Mark kind)
{
    if (number == m_mark && kind == m_markKind)
        return;
    m_mark = number;
    m_markKind = kind;
    update();
}

void PieceWidget::paintEvent(QPaintEvent *event)
{
    if (m_mark != 0) {
        // The picture first, then the mark over it: the number of the move in a yellow disc on
        // a checker that moves, in a yellow ring where it lands.
        Q_UNUSED(event);
        const QRect all = rect();
        if (!m_picture.isNull()) {
            QPainter painter(this);
            painter.drawImage(QRect(QPoint(0, 0), m_picture.deviceIndependentSize().toSize()),
                m_picture.format() == QImage::Format_Indexed8
                    ? m_picture.convertToFormat(QImage::Format_ARGB32_Premultiplied)
                    : m_picture);
        }
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing, true);
        const int side = std::max(8, std::min(all.width(), all.height()) * 3 / 5);
        const QRect disc(
            all.center().x() - side / 2 + 1, all.center().y() - side / 2 + 1, side, side);
        const QColor yellow(0xFF, 0xE0, 0x20);
        if (m_markKind == Mark::Moves) {
            painter.setPen(QPen(Qt::black, 1));
            painter.setBrush(yellow);
        } else {
            // On a dark veil, so that the ring shows on a light checker as on the board.
            painter.setPen(QPen(yellow, std::max(2, side / 8)));
            painter.setBrush(QColor(0, 0, 0, 140));
        }
        painter.drawEllipse(disc);
        QFont font = painter.font();
        font.setBold(true);
        font.setPixelSize(std::max(7, side * 2 / 3));
        painter.setFont(font);
        painter.setPen(m_markKind == Mark::Moves ? QColor(Qt::black) : yellow);
        painter.drawText(disc, Qt::AlignCenter, QString::number(m_mark));
        return;
    }
    if (m_drawing) {
        QPainter painter(this);
        for (const QRect &rect : event->region()) {
            painter.setClipRect(rect);
            m_drawing(painter);
        }
        return;
    }
    if (m_picture.isNull())
        return;
    // The engine paints the pictures with the screen's pixel ratio, so on a scaled screen
    // they carry all the device pixels and are drawn crisp at their logical size.
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    const QRect place(QPoint(0, 0), m_picture.deviceIndependentSize().toSize());
    // One rectangle of the damaged region at a time. Clipped to a region of several
    // rectangles, Qt's raster engine splits a large picture over its thread pool and this
    // thread waits for the pool: on a busy computer the event loop then stands still for tens
    // of milliseconds while the pool's threads wait for a CPU. Clipped to one rectangle, the
    // pixels are copied here, at once.
    for (const QRect &rect : event->region()) {
        painter.setClipRect(rect);
        if (m_picture.format() == QImage::Format_Indexed8)
            drawIndexed(painter, rect);
        else
            painter.drawImage(place, m_picture);
    }
}

void PieceWidget::drawIndexed(QPainter &painter, const QRect &rect)
{
    // A picture of indexed colours is converted to the screen's pixels as it is drawn, and Qt
    // splits the conversion of a large picture over its thread pool, whichever part of it is
    // shown: the board (489 by 449) in three, and as the pieces are redrawn the pool grows to a
    // thread a core, each keeping its stack and an allocation arena of its own for the rest of
    // the run. So only the damaged rectangle is converted, here, in bands too small to be split.
    // The bands are gathered into one picture that is drawn once: at a fractional pixel ratio
    // a band drawn on its own starts and ends between device pixels, and the row where two
    // bands met could be left unpainted (a black line across the board).
    constexpr int BandPixels = 1 << 14;
    const qreal ratio = m_picture.devicePixelRatio();
    const QRect source = QRectF(QPointF(rect.topLeft()) * ratio, QSizeF(rect.size()) * ratio)
                             .toAlignedRect()
                             .intersected(m_picture.rect());
    if (source.isEmpty())
        return;
    QImage converted(source.size(), QImage::Format_RGB32);
    if (converted.isNull())
        return;
    const qsizetype lineBytes = qsizetype(source.width()) * qsizetype(sizeof(QRgb));
    const int rows = std::max(1, BandPixels / source.width());
    for (int top = source.top(); top <= source.bottom(); top += rows) {
        const QRect band(
            source.left(), top, source.width(), std::min(rows, source.bottom() + 1 - top));
        const QImage part = m_picture.copy(band).convertToFormat(QImage::Format_RGB32);
        for (int y = 0; y < part.height(); ++y)
            std::memcpy(converted.scanLine(top - source.top() + y), part.constScanLine(y),
                size_t(lineBytes));
    }
    painter.drawImage(
        QRectF(QPointF(source.topLeft()) / ratio, QSizeF(source.size()) / ratio), converted);
}

void PieceWidget::mouseMoveEvent(QMouseEvent *event)
{
    emit mouseMoved(event->position().toPoint());
}

void PieceWidget::mousePressEvent(QMouseEvent *event)
{
    m_pressed = event->button() == Qt::LeftButton;
    if (m_pressed)
        emit pressed();
}

void PieceWidget::mouseReleaseEvent(QMouseEvent *event)
{
    // A click: the left button pressed and released over the same image.
    const bool click = m_pressed && event->button() == Qt::LeftButton
        && rect().contains(event->position().toPoint());
    const bool away = m_pressed && event->button() == Qt::LeftButton && !click;
    m_pressed = false;
    if (click)
        emit clicked();
    else if (away)
        emit releasedAway();
}

} // namespace tabla
