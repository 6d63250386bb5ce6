// The help window: the built-in manual in a read-only memo, docked to the right edge of the
// game window while it is shown.
#pragma once

#include <QString>
#include <QWidget>

class QFrame;
class QPlainTextEdit;
class QPushButton;
class QTimer;

namespace tabla {

// The manual's text, one line per line of the memo.
const QString &helpManual();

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
    QPlainTextEdit *manualView = nullptr;
    QPushButton *okButton = nullptr;
    QTimer *dockTimer = nullptr;

    // One docking step (also run by dockTimer).
    void dock();

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void dismiss();
    void fitManual();
    void layoutPanel();

    QWidget *m_gameWindow;
    bool m_manualFitted = false;
};

} // namespace tabla
