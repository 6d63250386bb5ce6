#include "game.h"

namespace tabla {

Game::Game()
    : m_position(model::Position::empty(model::GameMode::Tabla))
{ }

void Game::setMode(model::GameMode mode)
{
    if (mode == m_position.mode())
        return;
    model::Position moved = model::Position::empty(mode);
    for (int row = 1; row <= model::RowCount; ++row) {
        for (int slot = 1; slot <= m_position.count(row); ++slot) {
            if (!moved.push(row, m_position.sideAt(row, slot))) {
                m_position = model::Position::empty(mode);
                return;
            }
        }
    }
    m_position = moved;
}

bool Game::partnerMoveFits(int from, int to) const
{
    using model::Side;
    const model::Position &pos = m_position;
    // The partner moves from a point or from its bar, never out of a tray.
    if (!(model::isPoint(from) || from == model::PartnerBar) || to == from
        || pos.top(from) != Side::Partner)
        return false;
    if (to == model::PartnerTray)
        return pos.count(to) < model::SlotCount;
    if (!model::isPoint(to))
        return false;
    const int count = pos.count(to);
    if (count == 0 || pos.top(to) == Side::Partner)
        return count < model::SlotCount; // empty, or the partner's own point
    // Local checkers on top: only a lone one, hit (or pinned in Tapa); never in Gulbara.
    return pos.mode() != model::GameMode::Gulbara && count == 1;
}

bool Game::movePartner(int from, int to)
{
    if (!partnerMoveFits(from, to))
        return false;
    const model::GameMode mode = m_position.mode();
    return m_position.applyPartnerMove(model::mirrorRow(mode, from), model::mirrorRow(mode, to));
}

std::optional<Game::Outcome> Game::outcome() const
{
    if (m_turn.state() == TurnState::Won)
        return Outcome { true, partnerTrayCount() == 0 };
    if (m_turn.state() == TurnState::Lost)
        return Outcome { false, myTrayCount() == 0 };
    return std::nullopt;
}

void Game::scoreDecidedGame()
{
    if (const std::optional<Outcome> end = outcome()) {
        if (end->won)
            m_score.addWin(end->mars);
        else
            m_score.addLoss(end->mars);
    }
}

} // namespace tabla
