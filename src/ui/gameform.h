// The game window: score bar, the board panel with its checkers and dice, and the status bar.
// It renders Engine::View and forwards pointer and key events to the engine; its
// ExecutionTimer only calls Engine::ExecutionTimerTimer.
#pragma once

#include "engine/engine.h"

#include <QImage>
#include <QWidget>
#include <array>
#include <functional>

class QCheckBox;
class QFrame;
class QLabel;
class QPushButton;
class QTimer;

namespace tabla {

// One image control of the board panel (the board, a checker or a die). It shows its picture
// at its logical size and reports pointer moves (in its own coordinates) and clicks.
class PieceWidget : public QWidget
{
    Q_OBJECT
public:
    explicit PieceWidget(QWidget *parent = nullptr);

    // Shows picture; with transparentCorner the colour of its bottom-left pixel is not drawn.
    void setPicture(const QImage &picture, bool transparentCorner);
    const QImage &picture() const { return m_picture; }

    std::function<void(QPoint)> onMouseMove;
    std::function<void()> onClick;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    qint64 m_pictureKey = 0;
    QImage m_picture; // shares the engine's picture unless its background was cut out
    bool m_pressed = false;
};

class TGameForm : public QWidget
{
    Q_OBJECT
public:
    // The tick period. Every duration of the game is a count of ticks, and the animations were
    // designed for the tick of a desktop timer that fires about every 15.6 ms: a move (21
    // ticks) then lasts about a third of a second and the hint blinks about twice a second.
    // A 1 ms Qt timer on Linux really fires every millisecond and would make moves invisible,
    // so the timer runs at 16 ms.
    static constexpr int TickMilliseconds = 16;

    explicit TGameForm(Engine &engine, QWidget *parent = nullptr);
    ~TGameForm() override;

    Engine &engine() { return m_engine; }

    // Brings every control in line with Engine::View.
    void render();
    // The ExecutionTimer on or off (the engine's host asks for it).
    void setTimerActive(bool on);

    // Controls, named as in the window's description.
    QFrame *Panel1 = nullptr;
    QLabel *Label1 = nullptr;
    QLabel *ResultLabel = nullptr;
    QLabel *Label4 = nullptr;
    QLabel *MarsLabel = nullptr;
    QFrame *Bevel1 = nullptr;
    QLabel *Label2 = nullptr;
    QLabel *Result7Label = nullptr;
    QLabel *Label3 = nullptr;
    QLabel *Mars7Label = nullptr;
    QFrame *Bevel2 = nullptr;
    QPushButton *StartBtn = nullptr;
    QLabel *ReadyLabel = nullptr;
    QFrame *Panel2 = nullptr;
    QFrame *Panel3 = nullptr;
    QLabel *GameNameLabel = nullptr;
    QFrame *Bevel3 = nullptr;
    QLabel *Label5 = nullptr;
    QCheckBox *AutoAttach = nullptr;
    QFrame *Bevel4 = nullptr;
    QLabel *HintLabel = nullptr;
    QFrame *Bevel6 = nullptr;
    QPushButton *ThrowTableButton = nullptr;
    QFrame *Panel4 = nullptr;
    PieceWidget *TableImage = nullptr;
    PieceWidget *DieRight = nullptr;
    std::array<PieceWidget *, CheckerIdCount + 1> Checkers {}; // p1..p30 at [1..30]
    PieceWidget *DieLeft = nullptr;
    PieceWidget *PhantomDie = nullptr;
    QTimer *ExecutionTimer = nullptr;

signals:
    void helpRequested(); // F1
    void chatRequested(); // F2
    void controlRequested(); // StartBtn
    void closeConfirmed(); // the user closed the window and said Yes

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void buildLayout();
    void buildBoardPanel();
    void ExecutionTimerTimer();
    void ThrowTableButtonClick();
    // Runs an engine call made by a handler of this window and shows its result at once.
    template <typename F> void engineCall(F &&call)
    {
        call();
        render();
    }

    Engine &m_engine;
    bool m_closeConfirmed = false;
};

// The Qt cursor shape of an engine cursor.
Qt::CursorShape CursorShape(TCursor cursor);

} // namespace tabla
