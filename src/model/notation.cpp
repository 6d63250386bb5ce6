// The text notation of positions (the grammar is in position.h).
#include "position.h"

#include <QStringList>

namespace tabla::model {

namespace {

// The order toText() writes the rows in: the points as the local player runs them, then the
// local player's bar and tray, then the partner's.
constexpr std::array<int, RowCount> TextOrder = { 24, 23, 22, 21, 20, 19, 18, 17, 16, 15, 14, 13,
    12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, MyBar, MyTray, PartnerBar, PartnerTray };

// None would come out as 'p' here, so toText() calls this only for a side that has a checker on
// the row.
QChar sideLetter(Side side)
{
    return side == Side::Mine ? QLatin1Char('m') : QLatin1Char('p');
}

// The row a name stands for, 0 when it is none; *number tells whether the name was a number.
int rowFromName(QStringView name, bool *number)
{
    // Both 29 and an unknown word give row 0; *number lets fromText() report the first as out of
    // range and the second as unknown. The bars and trays can also be given by their row numbers.
    bool ok = false;
    const int row = name.toInt(&ok);
    *number = ok;
    if (ok)
        return isValidRow(row) ? row : 0;
    for (int r = PartnerTray; r <= MyTray; ++r) {
        if (name == rowName(r))
            return r;
    }
    return 0;
}

QList<QStringView> tokens(QStringView text)
{
    QList<QStringView> result;
    qsizetype start = -1;
    // The loop runs one step past the last character, so that a word at the very end is closed by
    // the same branch as the others; testing the size first keeps text[i] in range. In "tabla
    // 6:m5" the words are closed at i = 5 and i = 10. The views point into the caller's text and
    // own nothing.
    for (qsizetype i = 0; i <= text.size(); ++i) {
        const bool blank = i == text.size() || text[i].isSpace();
        if (blank && start >= 0) {
            result.append(text.mid(start, i - start));
            start = -1;
        } else if (!blank && start < 0) {
            start = i;
        }
    }
    return result;
}

QString whose(Side side)
{
    return side == Side::Mine ? QStringLiteral("my checkers")
                              : QStringLiteral("the partner's checkers");
}

} // namespace

QString rowName(int row)
{
    switch (row) {
    case PartnerTray:
        return QStringLiteral("ptray");
    case PartnerBar:
        return QStringLiteral("pbar");
    case MyBar:
        return QStringLiteral("mbar");
    case MyTray:
        return QStringLiteral("mtray");
    default:
        // An empty string stands for a number that is no row.
        return isPoint(row) ? QString::number(row) : QString();
    }
}

QString Position::toText() const
{
    QString text = modeName(m_mode);
    for (const int row : TextOrder) {
        if (count(row) == 0)
            continue;
        text += QLatin1Char(' ') + rowName(row) + QLatin1Char(':');
        // The pinned checker goes first because fromText() pushes from left to right and push()
        // pins what already lies on the point. In Tapa a partner's checker under three of mine on
        // point 5 is written "5:pm3".
        const Side below = pinned(row);
        if (below != Side::None)
            text += sideLetter(below);
        const Side above = top(row);
        // A single checker is written without a count, which fromText() reads back as 1.
        const int n = count(row, above) - (below == above ? 1 : 0);
        text += sideLetter(above);
        if (n > 1)
            text += QString::number(n);
    }
    return text;
}

std::optional<Position> Position::fromText(QStringView text, QString *error)
{
    const auto fail = [error](const QString &message) -> std::optional<Position> {
        if (error)
            *error = message;
        return std::nullopt;
    };

    const QList<QStringView> words = tokens(text);
    if (words.isEmpty())
        return fail(
            QStringLiteral("empty text: expected a game mode (tabla, gulbara, tapa or chelebi)"));
    const std::optional<GameMode> mode = modeFromName(words.first());
    if (!mode)
        return fail(
            QStringLiteral("unknown game mode \"%1\": expected tabla, gulbara, tapa or chelebi")
                .arg(words.first()));

    // The checks below run against what has been pushed so far, under the rules of this mode,
    // which is why the mode must come first. A side may end up with fewer than fifteen checkers;
    // only too many are refused.
    Position pos = empty(*mode);
    std::array<bool, RowCount + 1> named {};
    for (qsizetype w = 1; w < words.size(); ++w) {
        const QStringView token = words[w];
        const auto problem = [&token](const QString &what) {
            return QStringLiteral("\"%1\": %2").arg(token, what);
        };

        const qsizetype colon = token.indexOf(QLatin1Char(':'));
        if (colon < 0)
            return fail(problem(QStringLiteral("expected <row>:<checkers>, as in 13:m5")));
        const QStringView name = token.left(colon);
        bool number = false;
        const int row = rowFromName(name, &number);
        if (row == 0 && number)
            return fail(problem(QStringLiteral("row %1 out of range 1..28").arg(name)));
        if (row == 0)
            return fail(problem(
                QStringLiteral("unknown row \"%1\": expected 1..28, ptray, pbar, mbar or mtray")
                    .arg(name)));
        // The flags go by row and not by spelling, so a bar given once by name and once by number
        // counts as named twice.
        if (named[row])
            return fail(problem(QStringLiteral("row %1 named twice").arg(name)));
        named[row] = true;

        // Each letter with its count is one group, pushed from the bottom of the row up; groups of
        // one side add up, so "6:m2m3" puts five there. With nothing after the colon the loop does
        // not run: the row stays empty but counts as named.
        for (qsizetype i = colon + 1; i < token.size();) {
            const QChar letter = token[i++];
            if (letter != QLatin1Char('m') && letter != QLatin1Char('p'))
                return fail(problem(
                    QStringLiteral("bad character '%1': expected m or p, each with an optional "
                                   "count")
                        .arg(letter)));
            const Side side = letter == QLatin1Char('m') ? Side::Mine : Side::Partner;
            const qsizetype digits = i;
            while (i < token.size() && token[i].isDigit())
                ++i;
            int n = 1;
            // A count that is written must be 1 to 15, so "m0" fails, and digits too long for an
            // int fail with the same message.
            if (i > digits) {
                bool ok = false;
                n = token.mid(digits, i - digits).toInt(&ok);
                if (!ok || n < 1 || n > CheckersPerSide)
                    return fail(problem(QStringLiteral("count %1 out of range 1..15")
                                            .arg(token.mid(digits, i - digits))));
            }

            // Asking pushProblem() first gives the reason for the message, where push() would only
            // return false.
            switch (pos.pushProblem(row, side, n)) {
            case PushProblem::None:
                break;
            case PushProblem::WrongSideForRow:
                return fail(
                    problem(QStringLiteral("%1 holds only %2").arg(name, whose(otherSide(side)))));
            case PushProblem::RowFull:
                return fail(problem(QStringLiteral("more than 16 checkers on row %1").arg(name)));
            case PushProblem::SideFull:
                return fail(problem(QStringLiteral("more than 15 of %1").arg(whose(side))));
            case PushProblem::NotAPin:
                return fail(problem(QStringLiteral("both sides on one point, but not as a pin: "
                                                   "only one checker may lie under the other "
                                                   "side's")));
            case PushProblem::PinOutsideTapa:
                return fail(
                    problem(QStringLiteral("both sides on one point: only tapa pins a checker")));
            // The parser has already checked the row, the side and the count, so these three are
            // not expected here.
            case PushProblem::BadRow:
            case PushProblem::BadSide:
            case PushProblem::BadCount:
                return fail(problem(QStringLiteral("cannot be set up")));
            }
            // This cannot fail, as pushProblem() has just accepted the same arguments. The next
            // group is then checked against the changed row.
            pos.push(row, side, n);
        }
    }
    return pos;
}

} // namespace tabla::model
