#pragma once
// What the shell needs of a scheme window's view: its geometry for the
// navigator, scrolling to a world point, and a drawing of the whole scheme at
// any scale. The scheme view proper implements it; until then a sketch view
// stands in.

#include <QString>
#include <QWidget>

#include "app/shell/navigatorgeometry.h"

class QPainter;

namespace pelta::app {

class SchemeViewBase : public QWidget {
    Q_OBJECT
public:
    using QWidget::QWidget;

    // Extent, origin, scale and client size.
    virtual ViewGeometry viewGeometry() const = 0;
    // Makes world point (x, y) the view's top left corner and redraws at once.
    virtual void scrollToWorld(double x, double y) = 0;
    // Draws the whole scheme with world point (worldLeft, worldTop) at the
    // painter's origin and `unitsPerPixel` world units per pixel.
    virtual void renderOverview(QPainter& painter, double worldLeft, double worldTop,
                                double unitsPerPixel) = 0;
    // The database path of the view's document; empty for a view without one.
    virtual QString documentPath() const = 0;

signals:
    // The visible area moved or changed its scale.
    void viewChanged();
    // The mouse is over world point (x, y).
    void cursorMoved(double x, double y);
};

} // namespace pelta::app
