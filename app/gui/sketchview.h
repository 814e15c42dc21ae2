#pragma once
// The window that stands in for the scheme view: the network model of its
// document drawn from the model's graph (pipes with both pipes apart, the
// other elements by kind, nodes by kind, positions turned by the scheme's
// rotation as the loader read them) on the canvas, which scrolls, zooms and
// pans it. It owns its document, or shows one that another view owns (the
// scheme page of an element window).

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

    void renderOverview(QPainter& painter, double worldLeft, double worldTop, double unitsPerPixel) override;
    QString documentPath() const override;

    SchemeDocument& document() const { return *document_; }
    // The whole scheme in the window, centred.
    void showAll();
    // Puts world point (x, y) in the middle of the window.
    void centreOn(double x, double y);
    // Arms the canvas's pan tool, or puts the view back to idle.
    void setPanMode(bool on);
    // As the scheme view: never closer than 1:1.
    double GetMinScale() const override { return 1.0; }

protected:
    void Draw(view::DrawingBackend& target) override;
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void draw(view::DrawingBackend& target, double worldLeft, double worldTop, double unitsPerPixel,
              bool detailed);
    // The model's bounds, or none for an empty network.
    bool extent(double& left, double& top, double& right, double& bottom) const;

    std::unique_ptr<SchemeDocument> owned_; // null for a shared document
    SchemeDocument* document_ = nullptr;
    bool userMoved_ = false; // zoomed or scrolled since the window opened
    bool fitting_ = false;   // the view itself is fitting the scheme
};

} // namespace pelta::app
