#include "chatwindow.h"

#include "formfont.h"
#include "qttranslation.h"

#include <QElapsedTimer>
#include <QEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextEdit>
#include <memory>

namespace tabla {

const QString ChatWindow::MyHeading = QStringLiteral("Аз казах:");
const QString ChatWindow::PartnerSuffix = QStringLiteral(" каза:");
const QString ChatWindow::DroppedNotice
    = QStringLiteral("(партньорът пише твърде бързо: част от редовете са пропуснати)");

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
    // Before its edit fields exist: their context menus are Qt's own.
    useQtTranslation();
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
    // The oldest lines leave from the top; this also turns off the undo history, which
    // would otherwise keep a copy of everything inserted.
    chatView->document()->setMaximumBlockCount(MaxHistoryLines);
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

    auto elapsed = std::make_shared<QElapsedTimer>();
    elapsed->start();
    m_clock = [elapsed] { return elapsed->elapsed(); };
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

// Lines at the end of the history, their characters taken literally: bold red for a
// heading, regular black otherwise. They go in as one edit, so the view lays out and scrolls
// once for them all.
void ChatWindow::appendLines(std::initializer_list<HistoryLine> lines)
{
    QTextCursor cursor(chatView->document());
    cursor.movePosition(QTextCursor::End);
    cursor.beginEditBlock();
    for (const HistoryLine &line : lines) {
        QTextCharFormat format;
        format.setFontWeight(line.heading ? QFont::Bold : QFont::Normal);
        format.setForeground(line.heading ? QColor(Qt::red) : QColor(Qt::black));

        if (m_empty)
            cursor.setBlockCharFormat(format);
        else
            cursor.insertBlock(QTextBlockFormat(), format);
        // insertText would turn a line or paragraph separator into a new block; a line is one
        // line, so such characters are shown as blanks.
        QString plain = line.text;
        for (QChar &c : plain) {
            if (c == QChar::LineSeparator || c == QChar::ParagraphSeparator || c == u'\n'
                || c == u'\r')
                c = u' ';
        }
        cursor.insertText(plain, format);
        m_empty = false;
    }
    cursor.endEditBlock();
    chatView->setTextCursor(cursor);
    chatView->ensureCursorVisible();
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
    // The history shows what the partner reads: the line as it went on the wire (a character
    // that Windows-1251 lacks replaced, towards a partner that reads only that), one entry per
    // record when it needed more than one.
    m_sending = true;
    const QStringList sent = m_engine.sendChat(inputEdit->text());
    m_sending = false;
    for (const QString &piece : sent)
        appendLines({ { QStringLiteral(" "), false }, { MyHeading, true }, { piece, false } });
    if (!m_noticeAfterSend.isEmpty()) {
        appendLines({ { QStringLiteral(" "), false }, { m_noticeAfterSend, false } });
        m_noticeAfterSend.clear();
    }
    inputEdit->clear();
    inputEdit->setFocus();
}

QString ChatWindow::replacedNotice(const QList<protocol::Replacement> &replaced)
{
    QStringList pairs;
    for (const protocol::Replacement &r : replaced) {
        if (pairs.size() == MaxReplacementsShown) {
            pairs << QStringLiteral("…");
            break;
        }
        pairs << r.from + QStringLiteral(" → ") + r.to;
    }
    return QStringLiteral(
               "(програмата на партньора не познава някои знаци и той ги вижда заменени: ")
        + pairs.join(QStringLiteral(", ")) + QStringLiteral(")");
}

void ChatWindow::showReplacedLetters(const QList<protocol::Replacement> &replaced)
{
    if (replaced.isEmpty())
        return;
    if (m_sending) {
        m_noticeAfterSend = replacedNotice(replaced);
        return;
    }
    show();
    raise();
    appendLines({ { QStringLiteral(" "), false }, { replacedNotice(replaced), false } });
}

// Fixed windows of one second: the first line of a window is always shown (whatever its
// length), the rest while the window's line and character budgets last. A burst that is cut
// leaves one notice; the next notice comes only after a whole second without drops.
bool ChatWindow::admitPartnerLine(qsizetype characters)
{
    const qint64 now = m_clock();
    if (!m_windowOpen || now - m_windowStart >= 1000 || now < m_windowStart) {
        if (m_windowOpen && m_windowDropped == 0)
            m_noticeShown = false;
        m_windowOpen = true;
        m_windowStart = now;
        m_windowLines = 0;
        m_windowChars = 0;
        m_windowDropped = 0;
    }
    if (m_windowLines > 0
        && (m_windowLines >= MaxPartnerLinesPerSecond
            || m_windowChars + characters > MaxPartnerCharsPerSecond)) {
        ++m_windowDropped;
        return false;
    }
    ++m_windowLines;
    m_windowChars += characters;
    return true;
}

void ChatWindow::showPartnerLine(const QString &text)
{
    const QString heading = m_engine.partnerDisplayName() + PartnerSuffix;
    if (!admitPartnerLine(heading.size() + text.size())) {
        if (!m_noticeShown) {
            appendLines({ { QStringLiteral(" "), false }, { DroppedNotice, false } });
            m_noticeShown = true;
        }
        return;
    }
    show();
    raise();
    appendLines({ { QStringLiteral(" "), false }, { heading, true }, { text, false } });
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
