#include "helpwindow.h"

#include "qttranslation.h"

#include <QFontMetrics>
#include <QFrame>
#include <QKeyEvent>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QStyle>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QTextImageFormat>
#include <QTimer>
#include <QUrl>

namespace tabla {

HelpWindow::HelpWindow(QWidget *gameWindow)
    : QWidget(gameWindow, Qt::Tool | Qt::FramelessWindowHint)
    , m_gameWindow(gameWindow)
{
    // Before its text field exists: its context menu is Qt's own.
    useQtTranslation();
    setObjectName(QStringLiteral("helpWindow"));
    if (gameWindow)
        setFont(gameWindow->font());
    resize(311, 465);
    move(334, 124);

    framePanel = new QFrame(this);
    framePanel->setObjectName(QStringLiteral("framePanel"));
    framePanel->setFrameShape(QFrame::Panel);
    framePanel->setFrameShadow(QFrame::Raised);
    framePanel->setLineWidth(1);

    manualView = new QTextEdit(framePanel);
    manualView->setObjectName(QStringLiteral("manualView"));
    manualView->setFrameShape(QFrame::NoFrame);
    manualView->setReadOnly(true);
    manualView->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    manualView->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    manualView->setLineWrapMode(QTextEdit::WidgetWidth);
    manualView->setAcceptRichText(false);
    manualView->setUndoRedoEnabled(false);
    {
        QPalette palette = manualView->palette();
        palette.setColor(QPalette::Base, palette.color(QPalette::ToolTipBase));
        palette.setColor(QPalette::Text, palette.color(QPalette::ToolTipText));
        manualView->setPalette(palette);
    }
    manualView->setPlainText(helpManual());
    manualView->installEventFilter(this);

    okButton = new QPushButton(QStringLiteral("Добре"), framePanel);
    okButton->setObjectName(QStringLiteral("okButton"));
    {
        QFont font = okButton->font();
        font.setBold(true);
        okButton->setFont(font);
    }
    connect(okButton, &QPushButton::clicked, this, &HelpWindow::dismiss);

    dockTimer = new QTimer(this);
    dockTimer->setObjectName(QStringLiteral("dockTimer"));
    dockTimer->setInterval(DockMilliseconds);
    connect(dockTimer, &QTimer::timeout, this, &HelpWindow::dock);

    setTabOrder(manualView, okButton);
    // The manual's type is fitted when the window is first shown (measuring every line of
    // it costs the program's start-up time for a window that may never be opened).
    layoutPanel();
}

void HelpWindow::layoutPanel()
{
    // framePanel fills the window; the memo fills it inside a 5-pixel border and its bevel,
    // less a strip at the bottom that holds the button, so that the button never covers the
    // text, however far it is scrolled.
    framePanel->setGeometry(rect());
    const QRect inside = rect().adjusted(6, 6, -6, -6);
    manualView->setGeometry(inside.adjusted(0, 0, 0, -ButtonStrip));
    okButton->setGeometry(inside.right() + 1 - ButtonWidth, inside.bottom() + 1 - ButtonHeight,
        ButtonWidth, ButtonHeight);
}

void HelpWindow::fitManual()
{
    // The manual is wrapped at 52 characters; where the type is wider than the memo, it is
    // narrowed a little so that its lines stay whole. Anything still too long wraps.
    QFont font = manualView->font();
    font.setStretch(QFont::Unstretched);
    const QStringList lines = helpManual().split(QLatin1Char('\n'));
    const QFontMetrics metrics(font);
    int widest = 0;
    for (const QString &line : lines)
        widest = std::max(widest, metrics.horizontalAdvance(line));
    // The memo's width less its scroll bar, the document's margins and a few pixels for the
    // rounding of glyph advances in the text layout.
    const int scrollBar
        = manualView->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, manualView);
    const int margins = int(2 * manualView->document()->documentMargin());
    const int room = 299 - scrollBar - margins - 6;
    if (widest > room)
        font.setStretch(std::max(70, room * 100 / widest));
    manualView->setFont(font);
}

void HelpWindow::addStartPictures()
{
    // Each picture in a line of its own under the heading of its game's rules.
    QTextDocument *document = manualView->document();
    const qreal ratio = devicePixelRatioF();
    for (const StartPicture &start : startPictures()) {
        QTextBlock block = document->begin();
        while (block.isValid() && block.text() != start.heading)
            block = block.next();
        if (!block.isValid())
            continue;
        const QUrl name(QStringLiteral("start:%1").arg(int(start.mode)));
        document->addResource(
            QTextDocument::ImageResource, name, paintStartPicture(start.mode, ratio));
        QTextCursor cursor(block);
        cursor.movePosition(QTextCursor::EndOfBlock);
        cursor.insertBlock();
        QTextImageFormat image;
        image.setName(name.toString());
        image.setWidth(StartPictureSize.width());
        image.setHeight(StartPictureSize.height());
        cursor.insertImage(image);
    }
    manualView->moveCursor(QTextCursor::Start);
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
        addStartPictures();
        m_manualFitted = true;
    }
    dockTimer->start();
    if (m_gameWindow)
        resize(width(), m_gameWindow->frameGeometry().height());
    QWidget::showEvent(event);
}

void HelpWindow::hideEvent(QHideEvent *event)
{
    // Hidden, the window does not follow the game window, so the timer does not run.
    dockTimer->stop();
    QWidget::hideEvent(event);
}

void HelpWindow::dock()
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
    // A second copy's pair keeps its step aside from the first's, unless the screen has no
    // room left of it for that.
    int edge = screenRight;
    if (screenRight - m_stepAside - game.width() - width() >= available.left())
        edge -= m_stepAside;
    if (x() > edge - width()) {
        game.moveLeft(edge - game.width() - width());
        m_gameWindow->move(game.topLeft());
    }
    move(game.x() + game.width(), game.y());
}

void HelpWindow::dismiss()
{
    hide();
    dockTimer->stop();
}

bool HelpWindow::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == manualView && event->type() == QEvent::KeyPress) {
        if (static_cast<QKeyEvent *>(event)->key() == Qt::Key_F1)
            setVisible(!isVisible());
        if (isVisible()) {
            if (!dockTimer->isActive())
                dockTimer->start();
        } else {
            dockTimer->stop();
        }
    }
    return false;
}

} // namespace tabla
