#pragma once
// Paints a piezometric profile with a set of switches onto any QPainter (the
// screen, a QImage, a PDF printer, an SVG generator): frame, grid and texts,
// the eight curves, the buildings, the data rows under the plot, the node
// names, the title and the marker of the current section.

#include <QFont>
#include <QSizeF>

#include "view/piezo/piezolayout.h"
#include "view/piezo/piezoprofile.h"

class QPainter;

namespace pelta::piezo {

// The colours of the graph.
namespace colour {
inline constexpr unsigned supply = 0x7F0000;
inline constexpr unsigned returns = 0x00007F;
inline constexpr unsigned ground = 0x007F00;
inline constexpr unsigned noFlow = 0x007F00;
inline constexpr unsigned measuredSupply = 0xFFFF00;
inline constexpr unsigned measuredReturn = 0x007F7F;
inline constexpr unsigned building = 0x00AFAF;
inline constexpr unsigned marker = 0xFFFF00;
} // namespace colour

struct PaintTarget {
    QSizeF client;        // the client area the drawing fills (pixels of the device)
    double scrollX = 0.0; // scroll origin in pixels
    double scrollY = 0.0;
    double s = 1.0; // device factor: 1 on the screen
    QFont font;     // the graph's horizontal font at factor 1
};

// The 10-point "Arial" font, overridden by the profile section "Font Pjezo".
QFont piezoFont();

// Paints the whole graph; returns the layout it used (its drawing size is
// the scroll extent of a view).
PiezoLayout paintProfile(QPainter& painter, const PiezoProfile& profile, const PiezoSwitches& switches,
                         const PaintTarget& target);

} // namespace pelta::piezo
