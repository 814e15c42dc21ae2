/*
 * Draws the active scheme at the scale that fits the miniature and turns a click there back into a
 * scroll of the scheme window. Painting and clicking both ask the callback for the view and work
 * out the scale from its present geometry, so no view pointer or scale is kept between events.
 * Mouse movement just stores a position and asks for a repaint; the frames themselves are computed
 * while painting.
 */
#include "app/gui/frame/navigatorbar.h"

#include <QMouseEvent>
#include <QPainter>

#include "app/gui/schemeview/schemeview.h"

namespace pelta::app {

namespace {
QRect toRect(const MiniatureFrame& frame) {
    return QRect(frame.left, frame.top, frame.width, frame.height);
}
} // namespace

NavigatorView::NavigatorView(std::function<SchemeViewBase*()> activeView, QWidget* parent)
    : QFrame(parent), activeView_(std::move(activeView)) {
    setObjectName("NavigatorMiniature");
    setFrameShape(QFrame::Box);
    // Without tracking, Qt sends move events only while a button is held, and the frame would not
    // follow a plain hover.
    setMouseTracking(true);
    setAutoFillBackground(true);
    QPalette colours = palette();
    colours.setColor(QPalette::Window, Qt::white);
    setPalette(colours);
}

// The border is left out of the fit, so callers work in coordinates relative to contentsRect(). On
// an empty result they neither draw nor scroll.
std::optional<double> NavigatorView::scaleFor(const ViewGeometry& geometry) const {
    return miniatureScale(geometry, contentsRect().width(), contentsRect().height());
}

void NavigatorView::paintEvent(QPaintEvent* event) {
    QFrame::paintEvent(event);
    // Both frames are forgotten and drawn again from the view's present state.
    visibleFrame_.reset();
    cursorFrame_.reset();
    SchemeViewBase* view = activeView_ ? activeView_() : nullptr;
    if (!view)
        return;
    const ViewGeometry geometry = view->viewGeometry();
    const std::optional<double> scale = scaleFor(geometry);
    if (!scale)
        return;
    QPainter painter(this);
    painter.setClipRect(contentsRect());
    painter.translate(contentsRect().topLeft());
    view->renderOverview(painter, geometry.x1, geometry.y1, *scale);
    visibleFrame_ = visibleAreaFrame(geometry, *scale);
    painter.setPen(QPen(Qt::red, 3));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(toRect(*visibleFrame_));
    if (cursor_) {
        cursorFrame_ = cursorFrame(geometry, *scale, cursor_->x(), cursor_->y());
        painter.setPen(QPen(Qt::darkGray, 1, Qt::DashLine));
        painter.drawRect(toRect(*cursorFrame_));
    }
}

// Takes widget coordinates, border included, and stores them relative to the contents: with a
// 1-pixel border, (11, 6) becomes (10, 5).
void NavigatorView::trackCursor(const QPoint& at) {
    if (rect().contains(at))
        cursor_ = at - contentsRect().topLeft();
    else
        cursor_.reset();
    update();
}

void NavigatorView::mouseMoveEvent(QMouseEvent* event) {
    trackCursor(event->position().toPoint());
}

void NavigatorView::leaveEvent(QEvent*) {
    // The cursor frame goes; the visible-area frame stays.
    cursor_.reset();
    update();
}

void NavigatorView::mousePressEvent(QMouseEvent* event) {
    SchemeViewBase* view = activeView_ ? activeView_() : nullptr;
    if (!view || event->button() != Qt::LeftButton)
        return;
    const ViewGeometry geometry = view->viewGeometry();
    const std::optional<double> scale = scaleFor(geometry);
    if (!scale)
        return;
    // The same origin as in painting; otherwise the click would miss by the border's width.
    const QPoint at = event->position().toPoint() - contentsRect().topLeft();
    const WorldPoint world = worldPointOfClick(geometry, *scale, at.x(), at.y());
    view->scrollToWorld(world.x, world.y);
    update();
}

NavigatorBar::NavigatorBar(std::function<SchemeViewBase*()> activeView, QWidget* parent)
    : QWidget(parent), miniature_(new NavigatorView(std::move(activeView), this)) {
    setObjectName("NavigatorDialog");
    resize(220, 220);
    setMinimumSize(60, 60);
}

void NavigatorBar::refresh() {
    miniature_->update();
}

void NavigatorBar::trackCursor(const QPoint& globalPosition) {
    miniature_->trackCursor(miniature_->mapFromGlobal(globalPosition));
}

void NavigatorBar::resizeEvent(QResizeEvent*) {
    // A margin of 10 pixels on each side: the initial 220 by 220 leaves 200 by 200.
    miniature_->setGeometry(10, 10, std::max(width() - 20, 1), std::max(height() - 20, 1));
}

} // namespace pelta::app
