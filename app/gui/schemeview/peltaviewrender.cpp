// The scheme view's frame: its input, the layer images, the overlay with the
// current object and the live values.

#include <QFontMetrics>
#include <QPainter>
#include <QRegion>
#include <QStringList>
#include <cmath>
#include <cstring>
#include <optional>
#include <utility>

#include "app/gui/map/geobasemap.h"
#include "app/gui/schemeview/peltaview.h"
#include "app/gui/schemeview/schemedocument.h"
#include "exchange/gui/dxfpainter.h"
#include "gis/raster/gui/rastermap.h"
#include "gis/tiles/tilesources.h"
#include "model/networkgraph.h"
#include "model/schememodel.h"
#include "model/sectionlink.h"
#include "platform/profile/profile.h"
#include "view/core/recordingbackend.h"
#include "view/gui/painterbackend.h"
#include "view/tools/toolids.h"

namespace pelta::app {

// Collects the view's state for a SchemeRenderer drawing a width by height picture whose top left
// lies at the given world point. Origin and scale are parameters, not read from the transform, so
// renderOverview can ask for another place than the window's. The result points into the view's
// own members and its callbacks capture the view, so it must not outlive the view.
SchemeRenderer::Input CPeltaView::renderInput(int width, int height, double originX, double originY,
                                              double unitsPerPixel) const {
    SchemeRenderer::Input input;
    input.model = model();
    input.graph = graph();
    for (const auto& scheme : additional_)
        if (scheme->model && scheme->model->graph)
            input.additional.push_back(scheme->model->graph);
    input.innerScheme = shownComposite();
    input.shared = &shared();
    input.switches = &switches_;
    input.styles = &applicationLineStyles();
    input.profile = environment_.profile;
    input.map = map_.get();
    // The colours go along only when they were computed for the graph being drawn. After a switch
    // to another graph they would be matched with the wrong links.
    if (colours_.graph() == input.graph)
        input.colours = &colours_;
    input.gridStep = settings().gridStep;
    input.frameShown = settings().frameShown;
    input.transparency = settings().transparency;
    input.background = backgroundColour();
    input.originX = originX;
    input.originY = originY;
    input.unitsPerPixel = unitsPerPixel;
    input.width = width;
    input.height = height;
    input.displayScale = unitsPerPixel * transform().resolutionFactor();
    input.liveReader = tagSource_ != nullptr;
    input.directionTool = tools_->currentTool() == view::tool::piezometricDirection;
    // SchemeGeobase::of takes a non-const view, and the tile and label callbacks call drawing
    // methods through this pointer.
    auto* self = const_cast<CPeltaView*>(this);
    const SchemeGeobase* geobase = SchemeGeobase::of(self);
    input.geobaseLoaded = geobase && geobase->map.loaded();
    double minX = 0, maxX = 0, minY = 0, maxY = 0;
    // extent() fills the two x values before the two y values, while pictureExtents takes the
    // minimum corner and then the maximum corner.
    if (dxfBackground_ && dxfBackground_->extent(minX, maxX, minY, maxY)) {
        input.pictureLoaded = true;
        input.pictureExtents = {minX, minY, maxX, maxY};
    }
    if (mapSource_ != tiles::kNoMap && environment_.tiles)
        input.tiles = [self, width, height, originX, originY, unitsPerPixel](QPainter& painter) {
            self->drawTiles(painter, width, height, originX, originY, unitsPerPixel);
        };
    // Origin, size and scale are captured by value, so the callback draws for the frame this input
    // was made for, even if the transform has moved since.
    input.pictures = [this, width, height, originX, originY, unitsPerPixel](QPainter& painter) {
        // The background turns with the scheme: drawn unturned through the turn,
        // over the unturned place of the window.
        const QTransform turn = backgroundTurn(originX, originY, unitsPerPixel);
        QRect visible(0, 0, width, height);
        painter.save();
        if (!turn.isIdentity()) {
            // The window is carried back through the turn, and the box around it is what the plans
            // must cover. An 800 by 600 window turned 90° about its middle (400, 300) needs x from
            // 100 to 700 and y from −100 to 700. The extra pixel on each side takes up rounding.
            visible = turn.inverted().mapRect(visible).adjusted(-1, -1, 1, 1);
            // The second argument combines the turn with the transform already on the painter
            // instead of replacing it.
            painter.setTransform(turn, true);
        }
        // The DXF picture goes first, so raster plans cover it where the two overlap.
        if (dxfBackground_ && dxfBackground_->loaded())
            dxfBackground_->draw(painter, originX, originY, unitsPerPixel);
        // Raster plans lie with y upwards: a plan's world y is the scheme's −y.
        const raster::ViewMapping mapping{originX / unitsPerPixel, originY / unitsPerPixel, unitsPerPixel,
                                          unitsPerPixel};
        QStringList skipped;
        raster_->draw(painter, visible, mapping, &skipped);
        painter.restore();
    };
    input.sectionLabel = [self](view::DrawingBackend& target, const model::SectionLink& link, double x1,
                                double y1, double x2, double y2, std::vector<LivePlace>* live) {
        self->DrawSectionLabels(target, link, self->sectionLabelFont(), x1, y1, x2, y2, live);
    };
    return input;
}

// Gives the turn in window pixels that lays the background under a rotated scheme. It is the
// identity when there is no model, when the rotation is off and while an inner scheme is shown. A
// scale of zero or less also gives the identity, which keeps the divisions below valid.
QTransform CPeltaView::backgroundTurn(double originX, double originY, double unitsPerPixel) const {
    const model::CSchemeModel* network = model();
    if (!network || !network->rotation.isOn() || shownComposite() || unitsPerPixel <= 0)
        return {};
    // A world point turns about the centre as rotatePoint turns it; with one
    // scale on both axes and y downwards in both, so does its pixel.
    const double x = (network->rotation.centreX() - originX) / unitsPerPixel;
    // The centre in pixels from the window's top left: a centre at 500 with the origin at 100 and
    // 2 units per pixel lies at pixel 200.
    const double y = (network->rotation.centreY() - originY) / unitsPerPixel;
    QTransform turn;
    // QTransform applies the last call to a point first. So a point is moved until the centre is
    // at zero, turned, and moved back; swapping the two translations would turn it about the wrong
    // place.
    turn.translate(x, y);
    turn.rotateRadians(network->rotation.angle());
    turn.translate(-x, -y);
    return turn;
}

// Draws the scheme in one pass straight onto the target, without the layer images or their keys.
// Draw comes here with a null painter when the target is not a painter backend.
void CPeltaView::DrawSchemeContents(view::DrawingBackend& target, QPainter* painter) {
    const view::WorldPoint corner = transform().ClientToWorld(0, 0);
    SchemeRenderer renderer(
        *this, target, painter,
        renderInput(transform().clientWidth(), transform().clientHeight(), corner.x, corner.y, scale()));
    // The index cache belongs to the view and outlives this short-lived renderer. The layer images
    // and the overview use the same one.
    renderer.setIndexCache(&drawIndex_);
    renderer.DrawSchemeContents();
}

// Draws the network alone at another origin and scale, sized by the painter's viewport. The view
// itself serves as the canvas, so its attached target and view rectangle change here; Draw sets
// both again before it paints its overlay.
void CPeltaView::renderOverview(QPainter& painter, double worldLeft, double worldTop, double unitsPerPixel) {
    view::PainterBackend target(painter, painter.device()->logicalDpiX());
    AttachDC(target);
    const QRect area = painter.viewport();
    SetViewRect(0, 0, area.width(), area.height());
    SchemeRenderer::Input input =
        renderInput(area.width(), area.height(), worldLeft, worldTop, unitsPerPixel);
    // The input is filled for a full frame, so the background pictures and the map are taken out
    // again for the overview.
    input.pictures = nullptr;
    input.map = nullptr;
    SchemeRenderer renderer(*this, target, &painter, input);
    renderer.setIndexCache(&drawIndex_);
    renderer.drawNetwork();
}

namespace {

// Moves an image's pixels by (dx, dy) in place; what is uncovered keeps its old pixels.
void shiftImage(QImage& image, int dx, int dy) {
    const int width = image.width(), height = image.height();
    // With a move as large as the image no old pixel stays inside it, and the span below would be
    // zero or negative.
    if (std::abs(dx) >= width || std::abs(dy) >= height)
        return;
    const int bytes = image.depth() / 8;
    const int span = (width - std::abs(dx)) * bytes;
    // Byte offsets inside a row. With a width of 100, 4 bytes per pixel and dx = −3, 388 bytes are
    // copied from offset 12 to offset 0; with dx = 3 the two offsets change places.
    const int from = std::max(-dx, 0) * bytes, to = std::max(dx, 0) * bytes;
    auto moveRow = [&](int y) {
        // When dy is 0 the source and the destination lie in the same row and overlap, which
        // memmove allows and memcpy does not.
        std::memmove(image.scanLine(y + dy) + to, image.constScanLine(y) + from,
                     static_cast<std::size_t>(span));
    };
    // Rows are taken from the far end of the move, so none is overwritten before it has been
    // copied. With dy = 2 and a height of 10, row 7 goes to 9 first and row 0 to 2 last; moving up
    // runs the other way.
    if (dy > 0)
        for (int y = height - 1 - dy; y >= 0; --y)
            moveRow(y);
    else
        for (int y = -dy; y < height; ++y)
            moveRow(y);
}

} // namespace

// Tells by how many pixels the kept picture has to move to fit the new frame, or nothing when it
// must be drawn in full. All three layers must hold the same old key, with scale and size
// unchanged. A layer whose key was reset therefore rules out the shortcut.
std::optional<QPoint> CPeltaView::panShift(const LayerKey& key) const {
    const std::optional<LayerKey>& old = networkLayer_.key;
    if (!old || underlayLayer_.key != old || topLayer_.key != old ||
        old->unitsPerPixel != key.unitsPerPixel || old->width != key.width || old->height != key.height ||
        composed_.size() != QSize(key.width, key.height))
        return std::nullopt;
    // The old picture moves by whole pixels only.
    const double dx = (old->originX - key.originX) / key.unitsPerPixel;
    const double dy = (old->originY - key.originY) / key.unitsPerPixel;
    // The difference is old origin minus new: going from 100 to 110 at 2 units per pixel gives −5,
    // so the picture moves 5 pixels left. Up to a millionth of a pixel is accepted as
    // floating-point noise; a larger fraction would misplace the old pixels against the new
    // strips.
    const double rx = std::round(dx), ry = std::round(dy);
    // A zero move is refused as well, and the key comparison in composeLayers then decides what is
    // drawn. A move of a full window or more leaves nothing to reuse.
    if (std::fabs(dx - rx) > 1e-6 || std::fabs(dy - ry) > 1e-6 || std::fabs(rx) >= key.width ||
        std::fabs(ry) >= key.height || (rx == 0 && ry == 0))
        return std::nullopt;
    return QPoint(static_cast<int>(rx), static_cast<int>(ry));
}

// Brings the underlay, network and top images up to date for the present window, merges them into
// composed_ and copies the wanted area to the painter. A layer is drawn again only when its key
// differs from the current origin, scale and size, so a paint that changes just the overlay costs
// no scheme drawing.
void CPeltaView::composeLayers(QPainter& painter, int width, int height, const QRegion* area) {
    const view::WorldPoint corner = transform().ClientToWorld(0, 0);
    const LayerKey key{corner.x, corner.y, scale(), width, height};
    SchemeRenderer::Input input = renderInput(width, height, corner.x, corner.y, scale());
    const double dpi = viewport()->logicalDpiX();
    // After a pan by whole pixels the layers move and only the strips they uncover are drawn.
    const std::optional<QPoint> shift = panShift(key);
    QRegion exposed;
    if (shift) {
        // The window minus the place where the old picture now lies. In an 800 by 600 window a
        // shift of (−5, 0) leaves the strip from x = 795 to 799 uncovered.
        exposed = QRegion(0, 0, width, height) - QRegion(shift->x(), shift->y(), width, height);
        for (const QRect& rect : exposed)
            input.patch.push_back(rect);
        ++layerRenders_.panPatches;
        settle_.start();
    }
    bool changed = false;
    // Draws one layer if its key is out of date. The key is stored after the drawing, and
    // `changed` tells the composing step below that a layer image is new.
    auto render = [&](Layer& layer, int& count, auto&& draw) {
        if (layer.key == key)
            return;
        changed = true;
        // The two upper layers start out transparent, so the layers below show through when they
        // are composed.
        const QColor blank =
            &layer == &underlayLayer_ ? view::toQColor(backgroundColour()) : QColor(Qt::transparent);
        if (shift) {
            shiftImage(layer.image, shift->x(), shift->y());
        } else if (layer.image.width() != width || layer.image.height() != height) {
            // At least one pixel each way: a QImage of zero width or height is null and no painter
            // can open on it.
            layer.image =
                QImage(std::max(width, 1), std::max(height, 1), QImage::Format_ARGB32_Premultiplied);
        }
        // The bottom layer lies on the background, as the window does: pictures drawn with
        // raster operations meet the same pixels as in one pass.
        if (shift) {
            // The blanker has a scope of its own because an image takes one active painter at a
            // time, and imagePainter opens on it next.
            QPainter blanker(&layer.image);
            // Source mode writes the blank colour as it is. With the default mode a transparent
            // fill would leave the old pixels of the strip standing.
            blanker.setCompositionMode(QPainter::CompositionMode_Source);
            for (const QRect& rect : exposed)
                blanker.fillRect(rect, blank);
        } else {
            layer.image.fill(blank);
        }
        QPainter imagePainter(&layer.image);
        // Clipping to the strips protects the moved pixels. Painting half-covered edges a second
        // time over them would make those edges denser.
        if (shift)
            imagePainter.setClipRegion(exposed);
        view::PainterBackend target(imagePainter, dpi);
        // The view is the renderer's canvas, so it is attached to this layer's target for the
        // whole window. Draw attaches the real target again after composing.
        AttachDC(target);
        SetViewRect(0, 0, width, height);
        SchemeRenderer renderer(*this, target, &imagePainter, input);
        renderer.setIndexCache(&drawIndex_);
        draw(renderer);
        layer.key = key;
        ++count;
    };
    render(underlayLayer_, layerRenders_.underlays, [](SchemeRenderer& r) { r.drawUnderlays(); });
    // Besides the image, the network render yields the scheme's extents and the live values'
    // places. Both replace those of the previous frame here, before the top layer and
    // DrawLiveValues use them.
    render(networkLayer_, layerRenders_.network, [this, &shift](SchemeRenderer& r) {
        r.drawNetwork();
        extentsSet_ = r.extentsSet();
        renderedExtents_ = r.extents();
        livePlaces_ = std::move(r.livePlaces());
        // The recorded values hold pixel positions of the old frame. Clearing them makes
        // DrawLiveValues lay out each place again, and resetting the flag makes it measure the
        // font again.
        liveShown_.clear();
        liveTextShown_.reset();
        // The new number lets a DrawLiveValues call that is still reading tags notice that its
        // places have been replaced.
        ++livePlacesGeneration_;
        // The places point at links: they go as soon as an element of these graphs goes.
        std::vector<model::CNetworkGraph*> drawn{graph()};
        for (const auto& scheme : additional_)
            if (scheme->model)
                drawn.push_back(scheme->model->graph);
        liveWatch_.watch(livePlaces_.empty() ? std::vector<model::CNetworkGraph*>{} : drawn);
        additionalShown_ = environment_.profile && environment_.profile->getInt("Settings", "IsDop", 0) != 0;
        // The top's frame follows the extents the network found.
        if (!shift)
            topLayer_.key.reset();
    });
    // Must follow the network render: that one sets the extents passed on here and, outside a
    // shift, clears this layer's key so that it is drawn in the same pass.
    render(topLayer_, layerRenders_.top, [this](SchemeRenderer& r) {
        r.setExtents(extentsSet_, renderedExtents_);
        r.drawTop();
    });
    // The layers composed once over the background; a paint of the overlay alone copies it.
    if (shift) {
        // The merged picture moves by the same offset as its layers, so just the strips have to be
        // blended again from the three images.
        shiftImage(composed_, shift->x(), shift->y());
        QPainter composer(&composed_);
        for (const QRect& rect : exposed) {
            composer.fillRect(rect, view::toQColor(backgroundColour()));
            composer.drawImage(rect, underlayLayer_.image, rect);
            composer.drawImage(rect, networkLayer_.image, rect);
            composer.drawImage(rect, topLayer_.image, rect);
        }
    } else if (changed || composed_.size() != underlayLayer_.image.size()) {
        // The merged picture is opaque: the background fills it first and the layers go on from
        // bottom to top. Copying it to the window then replaces what was there.
        composed_ = QImage(underlayLayer_.image.size(), QImage::Format_RGB32);
        composed_.fill(view::toQColor(backgroundColour()));
        QPainter composer(&composed_);
        composer.drawImage(0, 0, underlayLayer_.image);
        composer.drawImage(0, 0, networkLayer_.image);
        composer.drawImage(0, 0, topLayer_.image);
    }
    if (area) {
        // Each rectangle is copied to the position it was taken from, and pixels outside the area
        // are not touched.
        for (const QRect& rect : *area)
            painter.drawImage(rect.topLeft(), composed_, rect);
    } else {
        painter.drawImage(0, 0, composed_);
    }
}

// Makes the next paint draw the network again at an unchanged place and scale. Clearing this one
// key is enough: panShift then refuses a shift, and the network render clears the top layer's key
// itself. The underlay image is kept as long as its own key still fits.
void CPeltaView::invalidateNetworkLayer() {
    // The draw indexes follow the graphs' changes themselves.
    networkLayer_.key.reset();
    viewport()->update();
}

void CPeltaView::Draw(view::DrawingBackend& target) {
    auto* painterTarget = dynamic_cast<view::PainterBackend*>(&target);
    if (!painterTarget) {
        DrawSchemeContents(target, nullptr);
        drawOverlay(target);
        return;
    }
    // Kept because composeLayers sets the view rectangle to the whole window while it draws the
    // layers; it is put back before the overlay.
    const view::PixelRect painted = viewRect();
    const QRegion area = paintedRegion();
    // An empty painted region stands for the whole window, so a null area is passed and the full
    // picture is copied.
    composeLayers(painterTarget->painter(), transform().clientWidth(), transform().clientHeight(),
                  area.isEmpty() ? nullptr : &area);
    AttachDC(target);
    SetViewRect(painted.left, painted.top, painted.right, painted.bottom);
    const QRegion overlayArea =
        area.isEmpty()
            ? QRegion(painted.left, painted.top, painted.right - painted.left, painted.bottom - painted.top)
            : area;
    drawOverlay(target, &overlayArea);
}

// Overlay -------------------------------------------------------------------------

namespace {

// The pixels a primitive may touch, with a pixel to spare on each side.
QRect touchedRect(const view::RecordedPrimitive& primitive) {
    const view::PixelRect r = primitive.bounds();
    // Both corner points belong to the rectangle, so bounds from 10 to 20 become pixels 8 to 22.
    return QRect(QPoint(r.left - 2, r.top - 2), QPoint(r.right + 2, r.bottom + 2));
}

} // namespace

// Draws the current node or link highlighted, and nothing in phase 0, without a current object or
// without a graph. The canvas is a parameter so that drawOverlay can draw on the view and
// currentMarkRegion on a recorder, with the same shapes in both.
void CPeltaView::drawCurrentMark(view::CBgi& bgi, view::DrawingBackend& target) {
    if (!markPhase_ || !(currentNode_ || currentLink_) || !graph())
        return;
    const view::WorldPoint corner = transform().ClientToWorld(0, 0);
    SchemeRenderer renderer(
        bgi, target, nullptr,
        renderInput(transform().clientWidth(), transform().clientHeight(), corner.x, corner.y, scale()));
    renderer.SelectSchemeFont();
    // The link is drawn from its end 0, so one without a node there gets no mark.
    if (currentLink_ && currentLink_->end[0])
        renderer.DrawLink({currentLink_, 0}, 1);
    if (currentNode_)
        renderer.DrawNodeSymbol(*currentNode_, 1);
}

// Finds the mark's pixels by drawing it into a recorder and joining the bounds of the recorded
// primitives. The phase is forced to 1 meanwhile, since phase 0 would record nothing, and is
// restored before returning. The recorder takes the viewport's resolution so that text comes out
// as large as on screen.
QRegion CPeltaView::currentMarkRegion() {
    const int phase = std::exchange(markPhase_, 1);
    view::RecordingBackend recorder(viewport()->logicalDpiX());
    view::GlyphCanvas canvas;
    canvas.AttachDC(recorder);
    canvas.SetViewRect(0, 0, transform().clientWidth(), transform().clientHeight());
    drawCurrentMark(canvas, recorder);
    markPhase_ = phase;
    QRegion region;
    for (const view::RecordedPrimitive& primitive : recorder.primitives())
        region += touchedRect(primitive);
    return region;
}

// Paints, from bottom to top, the current object's mark, the live values and the active tool's
// drawing. A null area means that no live value is left out.
void CPeltaView::drawOverlay(view::DrawingBackend& target, const QRegion* area) {
    ++layerRenders_.overlay;
    // The mark is laid out for the whole window whatever part of it is painted.
    const view::PixelRect painted = viewRect();
    SetViewRect(0, 0, transform().clientWidth(), transform().clientHeight());
    drawCurrentMark(*this, target);
    SetViewRect(painted.left, painted.top, painted.right, painted.bottom);
    // The live values outside the painted area are left alone; on a painter a text
    // goes as it was laid out, the painter's state kept.
    auto* painterTarget = dynamic_cast<view::PainterBackend*>(&target);
    // These are the primitives DrawLiveValues recorded earlier. Replaying them means that a paint
    // never has to ask the tag source.
    for (const LiveShown& shown : liveShown_)
        for (std::size_t i = 0; i < shown.primitives.size(); ++i) {
            // touched and texts run parallel to primitives: DrawLiveValues fills all three with
            // one entry for each primitive, so one index serves them all.
            if (area && !area->intersects(shown.touched[i]))
                continue;
            const std::optional<LiveText>& text = shown.texts[i];
            if (!painterTarget || !text) {
                shown.primitives[i].drawOn(target);
                continue;
            }
            // The text below bypasses the backend, so an XOR mode left on by an earlier primitive
            // has to be ended first.
            if (painterTarget->xorMode())
                painterTarget->setXorMode(false);
            QPainter& painter = painterTarget->painter();
            painter.save();
            painter.setPen(text->colour);
            painter.setFont(text->font);
            painter.drawText(text->baseline, text->text);
            painter.restore();
        }
    drawToolOverlay(target);
}

// Shows the current object's mark (non-zero phase) or removes it (0) by asking for a repaint of
// the pixels of the old mark and of the new one. The painting itself happens later, in Draw. The
// whole viewport is repainted when the old mark's pixels are not known for the present window.
void CPeltaView::DrawCurrentObjectMark(int phase) {
    // Only the mark's pixels are painted again: the kept picture, the live values and the
    // mark. The place of the last mark is kept: the object may be gone when it is erased.
    const view::WorldPoint corner = transform().ClientToWorld(0, 0);
    const LayerKey key{corner.x, corner.y, scale(), transform().clientWidth(), transform().clientHeight()};
    QRegion region;
    bool whole = false;
    if (markShown_) {
        // The stored region is in window pixels of the frame it was measured in. After a pan, zoom
        // or resize it no longer covers the place of the old mark.
        whole = markShown_->first != key;
        region = markShown_->second;
        markShown_.reset();
    } else if (markPhase_) {
        // Drawn by a whole paint, not by a tick: its place is not known.
        whole = true;
    }
    markPhase_ = phase;
    if (phase) {
        const QRegion mark = currentMarkRegion();
        if (!mark.isEmpty())
            markShown_.emplace(key, mark);
        region += mark;
    }
    if (whole)
        viewport()->update();
    else if (!region.isEmpty())
        viewport()->update(region);
}

// Current object --------------------------------------------------------------------

void CPeltaView::SetCurrentNode(model::ElementRecord* node) {
    // Called before the pointers change, so the old mark's pixels are queued while that mark is
    // still described. The setters and clearers below keep the same order.
    DrawCurrentObjectMark(0);
    currentNode_ = nullptr;
    currentLink_ = nullptr;
    currentBuffer_.reset();
    // A null node clears the current object and leaves the buffer empty.
    if (!node)
        return;
    currentNode_ = node;
    currentBuffer_ = *node;
}

// Drops the current node alone; the current link and the buffer stay as they are.
void CPeltaView::ClearCurrentNode() {
    DrawCurrentObjectMark(0);
    currentNode_ = nullptr;
}

// Makes the link current in place of a node, so the two are not marked together. A null link
// leaves neither.
void CPeltaView::SetCurrentLink(model::SectionLink* link) {
    DrawCurrentObjectMark(0);
    currentLink_ = nullptr;
    currentNode_ = nullptr;
    currentLink_ = link;
}

void CPeltaView::ClearCurrentLink() {
    DrawCurrentObjectMark(0);
    currentLink_ = nullptr;
}

// Asks a renderer that draws nothing, so that hiding follows the rule used when the scheme is
// drawn. The answer is worked out from the shared settings and the view's switches, which is all
// the input carries.
bool CPeltaView::IsNodeHidden(const model::ElementRecord& node) const {
    SchemeRenderer::Input input;
    input.shared = &shared();
    input.switches = &switches_;
    view::RecordingBackend scratch;
    view::GlyphCanvas canvas;
    return SchemeRenderer(canvas, scratch, nullptr, input).IsNodeHidden(node);
}

// One hidden end hides the link. A missing end does not count, so a link without ends is not
// hidden.
bool CPeltaView::IsLinkHidden(const model::SectionLink& link) const {
    return (link.end[0] && IsNodeHidden(*link.end[0])) || (link.end[1] && IsNodeHidden(*link.end[1]));
}

// Live values -----------------------------------------------------------------------

namespace {

// A value's unturned text laid out as the painter backend draws it, and the
// pixels it may touch: its advance box widened by the font's largest overhangs
// on either side, two pixels to spare. Other primitives keep their wide bounds.
QRect layOutLiveValue(const view::RecordedPrimitive& primitive, std::optional<LiveText>& laid) {
    // Emptied first, so the early return leaves no laid out text and drawOverlay replays the
    // primitive itself.
    laid.reset();
    if (primitive.kind != view::RecordedPrimitive::Kind::Text || primitive.font.escapement != 0 ||
        primitive.xorMode || primitive.points.empty())
        return touchedRect(primitive);
    LiveText text{view::PainterBackend::toQFont(primitive.font),
                  QString::fromStdString(primitive.text),
                  {},
                  view::toQColor(primitive.colour)};
    const QFontMetrics metrics(text.font);
    const int width = metrics.horizontalAdvance(text.text);
    const view::Pixel offset =
        view::textAlignOffset(primitive.align, width, metrics.height(), metrics.ascent());
    // The top left at the anchor moved by the offset; the baseline an ascent lower.
    const int left = primitive.points[0].x + offset.x, top = primitive.points[0].y + offset.y;
    // With the anchor at y = 100, an offset of −12 and an ascent of 12, the top is at 88 and the
    // baseline at 100 again.
    text.baseline = QPoint(left, top + metrics.ascent());
    laid = std::move(text);
    // A negative bearing means that a glyph reaches beyond its advance box: −3 gives 3 pixels of
    // overhang, while a positive bearing gives 0.
    const int overLeft = std::max(-metrics.minLeftBearing(), 0),
              overRight = std::max(-metrics.minRightBearing(), 0);
    // With left 50, top 20, width 40, height 16 and overhangs of 1 and 2, the rectangle starts at
    // (47, 18) and measures 47 by 20.
    return QRect(left - overLeft - 2, top - 2, std::max(width, 1) + overLeft + overRight + 4,
                 metrics.height() + 4);
}

} // namespace

// Reads the tags of the live places, records anew those whose value changed, and asks for a
// repaint of just the pixels concerned, which it also returns. drawOverlay paints the recorded
// primitives later. It does nothing without a tag source or graph, during a paint or while
// panning.
QRegion CPeltaView::DrawLiveValues() {
    if (!tagSource_ || !graph() || paintBufferDepth() > 0 || interactionState() == view::ScrollState::Panning)
        return {};
    // liveShown_ runs parallel to livePlaces_. After a new frame has cleared it, it is filled with
    // blank entries, one for each place.
    if (liveShown_.size() != livePlaces_.size())
        liveShown_.assign(livePlaces_.size(), {});
    // The frame's font, set up only when something is to be drawn again.
    struct Drawing {
        // The renderer is built from the canvas and the target. Members are initialised in the
        // order they are declared, so these two have to stand before it.
        view::RecordingBackend target;
        view::GlyphCanvas canvas;
        SchemeRenderer renderer;
        bool textShown;
        Drawing(CPeltaView& view, const SchemeRenderer::Input& input)
            : target(view.viewport()->logicalDpiX()), renderer(canvas, target, nullptr, input) {
            canvas.AttachDC(target);
            canvas.SetViewRect(0, 0, view.transform().clientWidth(), view.transform().clientHeight());
            renderer.SelectSchemeFont();
            // Values are shown only when a digit is taller than 4 pixels. On a smaller scale the
            // block that reads the tags is skipped.
            textShown = target.textExtent("0").height > 4;
            target.setTextColour(0x000000);
            target.setTextAlign(view::TextAlign::BaselineCentre);
        }
    };
    std::optional<Drawing> drawing;
    auto setUp = [&]() -> Drawing& {
        if (!drawing) {
            const view::WorldPoint corner = transform().ClientToWorld(0, 0);
            // emplace builds the object in place, so the canvas and target handed to the renderer
            // keep their addresses.
            drawing.emplace(*this, renderInput(transform().clientWidth(), transform().clientHeight(),
                                               corner.x, corner.y, scale()));
            liveTextShown_ = drawing->textShown;
        }
        return *drawing;
    };
    // The first call after a new frame sets the drawing up just to measure the font; later calls
    // use the remembered answer.
    if (!livePlaces_.empty() && !liveTextShown_)
        setUp();
    QRegion changed;
    if (liveTextShown_.value_or(false)) {
        // The values first: a reader may let events run, and a new frame replace the places.
        const unsigned generation = livePlacesGeneration_;
        std::vector<std::string> values(livePlaces_.size());
        // The second bound is checked on each pass because livePlaces_ may be replaced by a
        // shorter list while a tag is being read.
        for (std::size_t i = 0; i < values.size() && i < livePlaces_.size(); ++i)
            if (!livePlaces_[i].tag.empty())
                values[i] = tagSource_->GetTagValue(livePlaces_[i].tag);
        // The values were read for places that no longer exist, so they are dropped and nothing is
        // marked as shown; the next call reads again.
        if (generation != livePlacesGeneration_ || values.size() != liveShown_.size()) {
            tagSource_->Wake();
            return {};
        }
        for (std::size_t i = 0; i < values.size(); ++i) {
            const LivePlace& place = livePlaces_[i];
            LiveShown& shown = liveShown_[i];
            // The drawn flag is needed beside the comparison: a first reading that is empty would
            // otherwise pass for unchanged.
            if (place.tag.empty() || (shown.drawn && shown.value == values[i]))
                continue;
            Drawing& d = setUp();
            const std::string& value = values[i];
            // Each place from the same pens, as if drawn alone.
            d.target.restorePen();
            d.target.restoreBrush();
            // The recorder gathers the primitives of all the places redrawn in this call, so this
            // index tells where the present place's begin.
            const std::size_t first = d.target.primitives().size();
            if (place.state && place.link) {
                model::PipeData& side = place.pipe == U'П' ? place.link->supplyData : place.link->returnData;
                // The reading is stored in the link's supply or return data too, so the model
                // follows the live state and not just the picture.
                side.stateMark = liveValueCloses(value) ? 1 : 0;
                const int pipe = place.pipe == U'П' ? 0 : 1;
                int kind = place.kind;
                // When closed, kind 4 is drawn as 56 and kind 5 as 156; other kinds keep their
                // symbol.
                if (side.stateMark && (kind == 4 || kind == 5))
                    kind = kind == 4 ? 56 : 156;
                view::SymbolView symbols;
                symbols.symbolScale = d.renderer.symbolDivisor();
                symbols.unitsPerPixelX = symbols.unitsPerPixelY = scale();
                symbols.background = backgroundColour();
                symbols.pictograms = &view::applicationSymbols();
                view::DrawElementSymbol(d.canvas, d.target, symbols, place.lineWidth, place.from.x,
                                        place.from.y, place.to.x, place.to.y, kind,
                                        d.renderer.linkColour(*place.link, pipe, place.sizeClass), 0x00FF00,
                                        1, 1, 0, 0);
            } else if (place.labelLine) {
                // The blank last line of a parameter box: the point is the line's top.
                d.target.setTextAlign(view::TextAlign::TopCentre);
                d.target.text(place.from, paddedLiveValue(value));
                // Put back for the places that follow: they rely on the alignment that Drawing's
                // constructor sets once.
                d.target.setTextAlign(view::TextAlign::BaselineCentre);
            } else {
                d.target.text(place.from, paddedLiveValue(value));
            }
            const std::vector<view::RecordedPrimitive>& recorded = d.target.primitives();
            std::vector<view::RecordedPrimitive> primitives(
                recorded.begin() + static_cast<std::ptrdiff_t>(first), recorded.end());
            // Only the values that changed are painted again, where they were and where they are.
            if (!shown.drawn || primitives != shown.primitives) {
                for (const QRect& rect : shown.touched)
                    changed += rect;
                // The old rectangles have just gone into the changed region. Cleared any earlier,
                // they would leave the previous text on screen.
                shown.touched.clear();
                shown.texts.assign(primitives.size(), std::nullopt);
                for (std::size_t k = 0; k < primitives.size(); ++k) {
                    shown.touched.push_back(layOutLiveValue(primitives[k], shown.texts[k]));
                    changed += shown.touched.back();
                }
                shown.primitives = std::move(primitives);
            }
            // Noted even when the primitives came out the same, as with two readings that both
            // mean closed, so the same value is not recorded again on the next call.
            shown.drawn = true;
            shown.value = value;
        }
    }
    tagSource_->Wake();
    if (!changed.isEmpty())
        viewport()->update(changed);
    return changed;
}

} // namespace pelta::app
