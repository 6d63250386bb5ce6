// The board's picture control paints a damaged region of several rectangles on the main
// thread, every rectangle of it and nothing outside it. (Clipped to such a region, Qt's raster
// engine splits a large picture over its thread pool and the event loop waits for the pool:
// on a busy computer, stalls of tens of milliseconds.)
#include "ui/gamewindow.h"

#include <QDir>
#include <QFile>
#include <QPainter>
#include <QPaintEvent>
#include <QTest>

using namespace tabla;

namespace {

// The threads of Qt's pool in this process, by the name Qt gives them.
int pooledThreads()
{
    int count = 0;
    const QDir tasks(QStringLiteral("/proc/self/task"));
    for (const QString &task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm(tasks.filePath(task) + QStringLiteral("/comm"));
        if (comm.open(QIODevice::ReadOnly) && comm.readAll().startsWith("Thread (pooled)"))
            ++count;
    }
    return count;
}

// A picture as large as the board's, with a pattern so that a misplaced copy shows.
QImage boardSizedPicture()
{
    QImage picture(800, 560, QImage::Format_RGB32);
    for (int y = 0; y < picture.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(picture.scanLine(y));
        for (int x = 0; x < picture.width(); ++x)
            line[x] = qRgb(x % 256, y % 256, (x + y) % 256);
    }
    return picture;
}

// Two separate rectangles, each tall enough for the raster engine to split its drawing.
QRegion twoRectangles()
{
    return QRegion(QRect(10, 10, 700, 250)) + QRegion(QRect(100, 300, 600, 240));
}

// Draws the whole picture clipped only by the damaged region: the way that uses the pool.
class RegionClippedPicture : public QWidget
{
public:
    explicit RegionClippedPicture(const QImage &picture)
        : m_picture(picture)
    {
        resize(picture.size());
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.drawImage(QPoint(0, 0), m_picture);
    }

private:
    QImage m_picture;
};

} // namespace

class TestPieceWidget : public QObject
{
    Q_OBJECT

private slots:
    void damagedRegionIsPaintedOnThisThread();
    void damagedRegionIsPaintedExactly();
};

void TestPieceWidget::damagedRegionIsPaintedOnThisThread()
{
    if (pooledThreads() != 0)
        QSKIP("Qt's thread pool was started before the test; its threads cannot be told apart");
    const QImage picture = boardSizedPicture();
    PieceWidget piece;
    piece.setPicture(picture, false);
    piece.resize(picture.size());
    QImage target(picture.size(), QImage::Format_RGB32);
    for (int i = 0; i < 20; ++i)
        piece.render(&target, QPoint(), twoRectangles());
    QCOMPARE(pooledThreads(), 0);

    // The same drawing clipped to the region does start the pool on this Qt, so the check
    // above could have failed.
    RegionClippedPicture plain(picture);
    for (int i = 0; i < 20; ++i)
        plain.render(&target, QPoint(), twoRectangles());
    if (pooledThreads() == 0)
        QSKIP("this Qt draws on the calling thread anyway; the check above proves nothing here");
}

void TestPieceWidget::damagedRegionIsPaintedExactly()
{
    const QImage picture = boardSizedPicture();
    PieceWidget piece;
    piece.setPicture(picture, false);
    piece.resize(picture.size());
    const QRegion damaged = twoRectangles();
    const QRgb untouched = qRgb(1, 2, 3);
    QImage target(picture.size(), QImage::Format_RGB32);
    target.fill(untouched);
    // The region is drawn where it lies in the widget; no background, as the board is opaque.
    piece.render(&target, damaged.boundingRect().topLeft(), damaged, QWidget::RenderFlags());

    int wrong = 0;
    QPoint firstWrong;
    for (int y = 0; y < picture.height(); ++y) {
        for (int x = 0; x < picture.width(); ++x) {
            const QRgb expected = damaged.contains(QPoint(x, y)) ? picture.pixel(x, y) : untouched;
            if (target.pixel(x, y) != expected && wrong++ == 0)
                firstWrong = QPoint(x, y);
        }
    }
    QVERIFY2(wrong == 0,
        qPrintable(QStringLiteral("%1 pixels wrong, the first at %2,%3")
                       .arg(wrong)
                       .arg(firstWrong.x())
                       .arg(firstWrong.y())));
}

QTEST_MAIN(TestPieceWidget)
#include "tst_piecewidget.moc"
