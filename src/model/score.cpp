/*
 * Adds each finished game to the weekly and whole-run counters, closing the week for both players
 * when the winner reaches 7 points.
 */
#include "score.h"

namespace tabla::model {

namespace {

void addGame(quint8 &points, quint8 &weekMars, quint8 &mars, bool isMars)
{
    if (isMars) {
        points += 2;
        ++weekMars;
        ++mars;
    } else {
        ++points;
    }
}

} // namespace

void Score::addWin(bool mars)
{
    addGame(myWeekPoints, myWeekMars, myMars, mars);
    // A mars at 6 points gives 8, so equality would miss it; the surplus is dropped.
    if (myWeekPoints >= 7) {
        ++myWeeks;
        myWeekPoints = partnerWeekPoints = 0;
        myWeekMars = partnerWeekMars = 0;
    }
}

void Score::addLoss(bool mars)
{
    addGame(partnerWeekPoints, partnerWeekMars, partnerMars, mars);
    if (partnerWeekPoints >= 7) {
        ++partnerWeeks;
        myWeekPoints = partnerWeekPoints = 0;
        myWeekMars = partnerWeekMars = 0;
    }
}

Score Score::swapped() const
{
    // The initialisers follow the field order in score.h.
    return Score { partnerWeeks, myWeeks, partnerMars, myMars, partnerWeekPoints, myWeekPoints,
        partnerWeekMars, myWeekMars };
}

} // namespace tabla::model
