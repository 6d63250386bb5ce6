// The board's picture control paints a damaged region of several rectangles on the main
// thread, every rectangle of it and nothing outside it, in full colour and as 8-bit indices
// (the board's compact form). (Clipped to such a region, or converting a large picture of
// indices, Qt's raster engine splits the work over its thread pool and the event loop waits for
// the pool: on a busy computer, stalls of tens of milliseconds; and every pooled thread keeps
// its stack and its own allocation arena.)
#include "ui/gamewindow.h"

#include <QDir>
#include <QFile>
#include <QPaintEvent>
#include <QPainter>
#include <QProcess>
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

// A picture as large as the board's, with a pattern so that a misplaced copy shows: in full
// colour, or as indices into a table of 256 colours.
QImage boardSizedPicture(bool indexed = false)
{
    if (indexed) {
        QImage picture(800, 560, QImage::Format_Indexed8);
        QList<QRgb> colours;
        for (int i = 0; i < 256; ++i)
            colours.append(qRgb(i, 255 - i, (i * 7) % 256));
        picture.setColorTable(colours);
        for (int y = 0; y < picture.height(); ++y) {
            uchar *line = picture.scanLine(y);
            for (int x = 0; x < picture.width(); ++x)
                line[x] = uchar((x / 3 + y * 5) % 256);
        }
        return picture;
    }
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
    void damagedRegionIsPaintedOnThisThread_data();
    void damagedRegionIsPaintedOnThisThread();
    void plainDrawingUsesThePool_data();
    void plainDrawingUsesThePool();
    void damagedRegionIsPaintedExactly_data();
    void damagedRegionIsPaintedExactly();
};

void TestPieceWidget::damagedRegionIsPaintedOnThisThread_data()
{
    QTest::addColumn<bool>("indexed");
    QTest::addColumn<QRegion>("damaged");
    QTest::newRow("full colour, two rectangles") << false << twoRectangles();
    QTest::newRow("indices, two rectangles") << true << twoRectangles();
    QTest::newRow("indices, the whole picture") << true << QRegion(QRect(0, 0, 800, 560));
}

void TestPieceWidget::damagedRegionIsPaintedOnThisThread()
{
    QFETCH(bool, indexed);
    QFETCH(QRegion, damaged);
    if (pooledThreads() != 0)
        QSKIP("Qt's thread pool was started before the test; its threads cannot be told apart");
    const QImage picture = boardSizedPicture(indexed);
    PieceWidget piece;
    piece.setPicture(picture, false);
    piece.resize(picture.size());
    QImage target(picture.size(), QImage::Format_RGB32);
    for (int i = 0; i < 20; ++i)
        piece.render(&target, QPoint(), damaged);
    QCOMPARE(pooledThreads(), 0);
}

// The drawing of the whole picture, clipped only by the damaged region, does start the pool on
// this Qt, so the checks above could have failed. Once started, the pool's threads stay, so each
// row is drawn in a process of its own: this test run again for that row alone.
void TestPieceWidget::plainDrawingUsesThePool_data()
{
    damagedRegionIsPaintedOnThisThread_data();
}

void TestPieceWidget::plainDrawingUsesThePool()
{
    QFETCH(bool, indexed);
    QFETCH(QRegion, damaged);
    const QByteArray row = QTest::currentDataTag();
    if (qEnvironmentVariable("TABLA_POOL_ROW").toUtf8() != row) {
        QProcess child;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("TABLA_POOL_ROW"), QString::fromUtf8(row));
        child.setProcessEnvironment(environment);
        child.start(QCoreApplication::applicationFilePath(),
            { QStringLiteral("plainDrawingUsesThePool:") + QString::fromUtf8(row) });
        QVERIFY(child.waitForFinished(60000));
        const QByteArray output = child.readAllStandardOutput();
        if (output.contains("SKIP   :"))
            QSKIP(
                "this Qt draws on the calling thread anyway; the checks above prove nothing here");
        QVERIFY2(child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0,
            output.constData());
        return;
    }
    if (pooledThreads() != 0)
        QSKIP("Qt's thread pool was started before the test; its threads cannot be told apart");
    const QImage picture = boardSizedPicture(indexed);
    RegionClippedPicture plain(picture);
    QImage target(picture.size(), QImage::Format_RGB32);
    for (int i = 0; i < 20; ++i)
        plain.render(&target, QPoint(), damaged);
    if (pooledThreads() == 0)
        QSKIP("this Qt draws on the calling thread anyway; the checks above prove nothing here");
}

void TestPieceWidget::damagedRegionIsPaintedExactly_data()
{
    QTest::addColumn<bool>("indexed");
    QTest::addColumn<qreal>("ratio");
    QTest::newRow("full colour") << false << 1.0;
    QTest::newRow("indices") << true << 1.0;
    QTest::newRow("indices, twice the pixels") << true << 2.0;
}

void TestPieceWidget::damagedRegionIsPaintedExactly()
{
    QFETCH(bool, indexed);
    QFETCH(qreal, ratio);
    QImage picture = boardSizedPicture(indexed);
    picture.setDevicePixelRatio(ratio);
    const QImage expectedPixels = picture.convertToFormat(QImage::Format_RGB32);
    PieceWidget piece;
    piece.setPicture(picture, false);
    piece.resize(picture.deviceIndependentSize().toSize());
    // Device pixels of the target; the damaged region in the widget's (logical) pixels.
    const QRegion damaged = QRegion(QRect(5, 5, 350, 125)) + QRegion(QRect(50, 150, 300, 120));
    const QRgb untouched = qRgb(1, 2, 3);
    QImage target(picture.size(), QImage::Format_RGB32);
    target.setDevicePixelRatio(ratio);
    target.fill(untouched);
    // The region is drawn where it lies in the widget; no background, as the board is opaque.
    piece.render(&target, damaged.boundingRect().topLeft(), damaged, QWidget::RenderFlags());

    int wrong = 0;
    QPoint firstWrong;
    for (int y = 0; y < picture.height(); ++y) {
        for (int x = 0; x < picture.width(); ++x) {
            const bool inside = damaged.contains(QPoint(int(x / ratio), int(y / ratio)));
            const QRgb expected = inside ? expectedPixels.pixel(x, y) : untouched;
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
