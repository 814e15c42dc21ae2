/*
 * Shows a picture given in world coordinates and lets the user scroll, zoom and mark it. The
 * mapping between world and window lives in transform_; a method that changes it then brings the
 * scroll bars and the scale text into line and has the picture painted again. Mouse and key input
 * goes to interaction_, which acts on the view through the Gestures adapter and hands back an
 * overlay of its own. paintEvent() normally puts the layers together in a fixed order: background,
 * Draw(), direct drawings, overlays. Between BeginPaintBuffer() and EndPaintBuffer() it shows a
 * still copy instead.
 */
#include "view/gui/scroll.h"

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QCursor>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QRegion>
#include <QScrollBar>
#include <QStyleHints>
#include <QWheelEvent>
#include <algorithm>

#include "platform/profile/profile.h"
#include "platform/prompt/prompter.h"
#include "platform/text/numtext.h"
#include "view/gui/painterbackend.h"
#include "view/gui/printdialogs.h"
#include "view/gui/printersettings.h"
#include "view/gui/transparencydialog.h"

namespace pelta::view {

namespace {

// Pixels a line or page step of a scroll bar, or an arrow key, moves the picture.
constexpr int kScrollStep = 160;

// The right and bottom edges are outside the box but inside a QRect of two points: left 0 and
// right 100 end at pixel 99.
QRect toQRect(const PixelRect& rect) {
    return QRect(QPoint(rect.left, rect.top), QPoint(rect.right - 1, rect.bottom - 1));
}

// The pan tool's cursor: our own open hand, white with a black outline.
const QCursor& handCursor() {
    // Made at the first call and then shared. A QPixmap needs the running application, so this
    // could not be a constant set up before main().
    static const QCursor cursor = [] {
        QPixmap picture(32, 32);
        picture.fill(Qt::transparent);
        QPainter painter(&picture);
        painter.setRenderHint(QPainter::Antialiasing, true);
        QPainterPath hand;
        hand.setFillRule(Qt::WindingFill); // the fingers join the palm
        hand.addRoundedRect(QRectF(8, 14, 16, 14), 5, 5);
        for (const auto& [x, top] : {std::pair{9.0, 5.0}, {13.0, 3.0}, {17.0, 4.0}, {21.0, 7.0}})
            hand.addRoundedRect(QRectF(x, top, 3.5, 16), 1.75, 1.75);
        hand.addRoundedRect(QRectF(3, 15, 9, 3.5), 1.75, 1.75);
        // Merges the parts into one outline; otherwise the pen would draw the edges of the fingers
        // across the palm.
        hand = hand.simplified();
        painter.setPen(QPen(Qt::black, 1.2));
        painter.setBrush(Qt::white);
        painter.drawPath(hand);
        // The painter has to let go of the picture before the cursor is made from it.
        painter.end();
        // The hot spot is the middle of the 32 by 32 picture.
        return QCursor(picture, 16, 16);
    }();
    return cursor;
}

} // namespace

// The view as the gesture machine sees it.
class CScroll::Gestures : public InteractionHost {
public:
    // The view owns this adapter, so the reference stays valid as long as the adapter lives.
    explicit Gestures(CScroll& view) : view_(view) {}
    const ScrollGeometry& geometry() const override { return view_.transform_; }
    int gridStep() const override { return view_.settings_.gridStep; }
    Pixel pointerPixel() const override {
        // The pointer is asked from the system, not from an event, so the pixel may lie outside
        // the viewport and be negative.
        const QPoint at = view_.viewport()->mapFromGlobal(QCursor::pos());
        return {at.x(), at.y()};
    }
    prompt::Prompter& gesturePrompter() override { return view_.scrollPrompter(); }
    void OnToolPoint(WorldPoint point) override { view_.OnToolPoint(point); }
    void OnToolRect(WorldPoint point) override { view_.OnToolRect(point); }
    void OnRightPress(Pixel at) override {
        // Passes the press on as an ordinary context menu event, with the position both in the
        // viewport and on the screen. sendEvent() delivers before it returns, which is why the
        // event may live on the stack.
        QContextMenuEvent event(QContextMenuEvent::Keyboard, QPoint(at.x, at.y),
                                view_.viewport()->mapToGlobal(QPoint(at.x, at.y)));
        QApplication::sendEvent(view_.viewport(), &event);
    }
    void ZoomToRect(double x1, double y1, double x2, double y2) override { view_.ZoomToRect(x1, y1, x2, y2); }
    void Redraw(bool erase) override { view_.Redraw(erase); }
    // During the drag only an image moves, and the transform still has its old origin. The whole
    // shift is applied here in one step.
    void EndPan(int dx, int dy) override {
        view_.transform_.ScrollBy(dx, dy);
        view_.UpdateScrollBars();
        view_.RedrawMoved();
    }
    void MoveFragment(double dx, double dy) override { view_.MoveFragment(dx, dy); }
    void SetRotation(double x, double y, double angle) override { view_.OnRotate(x, y, angle); }
    void OnToolPolylineDone() override { view_.OnToolPolylineDone(); }
    void OnToolPolygonDone() override { view_.OnToolPolygonDone(); }
    void OnToolPolygonSelect() override { view_.OnToolPolygonSelect(); }
    void SetToolCursor(int tool) override { view_.SetToolCursor(tool); }
    void statusText(int pane, const std::string& text) override {
        emit view_.statusPaneText(pane, QString::fromStdString(text));
    }
    // While this image is set, paintEvent() shows it during a pan or a fragment drag and does not
    // call Draw().
    void beginPanPicture() override { view_.panPicture_ = view_.panPicture(); }
    void endPanPicture() override { view_.panPicture_ = QImage(); }
    void overlayChanged() override { view_.overlayFromGestures(); }
    void startDelayedClick(int milliseconds) override { view_.delayedClick_.start(milliseconds); }
    void stopDelayedClick() override { view_.delayedClick_.stop(); }
    int doubleClickInterval() const override {
        return QGuiApplication::styleHints()->mouseDoubleClickInterval();
    }
    std::optional<PrintFragmentChoice> askPrintFragment() override {
        FrozenPicture frozen(view_);
        return choosePrintFragment(&view_);
    }

private:
    CScroll& view_;
};

// interaction_ is given the adapter by reference, so gestures_ must be made first. Members are
// initialised in the order of their declaration in the class, whatever the order here.
CScroll::CScroll(QWidget* parent)
    : QAbstractScrollArea(parent), gestures_(std::make_unique<Gestures>(*this)), interaction_(*gestures_) {
    delayedClick_.setSingleShot(true);
    // The gesture machine starts and stops this timer through its host, and the timer reports back
    // to it once.
    connect(&delayedClick_, &QTimer::timeout, this, [this] { interaction_.delayedClickTimeout(); });
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(true);
    // Without tracking, Qt sends moves only while a button is held, and cursorMoved() would stay
    // silent as the pointer passes over the picture.
    viewport()->setMouseTracking(true);
    // Qt then no longer clears the viewport before painting, so paintEvent() has to cover the area
    // itself.
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setScreenDpiX(viewport()->logicalDpiX());
    // This signal comes from actions on the bar and not from setValue(). It arrives before the new
    // slider position becomes the value, so the handler can still replace that position.
    connect(horizontalScrollBar(), &QScrollBar::actionTriggered, this,
            [this](int action) { onScrollBarAction(Qt::Horizontal, action); });
    connect(verticalScrollBar(), &QScrollBar::actionTriggered, this,
            [this](int action) { onScrollBarAction(Qt::Vertical, action); });
    createActions();
    // The menu consists of the view's own actions, so the order of the addCommand() calls is the
    // order of the menu.
    setContextMenuPolicy(Qt::ActionsContextMenu);
    transform_.setClientSize(viewport()->width(), viewport()->height());
}

CScroll::~CScroll() {
    // Without an attached profile the settings go nowhere and are dropped.
    if (!profile_)
        return;
    // The margins are the application's: page setup in any window changes them.
    const PrintMargins& m = PrinterSettings::application().margins;
    settings_.margins = {m.left, m.top, m.right, m.bottom};
    settings_.write(*profile_);
}

void CScroll::attachProfile(profile::Profile& profile) {
    // Only the address is kept, and the destructor writes to it, so the profile must outlive the
    // view.
    profile_ = &profile;
    settings_ = ScrollSettings::read(profile);
    const std::array<int, 4>& m = settings_.margins;
    // This sets the margins of the whole application, not of this view alone. The order is left,
    // top, right, bottom, as the destructor writes them.
    PrinterSettings::application().margins = {m[0], m[1], m[2], m[3]};
    // The frame command listens to triggered(), which setChecked() does not emit, so the tick
    // changes here without a redraw.
    actions_[scrollcommand::toggleFrame]->setChecked(settings_.frameShown);
}

void CScroll::setResolutionFactor(double factor) {
    transform_.setResolutionFactor(factor);
    showScaleText();
}

void CScroll::setBackgroundColour(Colour colour) {
    background_ = colour;
    viewport()->update();
}

QAction* CScroll::addCommand(int id, const QString& text, const QKeySequence& shortcut, bool checkable) {
    auto* action = new QAction(text, this);
    action->setObjectName(QStringLiteral("command%1").arg(id));
    action->setData(id);
    action->setShortcut(shortcut);
    // The shortcut works while the view or one of its children has the focus, so two views in one
    // window do not compete for the same key.
    action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    action->setCheckable(checkable);
    addAction(action);
    // Later code finds an action again by its id, as attachProfile() and overlayFromGestures() do.
    actions_.insert(id, action);
    return action;
}

void CScroll::createActions() {
    namespace c = scrollcommand;
    connect(
        addCommand(c::zoomIn, QStringLiteral("Увеличить"), QKeySequence(Qt::KeypadModifier | Qt::Key_Plus)),
        &QAction::triggered, this, [this] {
            // The bars and the scale text follow only when ZoomIn() returns true; the picture is
            // redrawn in either case.
            if (transform_.ZoomIn())
                afterScaleChange();
            Redraw(true);
        });
    connect(
        addCommand(c::zoomOut, QStringLiteral("Уменьшить"), QKeySequence(Qt::KeypadModifier | Qt::Key_Minus)),
        &QAction::triggered, this, [this] {
            if (transform_.ZoomOut())
                afterScaleChange();
            Redraw(true);
        });
    connect(addCommand(c::showAll, QStringLiteral("Отобразить всю схему"), QKeySequence(Qt::Key_F3)),
            &QAction::triggered, this, [this] {
                ZoomToExtents();
                Redraw(true);
            });
    connect(addCommand(c::setScale, QStringLiteral("Масштаб..."), QKeySequence(Qt::CTRL | Qt::Key_F3)),
            &QAction::triggered, this, [this] { askScale(); });
    connect(addCommand(c::panTool, QStringLiteral("Перемещение"), QKeySequence(Qt::Key_M)),
            &QAction::triggered, this, [this] {
                interaction_.setState(istate::panArmed);
                SetToolCursor(c::panTool);
            });
    connect(addCommand(c::goToCoordinates, QStringLiteral("Координаты..."), QKeySequence(Qt::Key_F9)),
            &QAction::triggered, this, [this] { askCoordinates(); });
    QAction* bars = addCommand(c::toggleScrollBars, QStringLiteral("Полосы прокрутки"), {}, true);
    // The tick is set before the connection is made, so building the menu does not run
    // UpdateScrollBars(). Afterwards toggled() also answers a setChecked() from code, unlike the
    // triggered() used for the frame.
    bars->setChecked(true);
    connect(bars, &QAction::toggled, this, [this](bool on) {
        scrollBarsShown_ = on;
        UpdateScrollBars();
    });
    connect(addCommand(c::toggleGrid, QStringLiteral("Сетка"),
                       QKeySequence(Qt::KeypadModifier | Qt::Key_Asterisk)),
            &QAction::triggered, this, [this] {
                settings_.gridStep = toggledGridStep(settings_.gridStep);
                Redraw(true);
            });
    QAction* frame = addCommand(c::toggleFrame, QStringLiteral("Рамка схемы"), {}, true);
    frame->setChecked(settings_.frameShown);
    connect(frame, &QAction::triggered, this, [this](bool on) {
        settings_.frameShown = on;
        Redraw(true);
    });
    connect(addCommand(c::transparency, QStringLiteral("Прозрачность"), {}), &QAction::triggered, this,
            [this] { askTransparency(); });
    // Each lambda takes its own copy of the id, because the tuple is gone once the loop ends.
    for (const auto& [id, text, key] :
         {std::tuple{gesture::selectFragment, "Выделить фрагмент", QKeySequence()},
          std::tuple{gesture::measure, "Измерить расстояние", QKeySequence(Qt::Key_F4)},
          std::tuple{gesture::printFragment, "Фрагмент для печати", QKeySequence()}})
        connect(addCommand(id, QString::fromUtf8(text), key), &QAction::triggered, this,
                [this, id = id] { runGestureCommand(id); });
    QAction* copy =
        addCommand(gesture::copyFragment, QStringLiteral("Копировать"), QKeySequence(Qt::CTRL | Qt::Key_C));
    // setShortcuts() replaces the key that addCommand() set, so Ctrl+C has to be named again
    // beside Ctrl+Insert.
    copy->setShortcuts({QKeySequence(Qt::CTRL | Qt::Key_C), QKeySequence(Qt::CTRL | Qt::Key_Insert)});
    // Off until overlayFromGestures() finds a fragment with an area.
    copy->setEnabled(false);
    connect(copy, &QAction::triggered, this, [this] { CopyFragmentToClipboard(); });
    connect(addCommand(c::print, QStringLiteral("Печать..."), {}), &QAction::triggered, this,
            [this] { askPrint(false); });
    connect(addCommand(c::printPreview, QStringLiteral("Предварительный просмотр"), {}), &QAction::triggered,
            this, [this] { askPrint(true); });
    connect(addCommand(c::printParameters, QStringLiteral("Параметры печати..."), {}), &QAction::triggered,
            this, [this] { askPrintParameters(); });
    connect(addCommand(c::pageSetup, QStringLiteral("Параметры страницы..."), {}), &QAction::triggered, this,
            [this] { askPageSetup(); });
}

bool CScroll::runGestureCommand(int commandId) {
    return interaction_.command(commandId);
}

// Takes over the gesture machine's present overlay and keeps the copy command in step with its
// fragment.
void CScroll::overlayFromGestures() {
    gestureOverlay_ = interaction_.overlay();
    // A click without a drag selects nothing to copy.
    const WorldRect f = interaction_.fragment();
    const bool selected = interaction_.fragmentSelected() && f.x1 != f.x2 && f.y1 != f.y2;
    // The signal goes out only when the state really changes, not at each step of a drag. value()
    // gives null for an id that is not in the map.
    if (QAction* copy = actions_.value(gesture::copyFragment); copy && copy->isEnabled() != selected) {
        copy->setEnabled(selected);
        emit fragmentSelectionChanged(selected);
    }
    viewport()->update();
}

// grab() renders the viewport anew, so the overlays shown at that moment become part of the image.
QImage CScroll::panPicture() {
    // Opaque, so that each frame of the pan copies it without blending.
    return viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
}

// A refused scale is reported to the user and gives false. On success the bars and the text
// follow, but the redraw is left to the caller, as in askScale().
bool CScroll::SetScale(double s, double x, double y) {
    if (!transform_.SetScale(s, x, y)) {
        prompt::prompter().messageBox("Масштаб 1: недопустим", "", prompt::Buttons::Ok, prompt::Icon::None,
                                      prompt::Answer::Ok);
        return false;
    }
    afterScaleChange();
    return true;
}

// UpdateScrollBars() also emits viewChanged(), so listeners hear of a new scale from here.
void CScroll::afterScaleChange() {
    showScaleText();
    UpdateScrollBars();
}

QString CScroll::scaleText() const {
    return QString::fromStdString(text::formatC("1:%g", transform_.displayScale()));
}

void CScroll::showScaleText() {
    emit statusPaneText(2, scaleText());
}

void CScroll::cancelTool() {
    // The state goes first, so that the overlay fetched in the last step is the one of the idle
    // state.
    interaction_.setState(istate::idle);
    panPicture_ = QImage();
    SetToolCursor(0);
    overlayFromGestures();
}

// Does not repaint, unlike ShowWorldRect() and ZoomToPoint(); the caller adds Redraw().
void CScroll::ZoomToRect(double x1, double y1, double x2, double y2) {
    if (transform_.ZoomToRect(x1, y1, x2, y2))
        afterScaleChange();
}

void CScroll::ShowWorldRect(double x1, double y1, double x2, double y2) {
    const std::optional<Pixel> pointer = transform_.ShowWorldRect(x1, y1, x2, y2);
    afterScaleChange();
    if (pointer)
        SetCursorToClientPoint(pointer->x, pointer->y);
    Redraw(true);
}

void CScroll::ZoomToExtents() {
    if (transform_.ZoomToExtents())
        afterScaleChange();
}

void CScroll::ZoomToPoint(double x, double y) {
    const Pixel pointer = transform_.ZoomToPoint(x, y);
    afterScaleChange();
    Redraw(true);
    SetCursorToClientPoint(pointer.x, pointer.y);
}

// The pointer is moved to the point even when it was in view already; only a shift of the picture
// costs a redraw. The result is true in either case.
bool CScroll::EnsurePointVisible(double x, double y) {
    bool recentred = false;
    const Pixel pointer = transform_.EnsurePointVisible(x, y, &recentred);
    if (recentred) {
        UpdateScrollBars();
        Redraw(true);
    }
    SetCursorToClientPoint(pointer.x, pointer.y);
    return true;
}

void CScroll::ScrollToWorld(double x, double y) {
    transform_.ScrollToWorld(x, y);
    UpdateScrollBars();
    RedrawMoved();
}

// New extents change what the bars stand for, so they are refreshed; the picture is not repainted
// here.
void CScroll::SetWorldExtents(double minX, double minY, double maxX, double maxY) {
    transform_.SetWorldExtents(minX, minY, maxX, maxY);
    UpdateScrollBars();
}

void CScroll::UpdateScrollBars() {
    const Qt::ScrollBarPolicy policy = scrollBarsShown_ ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff;
    // While this is set, onScrollBarAction() returns at once, so the values written to the bars
    // cannot scroll the picture.
    updatingBars_ = true;
    // Showing or hiding the bars changes the size of the viewport, and the transform must know the
    // new size before the bar states are taken from it. Both bars share one policy, so asking one
    // is enough.
    if (horizontalScrollBarPolicy() != policy) {
        setHorizontalScrollBarPolicy(policy);
        setVerticalScrollBarPolicy(policy);
        transform_.setClientSize(viewport()->width(), viewport()->height());
    }
    // Hidden bars keep their old values; the command that shows them calls this method again and
    // fills them in.
    if (scrollBarsShown_) {
        for (const auto& [bar, axis] : {std::pair{horizontalScrollBar(), ScrollGeometry::Axis::X},
                                        std::pair{verticalScrollBar(), ScrollGeometry::Axis::Y}}) {
            const ScrollBarState state = transform_.scrollBar(axis);
            // Windows keeps the page inside the range: the thumb runs 0..range − page + 1.
            const int page = std::clamp(state.page, 1, kScrollRange + 1);
            // The larger the page, the shorter the way of the thumb: a page of 1 leaves
            // 0..kScrollRange, and a page of kScrollRange + 1 leaves 0..0, a bar that cannot move.
            bar->setRange(0, kScrollRange + 1 - page);
            bar->setPageStep(page);
            // At least one, since a page below 10 would divide to zero.
            bar->setSingleStep(std::max(page / 10, 1));
            bar->setValue(state.position);
        }
    }
    updatingBars_ = false;
    emit viewChanged();
}

void CScroll::onScrollBarAction(Qt::Orientation orientation, int action) {
    if (updatingBars_)
        return;
    const bool horizontal = orientation == Qt::Horizontal;
    QScrollBar* bar = horizontal ? horizontalScrollBar() : verticalScrollBar();
    const auto axis = horizontal ? ScrollGeometry::Axis::X : ScrollGeometry::Axis::Y;
    int step = 0;
    switch (action) {
    case QAbstractSlider::SliderSingleStepAdd:
    case QAbstractSlider::SliderPageStepAdd:
        // Going right or down along the bar moves the picture left or up, hence the minus.
        step = -kScrollStep;
        break;
    case QAbstractSlider::SliderSingleStepSub:
    case QAbstractSlider::SliderPageStepSub:
        step = kScrollStep;
        break;
    case QAbstractSlider::SliderMove:
        // A dragged thumb gives a position and not a step, so the transform works out the shift in
        // pixels that leads there.
        step = transform_.scrollDeltaForPosition(axis, bar->sliderPosition());
        break;
    // Other actions, such as a jump to either end, move nothing; the last line of the method then
    // puts the slider back.
    default:
        break;
    }
    if (step != 0)
        ScrollBy(horizontal ? step : 0, horizontal ? 0 : step);
    // The bar shows where the picture went, not where Qt's own step would put it.
    bar->setSliderPosition(transform_.scrollBar(axis).position);
}

void CScroll::scrollContentsBy(int, int) {
    // The view scrolls itself (ScrollBy); the bars only report.
}

// Moves the pixels already in the window and paints just the strips that come free, without
// drawing the whole picture again. A positive dx moves the picture to the right, a positive dy
// moves it down.
void CScroll::ScrollBy(int dx, int dy) {
    if (dx == 0 && dy == 0)
        return;
    // Direct drawings move with the picture.
    for (RecordedPrimitive& primitive : direct_) {
        for (Pixel& p : primitive.points)
            p = {p.x + dx, p.y + dy};
        primitive.box = {primitive.box.left + dx, primitive.box.top + dy, primitive.box.right + dx,
                         primitive.box.bottom + dy};
    }
    if (paintBufferDepth_ > 0) { // the frozen picture stays as it is
        transform_.ScrollBy(dx, dy);
        UpdateScrollBars();
        return;
    }
    const QRect client = viewport()->rect();
    // One axis at a time, each strip painted before the next move: Qt moves the
    // pixels only of a one-axis scroll with nothing waiting to be painted.
    if (dx != 0) {
        // The transform has to move first: repaint() paints before it returns, and paintEvent()
        // must already see the new origin.
        transform_.ScrollBy(dx, 0);
        viewport()->scroll(dx, 0);
        // In a window 800 wide, dx = 160 frees columns 0 to 159, and dx = -160 frees the 160
        // columns from 640 on. A shift wider than the window gives a strip that covers all of it
        // once clipped.
        viewport()->repaint(dx > 0 ? QRect(0, 0, dx, client.height())
                                   : QRect(client.width() + dx, 0, -dx, client.height()));
    }
    if (dy != 0) {
        transform_.ScrollBy(0, dy);
        viewport()->scroll(0, dy);
        viewport()->repaint(dy > 0 ? QRect(0, 0, client.width(), dy)
                                   : QRect(0, client.height() + dy, client.width(), -dy));
    }
    UpdateScrollBars();
    // The overlay stays in place in the window: where the scroll moved its pixels is painted again too.
    QRegion overlay;
    for (const RecordedPrimitive& primitive : overlay_) {
        const QRect bounds = toQRect(primitive.bounds());
        overlay += bounds;
        overlay += bounds.translated(dx, dy);
    }
    if (!overlay.isEmpty())
        viewport()->repaint(overlay);
}

void CScroll::SetCursorToClientPoint(int x, int y) {
    QCursor::setPos(viewport()->mapToGlobal(QPoint(x, y)));
}

void CScroll::SetToolCursor(int toolId) {
    if (toolId == scrollcommand::panTool)
        SetViewCursor(true, kPanCursor);
    else if (toolId == 12794 || toolId == 15314 || toolId == 57634)
        SetViewCursor(false, kCrossCursor);
    else
        SetViewCursor(false, kArrowCursor);
}

// The pan id counts only together with the flag, the cross is taken with or without it, and other
// ids end in the arrow.
void CScroll::applyViewCursor(bool fromModule, int cursorId) {
    if (fromModule && cursorId == kPanCursor)
        viewport()->setCursor(handCursor());
    else if (cursorId == kCrossCursor)
        viewport()->setCursor(Qt::CrossCursor);
    else
        viewport()->setCursor(Qt::ArrowCursor);
}

// Calls may nest, and each one needs its EndPaintBuffer(), or the window goes on showing the copy.
void CScroll::BeginPaintBuffer() {
    // The copy is taken before the depth grows, so it is the live picture (or, nested, the frozen one).
    QPixmap copy = viewport()->grab();
    ++paintBufferDepth_;
    frozen_ = std::move(copy);
}

// A surplus call is ignored, so the depth cannot fall below zero. Only the outermost call drops
// the copy and lets the live picture be painted.
void CScroll::EndPaintBuffer() {
    if (paintBufferDepth_ == 0)
        return;
    if (--paintBufferDepth_ == 0) {
        frozen_ = QPixmap();
        viewport()->update();
    }
}

// Direct drawings belong to the picture being replaced and go with it, while the overlays stay.
// The flag makes no difference here. update() only queues the paint, so several calls in a row
// lead to one.
void CScroll::Redraw(bool) {
    direct_.clear();
    viewport()->update();
}

void CScroll::clearOverlay() {
    overlay_.clear();
    viewport()->update();
}

// Does nothing by default: the view then shows its background, the direct drawings and the
// overlays.
void CScroll::Draw(DrawingBackend&) {}

void CScroll::OnToolPoint(WorldPoint) {}

prompt::Prompter& CScroll::scrollPrompter() {
    return prompt::prompter();
}

// Gives out a recorder instead of a painter, because Qt allows painting on a widget only during
// its paint event. What is drawn on it appears after releaseClientTarget() has taken it back.
std::unique_ptr<DrawingBackend> CScroll::createClientTarget(PixelRect& clientRect) {
    clientRect = {0, 0, viewport()->width(), viewport()->height()};
    return std::make_unique<RecordingBackend>(viewport()->logicalDpiX());
}

// Sorts what was recorded into two lists that paintEvent() replays. Ordinary figures stay until
// the next Redraw(), XOR figures until they are drawn again or the overlay is cleared.
void CScroll::releaseClientTarget(std::unique_ptr<DrawingBackend> target) {
    const auto* recording = dynamic_cast<const RecordingBackend*>(target.get());
    if (!recording)
        return;
    QRect touched;
    for (const RecordedPrimitive& primitive : recording->primitives()) {
        // Figures about to be taken away count too, since the pixels under them have to be painted
        // afresh.
        touched |= toQRect(primitive.bounds());
        if (!primitive.xorMode) {
            direct_.push_back(primitive);
            continue;
        }
        // Drawing an XOR figure a second time takes it away.
        const auto same = std::find(overlay_.begin(), overlay_.end(), primitive);
        if (same != overlay_.end())
            overlay_.erase(same);
        else
            overlay_.push_back(primitive);
    }
    if (!touched.isEmpty())
        viewport()->update(touched);
}

void CScroll::paintEvent(QPaintEvent* event) {
    QPainter painter(viewport());
    const QRect area = event->rect();
    // The overlays need no drawing here, as the copy was grabbed with them in it.
    if (paintBufferDepth_ > 0 && !frozen_.isNull()) {
        painter.drawPixmap(0, 0, frozen_);
        return;
    }
    const Pixel shift = interaction_.dragShift();
    if (interaction_.state() == istate::panning && !panPicture_.isNull()) {
        // The picture taken at the press, moved; the strips it uncovers in the background colour.
        // In logical pixels: the grab is in device pixels on a scaled screen.
        const QRect moved(QPoint(shift.x, shift.y), panPicture_.deviceIndependentSize().toSize());
        // With a shift of 30 to the right, only the 30 leftmost columns are left for the
        // background.
        for (const QRect& strip : QRegion(area) - QRegion(moved))
            painter.fillRect(strip, toQColor(background_));
        painter.drawImage(shift.x, shift.y, panPicture_);
    } else if (interaction_.state() == istate::draggingFragment && !panPicture_.isNull()) {
        // The fragment's old place blank, its content shown at the new place.
        painter.drawImage(0, 0, panPicture_);
        QPolygon outline;
        // The shape is kept in world coordinates, so it is converted with the present transform to
        // match the image.
        for (const dbaccess::MapPoint& p : interaction_.shape().points) {
            const Pixel at = transform_.WorldToClient(p.x, p.y);
            outline << QPoint(at.x, at.y);
        }
        painter.setPen(Qt::white);
        painter.setBrush(Qt::white);
        painter.drawPolygon(outline);
        QPainterPath moved;
        moved.addPolygon(outline.translated(shift.x, shift.y));
        moved.closeSubpath();
        // Within this clip the shifted image shows only at the fragment's new place.
        painter.setClipPath(moved);
        painter.drawImage(shift.x, shift.y, panPicture_);
        // Otherwise the overlays below would be cut off at the outline of the fragment.
        painter.setClipping(false);
    } else {
        // Goes rectangle by rectangle, because the bounding area may also span parts that need no
        // painting.
        for (const QRect& rect : event->region())
            painter.fillRect(rect, toQColor(background_));
        PainterBackend target(painter, viewport()->logicalDpiX());
        AttachDC(target);
        // right() and bottom() of a QRect are the last pixels inside it, while the view rectangle
        // ends one past them, hence the plus one.
        SetViewRect(area.left(), area.top(), area.right() + 1, area.bottom() + 1);
        // Set only for the time Draw() runs, and empty outside it.
        paintedRegion_ = event->region();
        Draw(target);
        paintedRegion_ = QRegion();
        // Replayed after Draw(), which would otherwise paint over them.
        for (const RecordedPrimitive& primitive : direct_)
            primitive.drawOn(target);
    }
    // A fresh backend selects the default pen, brush and font again, whatever the branches above
    // left on the painter. Overlays come last because XOR figures combine with the finished
    // picture.
    PainterBackend target(painter, viewport()->logicalDpiX());
    for (const RecordedPrimitive& primitive : overlay_)
        primitive.drawOn(target);
    for (const RecordedPrimitive& primitive : gestureOverlay_)
        primitive.drawOn(target);
}

void CScroll::resizeEvent(QResizeEvent*) {
    // The bars are computed from the client size, so the transform learns it first.
    transform_.setClientSize(viewport()->width(), viewport()->height());
    UpdateScrollBars();
}

void CScroll::wheelEvent(QWheelEvent* event) {
    // Accepted even when nothing is zoomed, so that a parent widget does not scroll instead.
    event->accept();
    const int delta = event->angleDelta().y();
    // A pan moves an image taken at the old scale, so the scale must not change under it. A purely
    // sideways wheel turn gives a delta of zero.
    if (interaction_.state() == istate::panning || delta == 0)
        return;
    const QPoint at = event->position().toPoint();
    if (transform_.wheel(delta, at.x(), at.y())) {
        afterScaleChange();
        Redraw(true);
    }
}

void CScroll::keyPressEvent(QKeyEvent* event) {
    const int key = event->key();
    if (key != Qt::Key_Left && key != Qt::Key_Right && key != Qt::Key_Up && key != Qt::Key_Down) {
        // Escape and Delete are taken only when a gesture has a use for them.
        const bool busy = interaction_.state() != istate::idle || interaction_.fragmentSelected();
        int command = 0;
        if (key == Qt::Key_Escape && busy)
            command = gesture::stepBack;
        else if (key == Qt::Key_Delete && interaction_.state() == istate::vertexMoving)
            command = gesture::deleteVertex;
        else if (key == Qt::Key_Return || key == Qt::Key_Enter)
            command = gesture::clickAtCursor;
        else if (key == Qt::Key_F2)
            command = gesture::rightClickAtCursor;
        if (command == 0) {
            // An ignored key travels on to the parent, so an Escape with nothing to step back from
            // can still serve the window.
            event->ignore();
            return;
        }
        interaction_.command(command);
        // The arrow comes back only once the step has ended the tool; a step within a gesture
        // keeps its cursor.
        if (command == gesture::stepBack && interaction_.state() == istate::idle)
            SetToolCursor(0);
        return;
    }
    if (event->modifiers() & Qt::ShiftModifier) {
        // Qt may merge the repeats of a held key into one event. With a count of 3 the pointer
        // moves 3 pixels, as with three separate events.
        const int count = std::max(event->count(), 1);
        QPoint at = viewport()->mapFromGlobal(QCursor::pos());
        at += QPoint(key == Qt::Key_Left    ? -count
                     : key == Qt::Key_Right ? count
                                            : 0,
                     key == Qt::Key_Up     ? -count
                     : key == Qt::Key_Down ? count
                                           : 0);
        // The inner max keeps the upper bound from dropping below zero in a viewport without size,
        // for which std::clamp is undefined.
        at.setX(std::clamp(at.x(), 0, std::max(viewport()->width() - 1, 0)));
        at.setY(std::clamp(at.y(), 0, std::max(viewport()->height() - 1, 0)));
        SetCursorToClientPoint(at.x(), at.y());
        return;
    }
    // The arrows move the view, so the picture goes the other way: Left shifts it 160 pixels to
    // the right.
    switch (key) {
    case Qt::Key_Left:
        ScrollBy(kScrollStep, 0);
        break;
    case Qt::Key_Up:
        ScrollBy(0, kScrollStep);
        break;
    case Qt::Key_Right:
        ScrollBy(-kScrollStep, 0);
        break;
    default:
        ScrollBy(0, -kScrollStep);
        break;
    }
}

void CScroll::mousePressEvent(QMouseEvent* event) {
    const QPoint at = event->position().toPoint();
    if (event->button() == Qt::LeftButton)
        interaction_.leftPress({at.x(), at.y()});
    else if (event->button() == Qt::MiddleButton)
        interaction_.middlePress({at.x(), at.y()});
    else
        QAbstractScrollArea::mousePressEvent(event);
}

void CScroll::mouseMoveEvent(QMouseEvent* event) {
    const QPoint at = event->position().toPoint();
    interaction_.move({at.x(), at.y()});
    // Taken after the gesture has handled the move, so the coordinates reported follow the
    // transform as it then stands.
    const WorldPoint world = transform_.ClientToWorld(at.x(), at.y());
    emit cursorMoved(world.x, world.y);
}

void CScroll::mouseReleaseEvent(QMouseEvent* event) {
    const QPoint at = event->position().toPoint();
    if (event->button() == Qt::LeftButton)
        interaction_.leftRelease({at.x(), at.y()});
    else if (event->button() == Qt::MiddleButton)
        interaction_.middleRelease({at.x(), at.y()});
}

// Qt sends this in place of the second press. The second release still comes, so the gesture
// machine gets leftRelease() after doubleClick().
void CScroll::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton)
        interaction_.doubleClick();
}

void CScroll::askScale() {
    std::optional<std::string> answer;
    {
        // The braces end this object before the answer is applied.
        FrozenPicture frozen(*this);
        answer = prompt::prompter().inputText("Введите масштаб N:", "Масштаб 1:N",
                                              text::formatC("%g", transform_.displayScale()));
    }
    // Cancel leaves everything as it is, while an empty or unreadable answer still leads to the
    // redraw at the end.
    if (!answer)
        return;
    // The number typed is the scale as displayed, which includes the resolution factor, so the
    // factor is divided out: with a factor of 2, 1000 becomes 500. The origin is passed back
    // unchanged.
    if (!answer->empty())
        if (const std::optional<double> n = parseTypedScale(*answer))
            SetScale(*n / transform_.resolutionFactor(), transform_.originX(), transform_.originY());
    Redraw(true);
}

void CScroll::askCoordinates() {
    // Read before the prompt opens, since the user may move the pointer while answering.
    const QPoint at = viewport()->mapFromGlobal(QCursor::pos());
    const WorldPoint pointer = transform_.ClientToWorld(at.x(), at.y());
    std::optional<std::string> answer;
    {
        FrozenPicture frozen(*this);
        answer =
            prompt::prompter().inputText("Введите новые координаты", "Координаты", coordinatesText(pointer));
    }
    if (!answer)
        return;
    const std::optional<WorldPoint> point = parseCoordinates(*answer);
    if (!point) {
        Redraw(true);
        return;
    }
    EnsurePointVisible(point->x, point->y);
    // The pointer can stand only on a whole pixel near the point, so the gesture machine is given
    // the exact coordinates as well.
    interaction_.setPendingPoint(*point);
}

void CScroll::askTransparency() {
    FrozenPicture frozen(*this);
    TransparencyDialog dialog(this, transparencyPercent(settings_.transparency));
    if (dialog.exec() != QDialog::Accepted)
        return;
    settings_.transparency = transparencyFromPercent(dialog.percent());
    // This only queues the paint, which runs after the method has returned and `frozen` is gone.
    Redraw(true);
}

} // namespace pelta::view
