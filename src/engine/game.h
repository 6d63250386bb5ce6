// The game of one copy in the model's terms: the position from the local player's side, the
// turn phase and the score. Every rule is asked of the model (model/rules.h) about this
// position; the pictures on the board only show it (Engine::board(), the picture map).
//
// A move changes the position once, when it is made or, for the partner's, when its record
// is taken from the queue; the animation that shows it afterwards changes only pictures.
#pragma once

#include "model/position.h"
#include "model/rules.h"
#include "model/score.h"
#include "phases.h"

#include <optional>

namespace tabla {

class Game
{
public:
    Game();

    // The position --------------------------------------------------------------------
    const model::Position &position() const { return m_position; }
    model::GameMode mode() const { return m_position.mode(); }
    // A new position; its mode is the game's from now on.
    void setPosition(const model::Position &position) { m_position = position; }
    // The same checkers under the rules of another game, or an empty board of that game when
    // they break its rules (a Tapa pin outside Tapa).
    void setMode(model::GameMode mode);
    // Checkers borne off by each side.
    int myTrayCount() const { return m_position.count(model::MyTray); }
    int partnerTrayCount() const { return m_position.count(model::PartnerTray); }

    // The rules, for the local player ----------------------------------------------------
    bool canMove(int row, int die) const { return model::canMove(m_position, row, die); }
    bool canEnter(int die) const { return model::canEnter(m_position, die); }
    bool canBearOff(int row, int die) const { return model::canBearOff(m_position, row, die); }
    bool isPlayable(int die) const { return model::isPlayable(m_position, die); }

    // Moves -----------------------------------------------------------------------------
    // The local player's move from `from` to `to` (a point or MyTray): a lone partner checker
    // there goes to PartnerBar, or is pinned in Tapa. False, and nothing changes, when the
    // position cannot take it.
    bool moveMine(int from, int to) { return m_position.moveMine(from, to); }
    // Whether a partner move, in the local view, fits the position: from a point or the
    // partner's bar with a partner checker on top, to a point or the partner's tray with room,
    // landing on local checkers only on a lone one (hit, or pinned in Tapa), never in Gulbara.
    // The referee has judged the move under the rules; this keeps the position whole.
    bool partnerMoveFits(int from, int to) const;
    // The partner's move in the local view (a lone local checker it lands on goes to MyBar,
    // or is pinned in Tapa). False, and nothing changes, when it does not fit.
    bool movePartner(int from, int to);

    // The turn and the score --------------------------------------------------------------
    const TurnFlow &turn() const { return m_turn; }
    TurnFlow &turn() { return m_turn; }
    TurnPhase phase() const { return m_turn.phase(); }
    TurnState turnState() const { return m_turn.state(); }
    const model::Score &score() const { return m_score; }
    void setScore(const model::Score &score) { m_score = score; }
    // The game just decided is scored: a mars when the loser has borne off nothing.
    void scoreDecidedGame();
    // How the decided game ended for the local player (nothing while no game is decided): won
    // or lost, and a mars when the loser's tray is empty.
    struct Outcome
    {
        bool won = false;
        bool mars = false;
    };
    std::optional<Outcome> outcome() const;

private:
    model::Position m_position;
    TurnFlow m_turn;
    model::Score m_score;
};

} // namespace tabla
