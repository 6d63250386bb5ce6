// Positions: setting up, reading, moving checkers, mirroring and the hash.
#include "position.h"

#include "internal.h"

#include <QDebug>
#include <bit>

namespace tabla::model {

namespace {

using internal::Keys;

// Keeps a board as two arrays of checker counts per row plus pin bits, with a hash and two row bit
// sets derived from them. A change goes through setCount(), which swaps hash keys, and then
// refreshRow(), which rebuilds that row's bits; a pin bit and its hash key are toggled together
// before that refresh, because refreshRow() reads the pins. mirrored() instead fills the arrays
// directly and lets recompute() derive everything once. Moves of both sides run through one
// template, the partner's after its rows are brought into the local view. isValid() checks the
// incremental state against a fresh recompute().
constexpr quint32 bit(int row)
{
    return 1u << row;
}

} // namespace

// Mode names -------------------------------------------------------------------------------

QString modeName(GameMode mode)
{
    switch (mode) {
    case GameMode::Tabla:
        return QStringLiteral("tabla");
    case GameMode::Gulbara:
        return QStringLiteral("gulbara");
    case GameMode::Tapa:
        return QStringLiteral("tapa");
    case GameMode::Chelebi:
        return QStringLiteral("chelebi");
    }
    // Reached only by a value outside the four modes.
    return QStringLiteral("tabla");
}

std::optional<GameMode> modeFromName(QStringView name)
{
    // The match is exact, upper and lower case included, and goes through modeName(), so the two
    // directions cannot drift apart.
    for (GameMode mode :
        { GameMode::Tabla, GameMode::Gulbara, GameMode::Tapa, GameMode::Chelebi }) {
        if (name == modeName(mode))
            return mode;
    }
    return std::nullopt;
}

// Setting up -------------------------------------------------------------------------------

Position::Position()
    : m_hash(Keys.mode[0])
{ }

Position Position::empty(GameMode mode)
{
    Position p;
    p.m_mode = mode;
    // An empty board hashes to its mode key alone. recompute() also folds in the keys for a count
    // of 0, so the two agree only as long as those keys cancel out.
    p.m_hash = Keys.mode[int(mode)];
    return p;
}

Position Position::start(GameMode mode)
{
    Position p = empty(mode);
    switch (mode) {
    case GameMode::Tabla:
    case GameMode::Chelebi:
        p.push(24, Side::Mine, 2);
        p.push(6, Side::Mine, 5);
        p.push(8, Side::Mine, 3);
        p.push(13, Side::Mine, 5);
        // The partner's rows are mine under mirrorRow(): 13 becomes 12, 8 becomes 17, 6 becomes 19
        // and 24 becomes 1, so both copies start from the same view.
        p.push(12, Side::Partner, 5);
        p.push(17, Side::Partner, 3);
        p.push(19, Side::Partner, 5);
        p.push(1, Side::Partner, 2);
        break;
    case GameMode::Gulbara:
        p.push(24, Side::Mine, 15);
        // Row 12 is the partner's own 24, since Gulbara mirrors by half a board.
        p.push(12, Side::Partner, 15);
        break;
    case GameMode::Tapa:
        p.push(24, Side::Mine, 15);
        p.push(1, Side::Partner, 15);
        break;
    }
    return p;
}

Position::PushProblem Position::pushProblem(int row, Side side, int n) const
{
    // The row is tested first because the count and top lookups below index arrays with it. The
    // first failing test gives the reason reported.
    if (!isValidRow(row))
        return PushProblem::BadRow;
    if (side != Side::Mine && side != Side::Partner)
        return PushProblem::BadSide;
    if (n < 1 || n > CheckersPerSide)
        return PushProblem::BadCount;
    const bool myRow = row == MyBar || row == MyTray;
    const bool partnerRow = row == PartnerBar || row == PartnerTray;
    if ((myRow && side != Side::Mine) || (partnerRow && side != Side::Partner))
        return PushProblem::WrongSideForRow;
    // The row limit is one above the side limit, so 15 checkers still fit over one pinned checker.
    if (count(row) + n > SlotCount)
        return PushProblem::RowFull;
    // total() includes bars and trays: with 13 checkers placed anywhere, pushing 3 more gives 16
    // and is refused.
    if (total(side) + n > CheckersPerSide)
        return PushProblem::SideFull;
    const Side topSide = top(row);
    if (topSide != Side::None && topSide != side) {
        // Only a lone checker may end up under the other side's stack.
        if (pinned(row) != Side::None || count(row) != 1)
            return PushProblem::NotAPin;
        if (m_mode != GameMode::Tapa)
            return PushProblem::PinOutsideTapa;
    }
    return PushProblem::None;
}

bool Position::push(int row, Side side, int n)
{
    if (pushProblem(row, side, n) != PushProblem::None)
        return false;
    // Read before the counts change: whether this push creates a pin depends on who was on top
    // until now.
    const Side below = top(row);
    if (below != Side::None && below != side) {
        // Runs only when the pin is new. Pushing onto a stack that already covers a pinned checker
        // finds its own side on top and skips this, since a second exclusive-or would take the key
        // out again.
        m_hash ^= side == Side::Mine ? Keys.pinnedPartner[row] : Keys.pinnedMine[row];
        (side == Side::Mine ? m_pinnedPartner : m_pinnedMine) |= bit(row);
    }
    setCount(side, row, count(row, side) + n);
    refreshRow(row);
    assert(isValid());
    return true;
}

// Reading ----------------------------------------------------------------------------------

int Position::count(int row, Side side) const
{
    switch (side) {
    case Side::Mine:
        return mineCount(row);
    case Side::Partner:
        return partnerCount(row);
    case Side::None:
        break;
    }
    return 0;
}

Side Position::top(int row) const
{
    assert(isValidRow(row));
    // Pins come before counts because a mixed row has both counts above zero. With one of mine
    // under three of the partner's, m_mine[row] is 1 and the count test alone would name the wrong
    // side.
    if (m_pinnedMine & bit(row))
        return Side::Partner;
    if (m_pinnedPartner & bit(row))
        return Side::Mine;
    if (m_mine[row] != 0)
        return Side::Mine;
    return m_partner[row] != 0 ? Side::Partner : Side::None;
}

Side Position::sideAt(int row, int slot) const
{
    assert(isValidRow(row) && slot >= 1 && slot <= SlotCount);
    if (slot > count(row))
        return Side::None;
    const Side below = pinned(row);
    // Only slot 1 can differ from the top, because a pin is always a single checker at the bottom.
    if (slot == 1 && below != Side::None)
        return below;
    return top(row);
}

Side Position::pinned(int row) const
{
    assert(isValidRow(row));
    if (m_pinnedMine & bit(row))
        return Side::Mine;
    if (m_pinnedPartner & bit(row))
        return Side::Partner;
    return Side::None;
}

int Position::total(Side side) const
{
    int n = 0;
    for (int row = 1; row <= RowCount; ++row)
        n += count(row, side);
    return n;
}

bool Position::hasWon(Side side) const
{
    return count(side == Side::Mine ? MyTray : PartnerTray, side) >= CheckersPerSide;
}

int Position::pipCount(Side side) const
{
    // Mirroring turns the partner's checkers into mine, so the recursion goes one level deep and
    // the distances are measured in the partner's own rows.
    if (side == Side::Partner)
        return mirrored().pipCount(Side::Mine);
    if (side != Side::Mine)
        return 0;
    // Tray checkers add nothing, and a pinned checker counts like any other on its point. The
    // Tabla start gives 2*24 + 5*13 + 3*8 + 5*6 = 167.
    int pips = 25 * m_mine[MyBar];
    for (int row = 1; row <= PointCount; ++row)
        pips += row * m_mine[row];
    return pips;
}

// Moving -----------------------------------------------------------------------------------

// The mover's checkers, pins, bar and tray seen from either side: one piece of code moves
// both, so the partner's moves follow exactly the same steps as the local player's.
template <Side Mover> bool Position::moveChecker(int from, int to)
{
    constexpr Side Other = otherSide(Mover);
    constexpr int OwnBar = Mover == Side::Mine ? MyBar : PartnerBar;
    constexpr int OwnTray = Mover == Side::Mine ? MyTray : PartnerTray;
    // Also stops bad input before top() indexes with it: targetRow() and mirrorRow() answer 0 for
    // values out of range, and 0 is neither a point, a bar nor a tray.
    if (from == to || !(isPoint(from) || from == OwnBar) || !(isPoint(to) || to == OwnTray))
        return false;
    if (top(from) != Mover)
        return false;
    // count(to) includes a pinned checker. In Tapa a single checker of the other side over one of
    // the mover's makes two, so the point is closed, just as refreshRow() marks it in m_blocked.
    if (isPoint(to) && top(to) == Other) {
        // A lone checker is hit (or pinned in Tapa); two or more with the other side on top
        // cannot be landed on.
        if (count(to) != 1)
            return false;
    } else if (count(to) >= SlotCount) {
        return false;
    }
    moveUnchecked<Mover>(from, to);
    return true;
}

template <Side Mover> void Position::moveUnchecked(int from, int to)
{
    constexpr Side Other = otherSide(Mover);
    constexpr int OtherBar = Mover == Side::Mine ? PartnerBar : MyBar;
    // These references and the key table select the side once; the steps below are then identical
    // for both.
    auto &own = Mover == Side::Mine ? m_mine : m_partner;
    auto &other = Mover == Side::Mine ? m_partner : m_mine;
    quint32 &pinnedOther = Mover == Side::Mine ? m_pinnedPartner : m_pinnedMine;
    const auto &pinKeys = Mover == Side::Mine ? Keys.pinnedPartner : Keys.pinnedMine;
    assert(top(from) == Mover);

    // Must run before the mover's checker is added to `to`. An own count of 0 tells a lone checker
    // from one already pinned under the mover's stack, whose bit and key are set and must not be
    // toggled again.
    if (other[to] != 0 && own[to] == 0) {
        // A lone checker of the other side: the only one on the point (the rules let nobody
        // land on two). In Tapa it stays under the arriving checker, otherwise it is hit.
        assert(other[to] == 1 && isPoint(to));
        if (m_mode == GameMode::Tapa) {
            pinnedOther |= bit(to);
            m_hash ^= pinKeys[to];
        } else {
            setCount(Other, to, 0);
            setCount(Other, OtherBar, other[OtherBar] + 1);
            // The bar is refreshed here because the refreshes at the end cover only `from` and
            // `to`.
            refreshRow(OtherBar);
        }
    }

    setCount(Mover, from, own[from] - 1);
    // Without this, top() would go on naming the mover on a row it has left. In "5:pm", when mine
    // leaves 5 the pin is cleared and the partner's checker is on top.
    if (own[from] == 0 && (pinnedOther & bit(from))) {
        // The last checker left a pinned one: it is free again, alone on its point.
        pinnedOther &= ~bit(from);
        m_hash ^= pinKeys[from];
    }
    setCount(Mover, to, own[to] + 1);
    // Both rows are refreshed only now, when their counts and pins are final.
    refreshRow(from);
    refreshRow(to);
    assert(isValid());
}

bool Position::applyMove(int from, int die)
{
    // A die out of range makes targetRow() return 0, which moveChecker() refuses.
    return moveChecker<Side::Mine>(from, targetRow(from, die));
}

bool Position::moveMine(int from, int to)
{
    return moveChecker<Side::Mine>(from, to);
}

bool Position::applyPartnerMove(int from, int to)
{
    // In Tabla the partner's 24 to 18 becomes 1 to 7 here, in Gulbara 12 to 6; its tray 28 becomes
    // 25.
    return moveChecker<Side::Partner>(mirrorRow(m_mode, from), mirrorRow(m_mode, to));
}

Position Position::mirrored() const
{
    Position m = empty(m_mode);
    for (int row = 1; row <= RowCount; ++row) {
        // The mapping is one to one over the 28 rows, so each target row is written once.
        const int to = mirrorRow(m_mode, row);
        m.m_mine[to] = m_partner[row];
        m.m_partner[to] = m_mine[row];
        if (m_pinnedMine & bit(row))
            m.m_pinnedPartner |= bit(to);
        if (m_pinnedPartner & bit(row))
            m.m_pinnedMine |= bit(to);
    }
    // The loop bypasses setCount(), so the hash and bit sets are stale until this call.
    m.recompute();
    assert(m.isValid());
    return m;
}

// Checking ---------------------------------------------------------------------------------

bool Position::isValid() const
{
    // The mode is checked before anything else because recompute() uses it as an index into the
    // keys.
    if (int(m_mode) > int(GameMode::Chelebi) || m_mine[0] != 0 || m_partner[0] != 0)
        return false;
    if ((m_pinnedMine | m_pinnedPartner) & ~PointBits || (m_pinnedMine & m_pinnedPartner))
        return false;
    int mine = 0;
    int partner = 0;
    for (int row = 1; row <= RowCount; ++row) {
        const int m = m_mine[row];
        const int p = m_partner[row];
        mine += m;
        partner += p;
        if (m + p > SlotCount)
            return false;
        if (((row == MyBar || row == MyTray) && p != 0)
            || ((row == PartnerBar || row == PartnerTray) && m != 0))
            return false;
        const bool pinMine = m_pinnedMine & bit(row);
        const bool pinPartner = m_pinnedPartner & bit(row);
        if (pinMine || pinPartner) {
            // One pinned checker with a stack of the other side above it, in Tapa only.
            if (m_mode != GameMode::Tapa || (pinMine ? m != 1 || p == 0 : p != 1 || m == 0))
                return false;
        } else if (m != 0 && p != 0) {
            return false;
        }
    }
    // Has to precede recompute(): a row of 16 checkers of one side passes the slot test, and its
    // count would then be used as a key index above CheckersPerSide.
    if (mine > CheckersPerSide || partner > CheckersPerSide)
        return false;
    // Works on a copy, so the position under test stays unchanged.
    Position fresh = *this;
    fresh.recompute();
    return fresh.m_hash == m_hash && fresh.m_mineRows == m_mineRows && fresh.m_blocked == m_blocked;
}

// Keeping the derived state ------------------------------------------------------------------

void Position::setCount(Side side, int row, int n)
{
    assert(isValidRow(row) && n >= 0 && n <= CheckersPerSide);
    if (side == Side::Mine) {
        // Takes out the key of the old count and puts in the new one, so the old count must be
        // read before it is overwritten. Going from 5 to 4 on row 13 swaps key [13][5] for
        // [13][4]. The caller still owes a refreshRow().
        m_hash ^= Keys.mine[row][m_mine[row]] ^ Keys.mine[row][n];
        m_mine[row] = quint8(n);
    } else {
        m_hash ^= Keys.partner[row][m_partner[row]] ^ Keys.partner[row][n];
        m_partner[row] = quint8(n);
    }
}

// The bit sets of one row after its counts or pins changed.
void Position::refreshRow(int row)
{
    const quint32 b = bit(row);
    m_mineRows = m_mine[row] != 0 ? m_mineRows | b : m_mineRows & ~b;
    bool blocked = false;
    // Bars and trays are never marked as blocked.
    if (isPoint(row)) {
        const bool partnerTop = m_partner[row] != 0 && !(m_pinnedPartner & b);
        // In Gulbara one partner checker closes a point. Elsewhere it takes two on the row, and
        // one of mine pinned below counts as one of them.
        blocked = m_mode == GameMode::Gulbara ? partnerTop
                                              : partnerTop && m_mine[row] + m_partner[row] >= 2;
    }
    m_blocked = blocked ? m_blocked | b : m_blocked & ~b;
}

// The hash and the bit sets from the counts and pins alone.
void Position::recompute()
{
    m_hash = Keys.mode[int(m_mode)];
    for (int row = 1; row <= RowCount; ++row) {
        m_hash ^= Keys.mine[row][m_mine[row]] ^ Keys.partner[row][m_partner[row]];
        if (m_pinnedMine & bit(row))
            m_hash ^= Keys.pinnedMine[row];
        if (m_pinnedPartner & bit(row))
            m_hash ^= Keys.pinnedPartner[row];
        // Safe to call per row, since refreshRow() depends on nothing but that row's counts, its
        // pins and the mode.
        refreshRow(row);
    }
}

QDebug operator<<(QDebug debug, const Position &position)
{
    // Restores the stream's spacing and quoting on return, so the caller's later output is
    // unaffected.
    const QDebugStateSaver saver(debug);
    debug.nospace().noquote() << "Position(" << position.toText() << ')';
    return debug;
}

} // namespace tabla::model
