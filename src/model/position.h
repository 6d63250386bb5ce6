// A position of tabla as one copy of the program sees it: which checkers of which side lie on
// each of the 28 rows, and which of the four games is played. A value: copy it, compare it,
// hash it, print it.
//
// Rows 1..24 are the points, 25 PartnerTray, 26 PartnerBar, 27 MyBar, 28 MyTray. "Mine" is the
// local player, who moves from row 24 down to row 1, enters hit checkers from MyBar on 25 - die
// and bears off into MyTray. The partner moves the other way round (1 to 24, bearing off into
// PartnerTray) in Tabla, Tapa and Chelebi, and in Gulbara the same way round, twelve points
// ahead (12 down to 1, then 24 down to 13); mirrorRow() gives the partner's own row numbers.
//
// A row holds the checkers of one side, except in Tapa, where a lone checker that is landed on
// stays pinned at the bottom of the point under the other side's stack. Pieces of one side are
// alike, so a row is its two counts plus, for a mixed point, which side is pinned: that is all
// the board of a running copy can hold.
#pragma once

#include <QString>
#include <QStringView>
#include <QtGlobal>
#include <array>
#include <cassert>
#include <optional>

class QDebug;

namespace tabla::model {

enum class GameMode : quint8 { Tabla = 0, Gulbara = 1, Tapa = 2, Chelebi = 3 };

// Whose checker: the local player's ("mine") or the partner's. None for an empty row or slot.
enum class Side : quint8 { None = 0, Mine = 1, Partner = 2 };

constexpr int PointCount = 24;
constexpr int PartnerTray = 25;
constexpr int PartnerBar = 26;
constexpr int MyBar = 27;
constexpr int MyTray = 28;
constexpr int RowCount = 28;
constexpr int SlotCount = 16; // 15 checkers of one side over one pinned checker of the other
constexpr int CheckersPerSide = 15;

constexpr bool isValidRow(int row)
{
    return row >= 1 && row <= RowCount;
}
constexpr bool isPoint(int row)
{
    return row >= 1 && row <= PointCount;
}
constexpr bool isValidDie(int die)
{
    return die >= 1 && die <= 6;
}
constexpr Side otherSide(Side side)
{
    return side == Side::Mine ? Side::Partner : side == Side::Partner ? Side::Mine : Side::None;
}

// Where a move of the local player with `die` from `from` lands: from MyBar on 25 - die, from
// any other row on from - die, or MyTray when that is 0 or less. 0 for a row or die out of range.
constexpr int targetRow(int from, int die)
{
    if (!isValidRow(from) || !isValidDie(die))
        return 0;
    if (from == MyBar)
        return 25 - die;
    return from - die <= 0 ? MyTray : from - die;
}

// The row of the partner's copy that shows the same place as row `row` of this copy, and the
// other way round (the mapping is its own inverse): points run 25 - row, or half a board on in
// Gulbara (row +- 12); each side's bar and tray are the other's partner bar and partner tray.
// For every row a move comes from or goes to, this is how a partner's move is brought into
// the local view. 0 for a row out of range.
constexpr int mirrorRow(GameMode mode, int row)
{
    switch (row) {
    case PartnerTray:
        return MyTray;
    case PartnerBar:
        return MyBar;
    case MyBar:
        return PartnerBar;
    case MyTray:
        return PartnerTray;
    default:
        break;
    }
    if (!isPoint(row))
        return 0;
    if (mode == GameMode::Gulbara)
        return row <= 12 ? row + 12 : row - 12;
    return 25 - row;
}

// "tabla", "gulbara", "tapa", "chelebi": the names the text notation uses.
QString modeName(GameMode mode);
std::optional<GameMode> modeFromName(QStringView name);
// "1".."24" for the points, "ptray", "pbar", "mbar", "mtray" for rows 25..28: the row names of
// the text notation. Empty for a row out of range.
QString rowName(int row);

class Position
{
public:
    // Setting up ----------------------------------------------------------------------------

    // The empty board of Tabla.
    Position();
    // The empty board of a game.
    static Position empty(GameMode mode);
    // The starting position of a game, as a new game is set up:
    //   Tabla, Chelebi: mine 2 on 24, 5 on 13, 3 on 8, 5 on 6; the partner's 5 on 12, 3 on 17,
    //                   5 on 19, 2 on 1;
    //   Gulbara:        mine 15 on 24, the partner's 15 on 12;
    //   Tapa:           mine 15 on 24, the partner's 15 on 1.
    static Position start(GameMode mode);
    // Puts `n` checkers of `side` on top of `row`. Refused (false, nothing changes) when the
    // result is not a board the game can hold: a row or side out of range, n < 1, more than 15
    // checkers of a side, more than 16 on a row, the partner's on MyBar/MyTray or mine on
    // PartnerBar/PartnerTray, or two sides on one point other than a Tapa pin (one checker at
    // the bottom of a point, the other side's stack above it).
    bool push(int row, Side side, int n = 1);

    // Reading -------------------------------------------------------------------------------
    // Rows are trusted: 1..RowCount, and slots 1..SlotCount, asserted in debug builds. A row
    // that comes from outside (the partner's records, a text) is checked where it enters: by
    // push(), the moves below, fromText() and the rules, which refuse a row out of range.

    GameMode mode() const { return m_mode; }
    int count(int row) const
    {
        assert(isValidRow(row));
        return m_mine[row] + m_partner[row];
    }
    int mineCount(int row) const
    {
        assert(isValidRow(row));
        return m_mine[row];
    }
    int partnerCount(int row) const
    {
        assert(isValidRow(row));
        return m_partner[row];
    }
    int count(int row, Side side) const;
    // The side of the top checker (the one that moves); None for an empty row.
    Side top(int row) const;
    // The side of the checker in `slot` (1 is the bottom, count(row) the top); None above it.
    Side sideAt(int row, int slot) const;
    // The side of a checker pinned at the bottom of a point (Tapa), None if the row is not mixed.
    Side pinned(int row) const;
    // Whether any slot of the row holds a checker of mine, also one pinned under the partner's.
    bool holdsMine(int row) const
    {
        assert(isValidRow(row));
        return m_mine[row] != 0;
    }
    // Checkers of a side anywhere (points, bar, tray); 15 in a full game.
    int total(Side side) const;
    // All of a side's checkers are borne off (15 in its tray): that side has won.
    bool hasWon(Side side) const;
    // The pips a side still has to travel: the sum over its checkers of the distance to its
    // tray, a checker on its bar counting 25.
    int pipCount(Side side) const;

    // Rows as bit sets (bit r for row r), kept up to date on every change; the rules read them
    // to test many rows at once.
    // Rows holding a checker of mine in any slot.
    quint32 mineRows() const { return m_mineRows; }
    // Points whose top checker is mine (mine that can move, bars and trays left out).
    quint32 mineTopPoints() const { return m_mineRows & ~m_pinnedMine & PointBits; }
    // Points the local player may not land on: the partner's on top and, except in Gulbara, two
    // or more checkers there (a lone partner checker is hit, or pinned in Tapa).
    quint32 blockedPoints() const { return m_blocked; }

    // Moving --------------------------------------------------------------------------------
    // These move checkers as the board does; they do not ask the rules (see rules.h). A move
    // that the board cannot take is refused: false, and the position stays as it was.

    // The local player moves the top checker of `from` by `die` to targetRow(from, die): a lone
    // partner checker there is hit to PartnerBar, except in Tapa, where it stays pinned under
    // the arriving checker; a checker borne off goes to MyTray. Refused when the top checker of
    // `from` is not mine, when `from` is not a point or MyBar, or when the destination holds
    // the partner's on top and more than one checker.
    bool applyMove(int from, int die);
    // The same with the destination given: a point, or MyTray.
    bool moveMine(int from, int to);
    // A move of the partner, in the partner's own row numbers (as its copy sends them: its bar
    // is 27, its tray 28); they are brought into this view by mirrorRow(). A lone checker of
    // mine that it lands on goes to MyBar (pinned in Tapa). Equal to
    // mirrored().moveMine(from, to) followed by mirrored() again.
    bool applyPartnerMove(int from, int to);

    // The same position as the partner's copy sees it: its checkers become "mine" and every
    // row moves to mirrorRow(). mirrored().mirrored() is the position itself.
    Position mirrored() const;

    // Identity ------------------------------------------------------------------------------

    // A 64-bit hash that is the same on every run and platform: an exclusive-or of fixed keys
    // for each row's two counts, its pin and the mode, updated with every change. Equal
    // positions have equal hashes.
    quint64 hash() const { return m_hash; }
    bool operator==(const Position &) const = default;

    // Checking ------------------------------------------------------------------------------

    // Whether the position keeps every invariant of a board: at most 15 checkers of a side and
    // 16 on a row, each side only on its own bar and tray, two sides on one point only as a
    // Tapa pin (one checker under the other side's stack), and the bit sets and the hash equal
    // to what the counts and pins give. Every change asserts it in debug builds.
    bool isValid() const;

    // Text notation -------------------------------------------------------------------------
    //
    //   position := mode ( blank entry )*
    //   mode     := "tabla" | "gulbara" | "tapa" | "chelebi"
    //   entry    := row ":" group*
    //   row      := "1" .. "28" | "ptray" | "pbar" | "mbar" | "mtray"      (25, 26, 27, 28)
    //   group    := ( "m" | "p" ) count?                                   (count 1..15, default 1)
    //
    // An entry lists a row's checkers from the bottom up: "m" is a checker of mine, "p" one of
    // the partner's, so "13:m5" is five of mine on 13 and, in Tapa, "5:pm3" is a partner
    // checker pinned under three of mine. Rows not named are empty; each row is named at most
    // once; blanks separate entries. toText() writes the points from 24 down to 1, then mbar,
    // mtray, pbar, ptray, leaving out empty rows and writing a group's count only above 1:
    //   "tabla 24:m2 19:p5 17:p3 13:m5 12:p5 8:m3 6:m5 1:p2"
    QString toText() const;
    // The position a text describes, or nothing, with the reason in *error (naming the token
    // at fault): an unknown mode or row, a row named twice, a bad character or count, more than
    // 16 checkers on a row or 15 of a side, a side on the other's bar or tray, two sides on a
    // point that are not a Tapa pin.
    static std::optional<Position> fromText(QStringView text, QString *error = nullptr);

private:
    static constexpr quint32 PointBits = 0x1FFFFFEu; // rows 1..24

    // Why a push is refused, for push() and the error messages of fromText().
    enum class PushProblem : quint8 {
        None,
        BadRow,
        BadSide,
        BadCount,
        WrongSideForRow,
        RowFull,
        SideFull,
        NotAPin,
        PinOutsideTapa,
    };
    PushProblem pushProblem(int row, Side side, int n) const;

    template <Side Mover> bool moveChecker(int from, int to);
    template <Side Mover> void moveUnchecked(int from, int to);
    // The move step for a legal move of mine, inline (internal.h).
    void moveMineFast(int from, int to);
    friend class PlayGenerator; // plays legal moves without checking them again

    void setCount(Side side, int row, int n);
    void refreshRow(int row);
    void recompute();

    quint64 m_hash = 0;
    quint32 m_pinnedMine = 0; // bit r: a checker of mine is pinned at the bottom of point r
    quint32 m_pinnedPartner = 0; // bit r: a partner checker is pinned at the bottom of point r
    quint32 m_mineRows = 0; // bit r: m_mine[r] != 0
    quint32 m_blocked = 0; // see blockedPoints()
    std::array<quint8, RowCount + 1> m_mine {}; // [0] unused, always 0
    std::array<quint8, RowCount + 1> m_partner {};
    GameMode m_mode = GameMode::Tabla;
};

QDebug operator<<(QDebug debug, const Position &position);

} // namespace tabla::model
