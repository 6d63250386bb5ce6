// Games between computer players on the command line, without a window or a network:
//   tabla_selfplay GAME PLAYER1 PLAYER2 N [--seed S]
// (training/selfplay.h, runSelfPlay).
#include "training/selfplay.h"

#include <QStringList>
#include <QTextStream>

int main(int argc, char **argv)
{
    QStringList args;
    for (int i = 1; i < argc; ++i)
        args << QString::fromLocal8Bit(argv[i]);
    QTextStream out(stdout);
    return tabla::training::runSelfPlay(args, out);
}
