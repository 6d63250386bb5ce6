// The running score of one player against the other, counted in weeks: a won game is worth
// 1 point, or 2 and a mars when the loser has borne off nothing; a week is a match to 7
// points, after which its winner's week counter rises and the week's counters of both
// players start again from 0. The score lives for the whole run of the program.
#pragma once

#include <QtGlobal>

namespace tabla::model {

struct Score
{
    quint8 myWeeks = 0;
    quint8 partnerWeeks = 0;
    quint8 myMars = 0; // marses over the whole run
    quint8 partnerMars = 0;
    quint8 myWeekPoints = 0; // points of the running week
    quint8 partnerWeekPoints = 0;
    quint8 myWeekMars = 0; // marses of the running week
    quint8 partnerWeekMars = 0;

    // A game won by this player; a mars when the loser had borne off nothing.
    void addWin(bool mars);
    // A game won by the partner.
    void addLoss(bool mars);

    // The same score as the partner's copy keeps it.
    Score swapped() const;

    bool operator==(const Score &) const = default;
};

} // namespace tabla::model
