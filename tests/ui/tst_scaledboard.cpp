// The board on a screen of 1366 x 768 at a scale of 1.25, as the program starts there: its
// picture carries the device pixels and is drawn in bands.
#include "netcopies.h"
#include "offscreenscreens.h"
#include "ui/application.h"
#include "ui/gamewindow.h"

#include <QImage>
#include <QScreen>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

using namespace tabla;

namespace {

const bool screens = testsupport::useOffscreenScreens(
    "[" + testsupport::offscreenScreen("scaled1366", 0, 0, 1093, 614, 1.25) + "]");

// Device rows of the picture that are black across (nearly) its whole width, but for the
// board's own top and bottom edges (the first and last `edge` rows).
QStringList blackRows(const QImage &picture, int edge)
{
    const QImage rgb = picture.convertToFormat(QImage::Format_RGB32);
    QStringList rows;
    for (int y = edge; y < rgb.height() - edge; ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(rgb.constScanLine(y));
        int black = 0;
        for (int x = 0; x < rgb.width(); ++x)
            black += qGray(line[x]) < 16;
        if (black > rgb.width() * 97 / 100)
            rows << QString::number(y);
    }
    return rows;
}

} // namespace

class TestScaledBoard : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY2(screens, "the offscreen platform is needed for this screen");
        QCOMPARE(QGuiApplication::primaryScreen()->devicePixelRatio(), 1.25);
    }

    // Drawn in bands of a few device rows each, the maximised board had a row between two
    // bands left unpainted: a black line across the whole board.
    void maximisedBoardHasNoStrayLine()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("Ploven.conf"));
        QSettings(path, QSettings::IniFormat).setValue(QStringLiteral("NamesCount"), 0);
        Application::Options options;
        options.listenPort = testsupport::freePort();
        options.settings
            = [path] { return std::make_unique<QSettings>(path, QSettings::IniFormat); };
        Application app(std::move(options));
        GameWindow &game = app.gameWindow();
        app.show();
        QVERIFY(QTest::qWaitForWindowExposed(&game));
        game.showMaximized();
        QTRY_VERIFY(game.isMaximized());
        QTRY_VERIFY(game.engine().compactBoard());
        QTRY_VERIFY(game.boardView->width() > 1000);
        // Drawn from the compact picture of indexed colours, as it is after the start.
        const QImage &table = game.engine().view().tableImage;
        QCOMPARE(table.format(), QImage::Format_Indexed8);
        QCOMPARE(table.devicePixelRatio(), 1.25);
        // The whole board, as the window paints it when it is maximised, and bands of its whole
        // width from every logical row, as it is painted again under a checker or a die that
        // moved: neither has a black line across it.
        QStringList seams = blackRows(game.boardView->grab().toImage(), 2);
        const int width = game.boardView->width();
        for (int top = 1; top + 20 < game.boardView->height(); ++top) {
            const QImage part = game.boardView->grab(QRect(0, top, width, 20)).toImage();
            for (const QString &row : blackRows(part, 0))
                seams << QStringLiteral("%1+%2").arg(top).arg(row);
        }
        QVERIFY2(seams.isEmpty(), qPrintable(seams.join(u' ')));
    }
};

QTEST_MAIN(TestScaledBoard)
#include "tst_scaledboard.moc"
