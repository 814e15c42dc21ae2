#pragma once
// The window that stands in for the scheme view: the pipe sections and nodes
// of the scheme database drawn as lines and points, scrolled by dragging and
// zoomed by the wheel and the zoom commands.

#include "app/gui/schemeview.h"
#include "app/shell/schemesketch.h"

namespace pelta::app {

class SketchView : public SchemeViewBase {
    Q_OBJECT
public:
    SketchView(SchemeSketch sketch, QString documentPath, QWidget* parent = nullptr);

    ViewGeometry viewGeometry() const override;
    void scrollToWorld(double x, double y) override;
    void renderOverview(QPainter& painter, double worldLeft, double worldTop, double unitsPerPixel) override;
    QString documentPath() const override { return documentPath_; }

    const SchemeSketch& sketch() const { return sketch_; }
    // Scale by `factor` around the centre of the window.
    void zoomBy(double factor);
    // The whole scheme in the window.
    void showAll();
    void setPanMode(bool on) { panMode_ = on; }
    // World units per pixel.
    double scale() const { return scale_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    void draw(QPainter& painter, double worldLeft, double worldTop, double unitsPerPixel, bool detailed);

    SchemeSketch sketch_;
    QString documentPath_;
    double originX_ = 0, originY_ = 0; // pixels: world = (pixel + origin) × scale
    double scale_ = 1;
    bool userMoved_ = false; // zoomed or scrolled since the window opened
    bool panMode_ = false;
    bool dragging_ = false;
    QPoint dragStart_;
};

} // namespace pelta::app
