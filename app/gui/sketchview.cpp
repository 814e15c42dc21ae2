#include "app/gui/sketchview.h"

#include <QAction>
#include <QPainter>
#include <QResizeEvent>
#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "view/gui/painterbackend.h"

namespace pelta::app {

namespace {

constexpr view::Colour kSupply = 0xC8501E; // blue
constexpr view::Colour kReturn = 0x1E1ED2; // red
constexpr view::Colour kNodeFill = 0x78E6FF;
constexpr int kFitMargin = 20;

int truncated(double value) {
    return static_cast<int>(std::clamp(value, -1e9, 1e9));
}

} // namespace

SketchView::SketchView(SchemeSketch sketch, QString documentPath, QWidget* parent)
    : SchemeViewBase(parent), sketch_(std::move(sketch)), documentPath_(std::move(documentPath)) {
    setMinimumSize(200, 150);
    setResolutionFactor(viewport()->logicalDpiX() / 2.54);
    SetWorldExtents(sketch_.minX, sketch_.minY, sketch_.maxX, sketch_.maxY);
    // The sketch has no scheme frame, no background layers and no editing tools that snap.
    for (int id : {view::scrollcommand::toggleFrame, view::scrollcommand::transparency,
                   view::scrollcommand::toggleGrid}) {
        QAction* action = commandAction(id);
        action->setEnabled(false);
        action->setStatusTip(QStringLiteral("Недоступно в упрощенном изображении схемы"));
    }
    // Any zoom or scroll that the view did not make itself keeps the user's picture.
    connect(this, &view::CScroll::viewChanged, this, [this] {
        if (!fitting_)
            userMoved_ = true;
    });
}

void SketchView::showAll() {
    const int width = transform().clientWidth();
    const int height = transform().clientHeight();
    if (width <= 2 * kFitMargin || height <= 2 * kFitMargin)
        return;
    const bool wasFitting = std::exchange(fitting_, true);
    const double spanX = std::max(sketch_.maxX - sketch_.minX, 1.0);
    const double spanY = std::max(sketch_.maxY - sketch_.minY, 1.0);
    const double s = std::max(spanX / (width - 2 * kFitMargin), spanY / (height - 2 * kFitMargin));
    if (SetScale(s, 0, 0)) {
        const double centreX = (sketch_.minX + sketch_.maxX) / 2;
        const double centreY = (sketch_.minY + sketch_.maxY) / 2;
        ScrollToWorld(centreX - width * scale() / 2, centreY - height * scale() / 2);
    }
    fitting_ = wasFitting;
}

void SketchView::setPanMode(bool on) {
    if (on)
        commandAction(view::scrollcommand::panTool)->trigger();
    else
        cancelTool();
}

void SketchView::resizeEvent(QResizeEvent* event) {
    const bool wasFitting = std::exchange(fitting_, true);
    SchemeViewBase::resizeEvent(event);
    // Until the user moves the picture, the whole scheme stays in the window.
    if (!userMoved_)
        showAll();
    fitting_ = wasFitting;
}

void SketchView::renderOverview(QPainter& painter, double worldLeft, double worldTop, double unitsPerPixel) {
    view::PainterBackend target(painter, painter.device()->logicalDpiX());
    AttachDC(target);
    draw(target, worldLeft, worldTop, unitsPerPixel, false);
}

void SketchView::Draw(view::DrawingBackend& target) {
    if (sketch_.empty()) {
        SelectFont(target, {"DejaVu Sans", 14});
        const std::string text = "Схема не содержит объектов";
        const view::TextExtent extent = target.textExtent(text);
        DrawTextAt(target, (transform().clientWidth() - extent.width) / 2,
                   (transform().clientHeight() - extent.height) / 2, text);
        return;
    }
    const view::WorldPoint corner = transform().ClientToWorld(0, 0);
    draw(target, corner.x, corner.y, scale(), true);
}

void SketchView::draw(view::DrawingBackend& target, double worldLeft, double worldTop, double unitsPerPixel,
                      bool detailed) {
    auto toPixel = [&](const SketchPoint& p) {
        return view::Pixel{truncated((p.x - worldLeft) / unitsPerPixel),
                           truncated((p.y - worldTop) / unitsPerPixel)};
    };
    // Supply pipes blue, drawn two pixels apart from the return pipes in red.
    const int offset = detailed ? 1 : 0;
    std::vector<view::Pixel> points;
    for (const auto& [colour, shift] : {std::pair{kSupply, offset}, std::pair{kReturn, -offset}}) {
        SelectPen(target, colour, detailed ? 2 : 1);
        for (const auto& line : sketch_.sections) {
            points.clear();
            for (const SketchPoint& p : line) {
                const view::Pixel at = toPixel(p);
                points.push_back({at.x + shift, at.y + shift});
            }
            DrawPolyline(target, points);
        }
        if (!detailed)
            break;
    }
    if (detailed) {
        SelectPen(target, 0x000000, 1);
        SelectBrush(target, kNodeFill);
        for (const auto& node : sketch_.nodes) {
            const view::Pixel at = toPixel(node);
            DrawEllipse(target, at.x, at.y, 3, 3);
        }
    }
}

} // namespace pelta::app
