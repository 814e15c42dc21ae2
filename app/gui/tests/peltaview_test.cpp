#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QListWidget>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <span>
#include <sstream>

#include "app/gui/frame/mdiclientarea.h"
#include "app/gui/map/geobasemap.h"
#include "app/gui/schemeview/peltaview.h"
#include "app/gui/schemeview/schemedocument.h"
#include "app/gui/schemeview/selectiondialogs.h"
#include "app/shell/commandtable.h"
#include "app/shell/linestyletable.h"
#include "dbaccess/shapegeometry.h"
#include "gis/raster/gui/rastermap.h"
#include "guifixture.h"
#include "model/networkgraph.h"
#include "model/networktables.h"
#include "model/schemelockfile.h"
#include "model/schememodel.h"
#include "model/sectionlink.h"
#include "view/core/recordingbackend.h"
#include "view/glyphs/symboldrawing.h"
#include "view/gui/painterbackend.h"
#include "view/piezo/gui/piezowindow.h"
#include "view/tools/toolids.h"

namespace pelta::app {
namespace {

using testing::GuiFixture;

CPeltaView* activeView(MainFrame& frame) {
    return qobject_cast<CPeltaView*>(frame.activeSchemeView());
}

// The window's picture as 32-bit RGB.
QImage grabbedPicture(CPeltaView& view) {
    return view.viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
}

// `picture` with `region` painted as the window's paint of that region paints it.
QImage paintedRegion(CPeltaView& view, QImage picture, const QRegion& region) {
    QPainter painter(&picture);
    painter.setClipRegion(region);
    const QRect area = region.boundingRect();
    painter.fillRect(area, Qt::white);
    view::PainterBackend target(painter, view.viewport()->logicalDpiX());
    view.composeLayers(painter, view.transform().clientWidth(), view.transform().clientHeight(), &region);
    view.AttachDC(target);
    view.SetViewRect(area.left(), area.top(), area.right() + 1, area.bottom() + 1);
    view.drawOverlay(target, &region);
    return picture;
}

// A copy of the demo network opened in a new main window; its scheme view, or null.
CPeltaView* openDemo(GuiFixture& fixture, std::unique_ptr<MainFrame>& frame) {
    frame = fixture.makeFrame();
    if (!frame->openDocument(QString::fromStdString(fixture.copyOfBuilt("demo.mdb").string())))
        return nullptr;
    return activeView(*frame);
}

std::string fileText(const std::filesystem::path& path) {
    std::ifstream in(path);
    std::stringstream all;
    all << in.rdbuf();
    return all.str();
}

using Positions = std::map<std::string, dbaccess::MapPoint>;
Positions positionsOf(const model::CNetworkGraph& graph) {
    Positions positions;
    for (const auto& [key, node] : graph.nodes())
        positions[node.key.kod + "|" + node.key.uzel + "|" + model::pipeText(node.key.kind)] = node.position;
    return positions;
}

TEST(SchemeView, OpenAndCloseWriteTheSettingsAndNoPassword) {
    GuiFixture fixture;
    const std::string demo = fixture.copyOfBuilt("demo.mdb").string();
    {
        auto frame = fixture.makeFrame();
        ASSERT_TRUE(frame->openDocument(QString::fromStdString(demo)));
        CPeltaView* view = activeView(*frame);
        ASSERT_NE(view, nullptr);
        EXPECT_EQ(view->menuMode(), 1);
        EXPECT_EQ(view->menuResource(), 112);
        EXPECT_TRUE(view->CanEdit());
        // The window's caption: the file and its kind.
        EXPECT_EQ(view->frameTitle(), QStringLiteral("demo.mdb Рабочий файл"));
        EXPECT_TRUE(frame->mdiArea()->currentSubWindow()->windowTitle().startsWith("demo.mdb Рабочий файл"));
    }
    fixture.profile().sync();
    const std::string ini = fileText(fixture.folder() / "pelta.ini");
    EXPECT_EQ(ini.find("Password"), std::string::npos);
    fixture.reopenProfile();
    auto& profile = fixture.profile();
    EXPECT_EQ(profile.getInt("Settings", "idMenu", 0), 1);
    EXPECT_EQ(profile.getInt("Settings", "IsPodp", -1), 1);
    EXPECT_EQ(profile.getString("Settings", "MasPic"), "1500");
    EXPECT_TRUE(profile.contains(demo, "mas"));
    EXPECT_TRUE(profile.contains(demo, "m_bx"));
    EXPECT_GT(std::atof(profile.getString(demo, "mas").c_str()), 0.0);
}

TEST(SchemeView, AViewOnAnInnerSchemeWritesNothingAndReturnsToTheSavedView) {
    GuiFixture fixture;
    std::unique_ptr<MainFrame> frame;
    CPeltaView* view = openDemo(fixture, frame);
    model::ElementRecord consumer;
    for (const auto& [key, node] : view->graph()->nodes())
        if (node.nodeClass == model::RealConsumer) {
            consumer = node;
            break;
        }
    ASSERT_EQ(consumer.nodeClass, model::RealConsumer);
    const std::size_t networkNodes = view->graph()->nodes().size();
    {
        fixture.profile().removeSection("Settings");
        CPeltaView inner(view->document(), consumer, nullptr);
        CPeltaView::Environment environment;
        environment.profile = &fixture.profile();
        environment.session = &fixture.session();
        inner.OnInitialUpdate(environment);
        EXPECT_EQ(inner.titleSuffix(),
                  QStringLiteral(" (%1 %2 %3)")
                      .arg(QString::fromUtf8(model::nodeTableList()[model::RealConsumer].shortName.data()),
                           QString::fromStdString(consumer.key.kod),
                           QString::fromStdString(consumer.key.uzel)));
        EXPECT_TRUE(inner.frameTitle().contains(inner.titleSuffix()));
        // The window on the network keeps its whole graph.
        EXPECT_NE(inner.graph(), view->graph());
        EXPECT_EQ(view->graph()->nodes().size(), networkNodes);
    }
    EXPECT_FALSE(fixture.profile().contains("Settings", "IsPodp"));

    // The network, then an inner scheme, then back: the scale and origin come back.
    ASSERT_TRUE(view->SetScale(view->scale() * 3, 0, 0));
    view->ScrollToWorld(12345, -2345);
    const double scale = view->scale();
    const double originX = view->transform().originX();
    EXPECT_FALSE(view->commandEnabled(command::rebuildInnerScheme)); // only over an inner scheme
    view->ShowScheme(&consumer);
    EXPECT_NE(view->shownComposite(), nullptr);
    EXPECT_EQ(view->commandEnabled(command::rebuildInnerScheme), view->CanEdit());
    view->ReturnToNetwork();
    EXPECT_EQ(view->shownComposite(), nullptr);
    EXPECT_DOUBLE_EQ(view->scale(), scale);
    EXPECT_NEAR(view->transform().originX(), originX, 1.0);
}

TEST(SchemeView, ExtentsGrowByOneMetreAndAnEmptyNetworkHasItsOwn) {
    GuiFixture fixture;
    std::unique_ptr<MainFrame> frame;
    CPeltaView* view = openDemo(fixture, frame);
    const model::DRect bounds = view->graph()->Bounds();
    const view::WorldRect extents = view->transform().worldExtents();
    EXPECT_DOUBLE_EQ(extents.x1, bounds.left - 100);
    EXPECT_DOUBLE_EQ(extents.y1, bounds.top - 100);
    EXPECT_DOUBLE_EQ(extents.x2, bounds.right + 100);
    EXPECT_DOUBLE_EQ(extents.y2, bounds.bottom + 100);
    // All 20 information switches off: the command is checked.
    EXPECT_TRUE(frame->action(command::displayedInfo)->isChecked());
    view->switches().isInfo[19] = 1;
    emit view->commandStatesChanged();
    EXPECT_FALSE(frame->action(command::displayedInfo)->isChecked());

    frame->setDocumentChoosers({[&fixture](const std::string&) -> std::optional<std::string> {
                                    return (fixture.folder() / "Пустая.mdb").string();
                                },
                                {}});
    fixture.prompter().expectChoice(1, "Выбрать способ создания");
    ASSERT_TRUE(frame->newDocument());
    CPeltaView* empty = activeView(*frame);
    ASSERT_NE(empty, view);
    const view::WorldRect none = empty->transform().worldExtents();
    EXPECT_DOUBLE_EQ(none.x1, 40000.0);
    EXPECT_DOUBLE_EQ(none.y1, -40000.0);
    EXPECT_DOUBLE_EQ(none.x2, 40400.0);
    EXPECT_DOUBLE_EQ(none.y2, -39600.0);
    EXPECT_DOUBLE_EQ(empty->scale(), 1.0);
}

TEST(SchemeView, PermissionsFollowTheModeAndTheReadOnlyFile) {
    GuiFixture fixture;
    const std::string demo = fixture.copyOfBuilt("demo.mdb").string();
    auto frame = fixture.makeFrame();
    ASSERT_TRUE(frame->openDocument(QString::fromStdString(demo)));
    CPeltaView* view = activeView(*frame);
    for (int mode : {1, 2, 4}) {
        view->SetMenuMode(mode);
        EXPECT_EQ(view->CanEdit(), mode == 1) << mode;
        EXPECT_EQ(view->CanEditInRegistry(), mode != 2) << mode;
        EXPECT_EQ(view->menuResource(), mode == 1 ? 112 : 115);
    }
    view->SetMenuMode(1);
    // A second window on the claimed file is read-only: nothing edits there.
    fixture.prompter().expectMessageBox(prompt::Answer::Ok, "");
    ASSERT_TRUE(frame->openDocument(QString::fromStdString(demo)));
    CPeltaView* second = activeView(*frame);
    ASSERT_NE(second, view);
    ASSERT_TRUE(second->IsSchemeReadOnly());
    for (int mode : {1, 2, 4}) {
        second->SetMenuMode(mode);
        EXPECT_FALSE(second->CanEdit());
        EXPECT_FALSE(second->CanEditInRegistry());
    }
}

// The style table is read once when the frame starts: a second scheme window
// leaves the first one's unsaved edits alone, and OK says the drawing does not
// use the styles yet.
TEST(SchemeView, LineStyleEditsSurviveASecondWindowAndOkSavesThem) {
    GuiFixture fixture;
    const std::filesystem::path own = fixture.copyOfBuilt("demo.mdb");
    const std::filesystem::path other = fixture.folder() / "other.mdb";
    std::filesystem::copy_file(own, other);
    auto frame = fixture.makeFrame();
    ASSERT_TRUE(frame->openDocument(QString::fromStdString(own.string())));
    applicationLineStyles().colours[7] = 0x123456;
    const LineStyleTable edited = applicationLineStyles();
    ASSERT_TRUE(frame->openDocument(QString::fromStdString(other.string())));
    EXPECT_EQ(applicationLineStyles(), edited);
    frame->pane(0)->clear();
    QTimer::singleShot(0, [] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        dialog->accept();
    });
    frame->action(command::lineStyle)->trigger();
    EXPECT_EQ(frame->pane(0)->text(), QStringLiteral("Стили линий сохранены"));
    LineStyleTable stored;
    stored.load(fixture.profile());
    EXPECT_EQ(stored, edited);
}

// The styles are the application's: their OK draws the network of every
// scheme window again, not only of the window that ran the command.
TEST(SchemeView, LineStylesOkRedrawsTheNetworkOfEverySchemeWindow) {
    GuiFixture fixture;
    const std::filesystem::path own = fixture.copyOfBuilt("demo.mdb");
    const std::filesystem::path other = fixture.folder() / "other.mdb";
    std::filesystem::copy_file(own, other);
    auto frame = fixture.makeFrame();
    frame->resize(1000, 800);
    frame->show();
    ASSERT_TRUE(frame->openDocument(QString::fromStdString(own.string())));
    ASSERT_TRUE(frame->openDocument(QString::fromStdString(other.string())));
    std::vector<CPeltaView*> views;
    for (QMdiSubWindow* sub : frame->mdiArea()->subWindowList())
        if (auto* view = qobject_cast<CPeltaView*>(sub->widget()))
            views.push_back(view);
    ASSERT_EQ(views.size(), 2u);
    std::vector<int> before;
    for (CPeltaView* view : views) {
        view->viewport()->grab();
        view->viewport()->grab();
        before.push_back(view->layerRenders().network);
    }
    // A paint without a change draws nothing again.
    for (std::size_t i = 0; i < views.size(); ++i) {
        views[i]->viewport()->grab();
        EXPECT_EQ(views[i]->layerRenders().network, before[i]);
    }
    QTimer::singleShot(0, [] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        dialog->accept();
    });
    frame->action(command::lineStyle)->trigger();
    for (std::size_t i = 0; i < views.size(); ++i) {
        views[i]->viewport()->grab();
        EXPECT_EQ(views[i]->layerRenders().network, before[i] + 1) << i;
    }
}

TEST(SchemeView, AdditionalSchemesSkipTheOwnFileAndBadFilesAndSwapWhenMadeActive) {
    GuiFixture fixture;
    const std::filesystem::path own = fixture.copyOfBuilt("demo.mdb");
    const std::filesystem::path other = fixture.folder() / "other.mdb";
    std::filesystem::copy_file(own, other);
    std::filesystem::create_symlink(own, fixture.folder() / "link.mdb");
    std::ofstream(fixture.folder() / "text.mdb") << "not a database";
    const std::filesystem::path notNetwork = fixture.copyOfBuilt("Справочная.mdb");
    const std::vector<std::string> listed = {own.string(),
                                             (fixture.folder() / "link.mdb").string(),
                                             (fixture.folder() / "missing.mdb").string(),
                                             (fixture.folder() / "text.mdb").string(),
                                             notNetwork.string(),
                                             other.string()};
    writeAdditionalSchemes(fixture.profile(), own.string(), listed);

    auto frame = fixture.makeFrame();
    ASSERT_TRUE(frame->openDocument(QString::fromStdString(own.string())));
    CPeltaView* view = activeView(*frame);
    ASSERT_EQ(view->additionalSchemes().size(), 1u);
    EXPECT_EQ(view->additionalSchemes()[0]->path, other.string());
    EXPECT_EQ(readAdditionalSchemes(fixture.profile(), own.string()), listed); // the skipped stay listed
    EXPECT_TRUE(frame->action(command::activeScheme)->isEnabled());
    EXPECT_FALSE(frame->action(command::rotationBack)->isEnabled());

    // Marks reach the additional scheme too.
    const std::string code = view->graph()->nodes().begin()->second.key.kod;
    view->MarkNodesByCode(code, 1);
    for (model::CNetworkGraph* graph : {view->graph(), view->additionalSchemes()[0]->model->graph})
        for (const auto& [key, node] : graph->nodes())
            EXPECT_EQ(node.selected != 0, node.key.kod == code);

    // The other file becomes active: path, caption and claim move.
    ASSERT_TRUE(view->SetActiveScheme(QStringLiteral("other")));
    EXPECT_EQ(view->documentPath().toStdString(), other.string());
    EXPECT_FALSE(view->IsSchemeReadOnly());
    EXPECT_TRUE(view->frameTitle().startsWith("other"));
    EXPECT_TRUE(frame->mdiArea()->currentSubWindow()->windowTitle().startsWith("other.mdb"));
    ASSERT_EQ(view->additionalSchemes().size(), 1u);
    EXPECT_EQ(view->additionalSchemes()[0]->path, own.string());
    // Another instance can claim the old file and not the new one.
    model::SchemeLockFile newLock;
    ASSERT_TRUE(newLock.Open(other.string()));
    EXPECT_FALSE(newLock.Claim("другой"));
    model::SchemeLockFile oldLock;
    ASSERT_TRUE(oldLock.Open(own.string()));
    EXPECT_TRUE(oldLock.Claim("другой"));
    EXPECT_FALSE(view->SetActiveScheme(QStringLiteral("nothing")));
}

TEST(SchemeView, RotationTurnsPlacedNodesAndComesBackWithAMoveKept) {
    GuiFixture fixture;
    const std::filesystem::path own = fixture.copyOfBuilt("demo.mdb");
    auto frame = fixture.makeFrame();
    ASSERT_TRUE(frame->openDocument(QString::fromStdString(own.string())));
    CPeltaView* view = activeView(*frame);
    model::CNetworkGraph* graph = view->graph();
    // One node without a position on the x axis stays where it is.
    model::ElementRecord* unplaced = &graph->nodes().begin()->second;
    unplaced->position.x = 0.0;
    const Positions stored = positionsOf(*graph);
    const double angle = 30.0 * M_PI / 180.0;
    const double cx = 5000, cy = -3000;
    ASSERT_TRUE(view->SetRotation(angle, cx, cy));
    EXPECT_TRUE(frame->action(command::rotationBack)->isEnabled());
    EXPECT_FALSE(view->SetRotation(angle, cx, cy)); // a second angle on top is refused
    const Positions turned = positionsOf(*graph);
    int checked = 0;
    for (const auto& [name, p] : stored) {
        const dbaccess::MapPoint& q = turned.at(name);
        if (p.x == 0.0 || p.y == 0.0) {
            EXPECT_EQ(q.x, p.x);
            EXPECT_EQ(q.y, p.y);
            continue;
        }
        // The turn about the centre, worked out here; either sense of the angle is a turn by 30°.
        const double dx = p.x - cx, dy = p.y - cy;
        EXPECT_NEAR(std::hypot(q.x - cx, q.y - cy), std::hypot(dx, dy), 1e-6);
        const double dot = (dx * (q.x - cx) + dy * (q.y - cy)) / (dx * dx + dy * dy);
        if (dx * dx + dy * dy > 1) {
            EXPECT_NEAR(dot, std::cos(angle), 1e-9) << name;
        }
        ++checked;
    }
    EXPECT_GT(checked, 100);

    // A node moved while turned: its rows get the move turned back.
    model::ElementRecord* moved = nullptr;
    for (auto& [key, node] : graph->nodes())
        if (node.position.x != 0 && node.position.y != 0 && node.nodeClass == model::RealConsumer) {
            moved = &node;
            break;
        }
    ASSERT_NE(moved, nullptr);
    const std::string movedName =
        moved->key.kod + "|" + moved->key.uzel + "|" + model::pipeText(moved->key.kind);
    const dbaccess::MapPoint target{moved->position.x + 250, moved->position.y - 100, 0};
    ASSERT_TRUE(view->model()->SaveNodeRows(moved, target));
    view->rotateBack();
    EXPECT_FALSE(frame->action(command::rotationBack)->isEnabled());
    EXPECT_EQ(view->rotationAngle(), 0.0);
    // The move turned back by hand: 250 and -100 by -30°.
    const double c = std::cos(angle), s = std::sin(angle);
    const dbaccess::MapPoint before = stored.at(movedName);
    const Positions back = positionsOf(*graph);
    const dbaccess::MapPoint after = back.at(movedName);
    const double moveLength = std::hypot(after.x - before.x, after.y - before.y);
    EXPECT_NEAR(moveLength, std::hypot(250.0, 100.0), 1.0);
    // Turned back by the same 30°: the move (250, -100) lies at 30° to the stored one.
    const double dot = ((after.x - before.x) * 250 + (after.y - before.y) * -100) / (250.0 * 250 + 100 * 100);
    EXPECT_NEAR(dot, c, 1e-6);
    EXPECT_GT(s, 0.0);
    for (const auto& [name, p] : stored) {
        if (name == movedName)
            continue;
        EXPECT_NEAR(back.at(name).x, p.x, 1e-6) << name;
        EXPECT_NEAR(back.at(name).y, p.y, 1e-6) << name;
    }
    // The database holds what memory holds after the turn back.
    fixture.prompter().expectMessageBox(prompt::Answer::Yes, "Закрыть схему?");
    frame->mdiArea()->closeAllSubWindows();
    auto again = fixture.makeFrame();
    ASSERT_TRUE(again->openDocument(QString::fromStdString(own.string())));
    const Positions reloaded = positionsOf(*activeView(*again)->graph());
    EXPECT_NEAR(reloaded.at(movedName).x, after.x, 1.0);
    EXPECT_NEAR(reloaded.at(movedName).y, after.y, 1.0);
}

TEST(SchemeView, StatusTextsNameTheNodeOrTheLineUnderThePointer) {
    GuiFixture fixture;
    const std::filesystem::path own = fixture.copyOfBuilt("demo.mdb");
    auto frame = fixture.makeFrame();
    ASSERT_TRUE(frame->openDocument(QString::fromStdString(own.string())));
    CPeltaView* view = activeView(*frame);
    model::ElementRecord* node = nullptr;
    model::LinkRef link;
    for (auto& [key, record] : view->graph()->nodes()) {
        if (!node && record.nodeClass == model::HeatSource)
            node = &record;
        for (model::LinkRef ref : model::linksOf(&record))
            if (!link && ref.end == 0 && ref.link->elementIndex == model::PipeSection && ref.other() &&
                ref.other()->position.x != 0 && record.position.x != 0)
                link = ref;
    }
    ASSERT_NE(node, nullptr);
    ASSERT_TRUE(link);
    // Close in: the pick tolerance is 8 pixels.
    ASSERT_TRUE(view->SetScale(0.1, 0, 0));
    const auto text = [](const model::ElementRecord& n) {
        return QString::fromStdString(n.key.kod + " " + n.key.uzel + " " + model::pipeText(n.key.kind));
    };
    const QString nodeClass = QString::fromUtf8(model::nodeTableList()[model::HeatSource].shortName.data(),
                                                model::nodeTableList()[model::HeatSource].shortName.size());
    const QString linkKind =
        QString::fromUtf8(model::elementTableList()[model::PipeSection].shortLabel.data(),
                          model::elementTableList()[model::PipeSection].shortLabel.size());
    // Halfway along the longest segment of the line.
    std::vector<dbaccess::MapPoint> line{link.node()->position};
    for (const dbaccess::MapPoint& p : link.link->shape.points)
        if (!dbaccess::isBreakMarker(p))
            line.push_back(p);
    line.push_back(link.other()->position);
    dbaccess::MapPoint a = line[0], b = line[1];
    for (std::size_t i = 1; i < line.size(); ++i)
        if (std::hypot(line[i].x - line[i - 1].x, line[i].y - line[i - 1].y) >
            std::hypot(b.x - a.x, b.y - a.y)) {
            a = line[i - 1];
            b = line[i];
        }
    ASSERT_GT(std::hypot(b.x - a.x, b.y - a.y), 20.0);
    struct Case {
        double x, y;
        QString pane1;
    };
    const Case cases[] = {
        {node->position.x, node->position.y, nodeClass + " " + text(*node)},
        {(a.x + b.x) / 2, (a.y + b.y) / 2, linkKind + " " + text(*link.node()) + " - " + text(*link.other())},
        {view->transform().worldExtents().x1 - 1e6, view->transform().worldExtents().y1 - 1e6, QString()},
    };
    for (const Case& c : cases) {
        const auto [pane1, pane3] = view->statusTextsAt(c.x, c.y);
        if (c.pane1.isEmpty())
            EXPECT_TRUE(pane1.isEmpty()) << pane1.toStdString();
        else if (&c == &cases[1])
            EXPECT_TRUE(pane1.startsWith(linkKind + " "))
                << pane1.toStdString(); // another line may pass nearer
        else
            EXPECT_EQ(pane1, c.pane1);
        EXPECT_TRUE(pane3.isEmpty());
    }
}

// Green pixels of `picture` along a row or a column between two positions.
int greenAlong(const QImage& picture, bool row, int at, int from, int to) {
    int green = 0;
    for (int i = from; i < to; ++i)
        if (picture.pixelColor(row ? i : at, row ? at : i) == QColor(0, 255, 0))
            ++green;
    return green;
}

TEST(SchemeView, ADxfBackgroundChosenByItsCommandLiesUnderTheSchemeAtTheViewsScale) {
    GuiFixture fixture;
    const std::filesystem::path own = fixture.copyOfBuilt("demo.mdb");
    std::optional<QString> chosen;
    CPeltaView::Environment choosers;
    choosers.choosePicture = [&chosen] { return chosen; };
    auto frame = fixture.makeFrame();
    frame->setViewChoosers(choosers);
    frame->resize(1000, 700);
    frame->show();
    ASSERT_TRUE(frame->openDocument(QString::fromStdString(own.string())));
    testing::settle();
    CPeltaView* view = activeView(*frame);
    QAction* file = frame->action(command::backgroundFile);
    QAction* shown = frame->action(command::backgroundPicture);
    EXPECT_TRUE(file->isEnabled());
    EXPECT_FALSE(shown->isEnabled()) << "no picture chosen yet";

    // A horizontal line through pixel row h/2 and a vertical one through
    // column w/3, placed by hand from the view's corner and scale: the pixel
    // (px, py) shows world (left + (px + ½)·s, top + (py + ½)·s), and a DXF
    // point in metres (X, Y) is world (100·X, −100·Y).
    const int w = view->transform().clientWidth(), h = view->transform().clientHeight();
    ASSERT_GT(w, 300);
    ASSERT_GT(h, 200);
    const view::WorldPoint corner = view->transform().ClientToWorld(0, 0);
    const double s = view->scale();
    const int row = h / 2, column = w / 3;
    auto metresX = [&](int px) { return (corner.x + (px + 0.5) * s) / 100.0; };
    auto metresY = [&](int py) { return -(corner.y + (py + 0.5) * s) / 100.0; };
    const std::filesystem::path plan = fixture.folder() / "plan.dxf";
    testing::writeDxfLines(plan,
                           {{metresX(10), metresY(row), metresX(w - 10), metresY(row)},
                            {metresX(column), metresY(10), metresX(column), metresY(h - 10)}},
                           3);
    chosen = QString::fromStdString(plan.string());
    file->trigger();
    EXPECT_TRUE(view->pictureLoaded());
    EXPECT_EQ(view->switches().isPicture, 1);
    EXPECT_TRUE(shown->isEnabled());
    EXPECT_TRUE(shown->isChecked());

    QImage picture = view->viewport()->grab().toImage();
    // The scheme is drawn over the background; most of each line shows, and
    // beside it only the other line's crossing.
    EXPECT_GT(greenAlong(picture, true, row, 20, w - 20), (w - 40) / 2);
    EXPECT_GT(greenAlong(picture, false, column, 20, h - 20), (h - 40) / 2);
    EXPECT_LE(greenAlong(picture, true, row - 1, 20, w - 20) + greenAlong(picture, true, row + 1, 20, w - 20),
              2)
        << "the rows beside";
    EXPECT_LE(greenAlong(picture, false, column - 1, 20, h - 20) +
                  greenAlong(picture, false, column + 1, 20, h - 20),
              2)
        << "the columns beside";
    EXPECT_EQ(picture.pixelColor(5, row),
              view::toQColor(static_cast<view::Colour>(view->switches().backgroundColour)))
        << "the line ends at its end";

    // Switched off: the scheme alone; on again: the picture is back.
    shown->trigger();
    EXPECT_EQ(view->switches().isPicture, 0);
    EXPECT_FALSE(shown->isChecked());
    picture = view->viewport()->grab().toImage();
    EXPECT_EQ(greenAlong(picture, true, row, 20, w - 20), 0);
    shown->trigger();
    picture = view->viewport()->grab().toImage();
    EXPECT_GT(greenAlong(picture, true, row, 20, w - 20), (w - 40) / 2);

    // A file that cannot be read is named and leaves no picture.
    chosen = QString::fromStdString((fixture.folder() / "missing.dxf").string());
    fixture.prompter().expectMessageBox(prompt::Answer::Ok, "missing.dxf");
    file->trigger();
    EXPECT_FALSE(view->pictureLoaded());
    picture = view->viewport()->grab().toImage();
    EXPECT_EQ(greenAlong(picture, true, row, 20, w - 20), 0);
    // The dialog's Cancel changes nothing.
    chosen.reset();
    file->trigger();
    EXPECT_EQ(view->picturePath(), (fixture.folder() / "missing.dxf").string());
}

TEST(SchemeView, TheRasterFolderCommandKeepsTheFolderAndReadsItsPlans) {
    GuiFixture fixture;
    const std::filesystem::path own = fixture.copyOfBuilt("demo.mdb");
    const std::filesystem::path plans = fixture.folder() / "plans";
    std::filesystem::copy(RASTER_FIXTURES "/index", plans, std::filesystem::copy_options::recursive);
    std::optional<QString> chosen;
    QString started;
    CPeltaView::Environment choosers;
    choosers.chooseRasterFolder = [&](const QString& start) {
        started = start;
        return chosen;
    };
    auto frame = fixture.makeFrame();
    frame->setViewChoosers(choosers);
    ASSERT_TRUE(frame->openDocument(QString::fromStdString(own.string())));
    CPeltaView* view = activeView(*frame);
    QAction* catalogue = frame->action(command::backgroundCatalogue);
    ASSERT_TRUE(catalogue->isEnabled());
    // Cancel keeps everything.
    catalogue->trigger();
    EXPECT_TRUE(started.endsWith(QStringLiteral("/BMP"))) << started.toStdString();
    EXPECT_FALSE(fixture.profile().contains("Settings", "BMP"));
    EXPECT_TRUE(view->rasterMap().index().empty());
    chosen = QString::fromStdString(plans.string());
    catalogue->trigger();
    EXPECT_EQ(fixture.profile().getString("Settings", "BMP"), plans.string());
    EXPECT_EQ(view->rasterMap().index().planNames().size(), 3u);
    // The next time the folder chooser starts at the stored folder.
    catalogue->trigger();
    EXPECT_EQ(started, chosen);
}

// "Поиск растрового плана" over the fixture index (plans a/plan.grf at x0 10,
// y0 20, 40 × 60; the long name; z/plan.grf at 1000, 2000, 400 × 300): the
// names in path order, and the first plan of the chosen name gives the centre
// (10 + 40/2, −20 − 60/2) = (30, −50), brought to the window's middle.
TEST(SchemeView, TheRasterPlanSearchBringsTheFirstPlanOfTheChosenNameIntoView) {
    GuiFixture fixture;
    const std::filesystem::path own = fixture.copyOfBuilt("demo.mdb");
    const std::filesystem::path plans = fixture.folder() / "plans";
    std::filesystem::copy(RASTER_FIXTURES "/index", plans, std::filesystem::copy_options::recursive);
    CPeltaView::Environment choosers;
    choosers.chooseRasterFolder = [&](const QString&) { return QString::fromStdString(plans.string()); };
    auto frame = fixture.makeFrame();
    frame->setViewChoosers(choosers);
    frame->resize(1000, 700);
    ASSERT_TRUE(frame->openDocument(QString::fromStdString(own.string())));
    CPeltaView* view = activeView(*frame);
    QAction* search = frame->action(command::rasterPlanSearch);
    EXPECT_FALSE(search->isEnabled()) << "no plans yet";
    EXPECT_FALSE(frame->disabledReason(command::rasterPlanSearch).isEmpty());
    frame->action(command::backgroundCatalogue)->trigger();
    ASSERT_TRUE(search->isEnabled());

    int templateUsed = 0;
    QStringList offered;
    CPeltaView::Choice answer;
    view->setItemChooser([&](int templateId, const QString&, const QStringList& items) {
        templateUsed = templateId;
        offered = items;
        return answer;
    });
    // Close in and far from the plans, so that a found plan moves the view.
    ASSERT_TRUE(view->SetScale(1.0, 0, 0));
    view->centreOn(40000, -40000);
    const int w = view->transform().clientWidth(), h = view->transform().clientHeight();
    ASSERT_GT(w, 100);
    auto middle = [&] { return view->transform().ClientToWorld(w / 2, h / 2); };
    const view::WorldPoint before = middle();

    // Cancel leaves the view where it was.
    answer = {QDialog::Rejected, -1, QString()};
    search->trigger();
    EXPECT_EQ(templateUsed, 203);
    ASSERT_EQ(offered.size(), 3);
    EXPECT_EQ(offered[0], QStringLiteral("plan.grf"));
    EXPECT_EQ(offered[1], QString(300, QLatin1Char('p')) + QStringLiteral(".grf"));
    EXPECT_EQ(offered[2], QStringLiteral("plan.grf"));
    EXPECT_DOUBLE_EQ(middle().x, before.x);
    EXPECT_DOUBLE_EQ(middle().y, before.y);

    // The second "plan.grf" (z/) chosen: the first of that name (a/) is found.
    answer = {QDialog::Accepted, 2, QStringLiteral("plan.grf")};
    search->trigger();
    EXPECT_NEAR(middle().x, 30.0, 1e-6);
    EXPECT_NEAR(middle().y, -50.0, 1e-6);
    // A plan already in the window leaves the view where it is.
    view->centreOn(40, -40);
    search->trigger();
    EXPECT_NEAR(middle().x, 40.0, 1.0);
    EXPECT_NEAR(middle().y, -40.0, 1.0);

    // Turned a quarter about (0, 0), the plans lie turned with the scheme:
    // (x, y) → (−y, x), so the centre is at (50, 30).
    ASSERT_TRUE(view->SetRotation(M_PI / 2, 0.0, 0.0));
    view->centreOn(40000, -40000);
    search->trigger();
    EXPECT_NEAR(middle().x, 50.0, 1e-6);
    EXPECT_NEAR(middle().y, 30.0, 1e-6);
    view->SetRotation(0.0, 0.0, 0.0);
}

// Pipe sections of the demo scheme show their diameters when the d switch is on;
// beyond the labels' zoom limit, or without the link's label flag, nothing.
TEST(SchemeView, SectionLabelsFollowTheSwitchesAndTheZoomLimit) {
    GuiFixture fixture;
    const std::string demo = fixture.copyOfBuilt("demo.mdb").string();
    auto frame = fixture.makeFrame();
    ASSERT_TRUE(frame->openDocument(QString::fromStdString(demo)));
    CPeltaView* view = activeView(*frame);
    ASSERT_NE(view, nullptr);
    EXPECT_TRUE(frame->action(command::lineStyle)->isEnabled());
    EXPECT_TRUE(frame->action(command::colourPipesByValue)->isEnabled());
    const model::SectionLink* section = nullptr;
    for (auto& [key, node] : view->graph()->nodes())
        for (model::LinkRef ref : model::linksOf(&node))
            if (!section && ref.link->elementIndex == model::PipeSection && ref.link->supplyRow >= 0 &&
                ref.link->supplyData.diametr > 0)
                section = ref.link;
    ASSERT_NE(section, nullptr);
    view->switches().isInfo.fill(0);
    view->switches().isInfo[3] = 1; // "Диаметры"
    const double limit = CPeltaView::shared().masPodp;
    CPeltaView::shared().masPodp = 1e12;
    EXPECT_TRUE(view->sectionLabelsShown());
    const view::FontSpec font = view->sectionLabelFont();
    view::RecordingBackend drawn;
    ASSERT_TRUE(view->DrawSectionLabels(drawn, *section, font, 100, 100, 300, 100));
    std::string shown;
    for (const view::RecordedPrimitive& p : drawn.primitives())
        if (p.kind == view::RecordedPrimitive::Kind::Text)
            shown += p.text;
    EXPECT_EQ(shown.rfind("d=", 0), 0u) << shown;
    view->switches().isInfo.fill(1);
    view::RecordingBackend all;
    ASSERT_TRUE(view->DrawSectionLabels(all, *section, font, 100, 100, 300, 100));
    EXPECT_GT(all.primitives().size(), drawn.primitives().size());
    // The view's own drawing (with the results switch on): the boxes change the picture within
    // the limit, and beyond it the picture is the one without them.
    // Zoomed in to the section, where the label text is taller than 4 pixels.
    view->switches().isPeltaInf = 1;
    view->SetScale(40.0 / view->transform().resolutionFactor(), 0, 0);
    view->centreOn((section->end[0]->position.x + section->end[1]->position.x) / 2,
                   (section->end[0]->position.y + section->end[1]->position.y) / 2);
    view->Redraw();
    testing::savePicture(*view, "scheme-section-labels");
    const QImage labelled = view->viewport()->grab().toImage();
    view->switches().isInfo.fill(0);
    view->Redraw();
    const QImage plain = view->viewport()->grab().toImage();
    EXPECT_NE(labelled, plain);
    CPeltaView::shared().masPodp = 1e-9;
    EXPECT_FALSE(view->sectionLabelsShown());
    view->Redraw();
    const QImage linksOnly = view->viewport()->grab().toImage();
    view->switches().isInfo.fill(1);
    view->Redraw();
    EXPECT_EQ(view->viewport()->grab().toImage(), linksOnly);
    CPeltaView::shared().masPodp = limit;
}

// "Отображаемая информация..." run from the frame's command, one item of its
// list checked with the mouse and the space bar, OK: the section's box shows
// that item's letter first.
TEST(SchemeView, EachItemOfTheDisplayedInformationListGivesItsLetter) {
    GuiFixture fixture;
    auto frame = fixture.makeFrame();
    ASSERT_TRUE(frame->openDocument(QString::fromStdString(fixture.copyOfBuilt("demo.mdb").string())));
    CPeltaView* view = activeView(*frame);
    ASSERT_NE(view, nullptr);
    model::SectionLink* section = nullptr;
    for (auto& [key, node] : view->graph()->nodes())
        for (model::LinkRef ref : model::linksOf(&node))
            if (!section && ref.link->elementIndex == model::PipeSection && ref.link->supplyRow >= 0 &&
                ref.link->supplyData.diametr > 0)
                section = ref.link;
    ASSERT_NE(section, nullptr);
    // A flow, as a run leaves it, so that "Расходы" has something to show.
    section->supplyData.flow = 12.5;
    section->labelShown = 1;
    const double limit = std::exchange(CPeltaView::shared().masPodp, 1e12);
    struct Case {
        const char* item;
        const char* first; // the box's first line starts so; empty: no box
    };
    const Case cases[] = {
        {"Напоры", ""},   {"Расходы", "q="},  {"Длины", "l="},           {"Диаметры", "d="},
        {"Объемы", "v="}, {"Скорость", "w="}, {"Удельные потери", "p="}, {"Время замерзания", "z="},
        {"Нагрузки", ""}};
    for (const Case& c : cases) {
        QTimer::singleShot(0, [&c] {
            auto* dialog = qobject_cast<DisplayedInfoDialog*>(QApplication::activeModalWidget());
            ASSERT_NE(dialog, nullptr);
            QListWidget* list = dialog->list();
            auto toggle = [list](QListWidgetItem* item) {
                QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(item).center());
                QTest::keyClick(list, Qt::Key_Space);
            };
            for (int i = 0; i < list->count(); ++i)
                if (list->item(i)->checkState() == Qt::Checked)
                    toggle(list->item(i));
            const QList<QListWidgetItem*> found =
                list->findItems(QString::fromUtf8(c.item), Qt::MatchExactly);
            ASSERT_EQ(found.size(), 1);
            toggle(found.front());
            QPushButton* ok = dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok);
            QTest::mouseClick(ok, Qt::LeftButton);
        });
        frame->action(command::displayedInfo)->trigger();
        view::RecordingBackend drawn;
        view->DrawSectionLabels(drawn, *section, view->sectionLabelFont(), 100, 100, 300, 100);
        std::vector<std::string> lines;
        for (const view::RecordedPrimitive& p : drawn.primitives())
            if (p.kind == view::RecordedPrimitive::Kind::Text)
                lines.push_back(p.text);
        if (!*c.first) {
            EXPECT_TRUE(lines.empty()) << c.item;
            continue;
        }
        ASSERT_FALSE(lines.empty()) << c.item;
        EXPECT_EQ(lines.front().rfind(c.first, 0), 0u) << c.item << ": " << lines.front();
    }
    CPeltaView::shared().masPodp = limit;
}

} // namespace
} // namespace pelta::app

namespace pelta::app {
namespace {

// The demo in a 900 × 700 scheme window of `frame`, its node names shown; null when it does not open.
CPeltaView* demoWithNames(GuiFixture& fixture, std::unique_ptr<MainFrame>& frame) {
    frame = fixture.makeFrame();
    if (!frame->openDocument(QString::fromStdString(fixture.copyOfBuilt("demo.mdb").string())))
        return nullptr;
    CPeltaView* view = activeView(*frame);
    if (!view)
        return nullptr;
    view->resize(900, 700);
    view->switches().isPeltaInf = 1;
    view->switches().isInfo[3] = 1; // "Диаметры"
    return view;
}

// Passes every call on to a painter's backend; not being one itself, the
// renderer draws through it primitive by primitive.
class ForwardingBackend final : public view::DrawingBackend {
public:
    explicit ForwardingBackend(view::PainterBackend& target) : target_(target) {}
    double logicalDpiX() const override { return target_.logicalDpiX(); }
    void selectPen(const view::PenSpec& pen) override { target_.selectPen(pen); }
    void selectBrush(const view::BrushSpec& brush) override { target_.selectBrush(brush); }
    void selectFont(const view::FontSpec& font) override { target_.selectFont(font); }
    void restorePen() override { target_.restorePen(); }
    void restoreBrush() override { target_.restoreBrush(); }
    void restoreFont() override { target_.restoreFont(); }
    void setTextColour(view::Colour colour) override { target_.setTextColour(colour); }
    void setXorMode(bool on) override { target_.setXorMode(on); }
    bool xorMode() const override { return target_.xorMode(); }
    void polyline(std::span<const view::Pixel> points) override { target_.polyline(points); }
    void polygon(std::span<const view::Pixel> points) override { target_.polygon(points); }
    void ellipse(const view::PixelRect& box) override { target_.ellipse(box); }
    void arc(const view::PixelRect& box, view::Pixel start, view::Pixel end) override {
        target_.arc(box, start, end);
    }
    void pixel(view::Pixel at, view::Colour colour) override { target_.pixel(at, colour); }
    void text(view::Pixel at, const std::string& utf8) override {
        target_.setTextAlign(textAlign());
        target_.text(at, utf8);
    }
    view::TextExtent textExtent(const std::string& utf8) const override { return target_.textExtent(utf8); }

private:
    view::PainterBackend& target_;
};

// The links drawn on a painter go in runs of lines of one pen: the network
// image is the one drawn primitive by primitive, pixel for pixel, from the
// whole extent (plain lines) to labels and symbols, with the links' side
// offsets and two-pipe colours.
TEST(SchemeView, TheNetworkDrawnInRunsOfLinesIsTheNetworkDrawnLineByLine) {
    GuiFixture fixture;
    std::unique_ptr<MainFrame> frame;
    CPeltaView* view = demoWithNames(fixture, frame);
    ASSERT_NE(view, nullptr);
    const model::DRect bounds = view->graph()->Bounds();
    // Close up, about the node with the most links (three or more), the
    // first in key order of those.
    const model::ElementRecord* busy = nullptr;
    int busiest = 2;
    for (const auto& [key, node] : view->graph()->nodes()) {
        int links = 0;
        for (model::LinkRef ref : model::linksOf(&node))
            links += ref.other() && ref.other()->position.x != 0;
        if (node.position.x != 0 && links > busiest) {
            busy = &node;
            busiest = links;
        }
    }
    ASSERT_NE(busy, nullptr);
    const int width = 900, height = 700;
    for (double n : {0.0, 3000.0, 300.0, 100.0}) {
        double upp = n / view->transform().resolutionFactor();
        if (n == 0)
            upp = std::max((bounds.right - bounds.left + 200) / width,
                           (bounds.bottom - bounds.top + 200) / height);
        const double cx = n == 100 ? busy->position.x : (bounds.left + bounds.right) / 2;
        const double cy = n == 100 ? busy->position.y : (bounds.top + bounds.bottom) / 2;
        const double ox = cx - width * upp / 2, oy = cy - height * upp / 2;
        auto draw = [&](bool lineByLine) {
            QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
            image.fill(Qt::white);
            QPainter painter(&image);
            view::PainterBackend target(painter, 96);
            ForwardingBackend forwarding(target);
            view::DrawingBackend& out = lineByLine ? static_cast<view::DrawingBackend&>(forwarding) : target;
            view::GlyphCanvas canvas;
            canvas.AttachDC(out);
            canvas.SetViewRect(0, 0, width, height);
            SchemeRenderer renderer(canvas, out, &painter, view->renderInput(width, height, ox, oy, upp));
            renderer.drawNetwork();
            EXPECT_GT(renderer.drawnElements(), 10u) << "1:" << n;
            painter.end();
            return image;
        };
        const QImage batched = draw(false), single = draw(true);
        int differing = 0, inked = 0;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                differing += batched.pixel(x, y) != single.pixel(x, y);
                inked += single.pixel(x, y) != QColor(Qt::white).rgb();
            }
        EXPECT_EQ(differing, 0) << "1:" << n;
        EXPECT_GT(inked, 1000) << "1:" << n;
    }
}

// The window composed from its layer images is the frame drawn in one pass,
// pixel for pixel, at three zooms of the demo; an edit redraws the network
// image alone, and the mark of the current object only repaints the overlay.
TEST(SchemeView, TheLayeredPictureIsTheOnePassFrameAndAnEditRedrawsTheNetworkAlone) {
    GuiFixture fixture;
    std::unique_ptr<MainFrame> frame;
    CPeltaView* view = demoWithNames(fixture, frame);
    ASSERT_NE(view, nullptr);
    const model::DRect bounds = view->graph()->Bounds();
    for (double n : {0.0, 300.0, 40.0}) {
        if (n > 0) {
            view->SetScale(n / view->transform().resolutionFactor(), 0, 0);
            view->centreOn((bounds.left + bounds.right) / 2, (bounds.top + bounds.bottom) / 2);
        } else {
            view->showAll();
        }
        view->Redraw();
        const QImage layered = view->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
        QImage onePass(layered.size(), QImage::Format_RGB32);
        onePass.fill(Qt::white);
        {
            QPainter painter(&onePass);
            view::PainterBackend target(painter, view->viewport()->logicalDpiX());
            view->AttachDC(target);
            view->SetViewRect(0, 0, onePass.width(), onePass.height());
            view->DrawSchemeContents(target, &painter);
        }
        int differing = 0;
        for (int y = 0; y < layered.height(); ++y)
            for (int x = 0; x < layered.width(); ++x)
                differing += layered.pixel(x, y) != onePass.pixel(x, y);
        EXPECT_EQ(differing, 0) << "1:" << n;
    }
    // An edit: the network image alone is drawn again, with the draw index that
    // followed the added node rather than one built again.
    const CPeltaView::LayerRenders before = view->layerRenders();
    const SchemeDrawIndex* index = view->drawIndexOf(view->graph());
    ASSERT_NE(index, nullptr);
    const std::size_t indexed = index->nodeCount();
    {
        const model::DRect bounds = view->graph()->Bounds();
        model::ElementRecord record(model::makeNodeKey("к", "edit-added", U' '));
        record.position = {(bounds.left + bounds.right) / 2 + 1, (bounds.top + bounds.bottom) / 2 + 1, 0};
        view->graph()->InsertNode(record);
    }
    view->redrawNetwork();
    view->viewport()->grab();
    EXPECT_EQ(view->layerRenders().network, before.network + 1);
    EXPECT_EQ(view->layerRenders().underlays, before.underlays);
    EXPECT_EQ(view->drawIndexOf(view->graph()), index);
    EXPECT_EQ(index->builds(), 1);
    EXPECT_EQ(index->nodeCount(), indexed + 1);
    view->graph()->RemoveNode(model::makeNodeKey("к", "edit-added", U' '));
    EXPECT_EQ(index->nodeCount(), indexed);
    // The current object: setting a link clears the node and the other way round; its
    // highlighted mark is drawn in the overlay without drawing the network again.
    model::ElementRecord* node = &view->graph()->nodes().begin()->second;
    model::SectionLink* link = nullptr;
    for (auto& [key, n] : view->graph()->nodes())
        if (!link && n.links)
            link = n.links.link;
    ASSERT_NE(link, nullptr);
    view->SetCurrentNode(node);
    EXPECT_EQ(view->currentNode(), node);
    ASSERT_TRUE(view->currentObjectBuffer());
    EXPECT_TRUE(view->currentObjectBuffer()->key == node->key);
    view->SetCurrentLink(link);
    EXPECT_EQ(view->currentNode(), nullptr);
    EXPECT_EQ(view->currentLink(), link);
    view->SetCurrentNode(node);
    EXPECT_EQ(view->currentLink(), nullptr);
    const int networkRenders = view->layerRenders().network;
    view->DrawCurrentObjectMark(1);
    view->viewport()->grab();
    view->DrawCurrentObjectMark(0);
    view->viewport()->grab();
    EXPECT_EQ(view->layerRenders().network, networkRenders);
}

// A pan by whole pixels moves the kept picture and draws only the strips it
// uncovers, with labels (everything drawn, clipped to the strips) and without
// (only what can reach the strips drawn), along each axis and both. The strips
// are the frame drawn afresh at the new place, the rest is the old frame moved.
// The drawing clips long segments to the window before it lays their dashes,
// arrows and labels, so a segment crossing the window's edge may be drawn a
// little differently from another place: where no such segment is in view (the
// whole extent, 1:40 at the middle of the demo) the patched picture is the
// fresh frame pixel for pixel. At 1:2500 no text is drawn and the strips are
// drawn from the links and nodes near them alone.
TEST(SchemeView, APanDrawsTheUncoveredStripsIntoTheMovedPictureAsAFullRedrawWould) {
    GuiFixture fixture;
    std::unique_ptr<MainFrame> frame;
    CPeltaView* view = demoWithNames(fixture, frame);
    ASSERT_NE(view, nullptr);
    const model::DRect bounds = view->graph()->Bounds();
    struct Case {
        double n; // 1:N, 0 the whole extent
        int dx, dy;
        bool wholeEqual; // no segment crossing the window's edge is drawn differently
    };
    for (const Case& c : {Case{0, 150, 0, true}, Case{0, -70, 45, true}, Case{300, 0, -200, false},
                          Case{300, 333, 222, false}, Case{40, -420, 0, true}, Case{40, 17, -301, true},
                          Case{2500, 90, 0, false}, Case{2500, -60, -35, false}}) {
        const std::string name = "1:" + std::to_string(static_cast<int>(c.n)) + " by " +
                                 std::to_string(c.dx) + "," + std::to_string(c.dy);
        if (c.n > 0) {
            view->SetScale(c.n / view->transform().resolutionFactor(), 0, 0);
            view->centreOn((bounds.left + bounds.right) / 2, (bounds.top + bounds.bottom) / 2);
        } else {
            view->showAll();
        }
        view->Redraw();
        const QImage before = view->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
        const int patches = view->layerRenders().panPatches;
        const int networkRenders = view->layerRenders().network;
        const view::WorldPoint corner = view->transform().ClientToWorld(0, 0);
        view->ScrollToWorld(corner.x - c.dx * view->scale(), corner.y - c.dy * view->scale());
        const QImage patched = view->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
        EXPECT_EQ(view->layerRenders().panPatches, patches + 1) << name;
        EXPECT_EQ(view->layerRenders().network, networkRenders + 1) << name;
        // Once the view rests, a whole frame replaces the patched one.
        auto* settle = view->findChild<QTimer*>(QStringLiteral("settleAfterPan"));
        ASSERT_NE(settle, nullptr);
        EXPECT_TRUE(settle->isActive()) << name;
        QImage settled;
        if (!c.wholeEqual) {
            QTest::qWait(settle->interval() + 100);
            settled = view->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
        }
        view->Redraw();
        const QImage full = view->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
        if (!c.wholeEqual)
            EXPECT_EQ(settled, full) << name;
        ASSERT_EQ(patched.size(), full.size());
        ASSERT_EQ(before.size(), full.size());
        const QRect moved = QRect(QPoint(0, 0), full.size()).translated(c.dx, c.dy) & full.rect();
        int stripDiffering = 0, movedDiffering = 0, wholeDiffering = 0, inked = 0;
        for (int y = 0; y < full.height(); ++y)
            for (int x = 0; x < full.width(); ++x) {
                if (moved.contains(x, y))
                    movedDiffering += patched.pixel(x, y) != before.pixel(x - c.dx, y - c.dy);
                else
                    stripDiffering += patched.pixel(x, y) != full.pixel(x, y);
                wholeDiffering += patched.pixel(x, y) != full.pixel(x, y);
                inked += full.pixel(x, y) != qRgb(255, 255, 255);
            }
        EXPECT_EQ(stripDiffering, 0) << name;
        EXPECT_EQ(movedDiffering, 0) << name;
        if (c.wholeEqual)
            EXPECT_EQ(wholeDiffering, 0) << name;
        EXPECT_GT(inked, 1000) << name; // the network is in the picture
    }
}

// Live values from a table of tags: "?" until published, the value padded to
// 12 characters, a valve's state tag closing and opening it, all in the
// overlay: the network image is not drawn again.
TEST(SchemeView, LiveValuesAreDrawnInTheOverlayFromTheTagSource) {
    GuiFixture fixture;
    std::unique_ptr<MainFrame> frame;
    CPeltaView* view = openDemo(fixture, frame);
    ASSERT_NE(view, nullptr);
    // A value tag on a node (drawn under its name) and a state tag on a valve-like link.
    model::ElementRecord* node = nullptr;
    model::SectionLink* valve = nullptr;
    for (auto& [key, n] : view->graph()->nodes()) {
        if (!node && n.position.x != 0 && n.position.y != 0 && n.nodeClass == model::RealConsumer)
            node = &n;
        for (model::LinkRef ref : model::linksOf(&n))
            if (!valve && ref.end == 0 && ref.other() && ref.other()->position.x != 0)
                valve = ref.link;
    }
    ASSERT_NE(node, nullptr);
    ASSERT_NE(valve, nullptr);
    node->opc2 = "T.node";
    node->headRowSupply = 1;
    valve->elementIndex = 4;
    valve->opc = "T.valve";
    valve->supplyRow = 1;
    view->switches().isPeltaInf = 1;
    TableTagSource source;
    view->setTagSource(&source);
    view->resize(900, 700);
    view->SetScale(40.0 / view->transform().resolutionFactor(), 0, 0);
    view->centreOn(node->position.x, node->position.y);
    view->Redraw();
    view->viewport()->grab();
    const int networkRenders = view->layerRenders().network;
    bool nodePlace = false, valvePlace = false;
    for (const LivePlace& place : view->livePlaces()) {
        nodePlace |= place.node == node && place.tag == "T.node";
        valvePlace |= place.link == valve && place.state;
    }
    EXPECT_TRUE(nodePlace);
    auto texts = [&] {
        std::vector<std::string> all;
        view::RecordingBackend overlay;
        view->drawOverlay(overlay);
        for (const auto& p : overlay.primitives())
            if (p.kind == view::RecordedPrimitive::Kind::Text)
                all.push_back(p.text);
        return all;
    };
    view->DrawLiveValues();
    EXPECT_EQ(texts(), std::vector<std::string>{"      ?      "});
    EXPECT_EQ(source.queued.count("T.node"), 1u);
    EXPECT_EQ(source.wakes, 1);
    source.published["T.node"] = "12.5";
    view->DrawLiveValues();
    EXPECT_EQ(texts(), std::vector<std::string>{"    12.5    "});
    if (valvePlace) {
        source.published["T.valve"] = "Off";
        view->DrawLiveValues();
        EXPECT_EQ(valve->supplyData.stateMark, 1);
        source.published["T.valve"] = "On";
        view->DrawLiveValues();
        EXPECT_EQ(valve->supplyData.stateMark, 0);
    }
    view->viewport()->grab();
    EXPECT_EQ(view->layerRenders().network, networkRenders);
    view->setTagSource(nullptr);
}

// A pipe with a label text gets a blank last line in its box while a telemetry
// reader runs, and the tag's value is shown there at each tick; without the
// reader the box has no such line.
TEST(SchemeView, ALabelledPipeShowsItsLiveValueInTheBoxsLastLine) {
    GuiFixture fixture;
    std::unique_ptr<MainFrame> frame;
    CPeltaView* view = openDemo(fixture, frame);
    ASSERT_NE(view, nullptr);
    // A placed pipe with a diameter, drawn straight between its ends.
    model::SectionLink* section = nullptr;
    double length = 0;
    for (auto& [key, node] : view->graph()->nodes())
        for (model::LinkRef ref : model::linksOf(&node)) {
            const model::SectionLink* link = ref.link;
            const double span = std::hypot(link->end[1]->position.x - link->end[0]->position.x,
                                           link->end[1]->position.y - link->end[0]->position.y);
            if (!section && link->elementIndex == model::PipeSection && link->supplyRow >= 0 &&
                link->supplyData.diametr > 0 && link->end[0]->position.x != 0 &&
                link->end[1]->position.x != 0 && span > 100) {
                section = ref.link;
                length = span;
            }
        }
    ASSERT_NE(section, nullptr);
    section->shape.points.clear();
    section->opc = "T.pipe";
    view->switches().isInfo.fill(0);
    view->switches().isInfo[3] = 1; // "Диаметры"
    const view::FontSpec font = view->sectionLabelFont();
    auto texts = [](const view::RecordingBackend& drawn) {
        std::vector<view::RecordedPrimitive> lines;
        for (const view::RecordedPrimitive& p : drawn.primitives())
            if (p.kind == view::RecordedPrimitive::Kind::Text)
                lines.push_back(p);
        return lines;
    };
    view::RecordingBackend plain;
    ASSERT_TRUE(view->DrawSectionLabels(plain, *section, font, 100, 100, 300, 100));
    std::vector<LivePlace> places;
    view::RecordingBackend withReader;
    ASSERT_TRUE(view->DrawSectionLabels(withReader, *section, font, 100, 100, 300, 100, &places));
    const std::vector<view::RecordedPrimitive> before = texts(plain), after = texts(withReader);
    // The blank line is drawn as its first two characters and the rest.
    ASSERT_EQ(after.size(), before.size() + 2);
    const view::RecordedPrimitive& blank = after[after.size() - 2];
    EXPECT_EQ(blank.text + after.back().text, std::string(16, ' '));
    ASSERT_EQ(places.size(), 1u);
    EXPECT_EQ(places[0].tag, "T.pipe");
    EXPECT_TRUE(places[0].labelLine);
    // The value stands on the blank line: its top, right of the line's start.
    EXPECT_EQ(places[0].from.y, blank.points.front().y);
    EXPECT_GT(places[0].from.x, blank.points.front().x);

    // On the screen: the places of the frame, and the value drawn at a tick.
    const double limit = CPeltaView::shared().masPodp;
    CPeltaView::shared().masPodp = 1e12;
    TableTagSource source;
    source.published["T.pipe"] = "71.5";
    view->setTagSource(&source);
    view->switches().isPeltaInf = 1;
    view->resize(900, 700);
    // The pipe 400 pixels long; the symbols (and the scheme font) at full size at any zoom.
    const double symbolScale = CPeltaView::shared().masPic;
    CPeltaView::shared().masPic = 1e12;
    view->SetScale(length / 400.0, 0, 0);
    view->centreOn((section->end[0]->position.x + section->end[1]->position.x) / 2,
                   (section->end[0]->position.y + section->end[1]->position.y) / 2);
    view->Redraw();
    // The frame is drawn when painted.
    const QImage shown = view->viewport()->grab().toImage();
    const auto found = std::find_if(view->livePlaces().begin(), view->livePlaces().end(),
                                    [](const LivePlace& place) { return place.tag == "T.pipe"; });
    ASSERT_NE(found, view->livePlaces().end());
    EXPECT_TRUE(found->labelLine);
    source.published["T.pipe"] = "-3";
    EXPECT_FALSE(view->DrawLiveValues().isEmpty());
    EXPECT_NE(view->viewport()->grab().toImage(), shown);
    testing::savePicture(*view, "scheme-live-label");
    // An end of the pipe removed: the places that point at its links go with them, before any tick.
    const model::NodeKey end = section->end[1]->key;
    view->graph()->RemoveNode(end);
    EXPECT_TRUE(view->livePlaces().empty());
    view->DrawLiveValues();
    view->setTagSource(nullptr);
    CPeltaView::shared().masPodp = limit;
    CPeltaView::shared().masPic = symbolScale;
}

// The blink of the current object and a tick of the live values paint again
// only their own pixels: the window painted in those alone, over the frame as it
// was, is the window painted whole.
TEST(SchemeView, TheBlinkAndALiveTickPaintOnlyTheirOwnPixels) {
    GuiFixture fixture;
    std::unique_ptr<MainFrame> frame;
    CPeltaView* view = openDemo(fixture, frame);
    ASSERT_NE(view, nullptr);
    model::ElementRecord* node = nullptr;
    model::SectionLink* link = nullptr;
    for (auto& [key, n] : view->graph()->nodes())
        if (!node && n.position.x != 0 && n.position.y != 0 && n.nodeClass == model::RealConsumer &&
            n.links) {
            node = &n;
            link = n.links.link;
        }
    ASSERT_NE(node, nullptr);
    node->opc2 = "T.node";
    node->headRowSupply = 1;
    view->switches().isPeltaInf = 1;
    TableTagSource source;
    view->setTagSource(&source);
    view->resize(900, 700);
    view->SetScale(40.0 / view->transform().resolutionFactor(), 0, 0);
    view->centreOn(node->position.x, node->position.y);
    view->Redraw();
    view->DrawLiveValues();
    auto grabbed = [&] { return grabbedPicture(*view); };
    auto paintRegion = [&](const QImage& picture, const QRegion& region) {
        return paintedRegion(*view, picture, region);
    };
    const double window = 900.0 * 700.0;
    auto areaOf = [](const QRegion& region) {
        double sum = 0;
        for (const QRect& r : region)
            sum += static_cast<double>(r.width()) * r.height();
        return sum;
    };
    struct Current {
        const char* name;
        bool isLink;
    };
    for (const Current& c : {Current{"node", false}, Current{"link", true}}) {
        if (c.isLink)
            view->SetCurrentLink(link);
        else
            view->SetCurrentNode(node);
        const QImage unmarked = grabbed();
        const int networkRenders = view->layerRenders().network;
        const QRegion mark = view->currentMarkRegion();
        EXPECT_FALSE(mark.isEmpty()) << c.name;
        EXPECT_LT(areaOf(mark), window / 10) << c.name;
        view->DrawCurrentObjectMark(1);
        EXPECT_EQ(paintRegion(unmarked, mark), grabbed()) << c.name;
        const QImage marked = grabbed();
        EXPECT_NE(marked, unmarked) << c.name;
        view->DrawCurrentObjectMark(0);
        EXPECT_EQ(paintRegion(marked, mark), unmarked) << c.name;
        EXPECT_EQ(view->layerRenders().network, networkRenders) << c.name;
    }
    // "?" becomes "12.5": the value's own pixels; an unchanged tick paints nothing.
    const QImage before = grabbed();
    source.published["T.node"] = "12.5";
    const QRegion changed = view->DrawLiveValues();
    EXPECT_FALSE(changed.isEmpty());
    EXPECT_LT(areaOf(changed), window / 20);
    const QImage after = grabbed();
    EXPECT_NE(after, before);
    EXPECT_EQ(paintRegion(before, changed), after);
    EXPECT_TRUE(view->DrawLiveValues().isEmpty());
    view->setTagSource(nullptr);
}

// Many values close together, ticks changing some of them (longer, shorter,
// one of 10^4 characters, valves closing and opening): each tick's region
// painted over the window as it was is the window painted whole; a tick with
// one value new repaints about that value's line; the values kept between
// ticks draw the window a fresh frame draws.
TEST(SchemeView, LiveTicksPaintTheirValuesExactlyAmongCrowdedValues) {
    GuiFixture fixture;
    std::unique_ptr<MainFrame> frame;
    CPeltaView* view = openDemo(fixture, frame);
    ASSERT_NE(view, nullptr);
    std::vector<std::string> nodeTags, valveTags;
    model::ElementRecord* centre = nullptr;
    for (auto& [key, n] : view->graph()->nodes()) {
        if (n.position.x == 0 || n.position.y == 0)
            continue;
        if (!centre && n.nodeClass == model::RealConsumer)
            centre = &n;
        const std::string number = std::to_string(nodeTags.size());
        n.opc2 = "N." + number;
        n.opc3 = "M." + number;
        n.headRowSupply = 1;
        nodeTags.push_back(n.opc2);
        nodeTags.push_back(n.opc3);
        for (model::LinkRef ref : model::linksOf(&n))
            if (ref.end == 0 && ref.other() && ref.other()->position.x != 0 && valveTags.size() < 40) {
                ref.link->elementIndex = 4;
                ref.link->opc = "V." + std::to_string(valveTags.size());
                ref.link->supplyRow = 1;
                valveTags.push_back(ref.link->opc);
            }
    }
    ASSERT_NE(centre, nullptr);
    view->switches().isPeltaInf = 1;
    TableTagSource source;
    view->setTagSource(&source);
    view->resize(900, 700);
    view->SetScale(800.0 / view->transform().resolutionFactor(), 0, 0);
    view->centreOn(centre->position.x, centre->position.y);
    view->Redraw();
    auto grabbed = [&] { return grabbedPicture(*view); };
    grabbed();
    // The line height: a node's second value lies one line under its first.
    int lineHeight = 0, nodeValues = 0;
    bool valveShown = false;
    std::string shownTag;
    for (const LivePlace& a : view->livePlaces()) {
        nodeValues += a.node != nullptr;
        valveShown |= a.state;
        if (a.node && shownTag.empty())
            shownTag = a.tag;
        for (const LivePlace& b : view->livePlaces())
            if (a.node && a.node == b.node && b.from.y > a.from.y)
                lineHeight = b.from.y - a.from.y;
    }
    ASSERT_GT(nodeValues, 20);
    ASSERT_GT(lineHeight, 4);
    view->DrawLiveValues();
    auto paintRegion = [&](const QImage& picture, const QRegion& region) {
        return paintedRegion(*view, picture, region);
    };
    struct Tick {
        const char* name;
        std::function<void()> publish;
        bool changes;
    };
    auto every = [&](const std::vector<std::string>& tags, int step, const std::string& value) {
        return [&tags, step, value, &source] {
            for (std::size_t i = 0; i < tags.size(); i += static_cast<std::size_t>(step))
                source.published[tags[i]] = value;
        };
    };
    const Tick ticks[] = {
        {"every value published", every(nodeTags, 1, "1.5"), true},
        {"every third grows", every(nodeTags, 3, "123456.789"), true},
        {"every third shrinks", every(nodeTags, 3, "7"), true},
        {"neighbours both change", every(nodeTags, 2, "-0.25"), true},
        {"glyphs reaching every side", every(nodeTags, 2, "_j[|QgW@y]|j_"), true},
        {"one of 10^4 characters", [&] { source.published[shownTag] = std::string(10000, '9'); }, true},
        {"the long one back", [&] { source.published[shownTag] = "3"; }, true},
        {"valves close", every(valveTags, 1, "Off"), valveShown},
        {"valves open", every(valveTags, 1, "On"), valveShown},
        {"the same values again", [] {}, false},
    };
    for (const Tick& tick : ticks) {
        const QImage before = grabbed();
        tick.publish();
        const QRegion changed = view->DrawLiveValues();
        const QImage after = grabbed();
        EXPECT_EQ(!changed.isEmpty(), tick.changes) << tick.name;
        EXPECT_EQ(paintRegion(before, changed), after) << tick.name;
    }
    // One value new: about its own line, not the values around it.
    const LivePlace* single = nullptr;
    for (const LivePlace& place : view->livePlaces())
        if (place.node && place.from.x > 100 && place.from.x < 800 && place.from.y > 100 &&
            place.from.y < 600)
            single = &place;
    ASSERT_NE(single, nullptr);
    source.published[single->tag] = "42.5";
    const QImage before = grabbed();
    const QRegion changed = view->DrawLiveValues();
    EXPECT_EQ(paintRegion(before, changed), grabbed());
    EXPECT_FALSE(changed.isEmpty());
    EXPECT_LE(changed.boundingRect().height(), 2 * lineHeight + 4);
    // A fresh frame with its values drawn anew shows what the ticks left.
    const QImage ticked = grabbed();
    const int networkRenders = view->layerRenders().network;
    view->Redraw();
    grabbed();
    EXPECT_GT(view->layerRenders().network, networkRenders);
    view->DrawLiveValues();
    EXPECT_EQ(grabbed(), ticked);
    // The texts laid out once draw on a painter what the backend draws primitive by primitive.
    auto overlayOn = [&](bool painterItself) {
        const int w = view->transform().clientWidth(), h = view->transform().clientHeight();
        QImage picture(w, h, QImage::Format_RGB32);
        picture.fill(Qt::white);
        QPainter painter(&picture);
        view::PainterBackend target(painter, view->viewport()->logicalDpiX());
        ForwardingBackend forwarding(target);
        view::DrawingBackend& out = painterItself ? static_cast<view::DrawingBackend&>(target) : forwarding;
        view->AttachDC(out);
        view->SetViewRect(0, 0, w, h);
        view->drawOverlay(out);
        return picture;
    };
    const QImage laidOut = overlayOn(true);
    int inked = 0;
    for (int y = 0; y < laidOut.height(); ++y)
        for (int x = 0; x < laidOut.width(); ++x)
            inked += laidOut.pixel(x, y) != QColor(Qt::white).rgb();
    EXPECT_GT(inked, 1000);
    EXPECT_EQ(laidOut, overlayOn(false));
    view->setTagSource(nullptr);
}

std::string typedName(const model::ElementRecord* node) {
    return node->key.kod + " " + node->key.uzel;
}

// A node with two distinct neighbours, each found again by "code name".
struct NodesInARow {
    const model::ElementRecord *first = nullptr, *middle = nullptr, *last = nullptr;
};

NodesInARow nodesInARow(model::CNetworkGraph& graph) {
    auto findable = [&](const model::ElementRecord* node) {
        return !node->key.kod.empty() && node->key.kod.find(' ') == std::string::npos &&
               graph.FindNodeByKeyText(node->key.kod, node->key.uzel) == node;
    };
    for (const auto& [key, node] : graph.nodes()) {
        if (!findable(&node))
            continue;
        std::vector<const model::ElementRecord*> near;
        for (model::LinkRef ref : model::linksOf(&node))
            if (const model::ElementRecord* other = ref.other();
                other && findable(other) && std::find(near.begin(), near.end(), other) == near.end())
                near.push_back(other);
        if (near.size() >= 2)
            return {near[0], &node, near[1]};
    }
    return {};
}

piezo::PiezoView* openGraphView(MainFrame& frame) {
    piezo::PiezoView* graphView = nullptr;
    for (QMdiSubWindow* sub : frame.mdiArea()->subWindowList())
        if (auto* found = qobject_cast<piezo::PiezoView*>(sub->widget()))
            graphView = found;
    return graphView;
}

// The graph window's "Список направлений..." asks for a new pair of nodes and
// rebuilds the graph along the path between them.
TEST(SchemeView, TheGraphsDirectionCommandAsksAgainAndRebuildsTheGraph) {
    GuiFixture fixture;
    std::unique_ptr<MainFrame> frame;
    CPeltaView* view = openDemo(fixture, frame);
    ASSERT_NE(view, nullptr);
    model::CNetworkGraph& graph = *view->model()->graph;
    const auto typed = typedName;
    const auto [first, middle, last] = nodesInARow(graph);
    ASSERT_NE(middle, nullptr);
    fixture.prompter().expectText(typed(first), "Начальный").expectText(typed(middle), "Конечный");
    frame->action(command::piezometer)->trigger();
    piezo::PiezoView* graphView = openGraphView(*frame);
    ASSERT_NE(graphView, nullptr);
    ASSERT_FALSE(graph.pathRecords.empty());
    EXPECT_EQ(graph.pathRecords.back().key, middle->key);
    const std::size_t before = graphView->profile().points.size();
    EXPECT_GT(before, 0u);

    fixture.prompter().expectText(typed(middle), "Начальный").expectText(typed(last), "Конечный");
    QAction* directions = piezo::piezoAction(*graphView, piezo::piezocommand::directions);
    ASSERT_NE(directions, nullptr);
    directions->trigger();
    EXPECT_TRUE(fixture.prompter().finished());
    ASSERT_FALSE(graph.pathRecords.empty());
    EXPECT_EQ(graph.pathRecords.front().key, middle->key);
    EXPECT_EQ(graph.pathRecords.back().key, last->key);
    ASSERT_FALSE(graphView->profile().points.empty());
    EXPECT_EQ(graphView->profile().points.front().key, middle->key);
    EXPECT_EQ(graphView->profile().points.back().key, last->key);
}

// "Выбрать направление" from the "Выделение" menu arms the direction tool;
// the nodes clicked on the scheme are the direction the graph follows, asking
// for no names.
TEST(SchemeView, TheDirectionPickedOnTheSchemeIsTheGraphsDirection) {
    GuiFixture fixture;
    std::unique_ptr<MainFrame> frame;
    CPeltaView* view = openDemo(fixture, frame);
    ASSERT_NE(view, nullptr);
    model::CNetworkGraph& graph = *view->model()->graph;
    const auto [first, middle, last] = nodesInARow(graph);
    ASSERT_NE(middle, nullptr);
    QAction* pick = frame->action(command::piezometricDirection);
    ASSERT_NE(pick, nullptr);
    bool inMenu = false;
    for (QAction* menu : frame->menuBar()->actions())
        if (menu->menu() && menu->text().remove('&') == "Выделение")
            inMenu = menu->menu()->actions().contains(pick);
    EXPECT_TRUE(inMenu);
    ASSERT_TRUE(pick->isEnabled());
    pick->trigger();
    EXPECT_EQ(view->tools().currentTool(), view::tool::piezometricDirection);
    EXPECT_TRUE(pick->isChecked());
    view->tools().OnToolPoint(first->position);
    view->tools().OnToolPoint(last->position);
    frame->action(command::piezometer)->trigger();
    EXPECT_TRUE(fixture.prompter().finished()); // no names asked
    piezo::PiezoView* graphView = openGraphView(*frame);
    ASSERT_NE(graphView, nullptr);
    const auto& points = graphView->profile().points;
    ASSERT_GE(points.size(), 3u);
    EXPECT_EQ(points.front().key, first->key);
    EXPECT_EQ(points.back().key, last->key);
    EXPECT_NE(std::find_if(points.begin(), points.end(), [&](const auto& p) { return p.key == middle->key; }),
              points.end());
}

// "Увеличить выделенное" of the scheme tool bar: the rectangle dragged in the
// window fills it, its top left corner at the window's.
TEST(SchemeView, TheZoomBoxFitsTheDraggedRectangle) {
    GuiFixture fixture;
    std::unique_ptr<MainFrame> frame;
    CPeltaView* view = openDemo(fixture, frame);
    ASSERT_NE(view, nullptr);
    QWidget* port = view->viewport();
    QAction* zoom = frame->action(command::zoomSelection);
    ASSERT_NE(zoom, nullptr);
    ASSERT_TRUE(zoom->isEnabled());
    zoom->trigger();
    EXPECT_TRUE(zoom->isChecked());
    const view::ScrollGeometry& g = view->transform();
    const int w = g.clientWidth(), h = g.clientHeight();
    ASSERT_GT(w, 40);
    const double before = g.scale();
    const view::WorldPoint corner = g.ClientToWorld(w / 4, h / 4);
    auto send = [port](QEvent::Type type, QPoint at, Qt::MouseButtons buttons) {
        QMouseEvent event(type, at, port->mapToGlobal(at), Qt::LeftButton, buttons, Qt::NoModifier);
        QApplication::sendEvent(port, &event);
    };
    send(QEvent::MouseButtonPress, {w / 4, h / 4}, Qt::LeftButton);
    send(QEvent::MouseMove, {w / 2, h / 2}, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, {w / 2, h / 2}, Qt::NoButton);
    // A quarter of the window each way: four times closer.
    EXPECT_NEAR(g.scale(), before / 4, before * 0.02);
    const view::WorldPoint topLeft = g.ClientToWorld(0, 0);
    EXPECT_NEAR(topLeft.x, corner.x, 2 * before);
    EXPECT_NEAR(topLeft.y, corner.y, 2 * before);
    // The box stays for the next drag, and goes with another tool.
    EXPECT_TRUE(zoom->isChecked());
    frame->action(command::objectProperties)->trigger();
    EXPECT_FALSE(zoom->isChecked());
    const double zoomed = g.scale();
    send(QEvent::MouseButtonPress, {w / 4, h / 4}, Qt::LeftButton);
    send(QEvent::MouseMove, {w / 2, h / 2}, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, {w / 2, h / 2}, Qt::NoButton);
    EXPECT_EQ(g.scale(), zoomed);
}

// While the piezometric direction is being picked the frame has no underlays
// and no map above the scheme; the geobase flag follows the window's geobase.
TEST(SchemeView, TheFrameInputFollowsTheDirectionToolAndTheSchemeGeobase) {
    GuiFixture fixture;
    std::unique_ptr<MainFrame> frame;
    CPeltaView* view = openDemo(fixture, frame);
    ASSERT_NE(view, nullptr);
    const SchemeGeobase* geobase = SchemeGeobase::of(view);
    auto drawn = [&] {
        SchemeRenderer::Input input = view->renderInput(400, 300, 0, 0, 1);
        EXPECT_EQ(input.geobaseLoaded, geobase && geobase->map.loaded());
        view::RecordingBackend target;
        SchemeRenderer renderer(*view, target, nullptr, input);
        renderer.DrawSchemeContents();
        return std::make_pair(input.directionTool, renderer.trace());
    };
    const auto [before, ordinary] = drawn();
    EXPECT_FALSE(before);
    EXPECT_NE(std::find(ordinary.begin(), ordinary.end(), "underlays"), ordinary.end());
    view->tools().OnToolCommand(view::tool::piezometricDirection);
    ASSERT_EQ(view->tools().currentTool(), view::tool::piezometricDirection);
    const auto [after, picking] = drawn();
    EXPECT_TRUE(after);
    EXPECT_EQ(std::find(picking.begin(), picking.end(), "underlays"), picking.end());
    EXPECT_EQ(std::find(picking.begin(), picking.end(), "map 6"), picking.end());
}

} // namespace
} // namespace pelta::app
