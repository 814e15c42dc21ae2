#pragma once
// Draws a read DXF drawing with QPainter: a drawing point (X, Y) goes to the
// device point (X × f / xScale − xOrigin, −(Y × f / yScale) − yOrigin), f the
// drawing's unit factor; so the scales are scheme world units per pixel and
// the origin is the world point at the device's top left, in pixels.

#include <string>

#include <QRectF>

class QPainter;

namespace pelta::exchange {

struct DxfDrawing;

struct DxfView {
    double xScale = 1.0;
    double yScale = 1.0;
    double xOrigin = 0.0;
    double yOrigin = 0.0;
};

// Draws every entity on a plotted layer whose box meets `visible` (device
// pixels); entities with a degenerate box are drawn. One-pixel pens coloured
// by the colour index (LINE by its layer's, CIRCLE by its own, others by
// their own when set, else their layer's).
void dxfDrawEntities(const DxfDrawing& drawing, QPainter& painter, const QRectF& visible,
                     const DxfView& view);

// A DXF file as the background picture of a scheme view, in scheme units
// (centimetres, y down): a drawing in metres lies at 100 units a metre.
class DxfBackground {
public:
    DxfBackground();
    ~DxfBackground();
    // Reads the file; false with the reason in `error` (the old drawing stays).
    bool load(const std::string& path, std::string& error);
    bool loaded() const;
    // The extent in scheme world units; false for none.
    bool extent(double& minX, double& maxX, double& minY, double& maxY) const;
    // Draws for a view whose top-left pixel shows world point (worldLeft,
    // worldTop) at `unitsPerPixel`.
    void draw(QPainter& painter, double worldLeft, double worldTop, double unitsPerPixel) const;
    const DxfDrawing* drawing() const;

private:
    struct Data;
    Data* data_;
};

} // namespace pelta::exchange
