#pragma once
// The window that stands in for the scheme view: the pipe sections and nodes
// of the scheme database drawn as lines and points on the canvas, which
// scrolls, zooms and pans it.

#include "app/gui/schemeview.h"
#include "app/shell/schemesketch.h"

namespace pelta::app {

class SketchView : public SchemeViewBase {
    Q_OBJECT
public:
    SketchView(SchemeSketch sketch, QString documentPath, QWidget* parent = nullptr);

    void renderOverview(QPainter& painter, double worldLeft, double worldTop, double unitsPerPixel) override;
    QString documentPath() const override { return documentPath_; }

    const SchemeSketch& sketch() const { return sketch_; }
    // The whole scheme in the window, centred.
    void showAll();
    // Arms the canvas's pan tool, or puts the view back to idle.
    void setPanMode(bool on);
    // As the scheme view: never closer than 1:1.
    double GetMinScale() const override { return 1.0; }

protected:
    void Draw(view::DrawingBackend& target) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void draw(view::DrawingBackend& target, double worldLeft, double worldTop, double unitsPerPixel,
              bool detailed);

    SchemeSketch sketch_;
    QString documentPath_;
    bool userMoved_ = false; // zoomed or scrolled since the window opened
    bool fitting_ = false;   // the view itself is fitting the scheme
};

} // namespace pelta::app
