/*
 * Paints the entities of a read DXF drawing and keeps one such drawing as the background of a
 * scheme view. A load swaps the held drawing only after a successful read, and until then extent
 * and draw yield nothing. For painting, the view's pixel scale and world corner become a DxfView,
 * and dxfDrawEntities maps the points through Mapper, leaving out entities that are not plotted or
 * lie outside the device.
 */
#include "exchange/gui/dxfpainter.h"

#include <QFont>
#include <QPainter>
#include <QPolygonF>

#include <cmath>
#include <memory>

#include "exchange/dxfreader.h"
#include "exchange/dxfwriter.h"

namespace pelta::exchange {

namespace {

// The reader's unit factors count 100000 world units to a metre; the scheme
// counts 100 (centimetres), as the scheme's own DXF and shapefiles do.
constexpr double kSchemeUnitsPerWorldUnit = 0.001;

// The packed colour has red in its low byte, then green, then blue: 0x0000FF comes out as pure
// red.
QColor colourOf(int index) {
    const std::uint32_t c = dxfAciColor(index);
    return QColor(static_cast<int>(c & 0xFF), static_cast<int>((c >> 8) & 0xFF),
                  static_cast<int>((c >> 16) & 0xFF));
}

// Holds references only, so the drawing and the view must outlive it.
class Mapper {
public:
    Mapper(const DxfDrawing& drawing, const DxfView& view) : d_(drawing), v_(view) {}
    QPointF point(double x, double y) const {
        return {x * d_.unitFactor / v_.xScale - v_.xOrigin, -(y * d_.unitFactor / v_.yScale) - v_.yOrigin};
    }
    // A length of zero or less is replaced by the drawing's trace width, or by its polyline width
    // when that is not positive either. The result is in whole pixels, halves rounded up: 2.5
    // gives 3.
    double size(double length) const {
        if (length <= 0.0)
            length = d_.traceWidth > 0.0 ? d_.traceWidth : d_.polylineWidth;
        return std::floor(std::fabs(length * d_.unitFactor / v_.yScale) + 0.5);
    }

private:
    const DxfDrawing& d_;
    const DxfView& v_;
};

} // namespace

void dxfDrawEntities(const DxfDrawing& drawing, QPainter& painter, const QRectF& visible,
                     const DxfView& view) {
    const Mapper map(drawing, view);
    painter.save();
    painter.setBrush(Qt::NoBrush);
    for (const DxfEntity& e : drawing.entities) {
        if (!e.layer || e.layer->plot == 0)
            continue;
        const bool degenerate = e.minX == e.maxX && e.minY == e.maxY;
        if (!degenerate) {
            // The box of a horizontal or vertical line has no area, and QRectF reports no
            // intersection for such a box; the one-pixel margin gives it one.
            const QRectF box = QRectF(map.point(e.minX, e.maxY), map.point(e.maxX, e.minY)).normalized();
            if (!box.adjusted(-1, -1, 1, 1).intersects(visible))
                continue;
        }
        int colour = e.colour;
        // Only 1 to 255 counts as an own colour here: a polyline with 256 takes its layer's, one
        // with 7 keeps 7.
        if (e.kind == kDxfLine || (e.kind != kDxfCircle && (colour <= 0 || colour > 255)))
            colour = e.layer->colour;
        QPen pen(colourOf(colour));
        pen.setWidth(1);
        pen.setCosmetic(true);
        painter.setPen(pen);
        const std::vector<double>& p = e.points;
        switch (e.kind) {
        case kDxfLine:
            painter.drawLine(map.point(p[0], p[1]), map.point(p[2], p[3]));
            break;
        case kDxfCircle:
        case kDxfEllipse:
            painter.drawEllipse(QRectF(map.point(e.minX, e.maxY), map.point(e.maxX, e.minY)).normalized());
            break;
        case kDxfPolyline:
        case kDxfLwpolyline:
        case kDxfSpline:
        case kDxfHatch:
        case kDxfSolid: {
            QPolygonF line;
            for (std::size_t i = 0; i + 1 < p.size(); i += 2)
                line << map.point(p[i], p[i + 1]);
            if (e.kind == kDxfSolid)
                painter.drawPolygon(line);
            else if (line.size() > 1)
                painter.drawPolyline(line);
            break;
        }
        case kDxfText:
        case kDxfMtext: {
            if (e.text.empty())
                break;
            const double height = map.size(e.height);
            if (height <= 1.0 || height > 100000.0)
                break;
            QFont font(QStringLiteral("Arial"));
            font.setPixelSize(static_cast<int>(height));
            painter.setFont(font);
            const QPointF at = map.point(p[0], p[1]);
            painter.save();
            painter.translate(at);
            double angle = e.rotation;
            // A negative unit factor flips both axes in Mapper, which is a half turn, so the text
            // has to turn with it.
            if (drawing.unitFactor < 0)
                angle += 180.0;
            // DXF angles run counter-clockwise while QPainter turns clockwise, hence the sign.
            painter.rotate(-angle);
            painter.drawText(QPointF(0, 0), QString::fromStdString(dxfDecodeText(drawing, e.text)));
            painter.restore();
            break;
        }
        default:
            break;
        }
    }
    painter.restore();
}

struct DxfBackground::Data {
    std::unique_ptr<DxfDrawing> drawing;
};

DxfBackground::DxfBackground() : data_(new Data) {}
DxfBackground::~DxfBackground() {
    delete data_;
}

bool DxfBackground::load(const std::string& path, std::string& error) {
    auto drawing = std::make_unique<DxfDrawing>();
    if (!dxfReadFile(path, *drawing, error))
        return false;
    data_->drawing = std::move(drawing);
    return true;
}

bool DxfBackground::loaded() const {
    return data_->drawing != nullptr;
}

const DxfDrawing* DxfBackground::drawing() const {
    return data_->drawing.get();
}

bool DxfBackground::extent(double& minX, double& maxX, double& minY, double& maxY) const {
    if (!data_->drawing || !dxfSetView(*data_->drawing, minX, maxX, minY, maxY))
        return false;
    minX *= kSchemeUnitsPerWorldUnit;
    maxX *= kSchemeUnitsPerWorldUnit;
    minY *= kSchemeUnitsPerWorldUnit;
    maxY *= kSchemeUnitsPerWorldUnit;
    return true;
}

void DxfBackground::draw(QPainter& painter, double worldLeft, double worldTop, double unitsPerPixel) const {
    if (!data_->drawing || unitsPerPixel <= 0.0)
        return;
    // Scheme y grows downwards, the drawing's upwards: device y = −(Y·f·k)/s − y0
    // with y0 = worldTop / s, k the scheme units per reader world unit.
    const double scale = unitsPerPixel / kSchemeUnitsPerWorldUnit;
    // At 0.5 units per pixel the scale is 500 and a worldLeft of 100 gives an origin of 200
    // pixels. With a unit factor of 100000, X = 1 then maps to 100000 / 500 - 200 = 0, the left
    // edge.
    const DxfView view{scale, scale, worldLeft / unitsPerPixel, worldTop / unitsPerPixel};
    // The culling box is the whole device in its own pixels, so the painter must come without a
    // transform.
    const QRectF visible(QPointF(0, 0), QSizeF(painter.device()->width(), painter.device()->height()));
    dxfDrawEntities(*data_->drawing, painter, visible, view);
}

} // namespace pelta::exchange
