#include "gameform.h"

#include "formfont.h"
#include "messagebox.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QTimer>

namespace tabla {

namespace {

const QString CloseQuestion = QStringLiteral("Наистина ли искате да приключите играта?");

// The link indicator: one bold symbol on black, its colour telling the state of the link.
const QString ReadyGlyph = QStringLiteral("●");

QColor readyColor(TReadyColor color)
{
    switch (color) {
    case rcNavy:
        return QColor(0x00, 0x00, 0x80);
    case rcRed:
        return QColor(0xFF, 0x00, 0x00);
    case rcYellow:
        return QColor(0xFF, 0xFF, 0x00);
    case rcBlack:
        return QColor(0x00, 0x00, 0x00);
    }
    return QColor(Qt::black);
}

// The window's standard type: an 8-point sans-serif, 11 pixels at 96 dots per inch.
QFont standardFont()
{
    return FormFont();
}

// The score values and the two status labels: bold red, 13 pixels high.
QFont redValueFont(bool italic)
{
    QFont font = standardFont();
    font.setPixelSize(13);
    font.setBold(true);
    font.setItalic(italic);
    return font;
}

void setTextColor(QWidget *widget, const QColor &color)
{
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, color);
    widget->setPalette(palette);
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

Qt::CursorShape CursorShape(TCursor cursor)
{
    switch (cursor) {
    case crDefault:
        return Qt::ArrowCursor;
    case crHand:
        return Qt::PointingHandCursor;
    case crSizeAll:
        return Qt::SizeAllCursor;
    }
    return Qt::ArrowCursor;
}

// ---------------------------------------------------------------------------------------

PieceWidget::PieceWidget(QWidget *parent)
    : QWidget(parent)
{
    setMouseTracking(true);
}

void PieceWidget::setPicture(const QImage &picture, bool transparentCorner)
{
    if (picture.isNull()) {
        m_pictureKey = 0;
        m_picture = QImage();
        update();
        return;
    }
    if (picture.cacheKey() == m_pictureKey)
        return;
    m_pictureKey = picture.cacheKey();
    m_picture = picture; // implicitly shared: no copy of the pixels
    if (transparentCorner && !picture.hasAlphaChannel()) {
        // The background of a checker picture is the colour of its bottom-left pixel; it is
        // left out so that only the disc shows over the board.
        const QRgb key = picture.pixel(0, picture.height() - 1) & 0x00FFFFFF;
        m_picture = picture.convertToFormat(QImage::Format_ARGB32_Premultiplied);
        for (int y = 0; y < m_picture.height(); ++y) {
            auto *line = reinterpret_cast<QRgb *>(m_picture.scanLine(y));
            for (int x = 0; x < m_picture.width(); ++x) {
                if ((line[x] & 0x00FFFFFF) == key)
                    line[x] = 0;
            }
        }
    }
    setAttribute(Qt::WA_OpaquePaintEvent, !m_picture.hasAlphaChannel());
    update();
}

void PieceWidget::paintEvent(QPaintEvent *)
{
    if (m_picture.isNull())
        return;
    // The engine paints the pictures with the screen's pixel ratio, so on a scaled screen
    // they carry all the device pixels and are drawn crisp at their logical size.
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    painter.drawImage(QRect(QPoint(0, 0), m_picture.deviceIndependentSize().toSize()), m_picture);
}

void PieceWidget::mouseMoveEvent(QMouseEvent *event)
{
    if (onMouseMove)
        onMouseMove(event->position().toPoint());
}

void PieceWidget::mousePressEvent(QMouseEvent *event)
{
    m_pressed = event->button() == Qt::LeftButton;
}

void PieceWidget::mouseReleaseEvent(QMouseEvent *event)
{
    // A click: the left button pressed and released over the same image.
    const bool click = m_pressed && event->button() == Qt::LeftButton
        && rect().contains(event->position().toPoint());
    m_pressed = false;
    if (click && onClick)
        onClick();
}

// ---------------------------------------------------------------------------------------

TGameForm::TGameForm(Engine &engine, QWidget *parent)
    : QWidget(parent,
        Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
    , m_engine(engine)
{
    setObjectName(QStringLiteral("GameForm"));
    setFont(standardFont());
    // The window's background is the button face; the engine paints with the same colour
    // (the mark on the board's centre line, the hint when it blinks out).
    m_engine.ButtonFace = QApplication::palette().color(QPalette::Button);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, m_engine.ButtonFace);
    setPalette(palette);
    setAutoFillBackground(true);

    setFixedSize(491, 498);
    move(256, 197);
    setWindowTitle(m_engine.View.Caption);

    buildLayout();

    ExecutionTimer = new QTimer(this);
    ExecutionTimer->setObjectName(QStringLiteral("ExecutionTimer"));
    ExecutionTimer->setInterval(TickMilliseconds);
    ExecutionTimer->setTimerType(Qt::PreciseTimer);
    connect(ExecutionTimer, &QTimer::timeout, this, &TGameForm::ExecutionTimerTimer);

    // F1 and F2 work wherever the keyboard focus is in this window, and the focused control
    // still gets the key: the filter watches every key on its way and never eats it.
    qApp->installEventFilter(this);
    render();
}

TGameForm::~TGameForm()
{
    qApp->removeEventFilter(this);
}

void TGameForm::buildLayout()
{
    Panel1 = makePanel(this, QRect(0, 0, 491, 21), true, "Panel1");
    Label1 = makeLabel(Panel1, QStringLiteral("Седмици:"), QPoint(4, 2), 49, "Label1");
    ResultLabel = makeValueLabel(Panel1, QStringLiteral("0:0"), QRect(54, 1, 21, 16), false,
        Qt::AlignLeft | Qt::AlignVCenter, "ResultLabel");
    Label4 = makeLabel(Panel1, QStringLiteral("Марсове:"), QPoint(92, 2), 49, "Label4");
    MarsLabel = makeValueLabel(Panel1, QStringLiteral("0:0"), QRect(142, 1, 21, 16), false,
        Qt::AlignLeft | Qt::AlignVCenter, "MarsLabel");
    Bevel1 = makeSeparator(Panel1, QRect(183, 0, 2, 20), "Bevel1");
    Label2 = makeLabel(Panel1, QStringLiteral("Тази седмица:"), QPoint(188, 2), 77, "Label2");
    Result7Label = makeValueLabel(Panel1, QStringLiteral("0:0"), QRect(266, 1, 21, 16), false,
        Qt::AlignLeft | Qt::AlignVCenter, "Result7Label");
    Label3 = makeLabel(Panel1, QStringLiteral("Марсове:"), QPoint(299, 2), 49, "Label3");
    Mars7Label = makeValueLabel(Panel1, QStringLiteral("0:0"), QRect(349, 1, 21, 16), false,
        Qt::AlignLeft | Qt::AlignVCenter, "Mars7Label");
    Bevel2 = makeSeparator(Panel1, QRect(380, 0, 2, 20), "Bevel2");

    StartBtn = new QPushButton(QStringLiteral("Връзка"), Panel1);
    StartBtn->setObjectName(QStringLiteral("StartBtn"));
    StartBtn->setFocusPolicy(Qt::NoFocus);
    StartBtn->setGeometry(388, 1, 63, 19);
    // The button carries this tooltip, but its tooltips are switched off (the filter drops
    // the tooltip event).
    StartBtn->setToolTip(QStringLiteral("Натиснете за да направите връзка"));
    StartBtn->installEventFilter(this);
    connect(StartBtn, &QPushButton::clicked, this, &TGameForm::controlRequested);

    ReadyLabel = new QLabel(ReadyGlyph, Panel1);
    ReadyLabel->setObjectName(QStringLiteral("ReadyLabel"));
    ReadyLabel->setTextFormat(Qt::PlainText);
    ReadyLabel->setGeometry(462, 2, 15, 17);
    ReadyLabel->setAlignment(Qt::AlignCenter);
    {
        QFont font(QStringLiteral("DejaVu Sans"));
        font.setPixelSize(16);
        font.setBold(true);
        ReadyLabel->setFont(font);
        QPalette palette = ReadyLabel->palette();
        palette.setColor(QPalette::Window, Qt::black);
        ReadyLabel->setPalette(palette);
        ReadyLabel->setAutoFillBackground(true);
    }

    Panel2 = makePanel(this, QRect(0, 21, 491, 477), false, "Panel2");

    Panel4 = makePanel(Panel2, QRect(0, 0, 491, 452), true, "Panel4");
    {
        QPalette palette = Panel4->palette();
        palette.setColor(QPalette::Window, QColor(0x80, 0x80, 0x00)); // olive
        Panel4->setPalette(palette);
        Panel4->setAutoFillBackground(true);
    }
    buildBoardPanel();

    Panel3 = makePanel(Panel2, QRect(0, 452, 491, 25), true, "Panel3");
    GameNameLabel = makeValueLabel(Panel3, m_engine.View.GameNameLabel, QRect(8, 5, 85, 19), true,
        Qt::AlignCenter, "GameNameLabel");
    Bevel3 = makeSeparator(Panel3, QRect(100, 1, 2, 23), "Bevel3");
    // The resign button comes first in the tab order, then AutoAttach: controls take the
    // keyboard focus in the order they are created.
    ThrowTableButton = new QPushButton(m_engine.View.ResignCaption, Panel3);
    ThrowTableButton->setObjectName(QStringLiteral("ThrowTableButton"));
    ThrowTableButton->setGeometry(365, 2, 120, 20);
    fitText(ThrowTableButton, m_engine.View.ResignCaption, 120 - 10);
    ThrowTableButton->setEnabled(false);
    connect(ThrowTableButton, &QPushButton::clicked, this, &TGameForm::ThrowTableButtonClick);

    Label5 = makeLabel(Panel3, QStringLiteral("Автом."), QPoint(106, 7), 41, "Label5");
    AutoAttach = new QCheckBox(Panel3);
    AutoAttach->setObjectName(QStringLiteral("AutoAttach"));
    AutoAttach->setGeometry(148, 6, 13, 13);
    AutoAttach->setChecked(m_engine.AutoAttachChecked);
    connect(AutoAttach, &QCheckBox::clicked, this, [this](bool checked) {
        engineCall([&] {
            m_engine.AutoAttachChecked = checked;
            m_engine.AutoAttachClick(checked);
        });
    });
    Bevel4 = makeSeparator(Panel3, QRect(167, 0, 2, 23), "Bevel4");
    HintLabel = makeValueLabel(
        Panel3, m_engine.View.HintText, QRect(176, 5, 173, 19), true, Qt::AlignCenter, "HintLabel");
    Bevel6 = makeSeparator(Panel3, QRect(358, 1, 2, 23), "Bevel6");
}

void TGameForm::buildBoardPanel()
{
    // Children of the board panel are created in the drawing order, later ones over earlier
    // ones: TableImage, DieRight, p1..p30, DieLeft, PhantomDie. The order never changes.
    TableImage = new PieceWidget(Panel4);
    TableImage->setObjectName(QStringLiteral("TableImage"));
    TableImage->onMouseMove
        = [this](QPoint at) { engineCall([&] { m_engine.TableImageMouseMove(at.x(), at.y()); }); };
    TableImage->onClick = [this] { engineCall([&] { m_engine.TableImageClick(); }); };

    DieRight = new PieceWidget(Panel4);
    DieRight->setObjectName(QStringLiteral("DieRight"));
    DieRight->onMouseMove
        = [this](QPoint) { engineCall([&] { m_engine.DieMouseMove(m_engine.View.DieRight); }); };
    DieRight->onClick = [this] { engineCall([&] { m_engine.DieRightClick(); }); };

    for (int id = 1; id <= CheckerIdCount; ++id) {
        auto *checker = new PieceWidget(Panel4);
        checker->setObjectName(QStringLiteral("p%1").arg(id));
        checker->onMouseMove = [this, id](QPoint at) {
            engineCall([&] { m_engine.CheckerMouseMove(id, at.x(), at.y()); });
        };
        checker->onClick = [this] { engineCall([&] { m_engine.TableImageClick(); }); };
        Checkers[size_t(id)] = checker;
    }

    DieLeft = new PieceWidget(Panel4);
    DieLeft->setObjectName(QStringLiteral("DieLeft"));
    DieLeft->onMouseMove
        = [this](QPoint) { engineCall([&] { m_engine.DieMouseMove(m_engine.View.DieLeft); }); };
    DieLeft->onClick = [this] { engineCall([&] { m_engine.DieLeftClick(); }); };

    PhantomDie = new PieceWidget(Panel4);
    PhantomDie->setObjectName(QStringLiteral("PhantomDie"));
    PhantomDie->onMouseMove
        = [this](QPoint) { engineCall([&] { m_engine.DieMouseMove(m_engine.View.PhantomDie); }); };
}

namespace {

void renderPiece(PieceWidget *widget, const ImageState &state, bool transparentCorner)
{
    widget->setPicture(state.Picture, transparentCorner);
    if (state.Picture.isNull() || !state.Visible) {
        widget->hide();
        return;
    }
    // Pictures carry the screen's pixel ratio; their place and size are logical.
    const QRect geometry(
        QPoint(state.Left, state.Top), state.Picture.deviceIndependentSize().toSize());
    if (widget->geometry() != geometry)
        widget->setGeometry(geometry);
    const Qt::CursorShape shape = CursorShape(state.Cursor);
    if (widget->cursor().shape() != shape)
        widget->setCursor(shape);
    widget->show();
}

} // namespace

void TGameForm::render()
{
    const TView &view = m_engine.View;

    if (windowTitle() != view.Caption)
        setWindowTitle(view.Caption);
    setValueText(ResultLabel, view.ResultLabel, 21);
    setValueText(MarsLabel, view.MarsLabel, 21);
    setValueText(Result7Label, view.Result7Label, 21);
    setValueText(Mars7Label, view.Mars7Label, 21);
    if (GameNameLabel->text() != view.GameNameLabel) {
        GameNameLabel->setText(view.GameNameLabel);
        fitText(GameNameLabel, view.GameNameLabel, GameNameLabel->width() - 1);
    }
    if (HintLabel->text() != view.HintText) {
        HintLabel->setText(view.HintText);
        fitText(HintLabel, view.HintText, HintLabel->width() - 1);
    }
    if (HintLabel->palette().color(QPalette::WindowText) != view.HintColor)
        setTextColor(HintLabel, view.HintColor);
    if (ThrowTableButton->text() != view.ResignCaption) {
        ThrowTableButton->setText(view.ResignCaption);
        fitText(ThrowTableButton, view.ResignCaption, 120 - 10);
    }
    ThrowTableButton->setEnabled(view.ResignEnabled);
    if (AutoAttach->isChecked() != m_engine.AutoAttachChecked)
        AutoAttach->setChecked(m_engine.AutoAttachChecked);
    const QColor ready = readyColor(view.ReadyColor);
    if (ReadyLabel->palette().color(QPalette::WindowText) != ready)
        setTextColor(ReadyLabel, ready);

    // The board keeps its size even before it is painted, so the pointer has its area.
    TableImage->setPicture(view.TableImage, false);
    const QSize boardSize = view.TableImage.isNull()
        ? QSize(m_engine.BoardWidth, m_engine.BoardHeight)
        : view.TableImage.deviceIndependentSize().toSize();
    const QRect boardGeometry(view.TablePos, boardSize);
    if (TableImage->geometry() != boardGeometry)
        TableImage->setGeometry(boardGeometry);
    if (TableImage->cursor().shape() != CursorShape(view.BoardCursor))
        TableImage->setCursor(CursorShape(view.BoardCursor));
    TableImage->show();

    renderPiece(DieRight, view.DieRight, false);
    for (int id = 1; id <= CheckerIdCount; ++id)
        renderPiece(Checkers[size_t(id)], view.Checker[size_t(id)], true);
    renderPiece(DieLeft, view.DieLeft, false);
    renderPiece(PhantomDie, view.PhantomDie, false);
}

void TGameForm::setTimerActive(bool on)
{
    if (on && !ExecutionTimer->isActive())
        ExecutionTimer->start();
    else if (!on)
        ExecutionTimer->stop();
}

void TGameForm::ExecutionTimerTimer()
{
    engineCall([&] { m_engine.ExecutionTimerTimer(); });
}

void TGameForm::ThrowTableButtonClick()
{
    AutoAttach->setFocus();
    engineCall([&] { m_engine.ThrowTableButtonClick(); });
}

bool TGameForm::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::ToolTip && watched == StartBtn)
        return true;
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
        }
    }
    return false;
}

void TGameForm::closeEvent(QCloseEvent *event)
{
    // Once confirmed, a further close request (the application closing its windows on the
    // way out) is not asked again.
    if (m_closeConfirmed) {
        event->accept();
        return;
    }
    if (!AskYesNo(this, CloseQuestion)) {
        event->ignore();
        return;
    }
    m_engine.SwitchTimer(false);
    ExecutionTimer->stop();
    m_engine.ClearEvents();
    m_closeConfirmed = true;
    event->accept();
    emit closeConfirmed();
}

void TGameForm::paintEvent(QPaintEvent *event)
{
    // The dice come from a generator that is seeded afresh from the clock whenever the
    // window paints itself.
    m_engine.ReseedRandom();
    QWidget::paintEvent(event);
}

} // namespace tabla
