// Makes docs/screenshot.png: two copies of the program in one process connect over
// 127.0.0.1 as two players on one computer would, play a few moves by clicking, and the
// first copy's game window is grabbed while its player carries a die over the board.
#include "apppair.h"
#include "pointer.h"
#include "ui/gamewindow.h"

#include <QApplication>
#include <QPainter>

using namespace tabla;
using tabla::testsupport::AppPair;

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    const QString output
        = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("screenshot.png");
    const int port = 30000 + int(QCoreApplication::applicationPid() % 4000) * 5;

    AppPair pair(port);
    pair.show();
    if (!pair.connectThroughControlWindows()) {
        qWarning(
            "the two copies did not connect: %s", qPrintable(pair.boxes.join(QLatin1Char('|'))));
        return 1;
    }
    Application &a = *pair.first;
    Application &b = *pair.second;

    // A few moves each, at the real tick, then stop when the first player has thrown and
    // carries a die and several checkers have left their starting points.
    int moves = 0;
    const bool ready = pair.tickUntil(
        [&] {
            Engine &e = a.engine();
            if (moves >= 10 && e.turnState() == TurnState::Play && e.dice().dieAttached
                && e.dice().movesPlayed == 0 && !e.animation().diceRolling
                && !e.animation().moveAnimating) {
                // The wanted position: wait, without playing on, until the partner's copy
                // has finished animating as well.
                return !b.engine().animation().diceRolling && !b.engine().animation().moveAnimating;
            }
            const bool aMoved = tabla::testsupport::playOneStep(a) && e.animation().moveAnimating;
            const bool bMoved
                = tabla::testsupport::playOneStep(b) && b.engine().animation().moveAnimating;
            moves += int(aMoved) + int(bMoved);
            return false;
        },
        120000);
    if (!ready) {
        qWarning("the game did not reach the wanted position (%d moves, state %d)", moves,
            int(a.engine().turnState()));
        return 1;
    }

    // The carried die hangs over the point the player is about to play from.
    GameWindow &window = a.gameWindow();
    Engine &e = a.engine();
    for (int row = 24; row >= 1; --row) {
        if (e.canMove(row, e.dice().selectedValue) && isValidCheckerId(e.topChecker(row))) {
            QWidget *checker = window.checkers[size_t(e.topChecker(row))];
            testsupport::movePointer(checker, QPoint(checker->width() / 2, checker->height() / 2));
            break;
        }
    }
    window.render();
    QCoreApplication::processEvents();

    const QPixmap shot = window.grab();
    if (!shot.save(output)) {
        qWarning("cannot write %s", qPrintable(output));
        return 1;
    }
    return 0;
}
