#include "app/gui/sketchview.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

namespace pelta::app {

SketchView::SketchView(SchemeSketch sketch, QString documentPath, QWidget* parent)
    : SchemeViewBase(parent), sketch_(std::move(sketch)), documentPath_(std::move(documentPath)) {
    setMouseTracking(true);
    setAutoFillBackground(true);
    QPalette colours = palette();
    colours.setColor(QPalette::Window, Qt::white);
    setPalette(colours);
    setMinimumSize(200, 150);
}

ViewGeometry SketchView::viewGeometry() const {
    ViewGeometry geometry;
    geometry.x1 = sketch_.minX;
    geometry.y1 = sketch_.minY;
    geometry.x2 = sketch_.maxX;
    geometry.y2 = sketch_.maxY;
    geometry.originX = originX_;
    geometry.originY = originY_;
    geometry.scaleX = geometry.scaleY = scale_;
    geometry.clientWidth = width();
    geometry.clientHeight = height();
    return geometry;
}

void SketchView::scrollToWorld(double x, double y) {
    userMoved_ = true;
    originX_ = x / scale_;
    originY_ = y / scale_;
    repaint();
    emit viewChanged();
}

void SketchView::showAll() {
    const double spanX = std::max(sketch_.maxX - sketch_.minX, 1.0);
    const double spanY = std::max(sketch_.maxY - sketch_.minY, 1.0);
    const int margin = 20;
    scale_ =
        std::max(spanX / std::max(width() - 2 * margin, 10), spanY / std::max(height() - 2 * margin, 10));
    // Centre the scheme.
    const double left = sketch_.minX - (width() * scale_ - spanX) / 2;
    const double top = sketch_.minY - (height() * scale_ - spanY) / 2;
    originX_ = left / scale_;
    originY_ = top / scale_;
    update();
    emit viewChanged();
}

void SketchView::zoomBy(double factor) {
    userMoved_ = true;
    const double centreX = (width() / 2.0 + originX_) * scale_;
    const double centreY = (height() / 2.0 + originY_) * scale_;
    scale_ /= factor;
    originX_ = centreX / scale_ - width() / 2.0;
    originY_ = centreY / scale_ - height() / 2.0;
    update();
    emit viewChanged();
}

void SketchView::renderOverview(QPainter& painter, double worldLeft, double worldTop, double unitsPerPixel) {
    draw(painter, worldLeft, worldTop, unitsPerPixel, false);
}

void SketchView::draw(QPainter& painter, double worldLeft, double worldTop, double unitsPerPixel,
                      bool detailed) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    auto toPixel = [&](const SketchPoint& p) {
        return QPointF((p.x - worldLeft) / unitsPerPixel, (p.y - worldTop) / unitsPerPixel);
    };
    // Supply pipes red, drawn a little apart from the return pipes in blue.
    const double offset = detailed ? 1.5 : 0.0;
    for (const auto& [colour, shift] :
         {std::pair{QColor(30, 80, 200), offset}, std::pair{QColor(210, 30, 30), -offset}}) {
        painter.setPen(QPen(colour, detailed ? 1.6 : 1.0));
        for (const auto& line : sketch_.sections) {
            QPainterPath path(toPixel(line.front()) + QPointF(shift, shift));
            for (std::size_t i = 1; i < line.size(); ++i)
                path.lineTo(toPixel(line[i]) + QPointF(shift, shift));
            painter.drawPath(path);
        }
        if (!detailed)
            break;
    }
    if (detailed) {
        painter.setPen(QPen(Qt::black, 1));
        painter.setBrush(QColor(255, 230, 120));
        for (const auto& node : sketch_.nodes)
            painter.drawEllipse(toPixel(node), 2.5, 2.5);
    }
    painter.restore();
}

void SketchView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    if (sketch_.empty()) {
        painter.drawText(rect(), Qt::AlignCenter, tr("Схема не содержит объектов"));
        return;
    }
    draw(painter, originX_ * scale_, originY_ * scale_, scale_, true);
}

void SketchView::resizeEvent(QResizeEvent*) {
    // Until the user moves the picture, the whole scheme stays in the window.
    if (!userMoved_ && width() > 50 && height() > 50)
        showAll();
    else
        emit viewChanged();
}

void SketchView::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && panMode_) {
        dragging_ = true;
        dragStart_ = event->position().toPoint();
        setCursor(Qt::ClosedHandCursor);
    }
}

void SketchView::mouseMoveEvent(QMouseEvent* event) {
    const QPointF at = event->position();
    if (dragging_) {
        const QPoint delta = at.toPoint() - dragStart_;
        dragStart_ = at.toPoint();
        userMoved_ = true;
        originX_ -= delta.x();
        originY_ -= delta.y();
        update();
        emit viewChanged();
    }
    emit cursorMoved((at.x() + originX_) * scale_, (at.y() + originY_) * scale_);
}

void SketchView::mouseReleaseEvent(QMouseEvent*) {
    if (dragging_) {
        dragging_ = false;
        unsetCursor();
    }
}

void SketchView::wheelEvent(QWheelEvent* event) {
    zoomBy(event->angleDelta().y() > 0 ? 1.25 : 0.8);
}

} // namespace pelta::app
