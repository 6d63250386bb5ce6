// The windows' type and the fitting of a control's text into the room its window gives it.
#include "ui/formfont.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetrics>
#include <QLabel>
#include <QTest>

using namespace tabla;

class TestFormFont : public QObject
{
    Q_OBJECT

private slots:
    void fontAfterThePreparedConfiguration();
    void oneFitTextForBothWindows_data();
    void oneFitTextForBothWindows();
};

// The program's start reads the font configuration on a thread (prepareFonts) and the first
// formFont() waits for it: the windows' type is the same as without it, and preparing again
// changes nothing.
void TestFormFont::fontAfterThePreparedConfiguration()
{
    prepareFonts();
    const QFont font = formFont();
#ifdef Q_OS_WIN
    // Windows has Microsoft Sans Serif where Debian has DejaVu Sans.
    const QString shipped = QStringLiteral("Microsoft Sans Serif");
#else
    const QString shipped = QStringLiteral("DejaVu Sans");
#endif
    const QStringList expected = QFontDatabase::hasFamily(QStringLiteral("MS Sans Serif"))
        ? QStringList { QStringLiteral("MS Sans Serif"), shipped }
        : QStringList { shipped };
    QCOMPARE(font.families(), expected);
    QCOMPARE(font.pixelSize(), 11);
#ifdef Q_OS_WIN
    // Wine's offscreen platform has only the fonts of QT_QPA_FONTDIR (DejaVu).
    if (QFontDatabase::hasFamily(expected.first()))
#endif
        QCOMPARE(QFontInfo(font).family(), expected.first());
    prepareFonts();
    QCOMPARE(formFont(), font);
}

// Regression: the game window and the control window each had a copy of fitText, and the
// copies had drifted apart (the game window's divided by zero for an empty text in a control
// without room). Both windows now fit their captions with this one function.
//
// room is given as a share of the text's unnarrowed width, plus some pixels. A text that fits
// keeps the full width (stretch 100); one that does not is condensed until it fits, but never
// below 60 % of its width: a text that would need narrower type is left at its full width.
void TestFormFont::oneFitTextForBothWindows_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("roomPercent");
    QTest::addColumn<int>("extraPixels");
    QTest::addColumn<bool>("narrowedBefore");
    QTest::addColumn<int>("outcome"); // 0 full width, fits; 1 condensed to fit; 2 full, too wide

    const QString resign = QStringLiteral("Отказвам се с марс");
    QTest::newRow("room to spare") << resign << 100 << 10 << false << 0;
    QTest::newRow("exactly its width") << resign << 100 << 0 << false << 0;
    QTest::newRow("one pixel short") << resign << 100 << -1 << false << 1;
    QTest::newRow("four fifths of its width") << resign << 80 << 0 << false << 1;
    QTest::newRow("less than the narrowest type needs") << resign << 40 << 0 << false << 2;
    // The estimate allows the narrowest type, which is still a little too wide: full width,
    // as for a room even narrower (the type was left at the narrowest stretch before).
    QTest::newRow("just less than the narrowest type needs") << resign << 60 << 1 << false << 2;
    QTest::newRow("fits again after a narrowed text") << resign << 100 << 0 << true << 0;
    QTest::newRow("empty text in a control without room") << QString() << 0 << -1 << false << 0;
}

void TestFormFont::oneFitTextForBothWindows()
{
    QFETCH(QString, text);
    QFETCH(int, roomPercent);
    QFETCH(int, extraPixels);
    QFETCH(bool, narrowedBefore);
    QFETCH(int, outcome);

    QLabel label;
    label.setFont(formFont());
    const int width = QFontMetrics(formFont()).horizontalAdvance(text);
    const int room = width * roomPercent / 100 + extraPixels;
    if (narrowedBefore) {
        fitText(&label, text, width * 80 / 100);
        QVERIFY(label.font().stretch() < QFont::Unstretched);
    }

    if (QTest::currentDataTag() == QByteArrayView("just less than the narrowest type needs")) {
        QFont narrowest = formFont();
        narrowest.setStretch(60);
        QVERIFY2(room * 100 / width >= 60, "the row must let the estimate reach 60 %");
        QVERIFY2(QFontMetrics(narrowest).horizontalAdvance(text) > room,
            "the row must be too narrow for the narrowest type");
    }

    fitText(&label, text, room);
    const int stretch = label.font().stretch();
    const int advance = QFontMetrics(label.font()).horizontalAdvance(text);
    const QString state = QStringLiteral("room %1, width %2, stretch %3, advance %4")
                              .arg(room)
                              .arg(width)
                              .arg(stretch)
                              .arg(advance);
    switch (outcome) {
    case 0:
        QVERIFY2(stretch == QFont::Unstretched, qPrintable(state));
        QVERIFY2(advance <= std::max(room, 0), qPrintable(state));
        break;
    case 1:
        QVERIFY2(stretch >= 60 && stretch < QFont::Unstretched, qPrintable(state));
        QVERIFY2(advance <= room, qPrintable(state));
        break;
    case 2:
        QVERIFY2(stretch == QFont::Unstretched, qPrintable(state));
        QVERIFY2(advance > room, qPrintable(state));
        break;
    }
    // The rest of the type is untouched.
    QCOMPARE(label.font().pixelSize(), formFont().pixelSize());
    QCOMPARE(label.font().families(), formFont().families());
}

QTEST_MAIN(TestFormFont)
#include "tst_formfont.moc"
