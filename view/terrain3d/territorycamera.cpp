/*
 * Turns the state of a territory camera and the extents of a scene into a projection and a
 * model-view matrix, and runs the same arithmetic in reverse use to find what lies under the
 * mouse. Key and drag functions change the camera; the matrix functions read it afresh on each
 * call and keep nothing. A Projector holds the product of the two matrices, and a pick hands that
 * product to the scene's block trees and also projects the candidates with it, so both see the
 * same pixels. A Projector built before a camera move or resize therefore still answers for the
 * old view.
 */
#include "view/terrain3d/territorycamera.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

#include "gis/core/segmentgeometry.h"
#include "platform/text/numtext.h"

namespace pelta::terrain3d {

namespace {

constexpr Matrix4 kIdentity{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

Matrix4 translation(double x, double y, double z) {
    Matrix4 m = kIdentity;
    m[12] = x;
    m[13] = y;
    m[14] = z;
    return m;
}

// As glRotate: `degrees` about the axis (x, y, z), normalised.
Matrix4 rotation(double degrees, double x, double y, double z) {
    // The axis must not be the zero vector, as its length is the divisor.
    const double length = std::sqrt(x * x + y * y + z * z);
    x /= length;
    y /= length;
    z /= length;
    const double radians = degrees * std::numbers::pi / 180.0;
    const double c = std::cos(radians), s = std::sin(radians), t = 1.0 - c;
    return {x * x * t + c,
            y * x * t + z * s,
            x * z * t - y * s,
            0,
            x * y * t - z * s,
            y * y * t + c,
            y * z * t + x * s,
            0,
            x * z * t + y * s,
            y * z * t - x * s,
            z * z * t + c,
            0,
            0,
            0,
            0,
            1};
}

Matrix4 scaling(double s) {
    Matrix4 m = kIdentity;
    m[0] = m[5] = m[10] = s;
    return m;
}

// The value as GL receives it from a call taking floats.
double single(double value) {
    // The cast to float rounds and the cast back keeps the rounded value, so later products run in
    // double on what GL would have been given.
    return static_cast<double>(static_cast<float>(value));
}

} // namespace

std::string TerritoryCamera::text() const {
    return text::formatC("%g %g %g, %g %g", panX, panY, panZ, turn, tilt);
}

// Pan keys move by the caller's step, arrow keys by a fixed angle. The angles are not wrapped;
// they reach the view through sine and cosine, so a turn of 380 looks like 20.
void applyKey(TerritoryCamera& camera, CameraKey key, double step) {
    switch (key) {
    case CameraKey::PageUp:
        camera.panZ -= step;
        break;
    case CameraKey::PageDown:
        camera.panZ += step;
        break;
    case CameraKey::Home:
        camera.home();
        break;
    case CameraKey::Left:
        camera.turn -= TerritoryCamera::kAngleStep;
        break;
    case CameraKey::Right:
        camera.turn += TerritoryCamera::kAngleStep;
        break;
    case CameraKey::Up:
        camera.tilt += TerritoryCamera::kAngleStep;
        break;
    case CameraKey::Down:
        camera.tilt -= TerritoryCamera::kAngleStep;
        break;
    case CameraKey::A:
        camera.panX -= step;
        break;
    case CameraKey::D:
        camera.panX += step;
        break;
    case CameraKey::S:
        camera.panY -= step;
        break;
    case CameraKey::W:
        camera.panY += step;
        break;
    }
}

// A scene 1000 units wide gives a step of 25. A scene of no width gives 0, and the pan keys then
// leave the camera in place.
double panStep(const TerritoryScene& scene) {
    return (scene.extents().xmax - scene.extents().xmin) * 0.025;
}

// One pixel is one degree. Dragging from (100, 50) to (90, 60) adds 10 to the turn and 10 to the
// tilt.
void dragTurn(TerritoryCamera& camera, int lastX, int lastY, int x, int y) {
    camera.turn += lastX - x;
    camera.tilt -= lastY - y;
}

// The division is between integers, so a move of 7 pixels pans by 3, one of −7 by −3, and a single
// pixel by nothing.
void dragPan(TerritoryCamera& camera, int lastY, int y) {
    camera.panZ += (lastY - y) / 2;
}

OrthoBox projectionBox(const TerritoryScene& scene, int width, int height) {
    OrthoBox box;
    // The width divides below, so the box is returned with valid still false.
    if (width <= 0)
        return box;
    const SceneExtents& e = scene.extents();
    const auto centre = scene.centre();
    double left = e.xmin, right = e.xmax;
    double span = e.xmax - e.xmin;
    // One placed node or none: a unit half-width about the centre instead of a box of no width.
    if (!(span > 0.0)) {
        left = centre[0] - 1.0;
        right = centre[0] + 1.0;
        span = 2.0;
    }
    // The height follows the client's proportions, so a scene unit covers as many pixels upwards
    // as across: a span of 1000 in 800 × 400 gives a half-height of 250.
    const double half = span * height / width * 0.5;
    // The width, or the top level divided once more by the divisor when that
    // is larger; but never less than the levels (display units) plus the
    // width, so that a scene higher than wide is not cut off in depth.
    const double extent = std::max(e.xmax - e.xmin, e.ymax - e.ymin);
    double depth = std::max(extent, e.zmax / scene.divisor());
    depth = std::max(depth, std::max(std::abs(e.zmin), std::abs(e.zmax)) + extent);
    // With all extents at the origin the depth comes out as 0, and the projection matrix divides
    // by twice this value.
    if (!(depth > 0.0))
        depth = 1.0;
    // Near and far lie symmetrically about 0, so geometry on both sides of the eye plane stays
    // inside the box.
    box = {left, right, centre[1] - half, centre[1] + half, -depth, depth, true};
    return box;
}

Matrix4 projectionMatrix(const TerritoryScene& scene, int width, int height) {
    Matrix4 ortho = kIdentity;
    const OrthoBox box = projectionBox(scene, width, height);
    if (box.valid) {
        const double w = box.right - box.left, h = box.top - box.bottom, d = box.farPlane - box.nearPlane;
        // Each run of four values is a column. Left maps to −1 and right to 1: for 100 to 300 the
        // factor is 0.01 and the shift −2, so x = 100 gives −1.
        ortho = {2.0 / w,
                 0,
                 0,
                 0,
                 0,
                 2.0 / h,
                 0,
                 0,
                 0,
                 0,
                 -2.0 / d,
                 0,
                 -(box.right + box.left) / w,
                 -(box.top + box.bottom) / h,
                 -(box.farPlane + box.nearPlane) / d,
                 1};
    }
    // The look-at from (0, 0, 5) towards the origin with y up is a shift by −5 in z.
    return multiply(ortho, translation(0, 0, -5));
}

// The factors act on a point from last to first: centre to the origin, pan, scale, tilt, turn, and
// back to the centre. Because the pan comes before the scale, a pan of 10 at scale 0.5 shifts the
// picture by 5 scene units, along the turned and tilted axes.
Matrix4 cameraMatrix(const TerritoryScene& scene, const TerritoryCamera& camera) {
    const auto c = scene.centre();
    Matrix4 m = translation(single(c[0]), single(c[1]), single(c[2]));
    m = multiply(m, rotation(single(camera.turn), 0, 1, 0));
    m = multiply(m, rotation(single(camera.tilt), -1, 0, 0));
    m = multiply(m, scaling(single(camera.scale)));
    m = multiply(m, translation(single(camera.panX), single(camera.panY), single(camera.panZ)));
    // Both shifts must use the centre rounded alike. A centre of 12345678.9 becomes 12345679 as a
    // float, and an unrounded value here would leave the scene 0.1 off.
    return multiply(m, translation(-single(c[0]), -single(c[1]), -single(c[2])));
}

// Gives a × b, so b acts on a point first. The result is built apart from the operands, which lets
// a caller assign it back to one of them.
Matrix4 multiply(const Matrix4& a, const Matrix4& b) {
    Matrix4 r{};
    for (int column = 0; column < 4; ++column)
        for (int row = 0; row < 4; ++row) {
            double sum = 0.0;
            for (int k = 0; k < 4; ++k)
                sum += a[k * 4 + row] * b[column * 4 + k];
            r[column * 4 + row] = sum;
        }
    return r;
}

// Multiplying once here leaves a single matrix to apply for each projected point.
Projector::Projector(const Matrix4& projection, const Matrix4& modelView, int width, int height)
    : combined_(multiply(projection, modelView)), width_(width), height_(height) {}

Projector::Projector(const TerritoryScene& scene, const TerritoryCamera& camera, int width, int height)
    : Projector(projectionMatrix(scene, width, height), cameraMatrix(scene, camera), width, height) {}

// Clip z is not worked out, since a window position needs only x, y and w. Points outside the box
// are not clipped and get pixels beyond the window. In a width of 800, a normalised x of 0 lands
// on 400.
std::array<double, 2> Projector::project(double x, double y, double z) const {
    const Matrix4& m = combined_;
    const double cx = m[0] * x + m[4] * y + m[8] * z + m[12];
    const double cy = m[1] * x + m[5] * y + m[9] * z + m[13];
    const double cw = m[3] * x + m[7] * y + m[11] * z + m[15];
    // The matrices built above keep w at 1; others can come in through the first constructor. The
    // rule for w = 0 must match the one ScreenProbe states, or the trees could pass over blocks
    // whose items project near the mouse.
    const double nx = cw != 0.0 ? cx / cw : cx;
    const double ny = cw != 0.0 ? cy / cw : cy;
    return {width_ * (nx + 1.0) / 2.0, height_ * (ny + 1.0) / 2.0};
}

namespace {

// The pick's window point (x, y) with the pick radius, for the scene's trees.
ScreenProbe probeAt(const Projector& projector, double x, double y) {
    ScreenProbe probe;
    probe.matrix = projector.matrix();
    probe.width = projector.width();
    probe.height = projector.height();
    probe.x = x;
    probe.y = y;
    probe.radius = kPickPixels;
    return probe;
}

// The node whose projection is nearest to (x, y), compared squared, and below
// 5 pixels; of equally near ones the first in scene order. Only the blocks
// near the point are projected.
int nearestNode(const TerritoryScene& scene, const Projector& projector, double x, double y) {
    const std::vector<std::array<double, 3>>& nodes = scene.nodePoints();
    double best = kPickPixels * kPickPixels;
    int found = -1;
    // The tree visits items block by block, not in scene order, so the callback has to settle ties
    // by index itself.
    scene.nodeTree().forEachNear(probeAt(projector, x, y), [&](std::int32_t node) {
        const auto& point = nodes[static_cast<std::size_t>(node)];
        const auto p = projector.project(point[0], point[1], point[2]);
        const double dx = p[0] - x, dy = p[1] - y;
        const double squared = dx * dx + dy * dy;
        // A node exactly 5 pixels away gives 25, which is not below the starting best, and no
        // index is below −1, so it is refused. Once a node is found, an equally near one replaces
        // it only with a lower index.
        if (squared < best || (squared == best && node < found)) {
            best = squared;
            found = node;
        }
    });
    return found;
}

// The first link end, in scene order, whose end-to-end segment passes within 5 pixels of (x, y).
int firstLinkEnd(const TerritoryScene& scene, const Projector& projector, double x, double y) {
    const std::vector<std::array<double, 3>>& nodes = scene.nodePoints();
    const std::vector<SceneLinkEnd>& ends = scene.linkEnds();
    // This doubles as the tree's limit, passed by reference: as it drops, blocks holding only
    // later ends are passed over. It starts at the maximum because −1 would shut out all blocks.
    int found = std::numeric_limits<int>::max();
    scene.linkTree().forEachNear(probeAt(projector, x, y), found, [&](std::int32_t end) {
        // The limit is checked per block, so a block already entered can still deliver ends later
        // than the one found.
        if (end >= found)
            return;
        const auto& from = nodes[static_cast<std::size_t>(ends[static_cast<std::size_t>(end)].from)];
        const auto& to = nodes[static_cast<std::size_t>(ends[static_cast<std::size_t>(end)].to)];
        const auto a = projector.project(from[0], from[1], from[2]);
        const auto b = projector.project(to[0], to[1], to[2]);
        // The segment test never accepts a point farther than 5 pixels outside the segment's box.
        if (x <= std::min(a[0], b[0]) - kPickPixels || x >= std::max(a[0], b[0]) + kPickPixels ||
            y <= std::min(a[1], b[1]) - kPickPixels || y >= std::max(a[1], b[1]) + kPickPixels)
            return;
        if (gis::isPointNearSegment(a[0], a[1], b[0], b[1], x, y, kPickPixels))
            found = end;
    });
    // Turns the unused limit back into the −1 that PickResult takes for no link.
    return found == std::numeric_limits<int>::max() ? -1 : found;
}

} // namespace

int pickNode(const TerritoryScene& scene, const Projector& projector, int mouseX, int mouseY,
             int clientHeight) {
    if (scene.empty())
        return -1;
    // Mouse y runs down and projected y runs up: in a client 600 high, mouse y 100 becomes 500.
    return nearestNode(scene, projector, mouseX, clientHeight - mouseY);
}

PickResult pick(const TerritoryScene& scene, const Projector& projector, int mouseX, int mouseY,
                int clientHeight) {
    PickResult result;
    if (scene.empty())
        return result;
    const double x = mouseX, y = clientHeight - mouseY;
    result.node = nearestNode(scene, projector, x, y);
    // Links are tried only when no node was near enough, so a result never has both indices set.
    if (result.node < 0)
        result.linkEnd = firstLinkEnd(scene, projector, x, y);
    return result;
}

// The result must come from a pick on this same scene as it now stands, since its numbers index
// the scene's arrays. A pick that found nothing gives an empty string.
std::string hoverText(const TerritoryScene& scene, const PickResult& result) {
    if (result.node >= 0)
        return scene.nodeText(result.node);
    if (result.linkEnd >= 0)
        return scene.linkText(scene.linkEnds()[static_cast<std::size_t>(result.linkEnd)]);
    return {};
}

} // namespace pelta::terrain3d
