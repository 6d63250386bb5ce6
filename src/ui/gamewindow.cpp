#include "gamewindow.h"

#include "formfont.h"
#include "messagebox.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QFrame>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QResizeEvent>
#include <QScreen>
#include <QShowEvent>
#include <QTimer>

namespace tabla {

namespace {

// The score is kept only while the program runs: closing it loses the weeks played.
const QString CloseQuestion = QStringLiteral("Наистина ли искате да приключите играта?\n"
                                             "Резултатът от седмиците и марсовете ще се изгуби.");
// The resign button's question: while no checker of the player's is borne off, giving up
// gives the partner a mars.
const QString ResignMarsQuestion
    = QStringLiteral("Наистина ли искате да се откажете и да дадете марс на партньора?");
const QString ResignQuestion = QStringLiteral("Наистина ли искате да се откажете от тази игра?");
const QString ResignMarsCaption = QStringLiteral("Отказвам се с марс");

// The link indicator: one bold symbol on black, its colour telling the state of the link.
const QString ReadyGlyph = QStringLiteral("●");

QColor readyColor(ReadyColor color)
{
    switch (color) {
    case ReadyColor::Navy:
        return QColor(0x00, 0x00, 0x80);
    case ReadyColor::Red:
        return QColor(0xFF, 0x00, 0x00);
    case ReadyColor::Yellow:
        return QColor(0xFF, 0xFF, 0x00);
    case ReadyColor::Black:
        return QColor(0x00, 0x00, 0x00);
    }
    return QColor(Qt::black);
}

// The link indicator's tooltip: what its colour says now.
QString readyToolTip(ReadyColor color)
{
    switch (color) {
    case ReadyColor::Navy:
        return QStringLiteral("Синьо: още няма връзка с партньор.");
    case ReadyColor::Red:
        return QStringLiteral("Червено: връзката с партньора е осъществена, играта започва.");
    case ReadyColor::Yellow:
        return QStringLiteral("Жълто: играта с партньора тече.");
    case ReadyColor::Black:
        return QStringLiteral("Черно: играта с партньора свърши, връзката е затворена.");
    }
    return QString();
}

// The window's standard type: an 8-point sans-serif, 11 pixels at 96 dots per inch.
QFont standardFont()
{
    return formFont();
}

// A label sized by its text, which must end before the next control (room pixels on).
QLabel *makeLabel(QWidget *parent, const QString &text, QPoint at, int room, const char *name)
{
    auto *label = new QLabel(text, parent);
    label->setObjectName(QLatin1String(name));
    label->setTextFormat(Qt::PlainText);
    fitText(label, text, room);
    label->move(at);
    label->adjustSize();
    return label;
}

QLabel *makeValueLabel(QWidget *parent, const QString &text, const QRect &geometry, bool italic,
    Qt::Alignment alignment, const char *name)
{
    auto *label = new QLabel(text, parent);
    label->setObjectName(QLatin1String(name));
    label->setTextFormat(Qt::PlainText);
    label->setFont(redValueFont(italic));
    label->setAlignment(alignment);
    setTextColor(label, QColor(Qt::red));
    fitText(label, text, geometry.width() - 1);
    label->setGeometry(geometry);
    return label;
}

// A raised bevel line that separates groups of controls.
QFrame *makeSeparator(QWidget *parent, const QRect &geometry, const char *name)
{
    auto *line = new QFrame(parent);
    line->setObjectName(QLatin1String(name));
    line->setFrameShape(QFrame::VLine);
    line->setFrameShadow(QFrame::Raised);
    line->setLineWidth(1);
    line->setGeometry(geometry);
    return line;
}

QFrame *makePanel(QWidget *parent, const QRect &geometry, bool lowered, const char *name)
{
    auto *panel = new QFrame(parent);
    panel->setObjectName(QLatin1String(name));
    if (lowered) {
        panel->setFrameShape(QFrame::Panel);
        panel->setFrameShadow(QFrame::Sunken);
        panel->setLineWidth(1);
    }
    panel->setGeometry(geometry);
    return panel;
}

// A score value keeps its designed size and grows to the right only when its text needs more
// room ("10:12"), so a long score is never cut off.
void setValueText(QLabel *label, const QString &text, int designedWidth)
{
    if (label->text() == text)
        return;
    label->setText(text);
    const int needed = label->fontMetrics().horizontalAdvance(text) + 1;
    label->resize(std::max(designedWidth, needed), label->height());
}

} // namespace

Qt::CursorShape cursorShape(Cursor cursor)
{
    switch (cursor) {
    case Cursor::Default:
        return Qt::ArrowCursor;
    case Cursor::Hand:
        return Qt::PointingHandCursor;
    case Cursor::SizeAll:
        return Qt::SizeAllCursor;
    }
    return Qt::ArrowCursor;
}

// ---------------------------------------------------------------------------------------

GameWindow::GameWindow(Engine &engine, QWidget *parent)
    : QWidget(parent,
        Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint
            | Qt::WindowMaximizeButtonHint)
    , m_engine(engine)
{
    setObjectName(QStringLiteral("gameWindow"));
    setFont(standardFont());
    // The window's background is the button face; the engine paints with the same colour
    // (the mark on the board's centre line, the hint when it blinks out).
    m_engine.setButtonFace(QApplication::palette().color(QPalette::Button));
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, m_engine.geometry().buttonFace);
    setPalette(palette);
    setAutoFillBackground(true);

    // At its default size the window is laid out exactly as designed; it may grow, and the
    // board grows with it. On a low screen it may be lower, down to MinimumSize.
    setMinimumSize(MinimumSize);
    resize(DefaultSize);
    move(256, 197);
    setWindowTitle(m_engine.view().caption);

    buildLayout();

    tickTimer = new QTimer(this);
    tickTimer->setObjectName(QStringLiteral("tickTimer"));
    tickTimer->setInterval(TickMilliseconds);
    tickTimer->setTimerType(Qt::PreciseTimer);
    connect(tickTimer, &QTimer::timeout, this, &GameWindow::tick);

    // F1 and F2 work wherever the keyboard focus is in this window, and the focused control
    // still gets the key: the filter watches every key on its way and never eats it.
    qApp->installEventFilter(this);
    render();
}

GameWindow::~GameWindow()
{
    qApp->removeEventFilter(this);
}

void GameWindow::buildLayout()
{
    scoreBar = makePanel(this, QRect(0, 0, 491, 21), true, "scoreBar");
    weeksCaption
        = makeLabel(scoreBar, QStringLiteral("Седмици:"), QPoint(4, 2), 49, "weeksCaption");
    resultLabel = makeValueLabel(scoreBar, QStringLiteral("0:0"), QRect(54, 1, 21, 16), false,
        Qt::AlignLeft | Qt::AlignVCenter, "resultLabel");
    marsCaption = makeLabel(scoreBar, QStringLiteral("Марсове:"), QPoint(92, 2), 49, "marsCaption");
    marsLabel = makeValueLabel(scoreBar, QStringLiteral("0:0"), QRect(142, 1, 21, 16), false,
        Qt::AlignLeft | Qt::AlignVCenter, "marsLabel");
    thisWeekSeparator = makeSeparator(scoreBar, QRect(183, 0, 2, 20), "thisWeekSeparator");
    thisWeekCaption = makeLabel(
        scoreBar, QStringLiteral("Тази седмица:"), QPoint(188, 2), 77, "thisWeekCaption");
    result7Label = makeValueLabel(scoreBar, QStringLiteral("0:0"), QRect(266, 1, 21, 16), false,
        Qt::AlignLeft | Qt::AlignVCenter, "result7Label");
    thisWeekMarsCaption = makeLabel(
        scoreBar, QStringLiteral("Марсове:"), QPoint(299, 2), 49, "thisWeekMarsCaption");
    mars7Label = makeValueLabel(scoreBar, QStringLiteral("0:0"), QRect(349, 1, 21, 16), false,
        Qt::AlignLeft | Qt::AlignVCenter, "mars7Label");
    connectSeparator = makeSeparator(scoreBar, QRect(380, 0, 2, 20), "connectSeparator");

    connectButton = new QPushButton(QStringLiteral("Връзка"), scoreBar);
    connectButton->setObjectName(QStringLiteral("connectButton"));
    connectButton->setFocusPolicy(Qt::NoFocus);
    connectButton->setGeometry(388, 1, 63, 19);
    // The button carries this tooltip, but its tooltips are switched off (the filter drops
    // the tooltip event).
    connectButton->setToolTip(QStringLiteral("Натиснете за да направите връзка"));
    connectButton->installEventFilter(this);
    connect(connectButton, &QPushButton::clicked, this, &GameWindow::controlRequested);

    readyLabel = new QLabel(ReadyGlyph, scoreBar);
    readyLabel->setObjectName(QStringLiteral("readyLabel"));
    readyLabel->setTextFormat(Qt::PlainText);
    readyLabel->setGeometry(462, 2, 15, 17);
    readyLabel->setAlignment(Qt::AlignCenter);
    {
        QFont font(QStringLiteral("DejaVu Sans"));
        font.setPixelSize(16);
        font.setBold(true);
        readyLabel->setFont(font);
        QPalette palette = readyLabel->palette();
        palette.setColor(QPalette::Window, Qt::black);
        readyLabel->setPalette(palette);
        readyLabel->setAutoFillBackground(true);
    }

    bodyPanel = makePanel(this, QRect(0, 21, 491, 477), false, "bodyPanel");

    boardPanel = makePanel(bodyPanel, QRect(0, 0, 491, 452), true, "boardPanel");
    {
        QPalette palette = boardPanel->palette();
        palette.setColor(QPalette::Window, QColor(0x80, 0x80, 0x00)); // olive
        boardPanel->setPalette(palette);
        boardPanel->setAutoFillBackground(true);
    }
    buildBoardPanel();
    buildGameResultPanel();

    statusBar = makePanel(bodyPanel, QRect(0, 452, 491, 25), true, "statusBar");
    gameNameLabel = makeValueLabel(statusBar, m_engine.view().gameNameLabel, QRect(8, 5, 85, 19),
        true, Qt::AlignCenter, "gameNameLabel");
    autoAttachSeparator = makeSeparator(statusBar, QRect(100, 1, 2, 23), "autoAttachSeparator");
    // The resign button comes first in the tab order, then autoAttachBox: controls take the
    // keyboard focus in the order they are created.
    resignButton = new QPushButton(m_engine.view().resignCaption, statusBar);
    resignButton->setObjectName(QStringLiteral("resignButton"));
    resignButton->setGeometry(365, 2, 120, 20);
    fitText(resignButton, m_engine.view().resignCaption, 120 - 10);
    resignButton->setEnabled(false);
    connect(resignButton, &QPushButton::clicked, this, &GameWindow::resign);

    autoAttachCaption
        = makeLabel(statusBar, QStringLiteral("Автом."), QPoint(106, 7), 41, "autoAttachCaption");
    autoAttachBox = new QCheckBox(statusBar);
    autoAttachBox->setObjectName(QStringLiteral("autoAttachBox"));
    autoAttachBox->setGeometry(148, 6, 13, 13);
    autoAttachBox->setChecked(m_engine.autoAttachChecked());
    connect(autoAttachBox, &QCheckBox::clicked, this,
        [this](bool checked) { engineCall([&] { m_engine.setAutoAttach(checked); }); });
    hintSeparator = makeSeparator(statusBar, QRect(167, 0, 2, 23), "hintSeparator");
    hintLabel = makeValueLabel(
        statusBar, QString(), QRect(176, 5, 173, 19), true, Qt::AlignCenter, "hintLabel");
    showHint(m_engine.view().hintText);
    resignSeparator = makeSeparator(statusBar, QRect(358, 1, 2, 23), "resignSeparator");

    buildInfoBar();
}

void GameWindow::buildInfoBar()
{
    infoBar = makePanel(this, QRect(0, 498, 491, InfoBarHeight), true, "infoBar");
    auto makeInfo = [this](const QRect &geometry, Qt::Alignment alignment, const char *name) {
        auto *label = new QLabel(infoBar);
        label->setObjectName(QLatin1String(name));
        label->setTextFormat(Qt::PlainText); // the partner's name is shown as it came
        label->setAlignment(alignment | Qt::AlignVCenter);
        label->setGeometry(geometry);
        return label;
    };
    sideLabel = makeInfo(QRect(8, 1, 40, 15), Qt::AlignLeft, "sideLabel");
    {
        QFont font = standardFont();
        font.setBold(true);
        sideLabel->setFont(font);
    }
    partnerLabel = makeInfo(QRect(52, 1, 300, 15), Qt::AlignLeft, "partnerLabel");
    pipLabel = makeInfo(QRect(360, 1, 125, 15), Qt::AlignRight, "pipLabel");
}

void GameWindow::renderInfoBar(const View &view)
{
    if (sideLabel->text() != view.sideLabel)
        sideLabel->setText(view.sideLabel);
    // A long name is cut with an ellipsis.
    const QString partner = view.partnerLabel.isEmpty()
        ? QString()
        : partnerLabel->fontMetrics().elidedText(
            QStringLiteral("Играя с ") + view.partnerLabel, Qt::ElideRight, partnerLabel->width());
    if (partnerLabel->text() != partner)
        partnerLabel->setText(partner);
    if (pipLabel->text() != view.pipLabel)
        pipLabel->setText(view.pipLabel);
}

void GameWindow::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The bars keep their height and stretch across; the board panel takes the rest, and
    // the board inside it is painted for its new size.
    const int w = width();
    const int bodyHeight = height() - 21 - InfoBarHeight;
    scoreBar->resize(w, scoreBar->height());
    bodyPanel->setGeometry(0, 21, w, bodyHeight);
    boardPanel->setGeometry(0, 0, w, bodyHeight - 25);
    statusBar->setGeometry(0, bodyHeight - 25, w, 25);
    infoBar->setGeometry(0, 21 + bodyHeight, w, InfoBarHeight);
    partnerLabel->resize(std::max(60, w - 191), partnerLabel->height());
    pipLabel->move(w - 6 - pipLabel->width(), pipLabel->y());
    // Lower than the default, the board keeps its proportions (narrower too, so its points
    // keep room for five checkers each way) and its panel, as narrow, stands in the middle.
    const QSize board = boardSizeFor(QSize(w - 2, boardPanel->height() - 3));
    if (board.width() < w - 2)
        boardPanel->setGeometry(
            (w - board.width() - 2) / 2, 0, board.width() + 2, boardPanel->height());
    if (!m_engine.view().tableSize.isEmpty())
        m_engine.resizeBoard(board.width(), board.height());
    placeGameResultPanel();
    render();
}

QSize GameWindow::boardSizeFor(QSize room)
{
    constexpr QSize designed { 489, 449 };
    if (room.height() >= designed.height())
        return room;
    const int height = std::max(1, room.height());
    return QSize(std::min(room.width(),
                     (height * designed.width() + designed.height() / 2) / designed.height()),
        height);
}

void GameWindow::buildBoardPanel()
{
    // Children of the board panel are created in the drawing order, later ones over earlier
    // ones: boardView, dieRight, checker1..checker30, dieLeft, phantomDie. The order never changes.
    boardView = new PieceWidget(boardPanel);
    boardView->setObjectName(QStringLiteral("boardView"));
    connect(boardView, &PieceWidget::mouseMoved, this,
        [this](QPoint at) { engineCall([&] { m_engine.movePointerOnBoard(at.x(), at.y()); }); });
    connect(boardView, &PieceWidget::clicked, this, [this] {
        dismissGameResult();
        engineCall([&] { m_engine.clickBoard(); });
    });

    dieRight = new PieceWidget(boardPanel);
    dieRight->setObjectName(QStringLiteral("dieRight"));
    connect(dieRight, &PieceWidget::mouseMoved, this, [this](QPoint) {
        engineCall([&] { m_engine.movePointerOnDie(Engine::DieImage::Right); });
    });
    connect(dieRight, &PieceWidget::clicked, this,
        [this] { engineCall([&] { m_engine.clickRightDie(); }); });
    connect(dieRight, &PieceWidget::pressed, this, [this] {
        dismissGameResult();
        engineCall([&] { m_engine.pressDie(); });
    });
    connect(dieRight, &PieceWidget::releasedAway, this,
        [this] { engineCall([&] { m_engine.releaseDie(); }); });

    for (int id = 1; id <= CheckerIdCount; ++id) {
        auto *checker = new PieceWidget(boardPanel);
        checker->setObjectName(QStringLiteral("checker%1").arg(id));
        connect(checker, &PieceWidget::mouseMoved, this, [this, id](QPoint at) {
            engineCall([&] { m_engine.movePointerOnChecker(id, at.x(), at.y()); });
        });
        connect(checker, &PieceWidget::clicked, this, [this] {
            dismissGameResult();
            engineCall([&] { m_engine.clickBoard(); });
        });
        checkers[size_t(id)] = checker;
    }

    dieLeft = new PieceWidget(boardPanel);
    dieLeft->setObjectName(QStringLiteral("dieLeft"));
    connect(dieLeft, &PieceWidget::mouseMoved, this,
        [this](QPoint) { engineCall([&] { m_engine.movePointerOnDie(Engine::DieImage::Left); }); });
    connect(dieLeft, &PieceWidget::clicked, this,
        [this] { engineCall([&] { m_engine.clickLeftDie(); }); });
    connect(dieLeft, &PieceWidget::pressed, this, [this] {
        dismissGameResult();
        engineCall([&] { m_engine.pressDie(); });
    });
    connect(dieLeft, &PieceWidget::releasedAway, this,
        [this] { engineCall([&] { m_engine.releaseDie(); }); });

    phantomDie = new PieceWidget(boardPanel);
    phantomDie->setObjectName(QStringLiteral("phantomDie"));
    connect(phantomDie, &PieceWidget::mouseMoved, this, [this](QPoint) {
        engineCall([&] { m_engine.movePointerOnDie(Engine::DieImage::Phantom); });
    });
}

namespace {

void renderPiece(PieceWidget *widget, const ImageState &state, bool transparentCorner)
{
    widget->setPicture(state.picture, transparentCorner);
    if (state.picture.isNull() || !state.visible) {
        widget->hide();
        return;
    }
    // Pictures carry the screen's pixel ratio; their place and size are logical.
    const QRect geometry(
        QPoint(state.left, state.top), state.picture.deviceIndependentSize().toSize());
    if (widget->geometry() != geometry)
        widget->setGeometry(geometry);
    const Qt::CursorShape shape = cursorShape(state.cursor);
    if (widget->cursor().shape() != shape)
        widget->setCursor(shape);
    widget->show();
}

} // namespace

void GameWindow::renderHintTargets(const View &view)
{
    while (hintTargets.size() < size_t(view.hintTargets.size())) {
        auto *target = new PieceWidget(boardPanel);
        target->setObjectName(QStringLiteral("hintTarget%1").arg(hintTargets.size() + 1));
        target->setAttribute(Qt::WA_TransparentForMouseEvents, true);
        hintTargets.push_back(target);
    }
    // A checker's size, where the checker of the move will lie.
    const QSize size = view.checker[1].picture.deviceIndependentSize().toSize();
    for (size_t i = 0; i < hintTargets.size(); ++i) {
        PieceWidget *target = hintTargets[i];
        if (i >= size_t(view.hintTargets.size()) || size.isEmpty()) {
            target->setMark(0);
            target->hide();
            continue;
        }
        const HintTarget &at = view.hintTargets.at(qsizetype(i));
        target->setMark(at.number, PieceWidget::Mark::Lands);
        const QRect geometry(at.place, size);
        if (target->geometry() != geometry)
            target->setGeometry(geometry);
        if (!target->isVisible()) {
            target->show();
            target->raise();
        }
    }
}

void GameWindow::render()
{
    const View &view = m_engine.view();

    if (windowTitle() != view.caption)
        setWindowTitle(view.caption);
    setValueText(resultLabel, view.resultLabel, 21);
    setValueText(marsLabel, view.marsLabel, 21);
    setValueText(result7Label, view.result7Label, 21);
    setValueText(mars7Label, view.mars7Label, 21);
    if (gameNameLabel->text() != view.gameNameLabel) {
        gameNameLabel->setText(view.gameNameLabel);
        fitText(gameNameLabel, view.gameNameLabel, gameNameLabel->width() - 1);
    }
    if (hintLabel->text() != view.hintText)
        showHint(view.hintText);
    if (hintLabel->palette().color(QPalette::WindowText) != view.hintColor)
        setTextColor(hintLabel, view.hintColor);
    if (resignButton->text() != view.resignCaption) {
        resignButton->setText(view.resignCaption);
        fitText(resignButton, view.resignCaption, 120 - 10);
    }
    resignButton->setEnabled(view.resignEnabled);
    renderInfoBar(view);
    if (autoAttachBox->isChecked() != m_engine.autoAttachChecked())
        autoAttachBox->setChecked(m_engine.autoAttachChecked());
    const QColor ready = readyColor(view.readyColor);
    if (readyLabel->palette().color(QPalette::WindowText) != ready)
        setTextColor(readyLabel, ready);
    if (const QString tip = readyToolTip(view.readyColor); readyLabel->toolTip() != tip)
        readyLabel->setToolTip(tip);

    // The board keeps its size even before it is painted, so the pointer has its area.
    if (view.tableImage.isNull() && !view.tableSize.isEmpty())
        boardView->setDrawing(
            view.tableVersion, [this](QPainter &painter) { m_engine.paintBoard(painter); });
    else
        boardView->setPicture(view.tableImage, false);
    const QSize boardSize = view.tableSize.isEmpty()
        ? QSize(m_engine.geometry().boardWidth, m_engine.geometry().boardHeight)
        : view.tableSize;
    const QRect boardGeometry(view.tablePos, boardSize);
    if (boardView->geometry() != boardGeometry)
        boardView->setGeometry(boardGeometry);
    if (boardView->cursor().shape() != cursorShape(view.boardCursor))
        boardView->setCursor(cursorShape(view.boardCursor));
    boardView->show();

    renderPiece(dieRight, view.dieRight, false);
    for (int id = 1; id <= CheckerIdCount; ++id) {
        renderPiece(checkers[size_t(id)], view.checker[size_t(id)], true);
        checkers[size_t(id)]->setMark(view.hintMark[size_t(id)]);
    }
    renderHintTargets(view);
    renderPiece(dieLeft, view.dieLeft, false);
    renderPiece(phantomDie, view.phantomDie, false);
    renderGameResult(view);
}

void GameWindow::showHint(const QString &text)
{
    // The hint's room is made for one short word ("Хвърляй"); a longer text (the dropped
    // link's "Връзката прекъсна — изчаквам партньора", a suggested play) first gets a narrower
    // type, then a smaller one, and where even that is too wide it wraps, in the whole height
    // of the status bar and in type as small as it takes, so that it always shows whole.
    constexpr int DesignedPixels = 13;
    constexpr int SmallestLinePixels = 10;
    constexpr int SmallestWrappedPixels = 7;
    const QRect designed(176, 5, 173, 19);
    const int room = designed.width() - 1;
    hintLabel->setText(text);
    QFont font = redValueFont(true);
    for (int pixels = DesignedPixels; pixels >= SmallestLinePixels; --pixels) {
        font.setPixelSize(pixels);
        hintLabel->setFont(font);
        fitText(hintLabel, text, room);
        if (hintLabel->fontMetrics().horizontalAdvance(text) <= room) {
            hintLabel->setWordWrap(false);
            hintLabel->setGeometry(designed);
            return;
        }
    }
    const QRect wrapped(designed.left(), 1, designed.width(), statusBar->height() - 2);
    hintLabel->setWordWrap(true);
    hintLabel->setGeometry(wrapped);
    font.setStretch(QFont::Unstretched);
    for (int pixels = SmallestLinePixels; pixels >= SmallestWrappedPixels; --pixels) {
        font.setPixelSize(pixels);
        hintLabel->setFont(font);
        const QRect needed = hintLabel->fontMetrics().boundingRect(
            hintLabel->contentsRect(), Qt::AlignCenter | Qt::TextWordWrap, text);
        if (hintLabel->contentsRect().contains(needed))
            return;
    }
}

void GameWindow::setTimerActive(bool on)
{
    if (on && !tickTimer->isActive())
        tickTimer->start();
    else if (!on)
        tickTimer->stop();
}

void GameWindow::tick()
{
    engineCall([&] { m_engine.tick(); });
}

void GameWindow::resign()
{
    // One click must not give the game away: the player is asked first, No being the default
    // and Esc's answer. The game goes on while the box is open; if it can no longer be given
    // up once the player answers (it ended, or the turn passed), the Yes does nothing.
    autoAttachBox->setFocus();
    const bool mars = m_engine.view().resignCaption == ResignMarsCaption;
    if (!askYesNo(this, mars ? ResignMarsQuestion : ResignQuestion))
        return;
    if (!m_engine.view().resignEnabled)
        return;
    engineCall([&] { m_engine.resign(); });
}

bool GameWindow::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::ToolTip && watched == connectButton)
        return true;
    // A click anywhere on the result panel puts it away, as its button does.
    if (watched == gameResultPanel && event->type() == QEvent::MouseButtonRelease
        && static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) {
        dismissGameResult();
        return true;
    }
    if (event->type() == QEvent::KeyPress) {
        // A key travels from the focused control up to the window; showing a window that is
        // already shown changes nothing, so seeing the key more than once does no harm.
        auto *widget = qobject_cast<QWidget *>(watched);
        if (widget && widget->window() == this) {
            const int key = static_cast<QKeyEvent *>(event)->key();
            if (key == Qt::Key_F1)
                emit helpRequested();
            else if (key == Qt::Key_F2)
                emit chatRequested();
            else if (key == Qt::Key_F3)
                emit playHintRequested();
            else if (key == Qt::Key_Escape)
                dismissGameResult();
        }
    }
    return false;
}

void GameWindow::closeEvent(QCloseEvent *event)
{
    // Once confirmed, a further close request (the application closing its windows on the
    // way out) is not asked again.
    if (m_closeConfirmed) {
        event->accept();
        return;
    }
    if (!askYesNo(this, CloseQuestion)) {
        event->ignore();
        return;
    }
    m_engine.switchTimer(false);
    tickTimer->stop();
    m_engine.clearEvents();
    m_closeConfirmed = true;
    event->accept();
    emit closeConfirmed();
}

void GameWindow::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Placed before it was shown with a frame assumed; once the window manager has put its
    // own frame around it, the window is kept on the screen with that one.
    if (!m_shownOnce && !event->spontaneous()) {
        m_shownOnce = true;
        QMetaObject::invokeMethod(
            this, [this] { keepOnScreen(this); }, Qt::QueuedConnection);
    }
}

void GameWindow::paintEvent(QPaintEvent *event)
{
    // The dice come from a generator that is seeded afresh from the clock whenever the
    // window paints itself.
    m_engine.reseedRandom();
    QWidget::paintEvent(event);
}

} // namespace tabla
