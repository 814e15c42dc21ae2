/*
 * Shows a network as a three-dimensional scene in an OpenGL widget and lets the mouse and keys
 * turn, move and query it. buildScene() fills scene_ from the model without touching GL and marks
 * the upload stale; the next paint or image render goes through buffers(), which uploads again,
 * and then through drawTerritoryScene(). Screen, clipboard and printer share that one drawing
 * function. Input handlers change camera_ or switches_ and request a repaint with update().
 * Picking works on scene_ and the camera alone, so it needs no GL context.
 */
#include "view/terrain3d/gui/glview.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QOpenGLContext>
#include <QOpenGLFramebufferObject>
#include <QPainter>
#include <QPrinter>

#include <GL/gl.h>

#include "model/networkgraph.h"
#include "model/schememodel.h"

namespace pelta::terrain3d {

namespace {

// There is no default case, so a compiler can warn when an enumerator is added. A value outside
// the enum counts as hidden.
bool isShown(SceneSwitch shownBy, SceneSwitches switches) {
    switch (shownBy) {
    case SceneSwitch::Always:
        return true;
    case SceneSwitch::Heads:
        return switches.heads;
    case SceneSwitch::Marks:
        return switches.marks;
    case SceneSwitch::Buildings:
        return switches.buildings;
    }
    return false;
}

// Whatever is not Lines is drawn as quads, so its vertices must come in fours. GL_QUADS needs the
// compatibility profile requested in the CGlView constructor.
GLenum modeOf(const SceneGroup& group) {
    return group.primitive == ScenePrimitive::Lines ? GL_LINES : GL_QUADS;
}

// The colour is GL state that SceneBuffers::draw() does not set, so it has to be set before each
// draw call here.
void drawGroup(const SceneBuffers& buffers, const SceneGroup& group, GroupIndex index) {
    if (group.vertices.empty())
        return;
    const auto colour = [](const SceneColour& c) { glColor3f(c.red, c.green, c.blue); };
    switch (group.fill) {
    case SceneFill::Solid:
        colour(group.colour);
        buffers.draw(index, false);
        break;
    case SceneFill::Outline:
        colour(group.colour);
        buffers.draw(index, true);
        break;
    case SceneFill::OutlineThenSolid:
        // The outline goes first: with the depth test on "less", fill fragments of equal depth
        // drawn afterwards do not cover it.
        colour(group.outlineColour);
        buffers.draw(index, true);
        colour(group.colour);
        buffers.draw(index, false);
        break;
    }
}

// Keys not listed give nullopt, which lets keyPressEvent() pass them on to the base class.
std::optional<CameraKey> cameraKey(int key) {
    switch (key) {
    case Qt::Key_PageUp:
        return CameraKey::PageUp;
    case Qt::Key_PageDown:
        return CameraKey::PageDown;
    case Qt::Key_Home:
        return CameraKey::Home;
    case Qt::Key_Left:
        return CameraKey::Left;
    case Qt::Key_Right:
        return CameraKey::Right;
    case Qt::Key_Up:
        return CameraKey::Up;
    case Qt::Key_Down:
        return CameraKey::Down;
    case Qt::Key_A:
        return CameraKey::A;
    case Qt::Key_D:
        return CameraKey::D;
    case Qt::Key_S:
        return CameraKey::S;
    case Qt::Key_W:
        return CameraKey::W;
    default:
        return std::nullopt;
    }
}

} // namespace

// Keeps a reference to the scene and pointers into its vertex arrays. A rebuild of the scene may
// move those arrays, so this object must be replaced before the next draw; buffersStale_ sees to
// that.
SceneBuffers::SceneBuffers(const TerritoryScene& scene) : scene_(scene) {
    const auto upload = [this](Array& array, const std::vector<float>& vertices) {
        // Three floats make a vertex: 12 floats give a count of 4, one quad. Count and pointer are
        // recorded even when the upload is skipped, so the fallback to memory has what it needs.
        array.count = static_cast<int>(vertices.size() / 3);
        array.memory = vertices.data();
        if (vertices.empty() || !inBuffers_)
            return;
        // One failed buffer switches the whole scene to memory, and later arrays are then only
        // recorded, not uploaded.
        if (!array.buffer.create()) {
            inBuffers_ = false;
            return;
        }
        array.buffer.setUsagePattern(QOpenGLBuffer::StaticDraw);
        array.buffer.bind();
        array.buffer.allocate(vertices.data(), static_cast<int>(vertices.size() * sizeof(float)));
        array.buffer.release();
    };
    // Must be set before the loop, because `upload` reads it. Without a current context everything
    // is drawn from memory.
    inBuffers_ = QOpenGLContext::currentContext() != nullptr;
    for (int index = 0; index < GroupCount; ++index) {
        const SceneGroup& group = scene.groups()[static_cast<std::size_t>(index)];
        upload(fills_[static_cast<std::size_t>(index)], group.vertices);
        if (group.fill != SceneFill::Solid) {
            // Stored in the member first, because `upload` keeps a pointer to the data and the
            // fallback draws from it later.
            outlineVertices_[static_cast<std::size_t>(index)] = quadOutlines(group);
            upload(outlines_[static_cast<std::size_t>(index)],
                   outlineVertices_[static_cast<std::size_t>(index)]);
        }
    }
    if (inBuffers_) {
        // Swapping with an empty vector gives the memory back, which clear() need not do. The
        // outlines' `memory` pointers are invalid from here on; draw() does not read them while
        // inBuffers_ is true.
        for (std::vector<float>& vertices : outlineVertices_)
            std::vector<float>().swap(vertices);
        return;
    }
    // A buffer that could not be made: every array from memory.
    for (std::size_t index = 0; index < fills_.size(); ++index) {
        fills_[index].buffer.destroy();
        outlines_[index].buffer.destroy();
    }
}

SceneBuffers::~SceneBuffers() = default;

void SceneBuffers::draw(GroupIndex index, bool outline) const {
    const Array& array = (outline ? outlines_ : fills_)[static_cast<std::size_t>(index)];
    // Covers empty groups and the outlines of Solid groups, which are not built.
    if (array.count == 0)
        return;
    const GLenum mode = outline ? GL_LINES : modeOf(scene_.group(index));
    if (inBuffers_) {
        array.buffer.bind();
        // With a buffer bound, the last argument is an offset into it, so nullptr means its start.
        glVertexPointer(3, GL_FLOAT, 0, nullptr);
        glDrawArrays(mode, 0, array.count);
        // Unbound again, otherwise a later glVertexPointer with a memory address would be taken as
        // an offset into this buffer.
        array.buffer.release();
    } else {
        glVertexPointer(3, GL_FLOAT, 0, array.memory);
        glDrawArrays(mode, 0, array.count);
    }
}

// Sets viewport, clear colour and matrices on each call, since the same context serves both the
// widget and framebuffer objects of other sizes.
void drawTerritoryScene(const TerritoryScene& scene, const SceneBuffers& buffers,
                        const TerritoryCamera& camera, SceneSwitches switches, int width, int height) {
    glClearColor(1, 1, 1, 0);
    glEnable(GL_DEPTH_TEST);
    // The values are clamped to 0..1, so this acts as (1, 0): normalized z of -1 becomes depth 1
    // and +1 becomes depth 0. With the test on "less", the larger normalized z is in front.
    glDepthRange(1, -1);
    glEnable(GL_COLOR_MATERIAL);
    glViewport(0, 0, width, height);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    // Tested after the clear, so an empty scene still gives a blank picture instead of the
    // previous one.
    if (scene.empty())
        return;
    const Matrix4 projection = projectionMatrix(scene, width, height);
    glMatrixMode(GL_PROJECTION);
    glLoadMatrixd(projection.data());
    const Matrix4 modelView = cameraMatrix(scene, camera);
    glMatrixMode(GL_MODELVIEW);
    glLoadMatrixd(modelView.data());
    glLineWidth(1);
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    glEnableClientState(GL_VERTEX_ARRAY);
    for (int index = 0; index < GroupCount; ++index) {
        const SceneGroup& group = scene.group(static_cast<GroupIndex>(index));
        if (!isShown(group.shownBy, switches))
            continue;
        // The pipe lines repeat the ground lines' vertices. Drawn after them
        // with the depth test on "less", none of their fragments would pass
        // (the same vertices give the same fragments): left out while the
        // ground lines are drawn.
        if (index == PipeLines && isShown(scene.group(GroundLines).shownBy, switches))
            continue;
        drawGroup(buffers, group, static_cast<GroupIndex>(index));
    }
    glDisableClientState(GL_VERTEX_ARRAY);
    glFlush();
}

CGlView::CGlView(ModelSource source, std::unique_ptr<GlViewHost> host, QWidget* parent)
    : QOpenGLWidget(parent), source_(std::move(source)), host_(std::move(host)) {
    QSurfaceFormat format;
    format.setVersion(2, 1);
    format.setProfile(QSurfaceFormat::CompatibilityProfile);
    format.setDepthBufferSize(24);
    format.setStencilBufferSize(8);
    // Has to be set before the widget creates its context. The matrix stack and client vertex
    // arrays used for drawing are not available in a core profile.
    setFormat(format);
    // Gives move events with no button held, which hover() depends on.
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_OpaquePaintEvent);
    const auto redraw = [this](bool) { update(); };
    addCommand(glcommand::zoomIn, QStringLiteral("Увеличить"),
               QKeySequence(Qt::KeypadModifier | Qt::Key_Plus), false, [this, redraw](bool on) {
                   camera_.zoomIn();
                   redraw(on);
               });
    addCommand(glcommand::zoomOut, QStringLiteral("Уменьшить"),
               QKeySequence(Qt::KeypadModifier | Qt::Key_Minus), false, [this, redraw](bool on) {
                   camera_.zoomOut();
                   redraw(on);
               });
    // `on` is the action's new checked state, so menu, toolbar and switches_ stay in step.
    addCommand(glcommand::heads, QStringLiteral("Напоры"), {}, true, [this, redraw](bool on) {
        switches_.heads = on;
        redraw(on);
    });
    addCommand(glcommand::marks, QStringLiteral("Отметки"), {}, true, [this, redraw](bool on) {
        switches_.marks = on;
        redraw(on);
    });
    addCommand(glcommand::buildings, QStringLiteral("Здания"), {}, true, [this, redraw](bool on) {
        switches_.buildings = on;
        redraw(on);
    });
    addCommand(glcommand::copy, QStringLiteral("Копировать"), QKeySequence(Qt::CTRL | Qt::Key_Insert), false,
               [this](bool) { copyToClipboard(); });
    // Needs source_ but no GL context; the upload waits for the first paint.
    buildScene();
}

CGlView::~CGlView() {
    // The base destroys the context after this part of the object is gone:
    // its signal must not reach releaseBuffers() then.
    if (QOpenGLContext* glContext = context())
        disconnect(glContext, nullptr, this, nullptr);
    // Done here because the context is still alive in this destructor, but no longer after the
    // base class has run.
    releaseBuffers();
}

// Also runs when the context announces its destruction. With buffers_ null afterwards, a later
// paint uploads the scene again.
void CGlView::releaseBuffers() {
    if (!buffers_)
        return;
    if (context() && context()->isValid()) {
        makeCurrent();
        buffers_.reset();
        doneCurrent();
    }
    // Reached with a live object only when there is no valid context to make current; after the
    // branch above it does nothing.
    buffers_.reset();
}

const SceneBuffers& CGlView::buffers() {
    if (!buffers_ || buffersStale_) {
        // The old buffers go first, so two uploads of the scene are not held at once.
        buffers_.reset();
        buffers_ = std::make_unique<SceneBuffers>(scene_);
        buffersStale_ = false;
    }
    return *buffers_;
}

void CGlView::addCommand(int id, const QString& text, const QKeySequence& key, bool checkable,
                         std::function<void(bool)> run) {
    auto* action = new QAction(text, this);
    // The id stored here is what commandAction() searches for.
    action->setData(id);
    action->setCheckable(checkable);
    // Checkable commands start checked, which must match the defaults of SceneSwitches.
    action->setChecked(checkable);
    if (!key.isEmpty()) {
        action->setShortcut(key);
        // The shortcut works only while the focus is in this view, so other windows can use the
        // same keys.
        action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    }
    connect(action, &QAction::triggered, this, std::move(run));
    // Adding the action to the widget activates its shortcut and makes it visible to actions().
    addAction(action);
}

// Searches all actions of the widget, so it also finds those that openGlWindow() adds with an id.
QAction* CGlView::commandAction(int id) const {
    for (QAction* action : actions())
        if (action->data().toInt() == id)
            return action;
    return nullptr;
}

void CGlView::buildScene() {
    // Set before the early return, so the change to an empty scene also replaces the old buffers.
    buffersStale_ = true;
    // The model is asked for on each build and its pointer is not kept, so a replaced model is
    // picked up here.
    model::CSchemeModel* model = source_ ? source_() : nullptr;
    if (!model || !model->graph) {
        scene_ = TerritoryScene{};
        return;
    }
    // In place: the scene's arrays keep their room from the last build.
    scene_.rebuild(*model->graph, model->schemeDb);
}

void CGlView::ModelReplaced() {
    buildScene();
    update();
}

void CGlView::initializeGL() {
    glReady_ = context() && context()->isValid();
    if (!glReady_) {
        if (host_)
            host_->protocol(QStringLiteral("Объемный пьезометрический график: нет OpenGL"));
        return;
    }
    // A new context (the widget moved to another window): the scene is uploaded into it anew.
    buffersStale_ = true;
    // The unique connection keeps a repeated initialization on the same context from connecting
    // the slot twice.
    connect(context(), &QOpenGLContext::aboutToBeDestroyed, this, &CGlView::releaseBuffers,
            Qt::UniqueConnection);
    glClearColor(1, 1, 1, 0);
    glEnable(GL_DEPTH_TEST);
    glDepthRange(1, -1);
    glEnable(GL_COLOR_MATERIAL);
}

void CGlView::paintGL() {
    if (!glReady_)
        return;
    // Widget sizes are in logical pixels, GL needs device pixels: 900 x 600 at a ratio of 1.5 is
    // drawn as 1350 x 900.
    const qreal ratio = devicePixelRatioF();
    drawTerritoryScene(scene_, buffers(), camera_, switches_, static_cast<int>(width() * ratio),
                       static_cast<int>(height() * ratio));
}

// Uses logical pixels, unlike paintGL(), because mouse positions come in those units.
Projector CGlView::projector() const {
    return Projector(scene_, camera_, width(), height());
}

void CGlView::showCamera() {
    if (host_)
        host_->setPaneText(3, QString::fromStdString(camera_.text()));
}

void CGlView::hover(int x, int y) {
    if (!host_)
        return;
    const PickResult result = pick(scene_, projector(), x, y, height());
    host_->setPaneText(1, QString::fromStdString(hoverText(scene_, result)));
    showCamera();
}

void CGlView::clickNode(int x, int y) {
    const int node = pickNode(scene_, projector(), x, y, height());
    if (node < 0 || !host_)
        return;
    model::CSchemeModel* model = source_ ? source_() : nullptr;
    // The blank key stands for the whole network and is kept when no subnet is current.
    model::NodeKey subnet = model::makeNodeKey("", "", U' ');
    if (model && model->currentSubnet)
        subnet = model->currentSubnet->key;
    // Must come before showNode(), which acts on the view just activated.
    if (!host_->activateViewFor(subnet))
        return;
    const SceneNode& picked = scene_.nodes()[static_cast<std::size_t>(node)];
    host_->showNode(picked.x, picked.y, picked.key);
}

void CGlView::keyPressEvent(QKeyEvent* event) {
    if (const auto key = cameraKey(event->key()))
        applyKey(camera_, *key, panStep(scene_));
    else
        QOpenGLWidget::keyPressEvent(event);
    // Runs for unhandled keys too; the camera is then simply reported unchanged.
    showCamera();
    update();
}

void CGlView::mousePressEvent(QMouseEvent* event) {
    // Recorded for any button, since both the turning and the panning drag start from here.
    lastX_ = event->position().toPoint().x();
    lastY_ = event->position().toPoint().y();
    if (event->button() == Qt::LeftButton)
        leftPress_ = QPoint(lastX_, lastY_);
}

void CGlView::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !leftPress_)
        return QOpenGLWidget::mouseReleaseEvent(event);
    // Copied because the reset empties leftPress_. The node is picked at the point of the press,
    // not of the release.
    const QPoint at = *leftPress_;
    leftPress_.reset();
    clickNode(at.x(), at.y());
}

void CGlView::mouseMoveEvent(QMouseEvent* event) {
    const QPoint at = event->position().toPoint();
    // Beyond the system's drag distance a press turns the picture and picks nothing.
    if (leftPress_ && (at - *leftPress_).manhattanLength() >= QApplication::startDragDistance())
        leftPress_.reset();
    // Turning starts with the first movement, even below the drag distance; that distance only
    // decides whether the release still counts as a click. With both buttons held, turning wins.
    if (event->buttons() & Qt::LeftButton) {
        dragTurn(camera_, lastX_, lastY_, at.x(), at.y());
        // Moved along so that each event applies its own step: a drag from 100 to 103 to 110
        // covers 3, then 7.
        lastX_ = at.x();
        lastY_ = at.y();
        update();
    } else if (event->buttons() & Qt::RightButton) {
        dragPan(camera_, lastY_, at.y());
        lastX_ = at.x();
        lastY_ = at.y();
        update();
    }
    // Comes after the camera change, so the panes describe the new position.
    hover(at.x(), at.y());
}

QImage CGlView::renderImage(QSize size) {
    if (!glReady_ || size.isEmpty())
        return {};
    makeCurrent();
    QImage image;
    {
        // Lives in an inner scope so that it is destroyed before doneCurrent(), while its context
        // is still current.
        QOpenGLFramebufferObject target(size, QOpenGLFramebufferObject::CombinedDepthStencil);
        if (target.isValid() && target.bind()) {
            drawTerritoryScene(scene_, buffers(), camera_, switches_, size.width(), size.height());
            image = target.toImage();
            target.release();
        }
    }
    doneCurrent();
    return image;
}

bool CGlView::copyToClipboard() {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const qreal ratio = devicePixelRatioF();
    const QImage image =
        renderImage(QSize(static_cast<int>(width() * ratio), static_cast<int>(height() * ratio)));
    // Without an image the clipboard keeps its former content.
    if (!image.isNull())
        QApplication::clipboard()->setImage(image);
    QApplication::restoreOverrideCursor();
    return !image.isNull();
}

bool CGlView::print(QPrinter& printer) {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const QRect page = printer.pageLayout().paintRectPixels(printer.resolution());
    const QRect area(0, 0, page.width(), page.height());
    // right() is the width minus one: a page 4801 pixels wide gives 4800 / 2 = 2400. The lower
    // bound of 1 keeps a tiny page from giving an empty size, which renderImage() refuses.
    const QImage image = renderImage(QSize(std::max(1, area.right() / 2), std::max(1, area.bottom() / 2)));
    bool printed = false;
    if (!image.isNull()) {
        QPainter painter;
        if (painter.begin(&printer)) {
            painter.drawImage(area, image);
            // The result of end() counts, since the page is finished there; if begin() fails,
            // `printed` stays false.
            printed = painter.end();
        }
    }
    QApplication::restoreOverrideCursor();
    return printed;
}

} // namespace pelta::terrain3d
