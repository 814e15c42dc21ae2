#pragma once
// The camera of the 3-D territory view and its arithmetic without GL: the
// projection and model-view matrices the widget loads into GL (column-major,
// as GL keeps them), the keys and drags that move the camera, and picking the
// node or link under the mouse by projecting the scene with those matrices.

#include <array>
#include <string>

#include "view/terrain3d/territoryscene.h"

namespace pelta::terrain3d {

using Matrix4 = std::array<double, 16>; // column-major

struct TerritoryCamera {
    static constexpr double kHomeTurn = -20.0;
    static constexpr double kHomeTilt = 110.0;
    static constexpr double kHomeScale = 0.5;
    static constexpr double kZoomIn = 1.2;
    static constexpr double kZoomOut = 0.8333333333333334;
    static constexpr double kAngleStep = 5.0;

    double turn = kHomeTurn; // degrees about the vertical axis
    double tilt = kHomeTilt; // degrees about the horizontal axis
    double scale = kHomeScale;
    double panX = 0, panY = 0, panZ = 0;

    void home() { *this = TerritoryCamera{}; }
    void zoomIn() { scale *= kZoomIn; }
    void zoomOut() { scale *= kZoomOut; }
    // "panX panY panZ, turn tilt" for the status bar.
    std::string text() const;
    bool operator==(const TerritoryCamera&) const = default;
};

// The camera keys; the widget maps its key codes onto them.
enum class CameraKey { PageUp, PageDown, Home, Left, Right, Up, Down, A, D, S, W };
// Moves the camera by one key press; `step` is the pan step of the scene.
void applyKey(TerritoryCamera& camera, CameraKey key, double step);
// The pan step of a scene: its width × 0.025.
double panStep(const TerritoryScene& scene);
// A drag step from (lastX, lastY) to (x, y) with the left button: turn and tilt.
void dragTurn(TerritoryCamera& camera, int lastX, int lastY, int x, int y);
// With the right button (left up): pan z by half the vertical move, truncated.
void dragPan(TerritoryCamera& camera, int lastY, int y);

// The orthographic box of the projection for a client of width × height.
struct OrthoBox {
    double left = 0, right = 0, bottom = 0, top = 0, nearPlane = 0, farPlane = 0;
    bool valid = false; // false: width not positive, the projection stays identity
};
OrthoBox projectionBox(const TerritoryScene& scene, int width, int height);
// Ortho box (when valid) then the look-at from (0, 0, 5) to the origin.
Matrix4 projectionMatrix(const TerritoryScene& scene, int width, int height);
// The camera about the scene's centre, every value in single precision.
Matrix4 cameraMatrix(const TerritoryScene& scene, const TerritoryCamera& camera);
Matrix4 multiply(const Matrix4& a, const Matrix4& b);

// Projects scene points to window pixels (origin bottom left) as GL does.
class Projector {
public:
    Projector(const Matrix4& projection, const Matrix4& modelView, int width, int height);
    Projector(const TerritoryScene& scene, const TerritoryCamera& camera, int width, int height);
    std::array<double, 2> project(double x, double y, double z) const;
    // Projection × model-view, column-major.
    const Matrix4& matrix() const { return combined_; }
    int width() const { return width_; }
    int height() const { return height_; }

private:
    Matrix4 combined_;
    int width_, height_;
};

struct PickResult {
    int node = -1;    // index in scene.nodes()
    int linkEnd = -1; // index in scene.linkEnds()
    bool operator==(const PickResult&) const = default;
};
inline constexpr double kPickPixels = 5.0;
// The node nearest to the mouse (client pixels, y down) below 5 pixels,
// else the first link whose end-to-end segment passes within 5 pixels.
PickResult pick(const TerritoryScene& scene, const Projector& projector, int mouseX, int mouseY,
                int clientHeight);
// The node only (a left click).
int pickNode(const TerritoryScene& scene, const Projector& projector, int mouseX, int mouseY,
             int clientHeight);
// Pane 1's text for a pick: the node's, the link's, or empty.
std::string hoverText(const TerritoryScene& scene, const PickResult& result);

} // namespace pelta::terrain3d
