/*
 * Keeps separate remembered sizes for a dock window that is docked horizontally, docked vertically
 * or floating. A change of area or of floating state applies the size stored for the new state,
 * and a resize while the bar is visible updates the stored one. The flag applying_ separates the
 * two directions, so a size the bar sets itself is not recorded as the user's choice.
 */
#include "app/gui/frame/dockingbar.h"

#include <QMainWindow>
#include <QResizeEvent>

namespace pelta::app {

DockingBar::DockingBar(const QString& title, const QString& objectName, QWidget* content, bool asSheet,
                       QMainWindow* frame)
    : QDockWidget(title, frame), frame_(frame) {
    setObjectName(objectName);
    setWidget(content);
    // Takes the larger of hint and current size in each direction: a hint of 200x100 on content of
    // 150x300 gives 200x300.
    const QSize hint = content->sizeHint().expandedTo(content->size());
    sizes_ = asSheet ? DockingBarSizes::forSheet(hint.height())
                     : DockingBarSizes::forDialog(hint.width(), hint.height());
    setMinimumSize(kDockingBarMinimum, kDockingBarMinimum);
    content->setMinimumSize(0, 0);
    connect(this, &QDockWidget::dockLocationChanged, this, [this](Qt::DockWidgetArea) { applySize(); });
    connect(this, &QDockWidget::topLevelChanged, this, [this](bool) { applySize(); });
}

DockSide DockingBar::dockSide() const {
    if (isFloating())
        return DockSide::Floating;
    // dockWidgetArea takes a non-const pointer, hence the cast. An area that is none of the three
    // named counts as left.
    switch (frame_->dockWidgetArea(const_cast<DockingBar*>(this))) {
    case Qt::TopDockWidgetArea:
        return DockSide::Top;
    case Qt::BottomDockWidgetArea:
        return DockSide::Bottom;
    case Qt::RightDockWidgetArea:
        return DockSide::Right;
    default:
        return DockSide::Left;
    }
}

void DockingBar::applySize() {
    // resize() can deliver resizeEvent before it returns; the flag keeps that event from
    // overwriting the stored sizes.
    applying_ = true;
    const DockSide side = dockSide();
    if (side == DockSide::Floating)
        resize(sizes_.floatingWidth, sizes_.floatingHeight);
    else if (isHorizontal(side))
        frame_->resizeDocks({this}, {sizes_.horizontalHeight}, Qt::Vertical);
    else
        frame_->resizeDocks({this}, {sizes_.verticalWidth}, Qt::Horizontal);
    applying_ = false;
}

void DockingBar::resizeEvent(QResizeEvent* event) {
    QDockWidget::resizeEvent(event);
    if (applying_ || !isVisible())
        return;
    // What the user dragged the bar to is the size of its present state.
    const QSize size = event->size();
    // A docked bar stores one extent, since the frame decides the other; a floating bar stores
    // both.
    switch (dockSide()) {
    case DockSide::Floating:
        sizes_.floatingWidth = size.width();
        sizes_.floatingHeight = size.height();
        break;
    case DockSide::Top:
    case DockSide::Bottom:
        sizes_.horizontalHeight = std::max(size.height(), kDockingBarMinimum);
        break;
    case DockSide::Left:
    case DockSide::Right:
        sizes_.verticalWidth = std::max(size.width(), kDockingBarMinimum);
        break;
    }
}

} // namespace pelta::app
