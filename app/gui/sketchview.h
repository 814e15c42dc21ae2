#pragma once
// The window that stands in for the scheme view: the network model of its
// document drawn from the model's graph (pipes with both pipes apart, the
// other elements by kind, nodes by kind, positions turned by the scheme's
// rotation as the loader read them), scrolled by dragging and zoomed by the
// wheel and the zoom commands. It owns its document, or shows one that
// another view owns (the scheme page of an element window).

#include <memory>

#include "app/gui/schemeview.h"

namespace pelta::app {

class SchemeDocument;

class SketchView : public SchemeViewBase {
    Q_OBJECT
public:
    SketchView(std::unique_ptr<SchemeDocument> document, QWidget* parent = nullptr);
    // A second view of a document that stays open after this view closes.
    SketchView(SchemeDocument& shared, QWidget* parent = nullptr);
    ~SketchView() override;

    ViewGeometry viewGeometry() const override;
    void scrollToWorld(double x, double y) override;
    void renderOverview(QPainter& painter, double worldLeft, double worldTop, double unitsPerPixel) override;
    QString documentPath() const override;

    SchemeDocument& document() const { return *document_; }
    // Scale by `factor` around the centre of the window.
    void zoomBy(double factor);
    // The whole scheme in the window.
    void showAll();
    // Puts world point (x, y) in the middle of the window.
    void centreOn(double x, double y);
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
    void closeEvent(QCloseEvent* event) override;

private:
    void draw(QPainter& painter, double worldLeft, double worldTop, double unitsPerPixel, bool detailed);
    // The model's bounds, or none for an empty network.
    bool extent(double& left, double& top, double& right, double& bottom) const;

    std::unique_ptr<SchemeDocument> owned_; // null for a shared document
    SchemeDocument* document_ = nullptr;
    double originX_ = 0, originY_ = 0; // pixels: world = (pixel + origin) × scale
    double scale_ = 1;
    bool userMoved_ = false; // zoomed or scrolled since the window opened
    bool panMode_ = false;
    bool dragging_ = false;
    QPoint dragStart_;
};

} // namespace pelta::app
