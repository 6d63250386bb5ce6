// The help window: the built-in manual in a read-only memo, docked to the right edge of the
// game window while it is shown.
#pragma once

#include "model/position.h"

#include <QImage>
#include <QList>
#include <QSize>
#include <QString>
#include <QWidget>

class QFrame;
class QTextEdit;
class QPushButton;
class QTimer;

namespace tabla {

// The manual's text, one line per line of the memo.
const QString &helpManual();

// The picture of a game's starting position that follows the heading of its rules in the
// manual, as the player sees the board (the player's checkers light, the partner's dark).
struct StartPicture
{
    QString heading; // a line of helpManual()
    model::GameMode mode;
};
const QList<StartPicture> &startPictures();
inline constexpr QSize StartPictureSize { 6 + 12 * 19 + 10 + 6, 130 };
// Painted when the manual is first shown, never at the program's start.
QImage paintStartPicture(model::GameMode mode, qreal ratio);

class HelpWindow : public QWidget
{
    Q_OBJECT
public:
    static constexpr int DockMilliseconds = 220;
    // The button "Добре" under the memo, at the right, in a strip of its own.
    static constexpr int ButtonWidth = 75;
    static constexpr int ButtonHeight = 23;
    static constexpr int ButtonStrip = ButtonHeight + 5;

    // gameWindow is the window this one docks to; it is also the parent, so the help window
    // stays above it.
    explicit HelpWindow(QWidget *gameWindow);

    QFrame *framePanel = nullptr;
    // The manual's text, and once shown its pictures of the starting positions.
    QTextEdit *manualView = nullptr;
    QPushButton *okButton = nullptr;
    QTimer *dockTimer = nullptr;

    // One docking step (also run by dockTimer).
    void dock();
    // A second copy's step aside: where the pair of windows snaps against the screen's right
    // edge, this copy's pair stands this far left of the edge, so the two copies' game windows
    // never end up on one spot (the first copy's pair stands against the edge itself).
    void setStepAside(int pixels) { m_stepAside = pixels; }

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void dismiss();
    void fitManual();
    void addStartPictures();
    void layoutPanel();

    QWidget *m_gameWindow;
    int m_stepAside = 0;
    bool m_manualFitted = false;
};

} // namespace tabla
