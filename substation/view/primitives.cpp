/*
 * Emits pipework, equipment and text labels as vertices, matrices and state calls on a DrawSink.
 * Most pipe shapes are built in a local frame: placeDir turns it so that z runs along the
 * direction, x points to its left and y out of the drawing plane, and the tube, cone and bend
 * helpers draw in it. Pipe runs and elbows hand back their end point, and elbows their new
 * direction, so calls can be chained. The matrix and colour state lives in the sink, so pushes and
 * saves are paired within a function. Labels are measured first, and box, leader and position
 * follow from that size.
 */
#include "substation/view/primitives.h"

#include "platform/text/codepage.h"
#include "platform/text/numtext.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <tuple>

namespace pelta::substation {

namespace {

// The 10-degree steps keep these values; the matrices are not quite orthonormal.
constexpr double kCos10 = 0.985;
// 0.985² + 0.174² = 1.000501, so one tilt stretches the frame by about 0.025 %, and the nine tilts
// of a quarter bend by about 0.23 %.
constexpr double kSin10 = 0.174;
// The chord of a 10-degree bend segment per unit of bend size, and the shift
// and overlap between consecutive segments per unit of radius.
constexpr double kBendChord = 0.9233610341643583;
constexpr double kBendShift = 0.015138;
constexpr double kBendOverlap = 0.173304;
constexpr double kInvSqrt3 = 0.5773672055427251; // 1 / 1.732

// Takes exactly 16 values, column by column, with the translation in the last four. Fewer would
// leave entries of m unset and more would run past its end.
void mult(DrawSink& s, std::initializer_list<double> columns) {
    double m[16];
    std::copy(columns.begin(), columns.end(), m);
    s.multMatrix(m);
}

// The half round is two flat faces meeting at a ridge, and the normals at the three edges give it
// its rounded shading. A ridge of 1 bulges towards +y; -1 bulges towards -y and leaves a trough
// open to the front.
void halfTubeProfile(DrawSink& s, double r, double length, double ridge) {
    s.begin(Primitive::QuadStrip);
    s.normal(-1, 0, 0);
    s.vertex(-r, 0, 0);
    s.vertex(-r, 0, length);
    s.normal(0, ridge, 0);
    s.vertex(0, ridge * r, 0);
    s.vertex(0, ridge * r, length);
    s.normal(1, 0, 0);
    s.vertex(r, 0, 0);
    s.vertex(r, 0, length);
    s.end();
}

void drawHalfTubeBack(DrawSink& s, double r, double length) {
    if (r > 0)
        halfTubeProfile(s, r, length, -1);
}

void advance(double& x, double& y, int dir, double length) {
    switch (dir) {
    case 0:
        x += length;
        break;
    case 90:
        y += length;
        break;
    case 180:
        x -= length;
        break;
    case 270:
        y -= length;
        break;
    }
}

// The start is taken by value, so endX and endY may be the caller's own x and y. A rejected radius
// or direction leaves them unchanged. From (0, 0) with dir 90 and length 5 the end is (0, 5).
void pipeRun(DrawSink& s, double x, double y, double& endX, double& endY, double r, int dir, double length,
             bool back) {
    if (r <= 0 || !isDirection(dir))
        return;
    s.pushMatrix();
    placeDir(s, dir, x, y);
    if (back)
        drawHalfTubeBack(s, r, length);
    else
        drawHalfTube(s, r, length);
    s.popMatrix();
    endX = x;
    endY = y;
    advance(endX, endY, dir, length);
}

// A collar of radius 1.4r and the given length at local z.
void collarAt(DrawSink& s, double r, double z, double length) {
    s.translate(0, 0, z);
    drawHalfTube(s, 1.4 * r, length);
    // Undoes the shift, so the caller's frame is the same before and after a collar.
    s.translate(0, 0, -z);
}

// Ten 10-degree segments from the current frame, each step shifted sideways
// or upwards and turned by `turn`; the frame ends at the start of the last.
template <typename Turn>
void bendChain(DrawSink& s, double r, double t, double shiftX, double shiftY, Turn turn) {
    for (int i = 0; i < 10; ++i) {
        if (i > 0) {
            // The shift and the pull-back make the outer edges meet. For r = 1 in a right bend,
            // the new segment's outer edge starts at x = 0.985 + 0.015 = 1.000 and z = t - 0.1733
            // + 0.174, about t, where the previous one ended. The inner edges overlap instead.
            s.translate(shiftX, shiftY, t - kBendOverlap * r);
            turn(s);
        }
        drawHalfTube(s, r, t);
    }
}

// One byte per character, so that a byte can index both the 256 metrics and the display lists.
std::string cp1251(std::string_view text) {
    return text::fromUtf8(text::CodePage::Cp1251, text);
}

// The complement is 255 minus each channel: {0, 128, 0} becomes {255, 127, 255}. The casts are
// needed because ~ works on int.
Rgb inverse(Rgb c) {
    return {std::uint8_t(~c.r), std::uint8_t(~c.g), std::uint8_t(~c.b)};
}

// The corners run counter-clockwise when x0 < x1 and y0 < y1. It only emits vertices, so the
// caller must have begun Quads.
void quad(DrawSink& s, double x0, double y0, double x1, double y1, double z) {
    s.vertex(x0, y0, z);
    s.vertex(x1, y0, z);
    s.vertex(x1, y1, z);
    s.vertex(x0, y1, z);
}

} // namespace

bool isDirection(int dir) {
    return dir == 0 || dir == 90 || dir == 180 || dir == 270;
}

// The columns are the images of the local axes: x goes to world +y, y to world +z and z to world
// +x. The other three directions keep y on +z and turn x and z in the plane, so local +x stays on
// the left of the run.
void placeDir0(DrawSink& s, double x, double y) {
    mult(s, {0, 1, 0, 0, 0, 0, 1, 0, 1, 0, 0, 0, x, y, 0, 1});
}

void placeDir90(DrawSink& s, double x, double y) {
    mult(s, {-1, 0, 0, 0, 0, 0, 1, 0, 0, 1, 0, 0, x, y, 0, 1});
}

void placeDir180(DrawSink& s, double x, double y) {
    mult(s, {0, -1, 0, 0, 0, 0, 1, 0, -1, 0, 0, 0, x, y, 0, 1});
}

void placeDir270(DrawSink& s, double x, double y) {
    mult(s, {1, 0, 0, 0, 0, 0, 1, 0, 0, -1, 0, 0, x, y, 0, 1});
}

// For another angle it multiplies nothing and returns false. The shapes here test isDirection
// before they push a matrix and so can ignore the result.
bool placeDir(DrawSink& s, int dir, double x, double y) {
    switch (dir) {
    case 0:
        placeDir0(s, x, y);
        return true;
    case 90:
        placeDir90(s, x, y);
        return true;
    case 180:
        placeDir180(s, x, y);
        return true;
    case 270:
        placeDir270(s, x, y);
        return true;
    }
    return false;
}

// Tips the local z axis towards +x, the left of the run; tiltRight10 tips it towards -x and
// tiltUp10 towards -y.
void tiltLeft10(DrawSink& s) {
    mult(s, {kCos10, 0, -kSin10, 0, 0, 1, 0, 0, kSin10, 0, kCos10, 0, 0, 0, 0, 1});
}

void tiltRight10(DrawSink& s) {
    mult(s, {kCos10, 0, kSin10, 0, 0, 1, 0, 0, -kSin10, 0, kCos10, 0, 0, 0, 0, 1});
}

void tiltUp10(DrawSink& s) {
    mult(s, {1, 0, 0, 0, 0, kCos10, kSin10, 0, 0, -kSin10, kCos10, 0, 0, 0, 0, 1});
}

void turnLeft90(DrawSink& s) {
    mult(s, {0, 0, -1, 0, 0, 1, 0, 0, 1, 0, 0, 0, 0, 0, 0, 1});
}

void turnRight90(DrawSink& s) {
    mult(s, {0, 0, 1, 0, 0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 0, 1});
}

// A half turn about z: x and y change sign and z stays.
void turnHalf(DrawSink& s) {
    mult(s, {-1, 0, 0, 0, 0, -1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1});
}

void drawHalfTube(DrawSink& s, double r, double length) {
    if (r > 0)
        halfTubeProfile(s, r, length, 1);
}

// Only r1 is tested, so r0 may be 0 for a pointed start. The normals are those of a straight tube
// and leave out the slope.
void drawHalfCone(DrawSink& s, double r0, double r1, double length) {
    if (r1 <= 0)
        return;
    s.begin(Primitive::QuadStrip);
    s.normal(-1, 0, 0);
    s.vertex(-r0, 0, 0);
    s.vertex(-r1, 0, length);
    s.normal(0, 1, 0);
    s.vertex(0, r0, 0);
    s.vertex(0, r1, length);
    s.normal(1, 0, 0);
    s.vertex(r0, 0, 0);
    s.vertex(r1, 0, length);
    s.end();
}

void drawPipeRun(DrawSink& s, double x, double y, double& endX, double& endY, double r, int dir,
                 double length) {
    pipeRun(s, x, y, endX, endY, r, dir, length, false);
}

void drawPipeRunBack(DrawSink& s, double x, double y, double& endX, double& endY, double r, int dir,
                     double length) {
    pipeRun(s, x, y, endX, endY, r, dir, length, true);
}

void drawConnectorBody(DrawSink& s, double x, double y, double r, double length, int dir) {
    if (r <= 0 || !isDirection(dir))
        return;
    s.pushMatrix();
    placeDir(s, dir, x, y);
    drawHalfTube(s, r, length);
    drawHalfTube(s, 2 * r, 0.2 * length);
    // Starts half a radius before the end, so the collar finishes flush with the body.
    collarAt(s, r, length - 0.5 * r, 0.5 * r);
    s.popMatrix();
}

// Chainable like the pipe run, with dir changed as well: position and direction come out as the
// start of the next piece, and dir is 0, 90, 180 or 270 again. A rejected call changes none of
// them.
void drawElbow(DrawSink& s, double x, double y, double& endX, double& endY, double r, int& dir, bool right,
               double length) {
    if (r <= 0 || !isDirection(dir))
        return;
    // Sized so that the ten outer edges reach about `length` along both directions. For length 3,
    // t is about 0.48, and the cosines of 0 to 90 degrees in steps of 10 sum to about 6.2, which
    // gives 3.
    const double t = length * kBendChord * kSin10;
    // The centre line runs r inside the outer edge, so it reaches only length - r each way.
    const double d = length - r;
    s.pushMatrix();
    placeDir(s, dir, x, y);
    drawHalfTube(s, 1.4 * r, t);
    if (right)
        bendChain(s, r, t, kBendShift * r, 0, tiltRight10);
    else
        bendChain(s, r, t, -kBendShift * r, 0, tiltLeft10);
    // bendChain leaves the frame at the start of its last segment, already turned by nine tilts or
    // 90 degrees, so this collar wraps that segment.
    drawHalfTube(s, 1.4 * r, t);
    s.popMatrix();
    // Adding 360 before the remainder keeps it positive: a right turn from 0 gives -90, then 270.
    const int newDir = ((right ? dir - 90 : dir + 90) + 360) % 360;
    endX = x;
    endY = y;
    advance(endX, endY, dir, d);
    advance(endX, endY, newDir, d);
    dir = newDir;
}

// The main run is 2a long and the branch leaves its middle with length a, so the three ends lie a
// from the junction. The collars at the far ends start 0.5r early to finish flush.
void drawTee(DrawSink& s, double x, double y, double r, int dir, double a, bool right) {
    if (r <= 0 || !isDirection(dir))
        return;
    s.pushMatrix();
    placeDir(s, dir, x, y);
    drawHalfTube(s, 1.4 * r, 0.5 * r);
    drawHalfTube(s, r, 2 * a);
    collarAt(s, r, 2 * a - 0.5 * r, 0.5 * r);
    s.translate(0, 0, a);
    if (right)
        turnRight90(s);
    else
        turnLeft90(s);
    drawHalfTube(s, r, a);
    collarAt(s, r, a - 0.5 * r, 0.5 * r);
    s.popMatrix();
}

namespace {

// A square pyramid with its apex on the stem axis at z and its base, a square
// of side `side`, standing at local x = baseX.
void drawValveWing(DrawSink& s, double z, double baseX, double side) {
    // p[0] goes to local y and p[1] is added to z, so the base stands square to the x axis. The
    // sides take neighbouring corners, and the % 4 joins the last to the first.
    const double h = side / 2;
    const double corners[4][2] = {{-h, -h}, {h, -h}, {h, h}, {-h, h}};
    s.begin(Primitive::Triangles);
    for (int i = 0; i < 4; ++i) {
        const auto& p = corners[i];
        const auto& q = corners[(i + 1) % 4];
        s.vertex(baseX, p[0], z + p[1]);
        s.vertex(baseX, q[0], z + q[1]);
        s.vertex(0, 0, z);
    }
    s.end();
    s.begin(Primitive::Quads);
    for (const auto& p : corners)
        s.vertex(baseX, p[0], z + p[1]);
    s.end();
}

} // namespace

void drawValveBody(DrawSink& s, double x, double y, double r, int dir) {
    if (r <= 0 || !isDirection(dir))
        return;
    drawTee(s, x, y, r, dir, 3 * r, false);
    const int headDir = (dir + 90) % 360;
    // The end of the tee's branch, where the head starts. With x = y = 0, r = 1 and dir 0 the
    // branch leaves at (3, 0) and the head stands at (3, 3), pointing along 90.
    double hx = x, hy = y;
    advance(hx, hy, dir, 3 * r);
    advance(hx, hy, headDir, 3 * r);
    s.pushMatrix();
    placeDir(s, headDir, hx, hy);
    drawHalfTube(s, 0.5 * r, r);
    for (double side : {-0.77, 0.77}) {
        s.translate(side * r, 0, 0);
        drawHalfTube(s, 0.125 * r, 0.75 * r);
        s.translate(-side * r, 0, 0);
    }
    // With a side of 0.5r the wings cover 0.21r to 0.71r along the stem, within the 0.75r of the
    // thin side tubes.
    const double z = (0.75 - 0.29) * r;
    drawValveWing(s, z, -1.02 * r, 0.5 * r);
    drawValveWing(s, z, 1.02 * r, 0.5 * r);
    s.popMatrix();
}

void drawHandwheel(DrawSink& s, double x, double y, double r, double stem, double k, int start, int dir,
                   int n) {
    if (r <= 0 || stem <= 0 || k == 0 || n <= 0 || !isDirection(dir))
        return;
    s.pushMatrix();
    // The spindle stands to the left of the pipe, hence dir + 90. It is stem / k long, while the
    // wheel itself has radius stem.
    placeDir(s, (dir + 90) % 360, x, y);
    drawHalfTube(s, r / 4, stem / k);
    s.translate(0, 0, stem / k);
    drawHalfTube(s, r / 2, 0.1 * stem);
    // n = 4 gives a step of 90 and spokes at start, +90, +180 and +270. Above 360 spokes the
    // division gives 0, and without the max the loop would not end.
    const int step = std::max(1, 360 / n);
    for (int offset = 0; offset < 360; offset += step) {
        int angle = start + offset;
        if (angle >= 360)
            angle -= 360;
        if (angle < 0)
            angle += 360;
        // The spoke: out along the wheel, turned back towards the axis.
        s.pushMatrix();
        // Half the hub's height of 0.1 stem, so the spokes sit at its middle. The push around each
        // spoke keeps its rotations from adding to the next one's.
        s.translate(0, 0, 0.05 * stem);
        s.rotate(angle, 0, 0, 1);
        s.translate(stem, 0, 0);
        s.rotate(-90, 0, 1, 0);
        s.cylinder(0.15 * stem, stem / 15, stem, 4, 1);
        s.popMatrix();
    }
    s.popMatrix();
}

void drawHexNut(DrawSink& s, double x, double y, int dir, double size, double k) {
    if (size <= 0 || k == 0 || (dir != 0 && dir != 180))
        return;
    // The corners are 2a from the centre and the flat sides `size` from it: for size 1.732, a is 1
    // and the corners lie at distance 2.
    const double a = size * kInvSqrt3;
    const double corners[6][2] = {{size, -a}, {size, a}, {0, 2 * a}, {-size, a}, {-size, -a}, {0, -2 * a}};
    const double z = size / k;
    s.pushMatrix();
    placeDir(s, dir, x, y);
    s.begin(Primitive::Polygon);
    for (const auto& c : corners)
        s.vertex(c[0], c[1], z);
    s.end();
    s.begin(Primitive::QuadStrip);
    // Seven steps for six corners; the last repeats the first to close the strip.
    for (int i = 0; i <= 6; ++i) {
        const auto& c = corners[i % 6];
        s.vertex(c[0], c[1], z);
        s.vertex(c[0], c[1], 0);
    }
    s.end();
    s.popMatrix();
}

void drawRadiator(DrawSink& s, double x, double y, double r, int n, double length, double gap) {
    if (r <= 0 || n <= 0)
        return;
    double ex = 0, ey = 0;
    // The headers start 0.5r in because the left nuts, r / 2 thick and facing 180, fill the space
    // from x to x + 0.5r.
    drawPipeRun(s, x + 0.5 * r, y, ex, ey, 2 * r, 0, length);
    drawPipeRun(s, x + 0.5 * r, y - 15 * r, ex, ey, 2 * r, 0, length);
    const double t = 3 * r * kBendChord * kSin10;
    for (int i = 0; i < n; ++i) {
        const double xi = x + 3 * r + (2 * r + gap) * i;
        s.pushMatrix();
        // A section starts at the front of the lower header and heads out of the plane. The half
        // turn makes local -y point up, so tiltUp10 bends it upwards. The second bend turns it
        // back into the upper header. The two bends rise 2r each, which with the straight 11r
        // makes the 15r between headers.
        s.translate(xi, y - 15 * r, 2 * r);
        turnHalf(s);
        drawHalfTube(s, 1.4 * r, t);
        bendChain(s, r, t, 0, kBendShift * r, tiltUp10);
        drawHalfTube(s, 1.4 * r, t);
        // Moves from the start of the bend's last segment to its end before the straight part
        // begins.
        s.translate(0, 0, t);
        drawHalfTube(s, r, 11 * r);
        s.translate(0, 0, 11 * r);
        drawHalfTube(s, 1.4 * r, t);
        bendChain(s, r, t, 0, kBendShift * r, tiltUp10);
        drawHalfTube(s, 1.4 * r, t);
        s.popMatrix();
    }
    for (double hy : {y, y - 15 * r}) {
        drawHexNut(s, x + 0.5 * r + length, hy, 0, r, 2);
        drawHexNut(s, x + 0.5 * r, hy, 180, r, 2);
    }
}

void drawPump(DrawSink& s, Rgb onColour, Rgb offColour, double x, double y, double r, int dir, double length,
              bool on) {
    if (r <= 0 || (dir != 0 && dir != 180))
        return;
    // dir 180 only shifts the start of the drawing and does not mirror it: with length 10 and r 1,
    // (100, 50) becomes (80, 54).
    const double bx = dir == 180 ? x - 2 * length : x;
    const double by = dir == 180 ? y + 4 * r : y;
    const double L = length;
    double ex = 0, ey = 0;
    drawPipeRunBack(s, bx, by, ex, ey, r, 180, L);
    // The pipes meet the casing as tangents: their axes pass 2r below and 2r left of its centre,
    // so their outer sides touch its radius of 3r.
    const double vx = bx - L - 2 * r, vy = by + L + 2 * r;
    drawPipeRunBack(s, vx, vy, ex, ey, r, 270, L);
    for (auto [px, py, pdir] : {std::tuple{bx, by, 180}, std::tuple{vx, vy, 270}}) {
        s.pushMatrix();
        placeDir(s, pdir, px, py);
        s.cylinder(1.4 * r, 1.4 * r, 0.1 * L, 4, 1);
        s.popMatrix();
    }
    const double cx = bx - L, cy = by + 2 * r;
    s.pushMatrix();
    s.translate(cx, cy, -0.25 * L);
    s.cylinder(3 * r, 3 * r, 0.25 * L, 18, 1);
    s.translate(0, 0, 0.25 * L);
    s.disk(0, 3 * r, 18, 1);
    s.translate(0, 0, 0.5);
    s.disk(0, 0.5 * r, 18, 1);
    s.popMatrix();

    s.saveState(SavedState::Ambient);
    s.saveState(SavedState::Colour);
    // The fills lie in layers: 0.1 in the open pipes, 0.15 for the disc on the casing face at 0
    // and 0.5 for the hub. The disc's 2.5r leaves a rim of 0.5r showing. The saves are undone in
    // reverse order below, so that the colour and light do not reach the next shape.
    s.ambientLight(0, 0, 0, 1);
    s.colour(on ? onColour : offColour);
    s.pushMatrix();
    s.translate(cx, cy, 0.15);
    s.disk(0, 2.5 * r, 18, 1);
    s.popMatrix();
    s.normal(0, 0, 1);
    s.begin(Primitive::Quads);
    quad(s, bx - L, by - 0.5 * r, bx, by + 0.5 * r, 0.1);
    quad(s, vx - 0.5 * r, vy - L, vx + 0.5 * r, vy, 0.1);
    s.end();
    s.restoreState(SavedState::Colour);
    s.restoreState(SavedState::Ambient);
}

void drawNozzle(DrawSink& s, Rgb inletColour, Rgb jetColour, double x, double y, double r) {
    if (r <= 0)
        return;
    double ex = 0, ey = 0;
    // Back halves are used so that the fills at z = 0.1 show inside the open pipes. The inlet pipe
    // rises 5r and ends on the main axis at x + 5r.
    drawPipeRunBack(s, x, y, ex, ey, r, 0, 15 * r);
    drawPipeRunBack(s, x + 5 * r, y - 5 * r, ex, ey, r, 90, 5 * r);
    for (auto [px, py, pdir] :
         {std::tuple{x, y, 0}, std::tuple{x + 14.5 * r, y, 0}, std::tuple{x + 5 * r, y - 5 * r, 90}}) {
        s.pushMatrix();
        placeDir(s, pdir, px, py);
        s.cylinder(1.4 * r, 1.4 * r, 0.5 * r, 4, 1);
        s.popMatrix();
    }
    s.saveState(SavedState::Ambient);
    s.saveState(SavedState::Colour);
    s.saveState(SavedState::LineWidth);
    s.ambientLight(0, 0, 0, 1);
    s.normal(0, 0, 1);
    const double z = 0.1;
    const double ix = x + 5 * r;
    s.colour(inletColour);
    s.begin(Primitive::Polygon);
    s.vertex(ix - 0.8 * r, y - 5 * r, z);
    s.vertex(ix + 0.8 * r, y - 5 * r, z);
    s.vertex(ix + 0.8 * r, y - r, z);
    s.vertex(ix + 0.24 * r, y - 0.24 * r, z);
    s.vertex(ix - 0.24 * r, y - 0.24 * r, z);
    s.vertex(ix - 0.8 * r, y - r, z);
    s.end();
    s.colour(jetColour);
    // Narrowing and then widening makes a concave outline, so it is pieced together from convex
    // parts: this one narrows from 0.8r to 0.24r either side of the axis, a quad carries on
    // through the throat, and the last widens to 0.9r at 15r.
    s.begin(Primitive::Polygon);
    s.vertex(x, y - 0.8 * r, z);
    s.vertex(x + 3 * r, y - 0.8 * r, z);
    s.vertex(x + 4.5 * r, y - 0.24 * r, z);
    s.vertex(x + 4.5 * r, y + 0.24 * r, z);
    s.vertex(x + 3 * r, y + 0.8 * r, z);
    s.vertex(x, y + 0.8 * r, z);
    s.end();
    s.begin(Primitive::Quads);
    quad(s, x + 4 * r, y - 0.24 * r, x + 5 * r, y + 0.24 * r, z);
    s.vertex(x + 5 * r, y - 0.24 * r, z);
    s.vertex(x + 15 * r, y - 0.9 * r, z);
    s.vertex(x + 15 * r, y + 0.9 * r, z);
    s.vertex(x + 5 * r, y + 0.24 * r, z);
    s.end();
    s.colour(Rgb{0, 0, 0});
    s.lineWidth(r);
    s.begin(Primitive::Lines);
    for (double side : {-1.0, 1.0}) {
        s.vertex(x + 3 * r, y + side * 0.8 * r, 0.2);
        s.vertex(x + 4.5 * r, y + side * 0.24 * r, 0.2);
    }
    s.end();
    s.restoreState(SavedState::LineWidth);
    s.restoreState(SavedState::Colour);
    s.restoreState(SavedState::Ambient);
}

namespace {

// A collar and a run of 3r from (x, y) along dir.
void stub(DrawSink& s, double x, double y, double r, int dir) {
    s.pushMatrix();
    placeDir(s, dir, x, y);
    drawHalfTube(s, 1.4 * r, 0.5 * r);
    drawHalfTube(s, r, 3 * r);
    s.popMatrix();
}

} // namespace

void drawAirHeater(DrawSink& s, double x, double y, double r, int n, double w) {
    if (r <= 0 || n <= 0 || w <= 0)
        return;
    // A square loop of side w hangs under the inlet, its left side 3r left of
    // the inlet; the outlet leaves its bottom 3r short of its right side, so
    // that the heater fills its element's bounds and meets both its ports.
    // The loop's corners are bends of size r and radius r/4.
    const double left = x - 3 * r;
    const double top = y - 3 * r, bottom = top - w;
    // The reach of an elbow of size r and radius r / 4, as drawElbow computes it. With r = 4 and w
    // = 30 it is 3, so the sides between two bends are 24 long.
    const double d = 0.75 * r;
    stub(s, x, y, r, 270);
    double ex = 0, ey = 0;
    int dir = 0;
    drawPipeRun(s, left, top, ex, ey, r, 0, w - d);
    // Four right turns take dir through 270, 180 and 90 back to 0. ex, ey and dir pass from call
    // to call, so the order of the runs and elbows matters.
    drawElbow(s, ex, ey, ex, ey, r / 4, dir, true, r);
    drawPipeRun(s, ex, ey, ex, ey, r / 4, dir, w - 2 * d);
    drawElbow(s, ex, ey, ex, ey, r / 4, dir, true, r);
    drawPipeRun(s, ex, ey, ex, ey, r, dir, w - 2 * d);
    drawElbow(s, ex, ey, ex, ey, r / 4, dir, true, r);
    drawPipeRun(s, ex, ey, ex, ey, r / 4, dir, w - 2 * d);
    drawElbow(s, ex, ey, ex, ey, r / 4, dir, true, r);
    // n bars and n - 1 gaps of equal width fill w exactly. For n = 3 and w = 30 a stripe is 6,
    // with bars at 0 to 6, 12 to 18 and 24 to 30.
    const double stripe = w / (2 * n - 1);
    s.normal(0, 0, 1);
    s.begin(Primitive::Quads);
    for (int i = 0; i < n; ++i)
        quad(s, left + 2 * i * stripe, bottom, left + (2 * i + 1) * stripe, top, 0.5 * r);
    s.end();
    s.pushMatrix();
    s.translate(left + w / 2, (top + bottom) / 2, 2 * r);
    s.disk(0, r, 14, 1);
    s.popMatrix();
    // Drawn from the port upwards, so that the collar sits at the outer end and the run ends on
    // the loop's bottom.
    stub(s, x + w - 6 * r, bottom - 3 * r, r, 90);
}

void drawWaterHeater(DrawSink& s, double x, double y, double r, double len, double d) {
    if (r <= 0 || len <= 0)
        return;
    stub(s, x, y, r, 270);
    // The 10-degree chord at an outer radius of 3r. The coil's centre line then has radius 2r, and
    // its half circle spans the 4r between the two bundles.
    const double t = 3 * r * kSin10;
    for (double by : {y - 3 * r, y - 7 * r}) {
        s.pushMatrix();
        placeDir0(s, x, by);
        drawHalfTube(s, 1.4 * r, 0.5 * r);
        // Shortened by 5.5r for the cone of 2.5r and the space after it: the cone ends at len -
        // 3r, level with the return pipes.
        drawHalfTube(s, r, len - 5.5 * r);
        s.translate(0, 0, len - 5.5 * r);
        drawHalfTube(s, 1.4 * r, 0.5 * r);
        drawHalfCone(s, r, 2 * r, 2.5 * r);
        s.translate(0, 0, 2.5 * r);
        drawHalfTube(s, 2.8 * r, 0.5 * r);
        s.popMatrix();
    }
    // The return pipes inside the shell, of the inner radius, with collars.
    double ex = 0, ey = 0;
    for (double by : {y - 4.5 * r, y - 5.5 * r}) {
        drawPipeRun(s, x, by, ex, ey, d, 0, len - 3 * r);
        s.pushMatrix();
        placeDir0(s, x, by);
        drawHalfTube(s, 1.4 * d, 0.5 * r);
        s.popMatrix();
    }
    // The coil turns the upper bundle back into the lower one.
    s.pushMatrix();
    placeDir180(s, x, y - 3 * r);
    // Nineteen segments have eighteen tilts between them, which is 180 degrees.
    for (int i = 0; i < 19; ++i) {
        if (i > 0) {
            s.translate(kBendShift * r, 0, t - kBendOverlap * r);
            tiltLeft10(s);
        }
        drawHalfTube(s, r, t);
    }
    s.popMatrix();
}

void drawGaugeBody(DrawSink& s, double x, double y, double c, double d, double e) {
    if (c <= 0 || d <= 0)
        return;
    // Half widths and heights of the right side from top to bottom. The strip mirrors them at x,
    // so the body stays symmetric.
    const double outline[7][2] = {{0.8 * c, d},      {0.95 * c, 0.95 * d}, {c, 0.8 * d}, {c, -0.5 * d},
                                  {2 * e, -0.7 * d}, {e, -0.9 * d},        {e, -d}};
    s.saveState(SavedState::Colour);
    s.colour(Rgb{0, 0, 0});
    s.begin(Primitive::QuadStrip);
    for (const auto& p : outline) {
        s.vertex(x - p[0], y + p[1], 0);
        s.vertex(x + p[0], y + p[1], 0);
    }
    s.end();
    s.begin(Primitive::Lines);
    s.vertex(x, y + 0.7 * d, 0.2);
    s.vertex(x, y - 0.4 * d, 0.2);
    for (int k = -1; k <= 3; ++k) {
        s.vertex(x - 0.4 * c, y + 0.2 * d * k, 0.2);
        s.vertex(x + 0.4 * c, y + 0.2 * d * k, 0.2);
    }
    s.end();
    // Restored before the plate, which is therefore drawn in the caller's colour. It lies at 0.1,
    // between the black body at 0 and the marks at 0.2.
    s.restoreState(SavedState::Colour);
    s.begin(Primitive::Quads);
    quad(s, x - 0.7 * c, y - 0.5 * d, x + 0.7 * c, y + 0.8 * d, 0.1);
    s.end();
}

void drawSelectionFrame(DrawSink& s, const LabelRect& b) {
    // y grows upwards, so the bottom is the top minus the height. The corner squares of 0.6 are
    // centred on the corners of the frame, which runs 0.3 outside the label.
    const double left = b.left, right = b.left + b.width, top = b.top, bottom = b.top - b.height;
    const double z = 0.3;
    s.begin(Primitive::LineStrip);
    s.vertex(left - 0.3, top + 0.3, z);
    s.vertex(right + 0.3, top + 0.3, z);
    s.vertex(right + 0.3, bottom - 0.3, z);
    s.vertex(left - 0.3, bottom - 0.3, z);
    s.vertex(left - 0.3, top + 0.3, z);
    s.end();
    s.begin(Primitive::Quads);
    quad(s, left - 0.6, top, left, top + 0.6, z);
    quad(s, right, top, right + 0.6, top + 0.6, z);
    quad(s, right, bottom - 0.6, right + 0.6, bottom, z);
    quad(s, left - 0.6, bottom - 0.6, left, bottom, z);
    s.end();
}

// Emits three bare vertices, so the caller must have begun Triangles and can put several arrows
// into one batch.
void emitPortArrow(DrawSink& s, int x, int y, double r, int dir) {
    if (r <= 0 || !isDirection(dir))
        return;
    // The length is cut to whole units and also serves as the z level: r = 1.7 gives 3 for both.
    const double a = std::trunc(2 * r);
    // The triangle of direction 0 turned by dir: (u, v) -> world offsets.
    const double local[3][2] = {{0, r}, {a, 0}, {0, -r}};
    for (const auto& p : local) {
        double dx = p[0], dy = p[1];
        switch (dir) {
        case 90:
            dx = -p[1];
            dy = p[0];
            break;
        case 180:
            dx = -p[0];
            dy = -p[1];
            break;
        case 270:
            dx = p[1];
            dy = -p[0];
            break;
        }
        s.vertex(x + dx, y + dy, a);
    }
}

LabelRect measureText(const OutlineFont& font, int x, int y, std::string_view text) {
    double w = 0, h = 0;
    // The byte has to be unsigned, or the Cyrillic half of the code page could give negative
    // indices.
    for (unsigned char b : cp1251(text)) {
        w += font.metrics[b].cellIncX;
        h = std::max(h, font.metrics[b].originY);
    }
    const double blank = font.metrics[' '].cellIncX;
    // One blank of margin on either side and twice the tallest glyph in height. Advances summing
    // to 1.5 with a blank of 0.25 and a scale of 2.4 give 3.6 + 1.2 = 4.8, rounded to 5. An empty
    // text is two blanks wide and 0 high.
    return {x, y, text::roundHalfAway(w * font.scaleX + 2 * font.scaleX * blank),
            text::roundHalfAway(2 * h * font.scaleY)};
}

void drawText3D(DrawSink& s, const OutlineFont& font, std::optional<Rgb> textColour,
                std::optional<Rgb> backColour, bool boxed, double x, double y, double z,
                std::string_view text) {
    const Rgb ink = textColour.value_or(font.colour);
    const LabelRect m = measureText(font, 0, 0, text);
    const double W = m.width, H = m.height;
    const double C = H / 4;
    s.saveState(SavedState::Colour);
    s.normal(0, 0, 1);
    if (boxed) {
        s.colour(backColour.value_or(inverse(ink)));
        const double zb = z - 0.1;
        const double x0 = x, x1 = x + W, y0 = y - H, y1 = y;
        s.begin(Primitive::TriangleFan);
        s.vertex((x0 + x1) / 2, (y0 + y1) / 2, zb);
        // Each corner through four points, counter-clockwise round the box.
        const double offsets[4][2] = {{C, 0}, {C / 2, C / 5}, {C / 5, C / 2}, {0, C}};
        // From corner to corner the roles of o[0] and o[1] swap, so that the points keep running
        // counter-clockwise. The vertex after the loops repeats the first rim point to close the
        // fan.
        for (const auto& o : offsets) // lower left
            s.vertex(x0 + o[1], y0 + o[0], zb);
        for (const auto& o : offsets) // lower right
            s.vertex(x1 - o[0], y0 + o[1], zb);
        for (const auto& o : offsets) // upper right
            s.vertex(x1 - o[1], y1 - o[0], zb);
        for (const auto& o : offsets) // upper left
            s.vertex(x0 + o[0], y1 - o[1], zb);
        s.vertex(x0, y0 + C, zb);
        s.end();
    }
    s.colour(ink);
    s.pushMatrix();
    // The base line lies 3/4 of H below the top. Glyphs take up to H / 2, which leaves a quarter
    // above and below: for H = 8 they stand between y - 6 and y - 2.
    s.translate(x + font.metrics[' '].cellIncX * font.scaleX, y - C - H / 2, z);
    s.scale(font.scaleX, font.scaleY, font.scaleZ);
    s.saveState(SavedState::ListBase);
    s.listBase(font.listBase);
    s.callLists(cp1251(text));
    s.restoreState(SavedState::ListBase);
    s.popMatrix();
    s.restoreState(SavedState::Colour);
}

void drawLeaderLabel(DrawSink& s, const OutlineFont& font, std::optional<Rgb> textColour,
                     std::optional<Rgb> backColour, double ax, double ay, double z, double x, double y,
                     std::string_view text) {
    const LabelRect m = measureText(font, 0, 0, text);
    const double cx = x + m.width / 2.0, cy = y - m.height / 2.0;
    s.saveState(SavedState::Colour);
    s.colour(backColour.value_or(inverse(textColour.value_or(font.colour))));
    s.begin(Primitive::Triangles);
    // Two thin triangles from the anchor to the label's centre, one with a level base and one with
    // an upright base, so the leader keeps some width whichever way it runs. It has the colour and
    // depth of the box and merges with it.
    s.vertex(ax, ay, z - 0.1);
    s.vertex(cx - 0.5, cy, z - 0.1);
    s.vertex(cx + 0.5, cy, z - 0.1);
    s.vertex(ax, ay, z - 0.1);
    s.vertex(cx, cy - 0.5, z - 0.1);
    s.vertex(cx, cy + 0.5, z - 0.1);
    s.end();
    s.restoreState(SavedState::Colour);
    drawText3D(s, font, textColour, backColour, true, x, y, z, text);
}

LabelRect placeValueLabel(const OutlineFont& font, double size, int dir, double& x, double& y,
                          std::string_view text) {
    const LabelRect m = measureText(font, static_cast<int>(x), static_cast<int>(y), text);
    const double W = m.width, H = m.height;
    switch (dir) {
    case 0:
    case 90:
        x += size / 8;
        // y is the label's top, so adding H puts its bottom `size` above the point. With size 8, W
        // = 10 and H = 4 at (100, 50), dir 0 gives (101, 62), 180 gives (89, 62) and 270 gives
        // (101, 42).
        y += size + H;
        break;
    case 180:
        x += -size / 8 - W;
        y += size + H;
        break;
    case 270:
        x += size / 8;
        y -= size;
        break;
    default:
        return m;
    }
    // Cut to whole units so that the caller's x and y match the returned rectangle. An unknown
    // direction returns earlier and leaves x and y alone.
    x = std::trunc(x);
    y = std::trunc(y);
    return {static_cast<int>(x), static_cast<int>(y), m.width, m.height};
}

} // namespace pelta::substation
