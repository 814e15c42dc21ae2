/*
 * Draws a document's network graph as a plain sketch and keeps it fitted to the window until the
 * user moves it. The constructor listens for the document's networkLoaded signal, and a loaded
 * model sets the world extents, is fitted by showAll and redrawn. Window painting and the overview
 * share one draw routine, which maps world points to pixels and lays down links first, then
 * element marks, then nodes. Two flags steer the fitting: fitting_ is up while the view moves
 * itself, and userMoved_ records any other move and stops later refits. Closing asks the document
 * only when this view owns it.
 */
#include "app/gui/sketchview.h"

#include <QAction>
#include <QCloseEvent>
#include <QPainter>
#include <QResizeEvent>
#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "app/gui/schemedocument.h"
#include "dbaccess/shapegeometry.h"
#include "model/networktables.h"
#include "model/schememodel.h"
#include "view/gui/painterbackend.h"

namespace pelta::app {

namespace {

// Colours as the canvas takes them (0x00BBGGRR).
constexpr view::Colour kSupply = 0x1E1ED2;   // red
constexpr view::Colour kReturn = 0xC8501E;   // blue
constexpr view::Colour kElement = 0xA02878;  // purple
constexpr view::Colour kSelected = 0x0096FF; // orange
constexpr view::Colour kBlack = 0x000000;
constexpr view::Colour kWhite = 0xFFFFFF;
// Pixels left free on each side by showAll, so a fitted picture has 40 fewer than the client size
// both ways.
constexpr int kFitMargin = 20;
constexpr int kNodeRadius = 3; // pixels

// Converting a double outside the range of int is undefined, so the value is clamped first. The
// cast then drops the fraction towards zero: 2.9 gives 2 and -2.9 gives -2.
int truncated(double value) {
    return static_cast<int>(std::clamp(value, -1e9, 1e9));
}

// A node at exactly (0, 0) counts as having no position and is not drawn. One zero coordinate is
// fine: (0, 5) is placed.
bool placed(const model::ElementRecord& node) {
    return node.position.x != 0.0 || node.position.y != 0.0;
}

// The point halfway along a polyline.
view::Pixel middleOf(const std::vector<view::Pixel>& points) {
    // Measures the whole line, then walks it again until half the length is used up. For (0,0),
    // (10,0), (10,40) the length is 50 and half is 25; the first piece takes 10, leaving 15 of the
    // next 40, so t is 0.375 and the result is (10, 15).
    double length = 0;
    for (size_t i = 1; i < points.size(); ++i)
        length += std::hypot(points[i].x - points[i - 1].x, points[i].y - points[i - 1].y);
    double left = length / 2;
    for (size_t i = 1; i < points.size(); ++i) {
        const double piece = std::hypot(points[i].x - points[i - 1].x, points[i].y - points[i - 1].y);
        // The test for a positive piece prevents a division by zero when neighbouring points
        // coincide.
        if (piece >= left && piece > 0) {
            const double t = left / piece;
            return {truncated(points[i - 1].x + t * (points[i].x - points[i - 1].x)),
                    truncated(points[i - 1].y + t * (points[i].y - points[i - 1].y))};
        }
        left -= piece;
    }
    // Reached when the line has no length: a single point or coinciding points give the first one,
    // an empty list gives (0, 0).
    return points.empty() ? view::Pixel{0, 0} : points.front();
}

} // namespace

// The document must not be null, since it is dereferenced for the shared constructor before
// ownership moves into owned_. Moving the pointer does not move the object, so document_ stays
// valid.
SketchView::SketchView(std::unique_ptr<SchemeDocument> document, QWidget* parent)
    : SketchView(*document, parent) {
    owned_ = std::move(document);
}

SketchView::SketchView(SchemeDocument& shared, QWidget* parent) : SchemeViewBase(parent), document_(&shared) {
    setMinimumSize(200, 150);
    // Dots per inch divided by 2.54 gives pixels per centimetre: 96 dpi becomes about 37.8.
    setResolutionFactor(viewport()->logicalDpiX() / 2.54);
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
    // Runs for each loaded network. The extents are set before the fit, and fitting_ stays up
    // across both so that neither counts as a move by the user.
    auto takeNetwork = [this] {
        // The old value is kept and put back rather than cleared, because these sections nest:
        // showAll raises the same flag inside this one.
        const bool wasFitting = std::exchange(fitting_, true);
        double left = 0, top = 0, right = 0, bottom = 0;
        if (extent(left, top, right, bottom))
            SetWorldExtents(left, top, right, bottom);
        if (!userMoved_)
            showAll();
        fitting_ = wasFitting;
        Redraw(true);
    };
    // Passing this as the context ends the connection with the view, which matters for a shared
    // document that lives on and may load again.
    connect(document_, &SchemeDocument::networkLoaded, this, takeNetwork);
    // A document that already holds a model may have sent its signal before the connection was
    // made, so its network is taken here.
    if (document_->model())
        takeNetwork();
}

// Defined here, where SchemeDocument is a complete type; the header only declares it, and owned_
// could not delete it there.
SketchView::~SketchView() = default;

QString SketchView::documentPath() const {
    return document_->path();
}

// Returns false and leaves the four outputs untouched when there is no model, graph or node, or
// when the bounds are inverted. A single node, with left equal to right, is a valid extent.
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

void SketchView::showAll() {
    const int width = transform().clientWidth();
    const int height = transform().clientHeight();
    double minX = 0, minY = 0, maxX = 0, maxY = 0;
    // At 40 pixels or less nothing would remain between the margins, and the divisions below would
    // use zero or a negative number.
    if (width <= 2 * kFitMargin || height <= 2 * kFitMargin || !extent(minX, minY, maxX, maxY))
        return;
    const bool wasFitting = std::exchange(fitting_, true);
    // A span of at least one unit keeps the scale above zero for a lone node or a perfectly
    // straight row of nodes.
    const double spanX = std::max(maxX - minX, 1.0);
    const double spanY = std::max(maxY - minY, 1.0);
    // Scale is world units per pixel, so the larger ratio is the one at which both directions fit.
    // 4000 by 1000 units in an 840 by 640 window gives 4000/800 = 5 and 1000/600 = 1.67, so 5 is
    // used.
    const double s = std::max(spanX / (width - 2 * kFitMargin), spanY / (height - 2 * kFitMargin));
    // The corner is worked out from scale() after the change, not from s, so the middle holds for
    // the scale in force. At scale 5 and width 840, a centre at x = 2000 puts the left edge at
    // 2000 - 2100 = -100.
    if (SetScale(s, 0, 0))
        ScrollToWorld((minX + maxX) / 2 - width * scale() / 2, (minY + maxY) / 2 - height * scale() / 2);
    fitting_ = wasFitting;
}

// Unlike showAll this doesn't raise fitting_, so a viewChanged sent by this scroll sets userMoved_
// and later resizes keep the chosen point.
void SketchView::centreOn(double x, double y) {
    ScrollToWorld(x - transform().clientWidth() * scale() / 2, y - transform().clientHeight() * scale() / 2);
}

void SketchView::setPanMode(bool on) {
    if (on)
        commandAction(view::scrollcommand::panTool)->trigger();
    else
        cancelTool();
}

void SketchView::resizeEvent(QResizeEvent* event) {
    // Raised before the base handler runs, so a viewChanged sent during the resize itself is not
    // taken for the user's move.
    const bool wasFitting = std::exchange(fitting_, true);
    SchemeViewBase::resizeEvent(event);
    // Until the user moves the picture, the whole scheme stays in the window.
    if (!userMoved_)
        showAll();
    fitting_ = wasFitting;
}

// Draws with the corner and scale given by the caller instead of the window's own transform, in
// the reduced form without element marks and nodes.
void SketchView::renderOverview(QPainter& painter, double worldLeft, double worldTop, double unitsPerPixel) {
    view::PainterBackend target(painter, painter.device()->logicalDpiX());
    AttachDC(target);
    draw(target, worldLeft, worldTop, unitsPerPixel, false);
}

void SketchView::Draw(view::DrawingBackend& target) {
    double left, top, right, bottom;
    if (!extent(left, top, right, bottom)) {
        // The font has to be selected before the text is measured, or the centring would use the
        // size of another font.
        SelectFont(target, {"DejaVu Sans", 14});
        const std::string text = "Схема не содержит объектов";
        const view::TextExtent size = target.textExtent(text);
        DrawTextAt(target, (transform().clientWidth() - size.width) / 2,
                   (transform().clientHeight() - size.height) / 2, text);
        return;
    }
    const view::WorldPoint corner = transform().ClientToWorld(0, 0);
    draw(target, corner.x, corner.y, scale(), true);
}

void SketchView::draw(view::DrawingBackend& target, double worldLeft, double worldTop, double unitsPerPixel,
                      bool detailed) {
    const model::CSchemeModel* network = document_->model();
    if (!network || !network->graph)
        return;
    // World to pixel: subtract the corner, then divide by units per pixel. World x 1500 with the
    // left edge at 1000 and 5 units per pixel lands on 100.
    auto toPixel = [&](const dbaccess::MapPoint& p) {
        return view::Pixel{truncated((p.x - worldLeft) / unitsPerPixel),
                           truncated((p.y - worldTop) / unitsPerPixel)};
    };
    // Takes its points by value, so the caller's line stays unshifted and can be used again for
    // the second pipe.
    auto shifted = [](std::vector<view::Pixel> points, int by) {
        for (view::Pixel& p : points) {
            p.x += by;
            p.y += by;
        }
        return points;
    };
    // Each link once, from its first end: supply red, return blue a pixel apart; other elements by kind.
    const int offset = detailed ? 1 : 0;
    std::vector<view::Pixel> points;
    std::vector<view::Pixel> boxes; // the marks in the middle of the elements
    for (auto& [key, node] : network->graph->nodes()) {
        // A link is reachable from both of its end nodes; drawing it from end 0 alone avoids
        // doubling it. Links without a second node and hidden ones are skipped.
        for (model::LinkRef ref : model::linksOf(&node)) {
            if (ref.end != 0 || !ref.other() || ref.link->hidden)
                continue;
            const model::SectionLink& link = *ref.link;
            if (!placed(*ref.node()) || !placed(*ref.other()))
                continue;
            points.clear();
            points.push_back(toPixel(ref.node()->position));
            // Break markers are not real positions. They are dropped and the points around them
            // joined, so the link stays one line.
            for (const dbaccess::MapPoint& p : link.shape.points)
                if (!dbaccess::isBreakMarker(p))
                    points.push_back(toPixel(p));
            points.push_back(toPixel(ref.other()->position));
            if (link.elementIndex == model::PipeSection) {
                // Equal rows, including both negative, mean that both pipes are drawn. With supply
                // row 4 and return row -1 the detailed view draws the supply alone. The overview
                // draws one unshifted line in the supply colour whichever rows are present.
                const bool both = link.supplyRow == link.returnRow || !detailed;
                if (link.supplyRow >= 0 || both) {
                    SelectPen(target, link.selected ? kSelected : kSupply, detailed ? 2 : 1);
                    DrawPolyline(target, shifted(points, -offset));
                }
                if (detailed && (link.returnRow >= 0 || both)) {
                    SelectPen(target, link.selected ? kSelected : kReturn, 2);
                    DrawPolyline(target, shifted(points, offset));
                }
            } else {
                SelectPen(target, link.selected ? kSelected : kElement, detailed ? 3 : 1);
                DrawPolyline(target, points);
                // The marks are gathered now and painted after the loop, so that no link drawn
                // later runs across them. An index outside the element table gets a line but no
                // mark.
                if (detailed && link.elementIndex >= 0 &&
                    link.elementIndex < static_cast<int>(model::elementTableList().size()))
                    boxes.push_back(middleOf(points));
            }
        }
    }
    if (!detailed)
        return;
    SelectPen(target, kElement, 1);
    SelectBrush(target, kWhite);
    for (const view::Pixel& at : boxes)
        FillRectPolygon(target, at.x - 3, at.y - 3, at.x + 3, at.y + 3);
    const int r = kNodeRadius;
    // A second pass over the nodes, so their symbols lie on top of the lines and marks.
    for (auto& [key, node] : network->graph->nodes()) {
        if (node.hidden || !placed(node))
            continue;
        SelectPen(target, node.selected ? kSelected : kBlack, node.selected ? 2 : 1);
        const view::Pixel at = toPixel(node.position);
        using namespace model;
        // The outline pen set above shows selection while the brush shows the class, so a selected
        // node keeps its fill. Classes without a case of their own fall to the default ellipse.
        switch (node.nodeClass) {
        case RealConsumer:
            SelectBrush(target, 0x3CAA3C);
            FillRectPolygon(target, at.x - r, at.y - r, at.x + r, at.y + r);
            break;
        case GeneralConsumer:
            SelectBrush(target, 0x78DCA0);
            FillRectPolygon(target, at.x - r, at.y - r, at.x + r, at.y + r);
            DrawLine(target, at.x - r, at.y - r, at.x + r, at.y + r);
            break;
        case HeatSource: {
            SelectBrush(target, 0x2828E6);
            // With r = 3 the tip is 6 pixels above the node and the base 12 pixels wide, twice the
            // size of a consumer's square.
            const view::Pixel corners[] = {
                {at.x, at.y - 2 * r}, {at.x + 2 * r, at.y + 2 * r}, {at.x - 2 * r, at.y + 2 * r}};
            DrawPolygon(target, corners);
            break;
        }
        case PumpStation: {
            SelectBrush(target, 0xE67828);
            // Integer arithmetic: 3 * 3 / 2 gives 4, so the diamond reaches 4 pixels from its
            // centre.
            const int d = r * 3 / 2;
            const view::Pixel corners[] = {
                {at.x, at.y - d}, {at.x + d, at.y}, {at.x, at.y + d}, {at.x - d, at.y}};
            DrawPolygon(target, corners);
            break;
        }
        case ThreeWayValve: {
            SelectBrush(target, 0xFAFAFA);
            const view::Pixel corners[] = {{at.x - r, at.y - r}, {at.x + r, at.y - r}, {at.x, at.y + r}};
            DrawPolygon(target, corners);
            break;
        }
        case ConnectionNode:
            SelectBrush(target, kBlack);
            DrawEllipse(target, at.x, at.y, 2, 2);
            break;
        default:
            SelectBrush(target, 0x78E6FF);
            DrawEllipse(target, at.x, at.y, r, r);
            break;
        }
    }
}

void SketchView::closeEvent(QCloseEvent* event) {
    // "Закрыть схему?" decides; the file closes with its editing claim.
    // A shared document stays with the view that owns it.
    if (!owned_) {
        event->accept();
        return;
    }
    // Asked before anything is closed; a refusal ignores the event, and both window and document
    // stay open.
    if (!document_->mayClose()) {
        event->ignore();
        return;
    }
    document_->close();
    event->accept();
}

} // namespace pelta::app
