#include "helpwindow.h"

#include <QFontMetrics>
#include <QFrame>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QStyle>
#include <QTextDocument>
#include <QTimer>

namespace tabla {

HelpWindow::HelpWindow(QWidget *gameWindow)
    : QWidget(gameWindow, Qt::Tool | Qt::FramelessWindowHint)
    , m_gameWindow(gameWindow)
{
    setObjectName(QStringLiteral("HelpForm"));
    if (gameWindow)
        setFont(gameWindow->font());
    resize(311, 465);
    move(334, 124);

    Panel1 = new QFrame(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setFrameShape(QFrame::Panel);
    Panel1->setFrameShadow(QFrame::Raised);
    Panel1->setLineWidth(1);

    Memo = new QPlainTextEdit(Panel1);
    Memo->setObjectName(QStringLiteral("Memo"));
    Memo->setFrameShape(QFrame::NoFrame);
    Memo->setReadOnly(true);
    Memo->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    Memo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Memo->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    {
        QPalette palette = Memo->palette();
        palette.setColor(QPalette::Base, palette.color(QPalette::ToolTipBase));
        palette.setColor(QPalette::Text, palette.color(QPalette::ToolTipText));
        Memo->setPalette(palette);
    }
    Memo->setPlainText(HelpManual());
    Memo->installEventFilter(this);

    Button1 = new QPushButton(QStringLiteral("Ok"), Panel1);
    Button1->setObjectName(QStringLiteral("Button1"));
    {
        QFont font = Button1->font();
        font.setBold(true);
        Button1->setFont(font);
    }
    Button1->setGeometry(232, 16, 25, 25);
    connect(Button1, &QPushButton::clicked, this, &HelpWindow::Button1Click);

    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(DockMilliseconds);
    connect(Timer1, &QTimer::timeout, this, &HelpWindow::Timer1Timer);

    setTabOrder(Memo, Button1);
    // The manual's type is fitted when the window is first shown (measuring every line of
    // it costs the program's start-up time for a window that may never be opened).
    layoutPanel();
}

void HelpWindow::layoutPanel()
{
    // Panel1 fills the window; the memo fills it inside a 5-pixel border and its bevel.
    Panel1->setGeometry(rect());
    Memo->setGeometry(rect().adjusted(6, 6, -6, -6));
}

void HelpWindow::fitManual()
{
    // The manual is wrapped at 52 characters; where the type is wider than the memo, it is
    // narrowed a little so that its lines stay whole. Anything still too long wraps.
    QFont font = Memo->font();
    font.setStretch(QFont::Unstretched);
    const QStringList lines = HelpManual().split(QLatin1Char('\n'));
    const QFontMetrics metrics(font);
    int widest = 0;
    for (const QString &line : lines)
        widest = std::max(widest, metrics.horizontalAdvance(line));
    // The memo's width less its scroll bar, the document's margins and a few pixels for the
    // rounding of glyph advances in the text layout.
    const int scrollBar = Memo->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, Memo);
    const int margins = int(2 * Memo->document()->documentMargin());
    const int room = 299 - scrollBar - margins - 6;
    if (widest > room)
        font.setStretch(std::max(70, room * 100 / widest));
    Memo->setFont(font);
}

void HelpWindow::resizeEvent(QResizeEvent *event)
{
    layoutPanel();
    QWidget::resizeEvent(event);
}

void HelpWindow::showEvent(QShowEvent *event)
{
    // Before the window first appears, so its first paint already uses the fitted type.
    if (!m_manualFitted) {
        fitManual();
        m_manualFitted = true;
    }
    Timer1->start();
    if (m_gameWindow)
        resize(width(), m_gameWindow->frameGeometry().height());
    QWidget::showEvent(event);
}

void HelpWindow::hideEvent(QHideEvent *event)
{
    // Hidden, the window does not follow the game window, so the timer does not run.
    Timer1->stop();
    QWidget::hideEvent(event);
}

void HelpWindow::Timer1Timer()
{
    if (!m_gameWindow)
        return;
    // Outer sizes and positions: the game window has a frame, this window has none.
    QRect game = m_gameWindow->frameGeometry();
    const QScreen *screen = m_gameWindow->screen();
    const QRect available = screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
    const int screenRight = available.x() + available.width();
    // The test uses this window's place from the previous step, so the pair snaps against
    // the right edge one step after the game window moved too far right.
    if (x() > screenRight - width()) {
        game.moveLeft(screenRight - game.width() - width());
        m_gameWindow->move(game.topLeft());
    }
    move(game.x() + game.width(), game.y());
}

void HelpWindow::Button1Click()
{
    hide();
    Timer1->stop();
}

bool HelpWindow::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == Memo && event->type() == QEvent::KeyPress) {
        if (static_cast<QKeyEvent *>(event)->key() == Qt::Key_F1)
            setVisible(!isVisible());
        if (isVisible()) {
            if (!Timer1->isActive())
                Timer1->start();
        } else {
            Timer1->stop();
        }
    }
    return false;
}

} // namespace tabla
