#pragma once
// The pictures of the scheme: stateless routines that draw through a sink and
// leave the matrix, the colour, the line width and the ambient light as they
// found them. Directions are 0, 90, 180, 270; any other draws nothing.

#include "substation/view/drawsink.h"
#include "substation/view/outlinefont.h"

#include <optional>
#include <string_view>

namespace pelta::substation {

// A label rectangle: x from left to left + width, y from top - height to top.
struct LabelRect {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
    bool operator==(const LabelRect&) const = default;
};

bool isDirection(int dir);

// Placements: local z runs along dir, local y towards the viewer, local x to the left.
void placeDir0(DrawSink& s, double x, double y);
void placeDir90(DrawSink& s, double x, double y);
void placeDir180(DrawSink& s, double x, double y);
void placeDir270(DrawSink& s, double x, double y);
// The placement of dir (one of the four); false and nothing for another.
bool placeDir(DrawSink& s, int dir, double x, double y);
void tiltLeft10(DrawSink& s);
void tiltRight10(DrawSink& s);
void tiltUp10(DrawSink& s);
void turnLeft90(DrawSink& s);
void turnRight90(DrawSink& s);
void turnHalf(DrawSink& s);

void drawHalfTube(DrawSink& s, double r, double length);
void drawHalfCone(DrawSink& s, double r0, double r1, double length);
void drawPipeRun(DrawSink& s, double x, double y, double& endX, double& endY, double r, int dir,
                 double length);
void drawPipeRunBack(DrawSink& s, double x, double y, double& endX, double& endY, double r, int dir,
                     double length);
void drawConnectorBody(DrawSink& s, double x, double y, double r, double length, int dir);
void drawElbow(DrawSink& s, double x, double y, double& endX, double& endY, double r, int& dir, bool right,
               double length);
void drawTee(DrawSink& s, double x, double y, double r, int dir, double a, bool right);
void drawValveBody(DrawSink& s, double x, double y, double r, int dir);
void drawHandwheel(DrawSink& s, double x, double y, double r, double stem, double k, int start, int dir,
                   int n);
void drawHexNut(DrawSink& s, double x, double y, int dir, double size, double k);
void drawRadiator(DrawSink& s, double x, double y, double r, int n, double length, double gap);
void drawPump(DrawSink& s, Rgb onColour, Rgb offColour, double x, double y, double r, int dir, double length,
              bool on);
void drawNozzle(DrawSink& s, Rgb inletColour, Rgb jetColour, double x, double y, double r);
// The water-air heater: inlet stub at (x, y), a square loop of side w from 3r left of it with n
// fin stripes and a fan hub, outlet stub into the loop's bottom 3r short of its right side.
void drawAirHeater(DrawSink& s, double x, double y, double r, int n, double w);
// The water-water heater: stub, two tube bundles of length len joined by a coil, inner radius d.
void drawWaterHeater(DrawSink& s, double x, double y, double r, double len, double d);
void drawGaugeBody(DrawSink& s, double x, double y, double c, double d, double e);

void drawSelectionFrame(DrawSink& s, const LabelRect& bounds);
// Three vertices of a port mark; the caller opens and closes the triangles.
void emitPortArrow(DrawSink& s, int x, int y, double r, int dir);

// Texts are UTF-8; they reach the font lists as code-page-1251 bytes, a
// character without a byte as "?". A text is drawn as it stands, never as a format.
LabelRect measureText(const OutlineFont& font, int x, int y, std::string_view text);
void drawText3D(DrawSink& s, const OutlineFont& font, std::optional<Rgb> textColour,
                std::optional<Rgb> backColour, bool boxed, double x, double y, double z,
                std::string_view text);
void drawLeaderLabel(DrawSink& s, const OutlineFont& font, std::optional<Rgb> textColour,
                     std::optional<Rgb> backColour, double ax, double ay, double z, double x, double y,
                     std::string_view text);
// Moves the anchor (x, y) beside a point at distance `size` in dir and
// truncates it; returns the rectangle of the text there.
LabelRect placeValueLabel(const OutlineFont& font, double size, int dir, double& x, double& y,
                          std::string_view text);

} // namespace pelta::substation
