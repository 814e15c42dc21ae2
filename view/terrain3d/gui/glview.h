#pragma once
// The 3-D view of the heads over the territory: a GL widget that draws the
// scene of a network (built per load by TerritoryScene) from buffer
// objects uploaded once per scene, turns and moves it with the mouse and the
// keys, reports the object under the mouse and the camera in the status
// panes, and shows a clicked node in the scheme view. Copy and print draw the
// scene again into a framebuffer object. The view keeps its own scene, never
// the graph: when the model is read again it builds the scene anew in place
// (its arrays keep their room) and keeps the camera.

#include <QOpenGLBuffer>
#include <QOpenGLWidget>

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "model/nodekey.h"
#include "view/terrain3d/territorycamera.h"
#include "view/terrain3d/territoryscene.h"

class QAction;
class QPrinter;

namespace pelta::model {
class CSchemeModel;
}

namespace pelta::terrain3d {

// Command ids of the view.
namespace glcommand {
inline constexpr int zoomIn = 15328;
inline constexpr int zoomOut = 15326;
inline constexpr int heads = 15302;
inline constexpr int marks = 12941;
inline constexpr int buildings = 12943;
inline constexpr int copy = 57634;
inline constexpr int print = 57607;
inline constexpr int printPreview = 57609;
} // namespace glcommand

// Which groups of the scene are drawn.
struct SceneSwitches {
    bool heads = true;
    bool marks = true;
    bool buildings = true;
};
// The vertex arrays of a scene in buffer objects of the GL context current
// when they are made, uploaded once and drawn from there on every frame; the
// outlines of outlined groups as lines. Without buffer objects the arrays
// are drawn from memory. Made, drawn and destroyed with that context current.
class SceneBuffers {
public:
    explicit SceneBuffers(const TerritoryScene& scene);
    ~SceneBuffers();
    SceneBuffers(const SceneBuffers&) = delete;
    SceneBuffers& operator=(const SceneBuffers&) = delete;

    // Draws the group's vertices (`outline` false) or its outline as lines
    // with one call, in the current colour.
    void draw(GroupIndex index, bool outline) const;
    // False when the arrays are drawn from memory.
    bool inBuffers() const { return inBuffers_; }

private:
    struct Array {
        mutable QOpenGLBuffer buffer;  // bound while drawn
        const float* memory = nullptr; // without buffer objects
        int count = 0;
    };
    const TerritoryScene& scene_;
    std::array<Array, GroupCount> fills_, outlines_;
    std::array<std::vector<float>, GroupCount> outlineVertices_; // kept only without buffer objects
    bool inBuffers_ = false;
};

// Draws `scene` (uploaded in `buffers`) through `camera` into the current GL
// context's target of width × height pixels (white background, the fixed
// pipeline's state set here).
void drawTerritoryScene(const TerritoryScene& scene, const SceneBuffers& buffers,
                        const TerritoryCamera& camera, SceneSwitches switches, int width, int height);

// What the view needs of the windows around it.
class GlViewHost {
public:
    virtual ~GlViewHost() = default;
    // Status pane `index` (1 the object under the mouse, 3 the camera).
    virtual void setPaneText(int index, const QString& text) = 0;
    // Activates the scheme view that shows the scheme of `subnet` (empty code
    // and name: the whole network); false when there is none.
    virtual bool activateViewFor(const model::NodeKey& subnet) = 0;
    // In the view just activated: brings (x, y) into sight and makes the node current.
    virtual void showNode(double x, double y, const model::NodeKey& node) = 0;
    // One line of the protocol (the view has no OpenGL).
    virtual void protocol(const QString& line) = 0;
};

class CGlView : public QOpenGLWidget {
    Q_OBJECT
public:
    using ModelSource = std::function<model::CSchemeModel*()>;
    CGlView(ModelSource source, std::unique_ptr<GlViewHost> host, QWidget* parent = nullptr);
    ~CGlView() override;

    const TerritoryScene& scene() const { return scene_; }
    const TerritoryCamera& camera() const { return camera_; }
    bool showHeads() const { return switches_.heads; }
    bool showMarks() const { return switches_.marks; }
    bool showBuildings() const { return switches_.buildings; }
    // The command's action (null for an id the view does not know).
    QAction* commandAction(int id) const;

    // The scene drawn into an image of `size` on white; null without GL.
    QImage renderImage(QSize size);
    // The picture on the clipboard; false without GL.
    bool copyToClipboard();
    // One page: the scene at half the page rectangle, stretched over it.
    bool print(QPrinter& printer);
    // False when the widget has no working GL context.
    bool hasContext() const { return glReady_; }

public slots:
    // The model was read again: the scene is built anew, the camera stays.
    void ModelReplaced();

protected:
    void initializeGL() override;
    void paintGL() override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    // A left click (a press and a release without a drag between) picks the
    // node under it; a drag only turns the picture, so the window stays in front.
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void buildScene();
    // The scene's buffers, uploaded anew when the scene changed since (context current).
    const SceneBuffers& buffers();
    void releaseBuffers();
    void addCommand(int id, const QString& text, const QKeySequence& key, bool checkable,
                    std::function<void(bool)> run);
    void showCamera();
    void hover(int x, int y);
    void clickNode(int x, int y);
    Projector projector() const;

    ModelSource source_;
    std::unique_ptr<GlViewHost> host_;
    TerritoryScene scene_;
    std::unique_ptr<SceneBuffers> buffers_; // of scene_, in the widget's context
    bool buffersStale_ = true;              // scene_ built anew since the upload
    TerritoryCamera camera_;
    SceneSwitches switches_;
    bool glReady_ = false;
    int lastX_ = 0, lastY_ = 0;
    std::optional<QPoint> leftPress_; // where the left button went down, while no drag has started
};

} // namespace pelta::terrain3d
