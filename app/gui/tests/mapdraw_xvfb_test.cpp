// A fixture map drawn through the view's map services in a scroll view on a
// real X server, grabbed to PNG and checked at pixels worked out by hand.

#include <gtest/gtest.h>

#include <QImage>
#include <filesystem>
#include <fstream>

#include "app/gui/map/mapservices.h"
#include "app/shell/drawingresourcefiles.h"
#include "gis/map/digitalmap.h"
#include "guifixture.h"
#include "platform/dao/database.h"
#include "platform/text/codepage.h"
#include "view/gui/painterbackend.h"
#include "view/gui/scroll.h"

namespace pelta::app {
namespace {

namespace fs = std::filesystem;

// A scroll view that draws the map passes of its services under nothing else.
class MapScroll : public view::CScroll {
public:
    DigitalMapServices* services = nullptr;

protected:
    void Draw(view::DrawingBackend& target) override {
        auto* painter = dynamic_cast<view::PainterBackend*>(&target);
        if (!painter || !services)
            return;
        const view::WorldPoint corner = transform().ClientToWorld(0, 0);
        MapDrawTransform t;
        t.originX = corner.x;
        t.originY = corner.y;
        t.unitsPerPixel = scale();
        t.width = transform().clientWidth();
        t.height = transform().clientHeight();
        for (const int pass : {mappass::OwnBelow, mappass::OwnAbove})
            services->drawPass(painter->painter(), t, pass);
    }
};

// Plain map (scheme units; map y is the scheme's negated): a filled area
// x 1000…5000, y 1000…4000 with a label, a line x = 6000 from y 1000 to 6000,
// and a point at (8000, 2000).
fs::path writeFixtureMap(const fs::path& folder) {
    const fs::path path = folder / "plan.mdb";
    dao::Database::createDatabase(path.string());
    dao::Database db;
    db.open(path.string());
    const auto table = [&](const char* name, const std::string& coords, int x0, int y0, int x1, int y1,
                           const char* label) {
        dao::TableDef t(name);
        t.addField(dao::FieldDef::counter("ID"));
        t.addField(dao::FieldDef::memo("COORD"));
        for (const char* c : {"EMinX", "EMinY", "EMaxX", "EMaxY"})
            t.addField(c, dao::DataType::Long);
        t.addField(dao::FieldDef::text("NAME", 50));
        t.addIndex(dao::IndexDef::primaryKey("ID"));
        db.createTable(t);
        db.execute(std::string("INSERT INTO [") + name +
                       "] ([COORD], [EMinX], [EMinY], [EMaxX], [EMaxY], [NAME]) VALUES (?, ?, ?, ?, ?, ?)",
                   {dao::Variant(coords), x0, y0, x1, y1, dao::Variant(label)});
    };
    table("Кварталы", "1000 -1000 5000 -1000 5000 -4000 1000 -4000 1000 -1000 ", 1000, -4000, 5000, -1000,
          "Квартал 7");
    table("Трубы", "6000 -1000 6000 -6000 ", 6000, -6000, 6000, -1000, "");
    table("Колодцы", "8000 -2000 ", 8000, -2000, 8000, -2000, "");
    db.close();
    // Area: line black, fill green (COLORREF 0x00C000); line: red (0x0000FF), width 4; point: blue,
    // symbol 99.
    const std::string font = "\"Arial\",14,0,0,0,400,0,0,0,204,0,0,0,0,0";
    std::ofstream(folder / "plan.ki2", std::ios::binary) << text::fromUtf8(
        text::CodePage::Cp1251, "WIN32\n"
                                "*,3,0,0,49152,0,0,0,\"Кварталы\",\"\",\"NAME\",1," +
                                    font +
                                    "\n"
                                    "*,2,0,255,16777215,4,0,0,\"Трубы\",\"\",\"\",0," +
                                    font +
                                    "\n"
                                    "*,1,0,16711680,16777215,99,0,0,\"Колодцы\",\"\",\"\",0," +
                                    font + "\n");
    return path;
}

TEST(MapDrawingOnScreen, AreaLineSymbolAndLabelAtHandComputedPixels) {
    testing::GuiFixture fixture;
    // "flibrt.ras" with symbol 99 an 8 × 8 square whose hot point is its top left corner.
    RasterSymbolFont symbols;
    for (int row = 0; row < 8; ++row)
        symbols.records[99].bitmap[row * 2] = 0xFF;
    const fs::path program = fixture.folder() / "program";
    fs::create_directories(program);
    std::ofstream(program / RasterSymbolFont::kFileName, std::ios::binary)
        .write(reinterpret_cast<const char*>(symbols.serialize().data()), RasterSymbolFont::kFileSize);
    const std::optional<RasterSymbolFont> loaded = loadRasterFont({fixture.folder() / "user", program});
    ASSERT_TRUE(loaded);

    gismap::CDigitalMap map;
    ASSERT_TRUE(map.LoadMap(writeFixtureMap(fixture.folder()).string())) << map.lastError();
    DigitalMapServices::Sources sources;
    sources.own = &map;
    sources.symbols = [&] { return &*loaded; };
    QString status;
    sources.status = [&](int, const QString& text) { status = text; };
    DigitalMapServices services(std::move(sources));

    MapScroll view;
    view.services = &services;
    view.setBackgroundColour(0xFFFFFF);
    view.resize(900, 700);
    view.show();
    view.SetWorldExtents(0, 0, 10000, 8000);
    ASSERT_TRUE(view.SetScale(10, 0, 0));
    view.ScrollToWorld(0, 0);
    testing::settle();
    view.viewport()->repaint();
    const QImage picture = view.viewport()->grab().toImage();
    testing::savePicture(view, "map_drawing");
    const double s = view.scale();
    const view::WorldPoint corner = view.transform().ClientToWorld(0, 0);
    const auto at = [&](double x, double y) {
        return picture.pixelColor(static_cast<int>((x - corner.x) / s), static_cast<int>((y - corner.y) / s));
    };
    // Inside the area, away from its label in the middle: the fill.
    EXPECT_EQ(at(1500, 1500), QColor(0, 0xC0, 0));
    EXPECT_EQ(at(4500, 3600), QColor(0, 0xC0, 0));
    // On the line: red.
    EXPECT_EQ(at(6000, 3000), QColor(0xFF, 0, 0));
    // The point symbol covers 8 pixels right and down of the point: blue.
    EXPECT_EQ(at(8000 + 3 * s, 2000 + 3 * s), QColor(0, 0, 0xFF));
    // Elsewhere the background.
    EXPECT_EQ(at(8000, 6000), QColor(Qt::white));
    EXPECT_EQ(at(500, 500), QColor(Qt::white));
    // The label darkens some pixels around the area's middle.
    int dark = 0;
    for (int dx = -60; dx <= 60; ++dx)
        for (int dy = -15; dy <= 15; ++dy)
            if (at(3000 + dx * s, 2500 + dy * s).lightness() < 60)
                ++dark;
    EXPECT_GT(dark, 20);
    EXPECT_TRUE(status.isEmpty()) << status.toStdString();
}

} // namespace
} // namespace pelta::app
