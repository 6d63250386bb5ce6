#include "chatwindow.h"

#include "formfont.h"

#include <QEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextEdit>

namespace tabla {

const QString ChatWindow::MyHeading = QStringLiteral("Аз казах:");
const QString ChatWindow::PartnerSuffix = QStringLiteral(" каза:");

namespace {

// Client size at the designed outer size of 170 x 319, and the smallest one allowed
// (outer 170 x 250).
constexpr int DesignedWidth = 162;
constexpr int DesignedHeight = 292;
constexpr int MinimumHeight = 223;
constexpr int PanelHeight = 24;

} // namespace

ChatWindow::ChatWindow(Engine &engine, QWidget *parent)
    : QWidget(parent, Qt::Tool | Qt::WindowStaysOnTopHint)
    , m_engine(engine)
{
    setWindowTitle(QStringLiteral("Чат"));
    setFont(FormFont());
    setMinimumSize(DesignedWidth, MinimumHeight);
    resize(DesignedWidth, DesignedHeight);
    move(718, 161);

    Panel1 = new QWidget(this);
    ClearBtn = new QPushButton(QStringLiteral("Изтрий"), Panel1);
    Panel2 = new QWidget(this);

    RichEdit = new QTextEdit(Panel2);
    RichEdit->setReadOnly(true);
    RichEdit->setAcceptRichText(false);
    RichEdit->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    RichEdit->setFocusPolicy(Qt::ClickFocus); // skipped by the tab key
    // The selection stays visible while another control has the focus.
    QPalette palette = RichEdit->palette();
    palette.setColor(QPalette::Inactive, QPalette::Highlight,
        palette.color(QPalette::Active, QPalette::Highlight));
    palette.setColor(QPalette::Inactive, QPalette::HighlightedText,
        palette.color(QPalette::Active, QPalette::HighlightedText));
    RichEdit->setPalette(palette);

    Edit = new QLineEdit(Panel2);
    Edit->setEnabled(false);
    Edit->installEventFilter(this);

    connect(ClearBtn, &QPushButton::clicked, this, &ChatWindow::ClearBtnClick);
}

// Panel1 across the top with ClearBtn kept at its right edge; Panel2 fills the rest, the
// history above and the input line along its bottom, both following the window's width.
void ChatWindow::resizeEvent(QResizeEvent *event)
{
    const int w = width();
    const int h = height();
    Panel1->setGeometry(0, 0, w, PanelHeight);
    ClearBtn->setGeometry(w - (DesignedWidth - 82), 3, 75, 19);
    Panel2->setGeometry(0, PanelHeight, w, h - PanelHeight);
    const int panelHeight = h - PanelHeight;
    RichEdit->setGeometry(0, 0, w - 2, panelHeight - 25);
    Edit->setGeometry(1, panelHeight - 23, w - 2, 21);
    QWidget::resizeEvent(event);
}

// One line at the end of the history, its characters taken literally: bold red for a
// heading, regular black otherwise.
void ChatWindow::appendLine(const QString &text, bool heading)
{
    QTextCharFormat format;
    format.setFontWeight(heading ? QFont::Bold : QFont::Normal);
    format.setForeground(heading ? QColor(Qt::red) : QColor(Qt::black));

    QTextCursor cursor(RichEdit->document());
    cursor.movePosition(QTextCursor::End);
    if (m_empty)
        cursor.setBlockCharFormat(format);
    else
        cursor.insertBlock(QTextBlockFormat(), format);
    // insertText would turn a line or paragraph separator into a new block; a line is one
    // line, so such characters are shown as blanks.
    QString plain = text;
    for (QChar &c : plain) {
        if (c == QChar::LineSeparator || c == QChar::ParagraphSeparator || c == u'\n' || c == u'\r')
            c = u' ';
    }
    cursor.insertText(plain, format);
    m_empty = false;
    RichEdit->ensureCursorVisible();
    RichEdit->setTextCursor(cursor);
}

void ChatWindow::focusInput()
{
    if (isVisible() && Edit->isEnabled()) {
        activateWindow();
        Edit->setFocus();
    }
}

bool ChatWindow::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == Edit && event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            EditKeyDown(key->key());
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void ChatWindow::EditKeyDown(int key)
{
    if (key != Qt::Key_Return && key != Qt::Key_Enter)
        return;
    const QString line = Edit->text();
    appendLine(QStringLiteral(" "), false);
    appendLine(MyHeading, true);
    appendLine(line, false);
    // The record keeps the first 255 characters; the history shows the whole line.
    m_engine.sendChat(line);
    Edit->clear();
    Edit->setFocus();
}

void ChatWindow::ShowPartnerLine(const QString &text)
{
    show();
    raise();
    appendLine(QStringLiteral(" "), false);
    appendLine(fromWire(m_engine.partnerName) + PartnerSuffix, true);
    appendLine(text, false);
    focusInput();
}

void ChatWindow::setInputEnabled(bool enabled)
{
    Edit->setEnabled(enabled);
}

bool ChatWindow::event(QEvent *event)
{
    if (event->type() == QEvent::WindowActivate)
        FormActivate();
    return QWidget::event(event);
}

void ChatWindow::FormActivate()
{
    if (Edit->isEnabled())
        Edit->setFocus();
    // A second copy on the same computer would open its chat window right over the first
    // copy's; the first activation moves it aside, once per run.
    if (m_engine.link.secondInstance && ChatFirstActivation) {
        move(x() - 30, y() + 20);
        ChatFirstActivation = false;
    }
}

void ChatWindow::ClearBtnClick()
{
    RichEdit->clear();
    m_empty = true;
    focusInput();
}

} // namespace tabla
