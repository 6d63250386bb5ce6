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
    setFont(formFont());
    setMinimumSize(DesignedWidth, MinimumHeight);
    resize(DesignedWidth, DesignedHeight);
    move(718, 161);

    buttonPanel = new QWidget(this);
    clearButton = new QPushButton(QStringLiteral("Изтрий"), buttonPanel);
    chatPanel = new QWidget(this);

    chatView = new QTextEdit(chatPanel);
    chatView->setReadOnly(true);
    chatView->setAcceptRichText(false);
    chatView->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    chatView->setFocusPolicy(Qt::ClickFocus); // skipped by the tab key
    // The selection stays visible while another control has the focus.
    QPalette palette = chatView->palette();
    palette.setColor(QPalette::Inactive, QPalette::Highlight,
        palette.color(QPalette::Active, QPalette::Highlight));
    palette.setColor(QPalette::Inactive, QPalette::HighlightedText,
        palette.color(QPalette::Active, QPalette::HighlightedText));
    chatView->setPalette(palette);

    inputEdit = new QLineEdit(chatPanel);
    inputEdit->setEnabled(false);
    inputEdit->installEventFilter(this);

    setObjectName(QStringLiteral("chatWindow"));
    buttonPanel->setObjectName(QStringLiteral("buttonPanel"));
    clearButton->setObjectName(QStringLiteral("clearButton"));
    chatPanel->setObjectName(QStringLiteral("chatPanel"));
    chatView->setObjectName(QStringLiteral("chatView"));
    inputEdit->setObjectName(QStringLiteral("inputEdit"));

    connect(clearButton, &QPushButton::clicked, this, &ChatWindow::clearHistory);
}

// buttonPanel across the top with clearButton kept at its right edge; chatPanel fills the
// rest, the history above and the input line along its bottom, both following the window's
// width.
void ChatWindow::resizeEvent(QResizeEvent *event)
{
    const int w = width();
    const int h = height();
    buttonPanel->setGeometry(0, 0, w, PanelHeight);
    clearButton->setGeometry(w - (DesignedWidth - 82), 3, 75, 19);
    chatPanel->setGeometry(0, PanelHeight, w, h - PanelHeight);
    const int panelHeight = h - PanelHeight;
    chatView->setGeometry(0, 0, w - 2, panelHeight - 25);
    inputEdit->setGeometry(1, panelHeight - 23, w - 2, 21);
    QWidget::resizeEvent(event);
}

// One line at the end of the history, its characters taken literally: bold red for a
// heading, regular black otherwise.
void ChatWindow::appendLine(const QString &text, bool heading)
{
    QTextCharFormat format;
    format.setFontWeight(heading ? QFont::Bold : QFont::Normal);
    format.setForeground(heading ? QColor(Qt::red) : QColor(Qt::black));

    QTextCursor cursor(chatView->document());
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
    chatView->ensureCursorVisible();
    chatView->setTextCursor(cursor);
}

void ChatWindow::focusInput()
{
    if (isVisible() && inputEdit->isEnabled()) {
        activateWindow();
        inputEdit->setFocus();
    }
}

bool ChatWindow::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == inputEdit && event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            sendInputLine();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void ChatWindow::sendInputLine()
{
    const QString line = inputEdit->text();
    appendLine(QStringLiteral(" "), false);
    appendLine(MyHeading, true);
    appendLine(line, false);
    // The record keeps the first 255 characters; the history shows the whole line.
    m_engine.sendChat(line);
    inputEdit->clear();
    inputEdit->setFocus();
}

void ChatWindow::showPartnerLine(const QString &text)
{
    show();
    raise();
    appendLine(QStringLiteral(" "), false);
    appendLine(fromWire(m_engine.partnerName()) + PartnerSuffix, true);
    appendLine(text, false);
    focusInput();
}

void ChatWindow::setInputEnabled(bool enabled)
{
    inputEdit->setEnabled(enabled);
}

bool ChatWindow::event(QEvent *event)
{
    if (event->type() == QEvent::WindowActivate)
        handleActivation();
    return QWidget::event(event);
}

void ChatWindow::handleActivation()
{
    if (inputEdit->isEnabled())
        inputEdit->setFocus();
    // A second copy on the same computer would open its chat window right over the first
    // copy's; the first activation moves it aside, once per run.
    if (m_secondInstance && firstActivation) {
        move(x() - 30, y() + 20);
        firstActivation = false;
    }
}

void ChatWindow::clearHistory()
{
    chatView->clear();
    m_empty = true;
    focusInput();
}

} // namespace tabla
