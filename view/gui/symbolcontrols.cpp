/*
 * Paints symbols into widgets and turns mouse input into edits of them. The button and the library
 * grid draw through paintSymbol, the pictogram canvas draws a list of primitives over a dotted
 * grid, and the raster grid fills plain cells. Mouse handlers paint nothing: they change members
 * or emit signals and ask for update(), and paintEvent rebuilds the picture from the members. On
 * the pictogram canvas, clicks and moves build one unfinished shape, which finish() either appends
 * to the list or drops.
 */
#include "view/gui/symbolcontrols.h"

#include <QDialog>
#include <QMouseEvent>
#include <QPainter>

#include <cmath>

#include "dbaccess/numberutils.h"
#include "view/gui/painterbackend.h"

namespace pelta::view {

namespace {

// Red sits in the low byte: 0x00007F is dark red, and 0x00FFFF, red with green, is yellow. Qt's
// own 0xRRGGBB values have the opposite order.
constexpr Colour kBlack = 0x000000;
constexpr Colour kWhite = 0xFFFFFF;
constexpr Colour kDarkRed = 0x00007F;
constexpr Colour kYellow = 0x00FFFF;
constexpr double kScreenDpi = 96;

Pixel offset(Pixel p, int by) {
    return {p.x + by, p.y + by};
}

} // namespace

// Nothing here confines the symbol to a cell or a button face, so callers set the painter's clip
// first.
void paintSymbol(QPainter& painter, int number, int x, int y) {
    PainterBackend target(painter, kScreenDpi);
    GlyphCanvas canvas;
    canvas.AttachDC(target);
    DrawGlyph(canvas, target, 1, x, y, x + 100, y, kBlack, kBlack, kWhite, symbolProgram(number), 1.0);
    canvas.SelectPen(target, kBlack, 1); // leave the painter's pen owned by nobody
}

CStyleButton::CStyleButton(QWidget* parent) : QPushButton(parent) {}

// Replaces the push button's own painting, so neither its text nor a pressed look is shown. The
// face leaves 4 pixels at the right and bottom for the shadow.
void CStyleButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const int w = width(), h = height();
    painter.fillRect(rect(), palette().button());
    painter.setPen(Qt::black);
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(0, 0, w - 4, h - 4);
    painter.fillRect(w - 4, 4, 4, h - 4, Qt::darkGray);
    painter.fillRect(4, h - 4, w - 4, 4, Qt::darkGray);
    if (number_ > 0) {
        // Keeps the symbol inside the frame: at a width of 100 the frame lines stand at x = 0 and
        // 96, and the clip covers 1 to 95.
        painter.setClipRect(1, 1, w - 5, h - 5);
        paintSymbol(painter, number_, w / 2, h / 2);
    }
}

CSymbolGrid::CSymbolGrid(QWidget* parent) : QWidget(parent) {
    // Without tracking, moves would arrive only while a button is held, and there would be no
    // hover frame.
    setMouseTracking(true);
}

int CSymbolGrid::cellAt(QPoint at) const {
    // Space that fills no whole cell is split between both sides: a width of 250 gives 4 columns
    // and a margin of 5. paintEvent must use the same margins, or clicks would miss the drawn
    // cells.
    const int mx = (width() % kCell) / 2, my = (height() % kCell) / 2;
    // Tested before dividing, because integer division rounds towards zero and would put a point 3
    // pixels left of the grid into column 0.
    if (at.x() < mx || at.y() < my)
        return -1;
    const int column = (at.x() - mx) / kCell, row = (at.y() - my) / kCell;
    if (column >= columns() || row >= rows())
        return -1;
    return row * columns() + column;
}

void CSymbolGrid::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), Qt::white);
    const int mx = (width() % kCell) / 2, my = (height() % kCell) / 2;
    painter.setPen(Qt::black);
    for (int column = 0; column <= columns(); ++column)
        painter.drawLine(mx - 1 + column * kCell, my - 1, mx - 1 + column * kCell, my - 1 + rows() * kCell);
    for (int row = 0; row <= rows(); ++row)
        painter.drawLine(mx - 1, my - 1 + row * kCell, mx - 1 + columns() * kCell, my - 1 + row * kCell);
    for (int index = 0; index < rows() * columns(); ++index) {
        const int left = mx + (index % columns()) * kCell, top = my + (index / columns()) * kCell;
        painter.save();
        // Grid lines run one pixel before each cell, which leaves 59 free pixels. The restore
        // lifts this clip again, so the hover frame below is not cut to the last cell.
        painter.setClipRect(left, top, kCell - 1, kCell - 1);
        paintSymbol(painter, kFirstSymbol + index, left + kCell / 2, top + kCell / 2);
        painter.restore();
    }
    // The hover frame, repainted instead of drawn in XOR.
    if (hover_ >= 0) {
        const int left = mx + (hover_ % columns()) * kCell, top = my + (hover_ / columns()) * kCell;
        painter.setPen(QColor(127, 127, 127));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(left + 1, top + 1, 56, 56);
    }
}

void CSymbolGrid::mouseMoveEvent(QMouseEvent* event) {
    const int cell = cellAt(event->position().toPoint());
    // Acts only when the cell changes, so moving within one cell neither repaints nor repeats the
    // signal. Moving onto the margin clears the frame but emits nothing.
    if (cell != hover_) {
        hover_ = cell;
        update();
        if (cell >= 0)
            emit hovered(kFirstSymbol + cell);
    }
}

void CSymbolGrid::leaveEvent(QEvent*) {
    if (hover_ >= 0) {
        hover_ = -1;
        update();
    }
}

void CSymbolGrid::mousePressEvent(QMouseEvent* event) {
    const int cell = cellAt(event->position().toPoint());
    if (cell < 0)
        return;
    if (event->button() == Qt::LeftButton) {
        // The first cell gives 158, so a result cannot be mistaken for QDialog's Rejected (0) or
        // Accepted (1). The signal goes out before done(), and outside a dialog it is the whole
        // effect.
        const int result = kFirstSymbol + cell + 100;
        emit picked(result);
        if (auto* dialog = qobject_cast<QDialog*>(window()))
            dialog->done(result);
    } else if (event->button() == Qt::RightButton) {
        emit editRequested(kFirstSymbol + cell);
        // Repaints after the signal, so a change made by a directly connected slot shows at once.
        update();
    }
}

CPictogramView::CPictogramView(QWidget* parent) : QWidget(parent) {
    setFixedSize(kPictogramWidth, kPictogramHeight);
    // Needed for the floating point, which follows the pointer between clicks with no button held.
    setMouseTracking(true);
}

// Drops any shape in progress along with the old primitives. A number without a program leaves an
// empty canvas.
void CPictogramView::loadNumber(int number) {
    number_ = number;
    current_ = {};
    const GlyphProgram* program = symbolProgram(number);
    primitives_ = program ? parsePictogram(*program) : std::vector<PictogramPrimitive>{};
    update();
}

void CPictogramView::restoreBuiltIn() {
    current_ = {};
    const GlyphProgram* program = glyphOfElementType(number_);
    primitives_ = program ? parsePictogram(*program) : std::vector<PictogramPrimitive>{};
    update();
}

void CPictogramView::clear() {
    primitives_.clear();
    current_ = {};
    update();
}

void CPictogramView::SetTool(int tool) {
    tool_ = tool;
    // click() counts by tool_ while finish() goes by the shape's own kind; dropping the unfinished
    // shape keeps the two in step.
    current_ = {};
    update();
}

// Fixes a point of the current shape. The list ends with a floating copy: a first click at p gives
// {p, p}, a second at q gives {p, q, q}. A circle or disc is complete after two clicks and an arc
// after three; polylines and polygons wait for a double click.
void CPictogramView::click(QPoint at) {
    if (tool_ == 5) {
        // The click itself, so that the 6-pixel tolerance holds.
        const int hit = pictogramPrimitiveAt(primitives_, {at.x(), at.y()});
        if (hit >= 0)
            primitives_.erase(primitives_.begin() + hit);
        update();
        return;
    }
    if (tool_ < 0 || tool_ > 4)
        return;
    const Pixel p{dbaccess::roundToStep(at.x(), kPictogramStep),
                  dbaccess::roundToStep(at.y(), kPictogramStep)};
    if (current_.points.empty()) {
        current_ = {tool_, 'c', 'c', {p, p}};
    } else {
        current_.points.back() = p;
        current_.points.push_back(p);
    }
    // Leaves out the floating point at the end of the list.
    const std::size_t clicks = current_.points.size() - 1;
    if (((tool_ == kPictogramCircle || tool_ == kPictogramDisc) && clicks == 2) ||
        (tool_ == kPictogramArc && clicks == 3))
        finish();
    update();
}

// Qt sends the first press of a double click as an ordinary press, so click() has already fixed
// the last corner. This only ends the shape and adds no point.
void CPictogramView::doubleClick(QPoint) {
    if (tool_ != kPictogramPolyline && tool_ != kPictogramPolygon) {
        return;
    }
    if (!current_.points.empty())
        finish();
    update();
}

void CPictogramView::moveTo(QPoint at) {
    if (current_.points.empty())
        return;
    // Only the floating point moves; the corners already clicked stay.
    current_.points.back() = {dbaccess::roundToStep(at.x(), kPictogramStep),
                              dbaccess::roundToStep(at.y(), kPictogramStep)};
    update();
}

// Ends the shape, and must be called with at least one point in current_, since pop_back on an
// empty list is undefined. Shapes too small to see or select are dropped without notice.
void CPictogramView::finish() {
    PictogramPrimitive done = std::move(current_);
    current_ = {};
    done.points.pop_back(); // the floating point
    switch (done.kind) {
    case kPictogramPolyline:
        if (done.points.size() >= 2)
            primitives_.push_back(std::move(done));
        break;
    case kPictogramPolygon:
        if (done.points.size() >= 3)
            primitives_.push_back(std::move(done));
        break;
    case kPictogramCircle:
    case kPictogramDisc:
        // Both clicks on the same grid point give radius 0, and no primitive.
        if (pictogramRadius(done) > 0)
            primitives_.push_back(std::move(done));
        break;
    case kPictogramArc: {
        // Three clicks become four points: two corners of the bounding box, then the two ends, in
        // the order paintEvent hands them to arc().
        const auto arc = arcFromClicks(done.points[0], done.points[1], done.points[2]);
        done.points.assign(arc.begin(), arc.end());
        if (arc[1].x - arc[0].x >= 2 * kPictogramStep)
            primitives_.push_back(std::move(done));
        break;
    }
    default:
        break;
    }
}

void CPictogramView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    PainterBackend target(painter, kScreenDpi);
    GlyphCanvas canvas;
    canvas.AttachDC(target);
    painter.fillRect(rect(), Qt::white);
    // Dots start at 1, not 0, and draw() below shifts each point by the same pixel, so corners
    // rounded to the step land on the dots.
    for (int x = 1; x < kPictogramWidth; x += kPictogramStep)
        for (int y = 1; y < kPictogramHeight; y += kPictogramStep)
            target.pixel({x, y}, kBlack);
    canvas.SelectPen(target, kDarkRed, 1);
    canvas.DrawLine(target, 0, kPictogramOriginY + 1, kPictogramWidth, kPictogramOriginY + 1);
    canvas.DrawLine(target, kPictogramOriginX + 1, 0, kPictogramOriginX + 1, kPictogramHeight);
    // A code not listed, 'c' of newly drawn shapes among them, takes the canvas colour.
    auto brushOf = [this](std::int32_t code) {
        switch (code) {
        case 'C':
            return dbaccess::blendColor(colour_, 30, kWhite);
        case 'b':
            return kBlack;
        case 'w':
            return kWhite;
        case 'x':
            return kYellow;
        default:
            return colour_;
        }
    };
    auto draw = [&](const PictogramPrimitive& p) {
        std::vector<Pixel> points;
        for (const Pixel& at : p.points)
            points.push_back(offset(at, 1));
        switch (p.kind) {
        case kPictogramPolyline:
            canvas.DrawPolyline(target, points);
            break;
        case kPictogramPolygon:
            canvas.DrawPolygon(target, points);
            break;
        case kPictogramCircle:
        case kPictogramDisc: {
            if (points.size() < 2)
                break;
            // The second point lies on the rim: from (120, 120) to (156, 168) the radius is
            // hypot(36, 48) = 60.
            const int r = static_cast<int>(std::hypot(points[1].x - points[0].x, points[1].y - points[0].y));
            if (p.kind == kPictogramDisc)
                canvas.DrawEllipse(target, points[0].x, points[0].y, r, r);
            else
                canvas.DrawCircle(target, points[0].x, points[0].y, r, r);
            break;
        }
        case kPictogramArc:
            if (points.size() >= 4)
                target.arc({points[0].x, points[0].y, points[1].x, points[1].y}, points[2], points[3]);
            break;
        default:
            break;
        }
    };
    for (const PictogramPrimitive& p : primitives_) {
        canvas.SelectPen(target, kBlack, 3);
        canvas.SelectBrush(target, brushOf(p.brush));
        draw(p);
    }
    // The shape being drawn follows the mouse.
    if (!current_.points.empty()) {
        canvas.SelectPen(target, 0x7F7F7F, 1);
        canvas.SelectBrush(target, brushOf(current_.brush));
        PictogramPrimitive band = current_;
        // An arc in progress has no box or ends yet, so its first two points are shown as a
        // circle. A polygon is shown open until it is finished.
        if (band.kind == kPictogramArc) {
            band.kind = kPictogramCircle;
            band.points.resize(2);
        } else if (band.kind == kPictogramPolygon) {
            band.kind = kPictogramPolyline;
        }
        draw(band);
    }
    canvas.SelectPen(target, kBlack, 1);
}

void CPictogramView::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton)
        click(event->position().toPoint());
}

void CPictogramView::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton)
        doubleClick(event->position().toPoint());
}

void CPictogramView::mouseMoveEvent(QMouseEvent* event) {
    moveTo(event->position().toPoint());
}

CRasterGlyphGrid::CRasterGlyphGrid(QWidget* parent) : QWidget(parent) {
    // The extra pixel holds the closing grid line: 16 * 18 + 1 = 289.
    setFixedSize(16 * kCell + 1, 16 * kCell + 1);
}

void CRasterGlyphGrid::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QColor face = palette().color(QPalette::Button);
    painter.fillRect(rect(), face);
    painter.setPen(Qt::darkGray);
    for (int i = 0; i <= 16; ++i) {
        painter.drawLine(i * kCell, 0, i * kCell, 16 * kCell);
        painter.drawLine(0, i * kCell, 16 * kCell, i * kCell);
    }
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
            const int left = x * kCell, top = y * kCell;
            if (dot(x, y))
                painter.fillRect(left + 3, top + 3, kCell - 5, kCell - 5, Qt::black);
        }
    // Bytes set through setGlyph may exceed 15; the remainder keeps the cross on the grid, so 18
    // shows in cell 2.
    const int ax = glyph_[0] % 16, ay = glyph_[1] % 16;
    painter.setPen(QPen(Qt::red, 2));
    painter.drawLine(ax * kCell + 3, ay * kCell + 3, ax * kCell + kCell - 3, ay * kCell + kCell - 3);
    painter.drawLine(ax * kCell + kCell - 3, ay * kCell + 3, ax * kCell + 3, ay * kCell + kCell - 3);
}

void CRasterGlyphGrid::mousePressEvent(QMouseEvent* event) {
    const int x = static_cast<int>(event->position().x()) / kCell;
    const int y = static_cast<int>(event->position().y()) / kCell;
    // The closing line at pixel 288 divides to 16 and is turned away here, before it could index
    // past a row.
    if (x < 0 || y < 0 || x > 15 || y > 15)
        return;
    if (event->button() == Qt::LeftButton) {
        // Flips one dot: x = 10, y = 3 is byte 2 + 6 + 1 = 9 with mask 0x80 >> 2 = 0x20, the bit
        // dot() reads.
        glyph_[2 + y * 2 + x / 8] ^= static_cast<std::uint8_t>(0x80 >> (x % 8));
    } else if (event->button() == Qt::RightButton) {
        glyph_[0] = static_cast<std::uint8_t>(x);
        glyph_[1] = static_cast<std::uint8_t>(y);
    } else {
        // Other buttons change nothing, so changed() is not emitted for them.
        return;
    }
    emit changed();
    update();
}

} // namespace pelta::view
