// The shipped demo as a newcomer meets it: the town's map under the scheme,
// its DXF and raster plans chosen through the view's commands (both kept for
// the next opening), and the registry workplace "АРМ ПТС" listing the demo's
// trunk lines from the shipped PS database. Each grabbed to a picture.

#include <gtest/gtest.h>

#include <QAction>
#include <QListWidget>
#include <QMdiSubWindow>
#include <QTabWidget>
#include <filesystem>

#include "app/gui/frame/dockingbar.h"
#include "app/gui/frame/mainframe.h"
#include "app/gui/frame/mdiclientarea.h"
#include "app/gui/frame/registrysheets.h"
#include "app/gui/map/geobasemap.h"
#include "app/gui/schemeview/peltaview.h"
#include "app/shell/commandtable.h"
#include "guifixture.h"
#include "model/networkgraph.h"
#include "operation/gui/trunklinespage.h"
#include "platform/dao/database.h"
#include "platform/dao/recordset.h"

namespace pelta::app {
namespace {

namespace stdfs = std::filesystem;

// Pixels of exactly `colour` (alpha aside) in the image.
int pixelsOfColour(const QImage& image, QRgb colour) {
    int n = 0;
    const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < rgb.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(rgb.constScanLine(y));
        for (int x = 0; x < rgb.width(); ++x)
            n += (line[x] & 0xFFFFFF) == (colour & 0xFFFFFF);
    }
    return n;
}

// The colours the town's files draw in: the map's building fill ("geo.kls"),
// the raster plan's streets, the DXF plan's building outlines (colour number 30).
constexpr QRgb kMapBuilding = qRgb(236, 218, 196);
constexpr QRgb kPlanStreet = qRgb(245, 245, 245);
constexpr QRgb kDxfBuilding = qRgb(255, 127, 0);

TEST(DemoTown, OpensWithItsMapAndItsPlansUnderTheScheme) {
    testing::GuiFixture fixture;
    // The plans, copied as a user keeps a survey's files.
    const stdfs::path dxf = fixture.folder() / "demo.dxf";
    stdfs::copy_file(stdfs::path(PELTA_PROGRAM_DIR) / "demo.dxf", dxf);
    const stdfs::path plans = fixture.folder() / "demo-plan";
    stdfs::copy(stdfs::path(PELTA_PROGRAM_DIR) / "demo-plan", plans);
    const QString demo = QString::fromStdString(fixture.copyOfBuilt("demo.mdb").string());
    CPeltaView::Environment choosers;
    choosers.choosePicture = [&dxf] { return std::optional(QString::fromStdString(dxf.string())); };
    choosers.chooseRasterFolder = [&plans](const QString&) {
        return std::optional(QString::fromStdString(plans.string()));
    };
    auto open = [&](std::unique_ptr<MainFrame>& frame) -> CPeltaView* {
        frame = fixture.makeFrame();
        frame->setViewChoosers(choosers);
        frame->resize(1200, 850);
        frame->show();
        if (!frame->openDocument(demo))
            return nullptr;
        if (auto* sub = frame->mdiArea()->currentSubWindow())
            sub->showMaximized();
        testing::settle();
        auto* view = qobject_cast<CPeltaView*>(frame->activeSchemeView());
        if (view)
            view->showAll();
        testing::settle();
        return view;
    };

    std::unique_ptr<MainFrame> frame;
    CPeltaView* view = open(frame);
    ASSERT_NE(view, nullptr);
    // The scheme's own geobase, described by the shipped "geo.kls".
    SchemeGeobase* geobase = SchemeGeobase::of(view);
    ASSERT_NE(geobase, nullptr);
    ASSERT_TRUE(geobase->map.loaded());
    for (const char* layer : {"Кварталы_работы_мастеров", "Улицы", "Здания", "Тепловые_камеры__павильоны",
                              "Источники_теплоснабжения", "Насосные_станции"}) {
        const gismap::CMapLayer* found = geobase->map.classifier()->FindLayer(layer);
        ASSERT_NE(found, nullptr) << layer;
        EXPECT_GT(found->objects.size(), 0u) << layer;
    }
    QImage picture = view->viewport()->grab().toImage();
    EXPECT_GT(pixelsOfColour(picture, kMapBuilding), 500) << "the buildings of the map";
    testing::savePicture(*frame, "demo_town_map");

    // The DXF plan through "Подложка...", drawn over the map.
    EXPECT_LT(pixelsOfColour(picture, kDxfBuilding), 20);
    EXPECT_LT(pixelsOfColour(picture, kPlanStreet), 100);
    frame->action(command::backgroundFile)->trigger();
    ASSERT_TRUE(view->pictureLoaded());
    view->Redraw(true);
    testing::settle();
    picture = view->viewport()->grab().toImage();
    EXPECT_GT(pixelsOfColour(picture, kDxfBuilding), 200) << "the DXF plan's buildings";
    EXPECT_GT(pixelsOfColour(picture, kMapBuilding), 500) << "the buildings of the map";
    testing::savePicture(*frame, "demo_town_map_and_dxf");

    // The raster plan through "Каталог подложек", multiplied over both: its
    // streets show where nothing else is drawn, the map and the DXF plan
    // darkened under its blocks.
    frame->action(command::backgroundCatalogue)->trigger();
    view->Redraw(true);
    testing::settle();
    const QImage withPlans = view->viewport()->grab().toImage();
    EXPECT_GT(pixelsOfColour(withPlans, kPlanStreet), 2000) << "the raster plan's streets";
    EXPECT_LT(pixelsOfColour(withPlans, kMapBuilding), pixelsOfColour(picture, kMapBuilding) / 2);
    testing::savePicture(*frame, "demo_town_map_and_plans");
    fixture.prompter().expectMessageBox(prompt::Answer::Yes, "Закрыть схему?");
    frame->close();
    frame.reset();

    // Opened again: the map and both plans are there at once, as they were left.
    view = open(frame);
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(view->pictureLoaded());
    view->Redraw(true);
    testing::settle();
    picture = view->viewport()->grab().toImage();
    EXPECT_GT(pixelsOfColour(picture, kPlanStreet), 2000) << "the raster plan's streets";
    EXPECT_LT(pixelsOfColour(picture, qRgb(0, 0, 0)), picture.width() * picture.height() / 20)
        << "no black block over the scheme";
    ASSERT_EQ(picture.size(), withPlans.size());
    const QImage before = withPlans.convertToFormat(QImage::Format_RGB32);
    const QImage after = picture.convertToFormat(QImage::Format_RGB32);
    int differing = 0;
    for (int y = 0; y < after.height(); ++y)
        for (int x = 0; x < after.width(); ++x)
            differing += (before.pixel(x, y) & 0xFFFFFF) != (after.pixel(x, y) & 0xFFFFFF);
    EXPECT_LT(differing, after.width() * after.height() / 100) << "the picture the scheme was closed with";
    testing::savePicture(*frame, "demo_town_reopened");
}

// "АРМ ПТС" over the shipped PS database: the trunk lines of the demo's
// registry, as many as its table holds; choosing one lists its eight
// defining pairs and selects it on the scheme.
TEST(DemoTown, PtsListsTheTrunkLinesOfTheShippedRegistry) {
    testing::GuiFixture fixture;
    const stdfs::path ps = fixture.copyOfBuilt("PS.mdb");
    fixture.settings().psFile = ps.string();
    std::vector<std::string> descriptions;
    {
        dao::Database db;
        db.open(ps.string(), dao::OpenOptions{.readOnly = true});
        dao::Recordset rs(db);
        rs.open("SELECT [Описание] FROM [Магистрали]", dao::RecordsetType::Snapshot);
        for (; !rs.isEOF(); rs.moveNext())
            descriptions.push_back(rs.value(0).toText());
    }
    ASSERT_GE(descriptions.size(), 2u);
    std::unique_ptr<MainFrame> frame;
    CPeltaView* view = testing::demoOnScreen(fixture, frame, 3);
    ASSERT_NE(view, nullptr);
    frame->action(command::registryBar)->trigger();
    testing::settle();
    ASSERT_TRUE(frame->registryBar()->isVisible());
    operation::CTrunkLinesPage& page = *frame->registrySheet(false).lines;
    QListWidget* lines = page.lineList();
    ASSERT_EQ(lines->count(), static_cast<int>(descriptions.size()));
    for (const std::string& description : descriptions)
        EXPECT_FALSE(lines->findItems(QString::fromStdString(description), Qt::MatchExactly).isEmpty())
            << description;
    lines->setCurrentRow(0);
    testing::settle();
    EXPECT_EQ(page.keyList()->count(), 8);
    int selected = 0;
    for (const auto& [key, node] : view->graph()->nodes())
        selected += node.selected ? 1 : 0;
    EXPECT_GT(selected, 2) << "the line's nodes selected on the scheme";
    testing::savePicture(*frame, "demo_town_pts_trunk_lines");
}

} // namespace
} // namespace pelta::app
