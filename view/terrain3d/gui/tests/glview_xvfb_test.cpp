// The 3-D view on a small scheme under a real X server: the picture, the
// switches, copy, print, picking with the mouse, and a reload of the model.

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QMouseEvent>
#include <QOpenGLFramebufferObject>
#include <QPrinter>
#include <QTemporaryDir>
#include <QTest>

#include <GL/gl.h>
#include <GL/glu.h>

#include <map>
#include <memory>

#include "model/networkgraph.h"
#include "model/schememodel.h"
#include "model/tests/schemefixture.h"
#include "view/terrain3d/gui/glview.h"

namespace pelta::terrain3d {
namespace {

using model::testing::SchemeFixture;
using Variant = dao::Variant;

// Qt allows one application object at a time, so the fixtures share this one, made on first use
// and never deleted. QApplication keeps a reference to argc and uses argv for its whole life,
// which is why they are static too.
QApplication& application() {
    static int argc = 1;
    static char name[] = "view_terrain3d_gui_xvfb_tests";
    static char* argv[] = {name, nullptr};
    static QApplication* app = new QApplication(argc, argv);
    return *app;
}

// What the view told its host. `panes` keeps only the latest text for each index, while the
// vectors keep every call in order, so tests can check how often something was reported.
struct Recorded {
    std::map<int, QString> panes;
    std::vector<model::NodeKey> activated;
    std::vector<std::pair<std::array<double, 2>, model::NodeKey>> shown;
    std::vector<QString> protocol;
};

// The view owns its host through a unique_ptr, so a test could not easily read the host itself.
// The calls go into a Recorded held by reference instead, and that record has to outlive the view.
class RecordingHost : public GlViewHost {
public:
    explicit RecordingHost(Recorded& record) : record_(record) {}
    void setPaneText(int index, const QString& text) override { record_.panes[index] = text; }
    // Answers true each time, so the tests here do not cover a refused activation.
    bool activateViewFor(const model::NodeKey& subnet) override {
        record_.activated.push_back(subnet);
        return true;
    }
    void showNode(double x, double y, const model::NodeKey& node) override {
        record_.shown.push_back({{x, y}, node});
    }
    void protocol(const QString& line) override { record_.protocol.push_back(line); }

private:
    Recorded& record_;
};

// Four nodes and a consumer in an L, heads in US_OUT (supply raised by `shift`).
void writeHeads(SchemeFixture& f, double shift) {
    // Emptying the table first lets a second call replace the heads instead of adding another set
    // beside them. The reload test relies on this.
    f.exec("DELETE FROM [US_OUT]");
    const std::vector<std::tuple<const char*, double, double>> heads = {
        {"У1", 60, 20}, {"У2", 58, 21}, {"У3", 55, 23}, {"У4", 52, 25}, {"П1", 50, 26}};
    // Each node gets two rows: the 'П' row carries the supply plus `shift`, the 'О' row the
    // unshifted return. With a shift of 20, У1 gets 80 and 20.
    for (const auto& [uzel, supply, ret] : heads) {
        f.exec("INSERT INTO [US_OUT] ([kod], [uzel], [pr], [pih]) VALUES ('1', ?, 'П', ?)",
               {Variant(uzel), Variant(supply + shift)});
        f.exec("INSERT INTO [US_OUT] ([kod], [uzel], [pr], [pih]) VALUES ('1', ?, 'О', ?)",
               {Variant(uzel), Variant(ret)});
    }
}

void fillScheme(SchemeFixture& f) {
    // The ground height is set by a second statement that finds the row by [uzel] alone, so the
    // names must stay unique within a table.
    const auto node = [&f](const char* table, const char* uzel, double x, double y, double geodz) {
        f.addNode(table, "1", uzel, " ", x, y);
        f.exec(std::string("UPDATE [") + table + "] SET [geodz] = ? WHERE [uzel] = ?",
               {Variant(geodz), Variant(uzel)});
    };
    node("Узел", "У1", 10000, 10000, 100);
    node("Узел", "У2", 30000, 10000, 98);
    node("Узел", "У3", 30000, 25000, 97);
    node("Узел", "У4", 50000, 25000, 95);
    node("Потребитель реальный", "П1", 50000, 40000, 94);
    // There is no WHERE, so every consumer gets this height; П1 is the only one here.
    f.exec("UPDATE [Потребитель реальный] SET [h] = 12");
    // A chain of four links over the five nodes. П1 is the second end of the last link, which is
    // how the smaller-network test finds the row to delete.
    for (const auto& [a, b] : std::vector<std::pair<const char*, const char*>>{
             {"У1", "У2"}, {"У2", "У3"}, {"У3", "У4"}, {"У4", "П1"}})
        f.addElement("Участок теплопровода", "1", a, " ", b, " ", "", 100, 200);
    // The table has to exist before writeHeads, whose first statement deletes from it.
    f.addTable("US_OUT", {{"nomer", "COUNTER"},
                          {"kod", "TEXT(6)"},
                          {"uzel", "TEXT(26)"},
                          {"pr", "TEXT(1)"},
                          {"pih", "DOUBLE"},
                          {"kod_p", "TEXT(6)"},
                          {"uzel_p", "TEXT(26)"}});
    writeHeads(f, 0);
}

// The model is given a raw pointer to the fixture's cursor, so the fixture must outlive it. The
// network is loaded before the results.
std::unique_ptr<model::CSchemeModel> loadModel(SchemeFixture& f) {
    auto model = std::make_unique<model::CSchemeModel>();
    model->schemeDb = &f.cursor();
    model->LoadNetwork(nullptr);
    model->LoadResults(nullptr);
    return model;
}

QString pictureDir() {
    return QStringLiteral(PICTURE_DIR);
}

// Pixels that are not white.
int inked(const QImage& image) {
    // The mask drops alpha: a white pixel counts as blank whatever its opacity.
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            count += (image.pixel(x, y) & 0xffffff) != 0xffffff ? 1 : 0;
    return count;
}

// The member order matters, because members are destroyed in reverse. The view goes first, while
// the record its host writes to and the model its source hands out still exist; the database goes
// last, after the model that points at its cursor.
struct ViewFixture {
    SchemeFixture db;
    std::unique_ptr<model::CSchemeModel> model;
    Recorded record;
    std::unique_ptr<CGlView> view;
    explicit ViewFixture(bool withGraph = true) {
        application();
        fillScheme(db);
        model = loadModel(db);
        // The source reads `model` anew on each call, so a test can swap the model and then call
        // ModelReplaced. With `withGraph` false it gives null, although a model has been loaded.
        view = std::make_unique<CGlView>([this, withGraph]() { return withGraph ? model.get() : nullptr; },
                                         std::make_unique<RecordingHost>(record));
        view->resize(640, 480);
        view->show();
        // Waits until the window is really on screen before a test uses it. ASSERT_TRUE would not
        // compile here, since it returns from the function and a constructor cannot return a
        // value.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(view.get()));
    }
    QImage grab(const QString& file) {
        const QImage image = view->grabFramebuffer();
        QDir().mkpath(pictureDir());
        image.save(pictureDir() + "/" + file);
        return image;
    }
    // The client pixel (y down) of a scene node.
    QPoint pixelOf(const model::NodeKey& key) const {
        // The key must name a node of the scene. A negative index would turn into a huge one in
        // the cast, and `at` would throw instead of reading outside the vector.
        const TerritoryScene& scene = view->scene();
        const SceneNode& node = scene.nodes().at(static_cast<std::size_t>(scene.nodeIndex(key)));
        const auto p = Projector(scene, view->camera(), view->width(), view->height())
                           .project(node.x, node.y, node.ground);
        // The projector counts y from the bottom, Qt from the top. In a view 480 high, a projected
        // y of 100 becomes client y 380.
        return {static_cast<int>(std::lround(p[0])), view->height() - static_cast<int>(std::lround(p[1]))};
    }
    // The event is built by hand so that the held buttons can be given, which a drag needs.
    // sendEvent returns only after the widget has handled it, so the panes can be checked straight
    // away.
    void moveMouse(QPoint at, Qt::MouseButtons buttons = Qt::NoButton) {
        QMouseEvent move(QEvent::MouseMove, QPointF(at), view->mapToGlobal(QPointF(at)), Qt::NoButton,
                         buttons, Qt::NoModifier);
        QApplication::sendEvent(view.get(), &move);
    }
};

// Uses the same kod "1" and blank kind that fillScheme gives its nodes; with any other the lookup
// would not find them.
model::NodeKey key(const char* uzel) {
    return model::makeNodeKey("1", uzel, U' ');
}

TEST(GlViewXvfb, DrawsTheNetworkAndTheSwitchesLeaveFrameAndPipes) {
    ViewFixture f;
    ASSERT_TRUE(f.view->hasContext());
    const QImage all = f.grab("territory_view.png");
    EXPECT_GT(inked(all), 2000);
    // Triggering an action flips its switch. The check below that all three are off therefore also
    // shows that they start switched on.
    for (const int id : {glcommand::heads, glcommand::marks, glcommand::buildings})
        f.view->commandAction(id)->trigger();
    EXPECT_FALSE(f.view->showHeads() || f.view->showMarks() || f.view->showBuildings());
    const QImage bare = f.grab("territory_view_bare.png");
    // With the switches off only magenta, red and the white ground may be left. `other` has to be
    // exactly 0, so even a blended edge pixel would fail the test.
    int magenta = 0, red = 0, other = 0;
    for (int y = 0; y < bare.height(); ++y)
        for (int x = 0; x < bare.width(); ++x) {
            const QRgb p = bare.pixel(x, y) & 0xffffff;
            magenta += p == 0xff00ff ? 1 : 0;
            red += p == 0xff0000 ? 1 : 0;
            other += p != 0xff00ff && p != 0xff0000 && p != 0xffffff ? 1 : 0;
        }
    EXPECT_GT(magenta, 100);
    EXPECT_GT(red, 50);
    EXPECT_EQ(other, 0);
}

TEST(GlViewXvfb, OurProjectionAgreesWithGl) {
    ViewFixture f;
    ASSERT_TRUE(f.view->hasContext());
    // Moves the camera away from its starting state, so that terms which vanish or cancel there
    // are compared as well.
    for (int i = 0; i < 3; ++i)
        f.view->commandAction(glcommand::zoomIn)->trigger();
    QTest::keyClick(f.view.get(), Qt::Key_Left);
    QTest::keyClick(f.view.get(), Qt::Key_W);
    const TerritoryScene& scene = f.view->scene();
    const TerritoryCamera& camera = f.view->camera();
    const int w = f.view->width(), h = f.view->height();
    // The matrices set the way the fixed pipeline is told: box, look-at, camera.
    f.view->makeCurrent();
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    const OrthoBox box = projectionBox(scene, w, h);
    glOrtho(box.left, box.right, box.bottom, box.top, box.nearPlane, box.farPlane);
    // The look-at is multiplied into the projection matrix, after the box. A vertex therefore
    // passes the look-at first, which moves it 5 back along z, and then the box.
    gluLookAt(0, 0, 5, 0, 0, 0, 0, 1, 0);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    const auto c = scene.centre();
    // GL multiplies each call on the right, so a vertex meets them from the last to the first:
    // centre to the origin, pan, scale, tilt, turn, and back to the centre. The pan comes before
    // the scale and so is enlarged with the picture.
    glTranslatef(static_cast<float>(c[0]), static_cast<float>(c[1]), static_cast<float>(c[2]));
    glRotatef(static_cast<float>(camera.turn), 0, 1, 0);
    // The axis points along negative x, so a tilt of 110 is a turn by -110 about x.
    glRotatef(static_cast<float>(camera.tilt), -1, 0, 0);
    glScalef(static_cast<float>(camera.scale), static_cast<float>(camera.scale),
             static_cast<float>(camera.scale));
    glTranslatef(static_cast<float>(camera.panX), static_cast<float>(camera.panY),
                 static_cast<float>(camera.panZ));
    glTranslatef(static_cast<float>(-c[0]), static_cast<float>(-c[1]), static_cast<float>(-c[2]));
    GLdouble modelView[16], projection[16];
    // The matrices must be read back while the context is current. gluProject below is plain
    // arithmetic on these copies and works after doneCurrent.
    glGetDoublev(GL_MODELVIEW_MATRIX, modelView);
    glGetDoublev(GL_PROJECTION_MATRIX, projection);
    const GLint viewport[4] = {0, 0, w, h};
    f.view->doneCurrent();
    const Projector ours(scene, camera, w, h);
    // Guards the loop below, which would pass without checking anything if the scene were empty.
    ASSERT_GE(scene.nodes().size(), 5u);
    for (const SceneNode& node : scene.nodes()) {
        GLdouble x = 0, y = 0, z = 0;
        ASSERT_TRUE(gluProject(node.x, node.y, node.ground, modelView, projection, viewport, &x, &y, &z));
        const auto p = ours.project(node.x, node.y, node.ground);
        // Both sides count y from the bottom, so nothing is flipped. Half a pixel leaves room for
        // the float casts above and GL's own rounding.
        EXPECT_NEAR(p[0], x, 0.5) << node.key.uzel;
        EXPECT_NEAR(p[1], y, 0.5) << node.key.uzel;
    }
}

TEST(GlViewXvfb, HoverAndClickReportAndShowTheNode) {
    ViewFixture f;
    const QPoint at = f.pixelOf(key("П1"));
    f.moveMouse(at);
    EXPECT_EQ(f.record.panes[1], QStringLiteral("Потребитель реальный П1  "));
    EXPECT_EQ(f.record.panes[3], QStringLiteral("0 0 0, -20 110"));
    // No node lies near this corner, so the name shown for П1 has to be cleared.
    f.moveMouse(QPoint(2, 2));
    EXPECT_EQ(f.record.panes[1], QString());
    QTest::mouseClick(f.view.get(), Qt::LeftButton, {}, at);
    ASSERT_EQ(f.record.activated.size(), 1u);
    // The subnet reported for П1 is the empty key: no kod, no uzel and a blank kind.
    EXPECT_EQ(f.record.activated[0].kod, "");
    EXPECT_EQ(f.record.activated[0].uzel, "");
    EXPECT_EQ(f.record.activated[0].kind, U' ');
    ASSERT_EQ(f.record.shown.size(), 1u);
    EXPECT_EQ(f.record.shown[0].second.uzel, "П1");
    // The host gets the coordinates as fillScheme stored them, 50000 and 40000.
    EXPECT_DOUBLE_EQ(f.record.shown[0].first[0], 50000);
    EXPECT_DOUBLE_EQ(f.record.shown[0].first[1], 40000);
    // A click beside every node does nothing more.
    QTest::mouseClick(f.view.get(), Qt::LeftButton, {}, QPoint(2, 2));
    EXPECT_EQ(f.record.activated.size(), 1u);
    // A left drag turns and tilts.
    QTest::mousePress(f.view.get(), Qt::LeftButton, {}, QPoint(100, 100));
    f.moveMouse(QPoint(90, 130), Qt::LeftButton);
    // The mouse went 10 left and 30 down, one unit a pixel: -20 + 10 gives -10, and 110 + 30 gives
    // 140.
    EXPECT_EQ(f.record.panes[3], QStringLiteral("0 0 0, -10 140"));
    QTest::mouseRelease(f.view.get(), Qt::LeftButton, {}, QPoint(90, 130));
}

TEST(GlViewXvfb, CopyPutsThePictureOnTheClipboard) {
    ViewFixture f;
    // Cleared first, so that a picture left there earlier cannot make the test pass.
    QApplication::clipboard()->clear();
    f.view->commandAction(glcommand::copy)->trigger();
    const QImage copied = QApplication::clipboard()->image();
    ASSERT_FALSE(copied.isNull());
    // The copy is in device pixels: a 640 by 480 view gives 640 by 480 at a ratio of 1 and 1280 by
    // 960 at a ratio of 2.
    EXPECT_EQ(copied.size(), f.view->size() * f.view->devicePixelRatio());
    EXPECT_GT(inked(copied), 2000);
}

TEST(GlViewXvfb, PrintingGivesOnePageWithThePicture) {
    ViewFixture f;
    QTemporaryDir dir;
    const QString file = dir.filePath("territory.pdf");
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(file);
    ASSERT_TRUE(f.view->print(printer));
    QFile pdf(file);
    ASSERT_TRUE(pdf.open(QIODevice::ReadOnly));
    const QByteArray bytes = pdf.readAll();
    EXPECT_TRUE(bytes.startsWith("%PDF"));
    // The character after "Page" is part of each pattern so that the page tree's "/Type /Pages" is
    // not counted as a page.
    EXPECT_EQ(bytes.count("/Type /Page\n") + bytes.count("/Type /Page\r") + bytes.count("/Type /Page "), 1);
    EXPECT_TRUE(bytes.contains("/Subtype /Image"));
}

TEST(GlViewXvfb, AReloadedModelShowsTheNewHeadsWithTheCameraKept) {
    ViewFixture f;
    QTest::keyClick(f.view.get(), Qt::Key_Right);
    f.view->commandAction(glcommand::zoomIn)->trigger();
    // A copy, not a reference: it has to keep the values from before the reload for the comparison
    // after it.
    const TerritoryCamera camera = f.view->camera();
    const int u1 = f.view->scene().nodeIndex(key("У1"));
    // A reference into the scene that the reload rebuilds, so it is read now and not after
    // ModelReplaced. The divisor is copied.
    const SceneGroup& before = f.view->scene().group(NodeHeadLines);
    const double divisor = f.view->scene().divisor();
    // Each node has two vertices of three floats in this group, in node order. The second vertex's
    // z is at 3 * (2 * index + 1) + 2, which is 5 for index 0. It holds ground 100 plus supply 60,
    // over the scene's divisor.
    EXPECT_NEAR(before.vertices[3 * (2 * u1 + 1) + 2], (100 + 60) / divisor, 1e-2);
    // The model is read again after a run that raised every supply head by 20 m; the old one goes first.
    writeHeads(f.db, 20);
    f.model.reset();
    f.model = loadModel(f.db);
    f.view->ModelReplaced();
    EXPECT_EQ(f.view->camera(), camera);
    const TerritoryScene& scene = f.view->scene();
    // Looked up again, since the rebuilt scene need not number its nodes as the old one did.
    const int again = scene.nodeIndex(key("У1"));
    EXPECT_NEAR(scene.group(NodeHeadLines).vertices[3 * (2 * again + 1) + 2], (100 + 80) / scene.divisor(),
                1e-2);
    EXPECT_GT(inked(f.grab("territory_view_reloaded.png")), 2000);
}

// The scene drawn the plain way, as the widget once drew it: every group from
// client-side arrays, outlines as polygons in line mode, the pipe lines too.
QImage referencePicture(CGlView& view, SceneSwitches switches, QSize size) {
    const TerritoryScene& scene = view.scene();
    view.makeCurrent();
    QImage image;
    {
        // The inner block destroys the framebuffer object while the context is still current,
        // before doneCurrent. The depth attachment is asked for because such an object has none by
        // default and the depth test would have no effect.
        QOpenGLFramebufferObject target(size, QOpenGLFramebufferObject::CombinedDepthStencil);
        EXPECT_TRUE(target.bind());
        glClearColor(1, 1, 1, 0);
        glEnable(GL_DEPTH_TEST);
        // GL clamps both values to 0..1, so this maps the near plane to 1 and the far plane to 0,
        // the reverse of the default.
        glDepthRange(1, -1);
        glEnable(GL_COLOR_MATERIAL);
        glViewport(0, 0, size.width(), size.height());
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glMatrixMode(GL_PROJECTION);
        glLoadMatrixd(projectionMatrix(scene, size.width(), size.height()).data());
        glMatrixMode(GL_MODELVIEW);
        glLoadMatrixd(cameraMatrix(scene, view.camera()).data());
        glEnableClientState(GL_VERTEX_ARRAY);
        for (const SceneGroup& group : scene.groups()) {
            const bool shown = group.shownBy == SceneSwitch::Always ||
                               (group.shownBy == SceneSwitch::Heads && switches.heads) ||
                               (group.shownBy == SceneSwitch::Marks && switches.marks) ||
                               (group.shownBy == SceneSwitch::Buildings && switches.buildings);
            if (!shown || group.vertices.empty())
                continue;
            const GLenum mode = group.primitive == ScenePrimitive::Lines ? GL_LINES : GL_QUADS;
            const auto draw = [&](const SceneColour& colour, GLenum polygonMode) {
                glPolygonMode(GL_FRONT_AND_BACK, polygonMode);
                glColor3f(colour.red, colour.green, colour.blue);
                glDrawArrays(mode, 0, static_cast<GLsizei>(group.vertexCount()));
            };
            // The address is taken as client memory only while no buffer is bound to
            // GL_ARRAY_BUFFER; with one bound it would be read as an offset into that buffer.
            glVertexPointer(3, GL_FLOAT, 0, group.vertices.data());
            // A solid group gets only the fill and an outline group only lines, in its own colour.
            // The remaining kind gets both: lines in `outlineColour` first, then the fill in
            // `colour`.
            if (group.fill != SceneFill::Solid)
                draw(group.fill == SceneFill::Outline ? group.colour : group.outlineColour, GL_LINE);
            if (group.fill != SceneFill::Outline)
                draw(group.colour, GL_FILL);
        }
        glDisableClientState(GL_VERTEX_ARRAY);
        // The context belongs to the view and keeps its state, so the polygon mode is put back for
        // the view's next drawing.
        glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
        glFinish();
        image = target.toImage();
        target.release();
    }
    view.doneCurrent();
    return image;
}

// Pixels where two pictures of one size differ.
int differing(const QImage& a, const QImage& b) {
    // `b` is read at the coordinates of `a`, so both must have the same size; the callers render
    // both at one size.
    int count = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            count += (a.pixel(x, y) & 0xffffff) != (b.pixel(x, y) & 0xffffff) ? 1 : 0;
    return count;
}

TEST(GlViewXvfb, BufferedDrawingGivesThePlainDrawingsPicture) {
    ViewFixture f;
    ASSERT_TRUE(f.view->hasContext());
    // A building beside the pipes, then a camera that looks at the walls from the side.
    f.db.exec("ALTER TABLE [Здание] ADD COLUMN [COORD] TEXT");
    // Four corners as x y pairs: a rectangle of 6000 by 8000 on ground 96 with a height of 30.
    f.db.exec("INSERT INTO [Здание] ([h], [geodz], [COORD]) "
              "VALUES (30, 96, '20000 -12000 26000 -12000 26000 -20000 20000 -20000 ')");
    // The model is the same object, but the scene must be built again to pick up the new building
    // row.
    f.view->ModelReplaced();
    ASSERT_EQ(f.view->scene().buildingCount(), 1u);
    QTest::keyClick(f.view.get(), Qt::Key_Left);
    QTest::keyClick(f.view.get(), Qt::Key_Down);
    f.view->commandAction(glcommand::zoomIn)->trigger();
    const QSize size(640, 480);
    for (const SceneSwitches switches :
         {SceneSwitches{true, true, true}, SceneSwitches{true, false, true},
          SceneSwitches{false, true, false}, SceneSwitches{false, false, false}}) {
        SCOPED_TRACE(testing::Message() << switches.heads << switches.marks << switches.buildings);
        // An action can only be flipped, so it is triggered just where its state differs from the
        // wanted one. This way each round works whatever the round before left.
        for (const auto& [id, on] :
             {std::pair{glcommand::heads, switches.heads}, std::pair{glcommand::marks, switches.marks},
              std::pair{glcommand::buildings, switches.buildings}})
            if (f.view->commandAction(id)->isChecked() != on)
                f.view->commandAction(id)->trigger();
        const QImage drawn = f.view->renderImage(size);
        ASSERT_EQ(drawn.size(), size);
        EXPECT_GT(inked(drawn), 2000);
        if (switches.heads && switches.marks && switches.buildings)
            drawn.save(pictureDir() + "/territory_view_building.png");
        // Not a single pixel may differ. That is a fair demand because both pictures come from the
        // same context at the same size.
        EXPECT_EQ(differing(drawn, referencePicture(*f.view, switches, size)), 0);
    }
}

// The view builds its scene again in place on a reload. A smaller network
// without the building, read while the switches are off, must leave nothing
// of the larger scene: the view holds what a new scene of that model holds
// and draws, switch by switch, what a new view of it draws.
TEST(GlViewXvfb, AReloadedSmallerNetworkLeavesNothingOfTheLargerScene) {
    ViewFixture f;
    ASSERT_TRUE(f.view->hasContext());
    f.db.exec("ALTER TABLE [Здание] ADD COLUMN [COORD] TEXT");
    f.db.exec("INSERT INTO [Здание] ([h], [geodz], [COORD]) "
              "VALUES (30, 96, '20000 -12000 26000 -12000 26000 -20000 20000 -20000 ')");
    f.view->ModelReplaced();
    ASSERT_EQ(f.view->scene().buildingCount(), 1u);
    ASSERT_EQ(f.view->scene().nodes().size(), 5u);
    const QSize size(640, 480);
    EXPECT_GT(inked(f.view->renderImage(size)), 2000); // uploaded before the reload
    // Marks and buildings are hidden during the reload and shown again later, so groups that were
    // not drawn at that moment must have been renewed too.
    for (const int id : {glcommand::marks, glcommand::buildings})
        f.view->commandAction(id)->trigger();
    // The last pipe, its consumer and the building go.
    f.db.exec("DELETE FROM [Здание]");
    f.db.exec("DELETE FROM [Потребитель реальный]");
    f.db.exec("DELETE FROM [Участок теплопровода] WHERE [uzel2] = 'П1'");
    f.model.reset();
    f.model = loadModel(f.db);
    f.view->ModelReplaced();

    // Built from the same graph and database with no earlier contents, so it shows what the reused
    // scene ought to hold.
    const TerritoryScene fresh = TerritoryScene::build(*f.model->graph, &f.db.cursor());
    const TerritoryScene& scene = f.view->scene();
    // The count is also checked against a plain number: comparing with `fresh` alone would miss a
    // mistake that both builds share. The heads of П1 are still in US_OUT but must not bring the
    // node back.
    EXPECT_EQ(scene.nodes().size(), 4u);
    EXPECT_EQ(scene.nodes().size(), fresh.nodes().size());
    EXPECT_EQ(scene.linkEnds().size(), fresh.linkEnds().size());
    EXPECT_EQ(scene.buildingCount(), 0u);
    EXPECT_EQ(scene.consumerBoxCount(), 0u);
    for (int index = 0; index < GroupCount; ++index)
        EXPECT_EQ(scene.group(static_cast<GroupIndex>(index)).vertices,
                  fresh.group(static_cast<GroupIndex>(index)).vertices)
            << "group " << index;

    model::CSchemeModel* model = f.model.get();
    // Declared before `other` so that it is destroyed after it, since the view's host writes into
    // this record.
    Recorded record;
    CGlView other([model]() { return model; }, std::make_unique<RecordingHost>(record));
    other.resize(640, 480);
    other.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&other));
    for (const SceneSwitches switches : {SceneSwitches{true, false, false}, SceneSwitches{true, true, true},
                                         SceneSwitches{false, true, false}}) {
        SCOPED_TRACE(testing::Message() << switches.heads << switches.marks << switches.buildings);
        for (CGlView* view : {f.view.get(), &other})
            for (const auto& [id, on] :
                 {std::pair{glcommand::heads, switches.heads}, std::pair{glcommand::marks, switches.marks},
                  std::pair{glcommand::buildings, switches.buildings}})
                if (view->commandAction(id)->isChecked() != on)
                    view->commandAction(id)->trigger();
        const QImage drawn = f.view->renderImage(size);
        EXPECT_GT(inked(drawn), 1000);
        // The reloaded view is compared with a new view and then with the plain drawing, so a
        // mistake common to both views would still show.
        EXPECT_EQ(differing(drawn, other.renderImage(size)), 0);
        EXPECT_EQ(differing(drawn, referencePicture(*f.view, switches, size)), 0);
    }
}

TEST(GlViewXvfb, WithoutAGraphTheViewStaysBlank) {
    ViewFixture f(false);
    EXPECT_TRUE(f.view->scene().empty());
    EXPECT_EQ(inked(f.grab("territory_view_blank.png")), 0);
    f.moveMouse(QPoint(10, 10));
    // If the pane was never set, the map lookup creates an empty string, so the check passes both
    // for an untouched and for a cleared pane.
    EXPECT_EQ(f.record.panes[1], QString());
    QTest::keyClick(f.view.get(), Qt::Key_PageUp);
    // Without a scene the key leaves the camera reading at its starting values.
    EXPECT_EQ(f.record.panes[3], QStringLiteral("0 0 0, -20 110"));
}

} // namespace
} // namespace pelta::terrain3d
