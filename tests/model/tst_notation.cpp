// The text notation of positions: what toText() writes, that fromText() reads it back to the
// same position, and that every kind of bad text is refused with a message naming the fault.
#include "model/position.h"
#include "modelrandom.h"

#include <QTest>

using namespace tabla::model;

// Feeds notation text through Position::fromText() and toText() and compares what comes back. Each
// test slot takes its rows from the _data function of the same name, except the random one, which
// loops over generated positions. A text that must parse is checked by the position it gives or by
// the text written again from it; a text that must be refused is checked by a fragment of the
// error. The rows share no state, so one can be added or dropped without touching the rest. The
// metatype declaration lets QTest hold a GameMode in a data column.
Q_DECLARE_METATYPE(tabla::model::GameMode)

class TestNotation : public QObject
{
    Q_OBJECT

private slots:
    void startPositions_data();
    void startPositions();
    void roundTrip_data();
    void roundTrip();
    void canonicalForm_data();
    void canonicalForm();
    void roundTripOfRandomPositions();
    void badText_data();
    void badText();
};

void TestNotation::startPositions_data()
{
    QTest::addColumn<GameMode>("mode");
    QTest::addColumn<QString>("text");

    QTest::newRow("Tabla") << GameMode::Tabla
                           << "tabla 24:m2 19:p5 17:p3 13:m5 12:p5 8:m3 6:m5 1:p2";
    QTest::newRow("Gulbara") << GameMode::Gulbara << "gulbara 24:m15 12:p15";
    QTest::newRow("Tapa") << GameMode::Tapa << "tapa 24:m15 1:p15";
    QTest::newRow("Chelebi") << GameMode::Chelebi
                             << "chelebi 24:m2 19:p5 17:p3 13:m5 12:p5 8:m3 6:m5 1:p2";
}

void TestNotation::startPositions()
{
    QFETCH(GameMode, mode);
    QFETCH(QString, text);
    // Writer and reader are each held against something fixed, the literal text and
    // Position::start(). A round trip alone would still pass if both had the same mistake, such as
    // a swapped pair of rows.
    QCOMPARE(Position::start(mode).toText(), text);
    QString error;
    const std::optional<Position> read = Position::fromText(text, &error);
    // QVERIFY2 leaves the function on failure, so the optional is dereferenced below only when it
    // holds a position.
    QVERIFY2(read, qPrintable(error));
    QCOMPARE(*read, Position::start(mode));
}

void TestNotation::roundTrip_data()
{
    QTest::addColumn<QString>("text");

    // A side need not add up to fifteen: the bare mode is an empty board, and the next row has 1 +
    // 2 + 10 = 13 checkers of mine.
    QTest::newRow("empty board") << "tabla";
    QTest::newRow("bars and trays") << "chelebi 20:m 3:p2 mbar:m2 mtray:m10 pbar:p ptray:p12";
    // The letters on a row go from the bottom up: "pm3" is one partner checker under three of
    // mine, and "mp14" is one of mine under fourteen.
    QTest::newRow("a partner checker pinned under mine") << "tapa 17:pm3 5:m";
    QTest::newRow("mine pinned under the partner's") << "tapa 9:mp14";
    QTest::newRow("a full row of 16: one pinned under fifteen") << "tapa 20:pm15";
    QTest::newRow("both kinds of pin and a lone checker") << "tapa 22:mp 21:p 4:pm2";
    QTest::newRow("Gulbara late") << "gulbara 14:p3 13:p 6:m4 1:m mtray:m10 ptray:p11";
}

void TestNotation::roundTrip()
{
    QFETCH(QString, text);
    QString error;
    const std::optional<Position> pos = Position::fromText(text, &error);
    QVERIFY2(pos, qPrintable(error));
    // The text itself is compared, so every row of the data must already be in the form toText()
    // writes: rows from 24 down, then the bars and trays, and no count after a single checker.
    QCOMPARE(pos->toText(), text);
}

void TestNotation::canonicalForm_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("canonical");

    QTest::newRow("any blanks, any order, counts of 1, letters repeated")
        << "  tabla\t6:mmm   24:m1\n1:pp "
        << "tabla 24:m 6:m3 1:p2";
    // Rows 25 to 28 are the partner's tray, the partner's bar, my bar and my tray. They are
    // written by name, in the order mbar, mtray, pbar, ptray, whatever the order in the input.
    QTest::newRow("rows 25..28 by number") << "tabla 28:m2 27:m 26:p 25:p3"
                                           << "tabla mbar:m mtray:m2 pbar:p ptray:p3";
    QTest::newRow("an empty entry") << "tabla 5:"
                                    << "tabla";
    // Neighbouring groups of one side add up: m2, m and m over the pinned checker make 2 + 1 + 1 =
    // 4.
    QTest::newRow("groups split and joined") << "tapa 5:pm2mm"
                                             << "tapa 5:pm4";
}

void TestNotation::canonicalForm()
{
    QFETCH(QString, text);
    QFETCH(QString, canonical);
    QString error;
    const std::optional<Position> pos = Position::fromText(text, &error);
    QVERIFY2(pos, qPrintable(error));
    QCOMPARE(pos->toText(), canonical);
}

void TestNotation::roundTripOfRandomPositions()
{
    for (const Position &pos : tabla::testsupport::randomPositions(3000, 21)) {
        const QString text = pos.toText();
        QString error;
        const std::optional<Position> read = Position::fromText(text, &error);
        QVERIFY2(read, qPrintable(text + QStringLiteral(": ") + error));
        // Positions are compared here, not texts, so a detail that toText() left out would show up
        // as a difference.
        QCOMPARE(*read, pos);
    }
}

void TestNotation::badText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("message"); // a fragment of the error

    QTest::newRow("nothing") << ""
                             << "empty text: expected a game mode";
    QTest::newRow("only blanks") << " \t "
                                 << "empty text";
    QTest::newRow("unknown mode") << "backgammon 24:m"
                                  << "unknown game mode \"backgammon\"";
    QTest::newRow("mode in capitals") << "Tabla"
                                      << "unknown game mode \"Tabla\"";
    QTest::newRow("no mode, a row first") << "24:m2"
                                          << "unknown game mode \"24:m2\"";
    QTest::newRow("no colon") << "tabla 24m2"
                              << "\"24m2\": expected <row>:<checkers>";
    QTest::newRow("row 0") << "tabla 0:m"
                           << "\"0:m\": row 0 out of range 1..28";
    QTest::newRow("row 29") << "tabla 29:m"
                            << "\"29:m\": row 29 out of range 1..28";
    QTest::newRow("unknown row name") << "tabla bar:m"
                                      << "\"bar:m\": unknown row \"bar\"";
    QTest::newRow("no row") << "tabla :m"
                            << "unknown row \"\"";
    QTest::newRow("row named twice") << "tabla 24:m 6:m 24:m"
                                     << "\"24:m\": row 24 named twice";
    // Duplicates are found by row number and not by spelling: mbar is row 27, so the second entry
    // names it again.
    QTest::newRow("a row by name and by number") << "tabla mbar:m 27:m"
                                                 << "row 27 named twice";
    QTest::newRow("bad character") << "tabla 24:mx"
                                   << "\"24:mx\": bad character 'x'";
    QTest::newRow("capital letter") << "tabla 24:M"
                                    << "bad character 'M'";
    // The first colon ends the row name; a further one is read as a checker letter and refused as
    // such. In the same way a digit is only accepted after a letter, which the next row checks.
    QTest::newRow("second colon") << "tabla 24::m"
                                  << "bad character ':'";
    QTest::newRow("count first") << "tabla 24:2m"
                                 << "bad character '2'";
    QTest::newRow("count 0") << "tabla 24:m0"
                             << "\"24:m0\": count 0 out of range 1..15";
    QTest::newRow("count 16") << "tabla 24:m16"
                              << "count 16 out of range";
    // The number is too large for a 32-bit int, yet the message must repeat its digits as they
    // were typed.
    QTest::newRow("huge count") << "tabla 24:m99999999999"
                                << "count 99999999999 out of range";
    // Both counts are within 1..15, but 10 + 6 = 16 over the whole board. The entry that passes
    // the limit is the one named in the message.
    QTest::newRow("16 of mine") << "tabla 24:m10 13:m6"
                                << "\"13:m6\": more than 15 of my checkers";
    QTest::newRow("16 of the partner's") << "tabla 1:p15 2:p"
                                         << "\"2:p\": more than 15 of the partner's checkers";
    // Here 1 + 15 + 1 = 17 while neither side has more than fifteen. The text has three layers as
    // well, so this row also fixes that the row limit is reported before the shape of the pin.
    QTest::newRow("17 on a row") << "tapa 5:pm15p"
                                 << "more than 16 checkers on row 5";
    QTest::newRow("a pin in Tabla") << "tabla 5:pm"
                                    << "\"5:pm\": both sides on one point: only tapa";
    QTest::newRow("a pin in Chelebi") << "chelebi 5:mp"
                                      << "only tapa pins";
    QTest::newRow("a pin in Gulbara") << "gulbara 5:pm"
                                      << "only tapa pins";
    QTest::newRow("two under the other side")
        << "tapa 5:p2m"
        << "\"5:p2m\": both sides on one point, but not as a pin";
    QTest::newRow("three layers") << "tapa 5:pmp"
                                  << "but not as a pin";
    QTest::newRow("the partner on my bar") << "tabla mbar:p"
                                           << "\"mbar:p\": mbar holds only my checkers";
    // The message repeats the row as the text named it, by number here and by name in the rows
    // around it.
    QTest::newRow("the partner in my tray") << "tabla 28:p"
                                            << "28 holds only my checkers";
    QTest::newRow("mine on the partner's bar") << "tabla pbar:m"
                                               << "pbar holds only the partner's checkers";
    QTest::newRow("mine in the partner's tray") << "tabla ptray:m"
                                                << "ptray holds only the partner's";
    // Tapa is used on purpose: it allows pins on the points, so the refusal can only come from the
    // bar.
    QTest::newRow("a pin on a bar") << "tapa mbar:mp"
                                    << "mbar holds only my checkers";
}

void TestNotation::badText()
{
    QFETCH(QString, text);
    QFETCH(QString, message);
    QString error;
    QVERIFY(!Position::fromText(text, &error));
    // Only a fragment has to match, so the data rows may leave out the quoted entry at the front
    // of the message. The full text is printed when the match fails.
    QVERIFY2(error.contains(message), qPrintable(QStringLiteral("got: ") + error));
    // Without a place for the message the answer is the same.
    QVERIFY(!Position::fromText(text));
}

// No application object is created, as nothing here needs an event loop. The .moc include below is
// required because the Q_OBJECT class is declared in a .cpp file.
QTEST_APPLESS_MAIN(TestNotation)
#include "tst_notation.moc"
