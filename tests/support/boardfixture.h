// Checker pictures for engine tests of the pictures, laid straight onto an engine's board of
// checker ids. They never change the game's position (Engine::position, set from the model's
// text form with Engine::setPosition), and so no rule.
//
// BoardFiller is the one way the helpers lay checkers out: it empties the board and stacks
// checkers row by row, handing out ids 1, 2, 3 ... to the local player's checkers and 16, 17,
// 18 ... to the partner's, in the order they are placed.
//
// layOutPictures reads a layout from a short text, so a table row can hold a whole position.
// A position is a list of rows separated by spaces. Each row is either
//   "<row>:<sides>"  the row's checkers from slot 1 upwards, 'm' for a local checker and
//                    'p' for a partner's; ids are handed out in order of appearance;
//   "<row>=<ids>"    the row's slots from slot 1 upwards as explicit ids separated by
//                    commas (0 leaves a slot empty), for positions that break the rules.
// Example: "6:mm 5:pm" puts ids 1 and 2 on row 6 and, on row 5, the partner's id 16 pinned
// under the local id 3.
#pragma once

#include "engine/engine.h"

#include <QList>
#include <QPair>
#include <QString>
#include <array>

namespace tabla::testsupport {

class BoardFiller
{
public:
    // Empties every row of e's board.
    explicit BoardFiller(Engine &e);

    // The next checker of the local player (mine) or the partner on top of row. Throws
    // std::invalid_argument when the side has no checker left or the row no slot.
    void push(int row, bool mine);
    // An explicit id (0: an empty slot) in the next slot of row, for positions that break
    // the rules. Throws when the row has no slot left.
    void pushId(int row, int id);

private:
    Engine &m_e;
    std::array<int, RowCount + 1> m_top {}; // slots filled per row
    int m_nextMine = 1;
    int m_nextPartner = FirstPartnerId;
};

void clearBoard(Engine &e);

// Sets the mode and lays out the pictures given as text (see above). Throws
// std::invalid_argument on a malformed text.
void layOutPictures(Engine &e, GameMode mode, const QString &position);

// Replaces whole rows of the current board, given as "<row>=<ids>" (see above); rows not
// named keep their checkers. For breaking a set-up position in one place.
void overwriteRows(Engine &e, const QString &rows);

// The ids of a row from slot 1 up to its last occupied slot.
QList<int> rowIds(const Engine &e, int row);

using RowCounts = QList<QPair<int, int>>; // (row, number of checkers)

// Lays out a position: the local player's checkers get ids 1, 2, ... and the partner's 16,
// 17, ... in the order given, each row from slot 1 upwards.
void place(Engine &e, const RowCounts &mine, const RowCounts &partners);

// The rows as the partner's copy numbers them.
RowCounts inOtherView(GameMode mode, const RowCounts &rows);

// The same position on two copies joined to each other, given in a's view.
void placeMirrored(Engine &a, Engine &b, const RowCounts &mineOfA, const RowCounts &partnersOfA);

} // namespace tabla::testsupport
