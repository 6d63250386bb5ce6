// Move generation: every way the local player may play a throw, by the rules the turn flow
// holds a player to, and the sequence of doubles in Gulbara and Chelebi.
//
// How a throw is played:
//   - A move is one checker and one die (rules.h). A die may be played while it is playable;
//     nothing forces the larger die or both dice, but the turn goes on while an unused die is
//     playable, so a play ends only when no unused die is playable, or when the fifteenth
//     checker is borne off (the game ends at once).
//   - A non-double throw a-b: a then b, or b then a.
//   - A double: a stage of up to four moves of its value, ending early when the value is not
//     playable any more (the player is stuck). In Tabla and Tapa that is the whole double.
//   - In Gulbara and Chelebi a double is followed by every higher double up to 6-6, four moves
//     each (not in a player's first turn of a game). A player who is stuck hands the rest of the
//     stage over to the partner, who plays it in its own view and then the higher doubles, and
//     who throws for its own turn when it is stuck too or when 6-6 is done. afterStage() says
//     which of these follows the end of a stage.
#pragma once

#include "position.h"

#include <QList>
#include <array>
#include <span>
#include <vector>

namespace tabla::model {

// One move of the local player: the top checker of `from` moved with `die` to `to` (MyTray
// when borne off; `from` is MyBar when entering).
struct Move
{
    quint8 from = 0;
    quint8 to = 0;
    quint8 die = 0;
    bool operator==(const Move &) const = default;
};

// How a play ended.
enum class PlayEnd : quint8 {
    Complete, // every move of the throw or stage was played
    Stuck, // moves were left but the dice left could not be played (maybe none at all)
    GameWon, // the fifteenth checker was borne off
};

// One way to play a throw or a double stage: its moves in order and the position they leave.
struct Play
{
    Position position;
    std::array<Move, 4> moveArray {};
    quint8 moveCount = 0;
    PlayEnd end = PlayEnd::Complete;

    std::span<const Move> moves() const { return { moveArray.data(), moveCount }; }
};

// The moves of a play as text: "24-21/3 mbar-22/3 3-mtray/5" (from-to/die, with the names of
// the text notation for rows 25..28); "-" for no move at all.
QString movesToText(std::span<const Move> moves);

// Finds every legal play of a throw, distinct by the position it leaves. Of the sequences that
// leave one position the first found is kept: the larger die first, moves from MyBar and from
// 24 down to 1, each move from a row no higher than the one before where that reaches the same
// position. Keeps its buffers from call to call, so a generator used again allocates nothing
// once they have grown; the list returned is valid until the next call.
class PlayGenerator
{
public:
    PlayGenerator();

    // A throw of the local player: two different dice, or a double (die1 == die2), played as
    // one stage of four moves. When no die is playable the one play has no moves and ends Stuck.
    const std::vector<Play> &plays(const Position &pos, int die1, int die2);
    // A stage of a double: up to `moves` (1..4) moves of `die`. Each play ends Complete after
    // `moves` moves, Stuck when `die` was not playable before that (maybe at once), or GameWon.
    const std::vector<Play> &doublePlays(const Position &pos, int die, int moves = 4);

private:
    struct Slot
    {
        quint64 hash = 0;
        quint32 index = 0; // into m_plays
        quint32 stamp = 0; // the slot is in use for the call with this stamp
    };

    void startCall();
    template <typename Stored> bool insert(const Position &pos, quint32 index, Stored stored);
    void growTable();
    void addPlay(const Position &pos, const std::array<Move, 4> &moves, int count, PlayEnd end);
    void addDistinctPlay(
        const Position &pos, const std::array<Move, 4> &moves, int count, PlayEnd end);
    void stage(
        const Position &pos, int die, int left, std::array<Move, 4> &path, int depth, int highest);

    std::vector<Play> m_plays;
    std::vector<Slot> m_table; // open addressing on Position::hash(), size a power of two
    quint32 m_used = 0;
    quint32 m_stamp = 0;
};

// The same lists, from a generator of their own.
std::vector<Play> legalPlays(const Position &pos, int die1, int die2);
std::vector<Play> doubleStagePlays(const Position &pos, int die, int moves = 4);

// Doubles ------------------------------------------------------------------------------------

// A stage of a double: `moves` moves of `die` still to play. `thrown` marks the stage of the
// dice as thrown, before any move of the double (nothing playable there passes the turn as
// after any throw, where a stuck stage later would hand the double over).
struct DoubleStage
{
    int die = 0;
    int moves = 4;
    bool thrown = false;
    bool operator==(const DoubleStage &) const = default;
};

// Who plays a stage: the player who threw the double, or the partner finishing the rest that
// was handed over to it.
enum class DoubleRole : quint8 { Thrower, Finisher };

// Whether a double is followed by the higher doubles in this game (Gulbara, Chelebi).
bool chainsDoubles(GameMode mode);

// The stages a thrown double is played as when the player is never stuck: the die alone in
// Tabla and Tapa and in the player's first turn of a game, otherwise the die and every higher
// one up to 6, four moves each (the first one marked thrown).
QList<DoubleStage> doubleStages(GameMode mode, int die, bool firstTurn);

// What follows the end of a stage.
enum class TurnStep : quint8 {
    NextStage, // the same player plays `stage` (the next higher double)
    PassTurn, // the player's turn is over: the partner throws
    HandOver, // the partner plays the rest, `stage`, in its own view (the mirrored position)
    Throw, // the finisher is done with the partner's double: it throws for its own turn
    GameWon, // the player has borne off its last checker
};

struct StageOutcome
{
    TurnStep step = TurnStep::PassTurn;
    DoubleStage stage; // for NextStage and HandOver
    bool operator==(const StageOutcome &) const = default;
};

// What follows when `play` ended the stage `stage` of a double. `firstTurn`: the player of the
// stage is in its first turn of the game (a finisher never is, in a game that is played on).
//   - GameWon ends everything.
//   - Stuck: in Tabla and Tapa the turn passes; a finisher throws; a thrower passes when
//     nothing of the thrown dice could be played or in its first turn, and otherwise hands the
//     rest of the stage (the same die, the moves not played) over to the partner.
//   - Complete: in Tabla and Tapa and in a first turn the turn passes; after the 6-6 a thrower
//     passes and a finisher throws; otherwise the next higher double follows, four moves. (If
//     nothing of it can be played, that stage ends Stuck without a move, and the thrower hands
//     it over whole.)
StageOutcome afterStage(
    GameMode mode, DoubleRole role, bool firstTurn, const DoubleStage &stage, const Play &play);

} // namespace tabla::model
