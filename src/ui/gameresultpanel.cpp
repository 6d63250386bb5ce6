// The game window's result panel: the last scored game's result over the middle of the board,
// kept in view after the next game has begun until the player looks.
#include "formfont.h"
#include "gamewindow.h"

#include <QFrame>
#include <QLabel>
#include <QPushButton>

namespace tabla {

namespace {

// The result panel's words: the first line says who won and how, the others the points, how
// the game ended and where the score stands after it (this player's count first, as in the
// score bar). A week that the game finished has its counters at 0:0 again.
struct GameResultText
{
    QString headline;
    QString details;
};

GameResultText gameResultText(const GameResult &result, const model::Score &score)
{
    GameResultText text;
    if (result.won)
        text.headline
            = result.mars ? QStringLiteral("Аз победих с марс!") : QStringLiteral("Аз победих!");
    else
        text.headline
            = result.mars ? QStringLiteral("Аз паднах с марс!") : QStringLiteral("Аз паднах!");
    QString points = shortLabel(result.mode) + QStringLiteral(": ")
        + (result.mars ? QStringLiteral("2 точки") : QStringLiteral("1 точка"))
        + (result.won ? QStringLiteral(" за мен") : QStringLiteral(" за партньора"));
    if (result.resigned)
        points += result.won ? QStringLiteral(", партньорът се отказа")
                             : QStringLiteral(", аз се отказах");
    QStringList lines { points + u'.' };
    if (score.myWeekPoints == 0 && score.partnerWeekPoints == 0)
        lines << (result.won ? QStringLiteral("Седмицата е моя!")
                             : QStringLiteral("Седмицата е на партньора."));
    else
        lines << QStringLiteral("Тази седмица: %1:%2, марсове %3:%4.")
                     .arg(score.myWeekPoints)
                     .arg(score.partnerWeekPoints)
                     .arg(score.myWeekMars)
                     .arg(score.partnerWeekMars);
    lines << QStringLiteral("Седмици: %1:%2, марсове %3:%4.")
                 .arg(score.myWeeks)
                 .arg(score.partnerWeeks)
                 .arg(score.myMars)
                 .arg(score.partnerMars);
    text.details = lines.join(u'\n');
    return text;
}

} // namespace

void GameWindow::buildGameResultPanel()
{
    // Created after every piece of the board panel, so it stands over all of them.
    gameResultPanel = new QFrame(boardPanel);
    gameResultPanel->setObjectName(QStringLiteral("gameResultPanel"));
    gameResultPanel->setFrameShape(QFrame::Panel);
    gameResultPanel->setFrameShadow(QFrame::Raised);
    gameResultPanel->setLineWidth(2);
    {
        QPalette palette = gameResultPanel->palette();
        palette.setColor(QPalette::Window, m_engine.geometry().buttonFace);
        gameResultPanel->setPalette(palette);
        gameResultPanel->setAutoFillBackground(true);
    }
    gameResultPanel->setCursor(Qt::PointingHandCursor);

    gameResultHeadline = new QLabel(gameResultPanel);
    gameResultHeadline->setObjectName(QStringLiteral("gameResultHeadline"));
    gameResultHeadline->setTextFormat(Qt::PlainText);
    gameResultHeadline->setFont(redValueFont(false));
    gameResultHeadline->setAlignment(Qt::AlignCenter);
    setTextColor(gameResultHeadline, QColor(Qt::red));

    gameResultDetails = new QLabel(gameResultPanel);
    gameResultDetails->setObjectName(QStringLiteral("gameResultDetails"));
    gameResultDetails->setTextFormat(Qt::PlainText);
    gameResultDetails->setAlignment(Qt::AlignCenter);
    gameResultDetails->setWordWrap(true);

    gameResultButton = new QPushButton(QStringLiteral("Добре"), gameResultPanel);
    gameResultButton->setObjectName(QStringLiteral("gameResultButton"));
    gameResultButton->setFocusPolicy(Qt::NoFocus);
    connect(gameResultButton, &QPushButton::clicked, this, &GameWindow::dismissGameResult);

    gameResultPanel->hide();
}

void GameWindow::renderGameResult(const View &view)
{
    // The result of a game of an earlier session says nothing about the one that begins:
    // it goes when the new session starts, whether or not the player dismissed it.
    const bool session = m_engine.sessionActive();
    if (session && !m_sessionRendered)
        dismissGameResult();
    m_sessionRendered = session;
    if (view.lastResult.number == 0 || view.lastResult.number == m_gameResultShown)
        return;
    m_gameResultShown = view.lastResult.number;
    const GameResultText text = gameResultText(view.lastResult, m_engine.score());
    gameResultHeadline->setText(text.headline);
    gameResultDetails->setText(text.details);
    gameResultPanel->show();
    gameResultPanel->raise();
    placeGameResultPanel();
}

void GameWindow::placeGameResultPanel()
{
    // A fixed width that even the narrowest board (at the window's smallest size) holds;
    // the lines wrap inside it, and the panel is as high as they need.
    constexpr int Margin = 8;
    const int width = std::min(300, boardPanel->width() - 2 * Margin);
    const int inner = width - 2 * Margin;
    const int headline = gameResultHeadline->heightForWidth(inner) > 0
        ? gameResultHeadline->heightForWidth(inner)
        : gameResultHeadline->sizeHint().height();
    const int details = gameResultDetails->heightForWidth(inner);
    const QSize button(75, 23);
    int y = Margin;
    gameResultHeadline->setGeometry(Margin, y, inner, headline);
    y += headline + 4;
    gameResultDetails->setGeometry(Margin, y, inner, details);
    y += details + 6;
    gameResultButton->setGeometry((width - button.width()) / 2, y, button.width(), button.height());
    y += button.height() + Margin;
    gameResultPanel->setGeometry(
        (boardPanel->width() - width) / 2, std::max(0, (boardPanel->height() - y) / 2), width, y);
}

void GameWindow::dismissGameResult()
{
    gameResultPanel->hide();
}

} // namespace tabla
