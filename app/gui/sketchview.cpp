#include "app/gui/sketchview.h"

#include <QCloseEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

#include "app/gui/schemedocument.h"
#include "dbaccess/shapegeometry.h"
#include "model/networktables.h"
#include "model/schememodel.h"

namespace pelta::app {

namespace {

const QColor kSupply(210, 30, 30);
const QColor kReturn(30, 80, 200);
const QColor kElement(120, 40, 160);
const QColor kSelected(255, 150, 0);

bool placed(const model::ElementRecord& node) {
    return node.position.x != 0.0 || node.position.y != 0.0;
}

// The symbol of a node of `nodeClass` around `at` (pixels); `r` its radius.
void drawNodeSymbol(QPainter& painter, int nodeClass, const QPointF& at, double r) {
    using namespace model;
    switch (nodeClass) {
    case RealConsumer:
        painter.setBrush(QColor(60, 170, 60));
        painter.drawRect(QRectF(at.x() - r, at.y() - r, 2 * r, 2 * r));
        break;
    case GeneralConsumer:
        painter.setBrush(QColor(160, 220, 120));
        painter.drawRect(QRectF(at.x() - r, at.y() - r, 2 * r, 2 * r));
        painter.drawLine(at + QPointF(-r, -r), at + QPointF(r, r));
        break;
    case HeatSource: {
        painter.setBrush(QColor(230, 40, 40));
        const double big = r * 2;
        painter.drawPolygon(
            QPolygonF({at + QPointF(0, -big), at + QPointF(big, big), at + QPointF(-big, big)}));
        break;
    }
    case PumpStation:
        painter.setBrush(QColor(40, 120, 230));
        painter.drawPolygon(QPolygonF({at + QPointF(0, -r * 1.5), at + QPointF(r * 1.5, 0),
                                       at + QPointF(0, r * 1.5), at + QPointF(-r * 1.5, 0)}));
        break;
    case ThreeWayValve:
        painter.setBrush(QColor(250, 250, 250));
        painter.drawPolygon(QPolygonF({at + QPointF(-r, -r), at + QPointF(r, -r), at + QPointF(0, r)}));
        break;
    case ConnectionNode:
        painter.setBrush(Qt::black);
        painter.drawEllipse(at, r * 0.6, r * 0.6);
        break;
    default:
        painter.setBrush(QColor(255, 230, 120));
        painter.drawEllipse(at, r, r);
        break;
    }
}

} // namespace

SketchView::SketchView(std::unique_ptr<SchemeDocument> document, QWidget* parent)
    : SketchView(*document, parent) {
    owned_ = std::move(document);
}

SketchView::SketchView(SchemeDocument& shared, QWidget* parent) : SchemeViewBase(parent), document_(&shared) {
    setMouseTracking(true);
    setAutoFillBackground(true);
    QPalette colours = palette();
    colours.setColor(QPalette::Window, Qt::white);
    setPalette(colours);
    setMinimumSize(200, 150);
    connect(document_, &SchemeDocument::networkLoaded, this, [this] {
        if (!userMoved_)
            showAll();
        update();
    });
}

SketchView::~SketchView() = default;

QString SketchView::documentPath() const {
    return document_->path();
}

bool SketchView::extent(double& left, double& top, double& right, double& bottom) const {
    const model::CSchemeModel* network = document_->model();
    if (!network || !network->graph || network->graph->nodes().empty())
        return false;
    const model::DRect bounds = network->graph->Bounds();
    if (bounds.left > bounds.right || bounds.top > bounds.bottom)
        return false;
    left = bounds.left;
    top = bounds.top;
    right = bounds.right;
    bottom = bounds.bottom;
    return true;
}

ViewGeometry SketchView::viewGeometry() const {
    ViewGeometry geometry;
    extent(geometry.x1, geometry.y1, geometry.x2, geometry.y2);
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

void SketchView::centreOn(double x, double y) {
    scrollToWorld(x - width() * scale_ / 2, y - height() * scale_ / 2);
}

void SketchView::showAll() {
    double minX = 0, minY = 0, maxX = 0, maxY = 0;
    extent(minX, minY, maxX, maxY);
    const double spanX = std::max(maxX - minX, 1.0);
    const double spanY = std::max(maxY - minY, 1.0);
    const int margin = 20;
    scale_ =
        std::max(spanX / std::max(width() - 2 * margin, 10), spanY / std::max(height() - 2 * margin, 10));
    // Centre the scheme.
    const double left = minX - (width() * scale_ - spanX) / 2;
    const double top = minY - (height() * scale_ - spanY) / 2;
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
    const model::CSchemeModel* network = document_->model();
    if (!network || !network->graph)
        return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    auto toPixel = [&](const dbaccess::MapPoint& p) {
        return QPointF((p.x - worldLeft) / unitsPerPixel, (p.y - worldTop) / unitsPerPixel);
    };
    // Each link once, from its first end: supply red, return blue a little apart; other elements by kind.
    const double offset = detailed ? 1.5 : 0.0;
    for (auto& [key, node] : network->graph->nodes()) {
        for (model::LinkRef ref : model::linksOf(&node)) {
            if (ref.end != 0 || !ref.other() || ref.link->hidden)
                continue;
            const model::SectionLink& link = *ref.link;
            if (!placed(*ref.node()) || !placed(*ref.other()))
                continue;
            QPainterPath path(toPixel(ref.node()->position));
            for (const dbaccess::MapPoint& p : link.shape.points) {
                if (dbaccess::isBreakMarker(p))
                    continue;
                path.lineTo(toPixel(p));
            }
            path.lineTo(toPixel(ref.other()->position));
            if (link.elementIndex == model::PipeSection) {
                const bool both = link.supplyRow == link.returnRow || !detailed;
                if (link.supplyRow >= 0 || both) {
                    painter.setPen(QPen(link.selected ? kSelected : kSupply, detailed ? 1.6 : 1.0));
                    painter.drawPath(path.translated(-offset, -offset));
                }
                if (detailed && (link.returnRow >= 0 || both)) {
                    painter.setPen(QPen(link.selected ? kSelected : kReturn, 1.6));
                    painter.drawPath(path.translated(offset, offset));
                }
            } else {
                painter.setPen(QPen(link.selected ? kSelected : kElement, detailed ? 2.5 : 1.0));
                painter.drawPath(path);
                if (detailed && link.elementIndex >= 0 &&
                    link.elementIndex < static_cast<int>(model::elementTableList().size())) {
                    const QPointF middle = path.pointAtPercent(0.5);
                    painter.setBrush(Qt::white);
                    painter.drawRect(QRectF(middle.x() - 3, middle.y() - 3, 6, 6));
                }
            }
        }
    }
    if (detailed) {
        for (auto& [key, node] : network->graph->nodes()) {
            if (node.hidden || !placed(node))
                continue;
            painter.setPen(QPen(node.selected ? kSelected : QColor(Qt::black), node.selected ? 2 : 1));
            drawNodeSymbol(painter, node.nodeClass, toPixel(node.position), 2.5);
        }
    }
    painter.restore();
}

void SketchView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    double left, top, right, bottom;
    if (!extent(left, top, right, bottom)) {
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

void SketchView::closeEvent(QCloseEvent* event) {
    // "Закрыть схему?" decides; the file closes with its editing claim.
    // A shared document stays with the view that owns it.
    if (!owned_) {
        event->accept();
        return;
    }
    if (!document_->mayClose()) {
        event->ignore();
        return;
    }
    document_->close();
    event->accept();
}

} // namespace pelta::app
