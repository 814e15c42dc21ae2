/*
 * Builds a small building map on disk and supplies a view that logs what it is asked to show. One
 * table of buildings drives both write steps: the first creates the database and its layer file,
 * and the second adds the building held back, which a test calls after loading the map. The view
 * keeps a reference to the map and reads the marks from its layer when painting, so a change of
 * marks shows at the next repaint.
 */
#include "addressfixture.h"

#include <QPainter>
#include <QPainterPath>

#include <fstream>

#include "dbaccess/geometryblob.h"
#include "dbaccess/mapshape.h"
#include "platform/dao/database.h"
#include "platform/dao/tabledef.h"
#include "platform/text/codepage.h"

namespace pelta::app::testing {

namespace {

struct Building {
    const char* area;
    const char* street;
    const char* house;
    double x, y; // lower left corner in metres; the building is 20 × 10 m
    // False holds the building back for addLateBuilding.
    bool indexed;
};

// The order fixes the counter IDs the tests expect: 1 to 3 for "Ленина", 4 and 5 for the next two,
// and 6 for the late one. The percent sign and the apostrophe are there to try literal matching
// and quoting.
const Building kBuildings[] = {
    {"Центральный", "Ленина", "1", 0, 0, true},   {"Центральный", "Ленина", "3", 30, 0, true},
    {"Центральный", "Ленина", "5", 60, 0, true},  {"Северный", "Мира 100%", "2", 0, 40, true},
    {"Северный", "O'Брайена", "7", 30, 40, true}, {"Северный", "Глухая", "9", 60, 40, false},
};

} // namespace

namespace {

void writeBuildings(const std::string& path, bool late) {
    dao::Database db;
    db.open(path);
    for (const Building& b : kBuildings) {
        // Picks one half of the table: with late false the rows not indexed are skipped, with late
        // true the indexed ones are.
        if (b.indexed != !late)
            continue;
        dbaccess::MapShape shape; // scheme units: centimetres, y down
        // The first corner is repeated to close the ring. House "3" at (30, 0) m becomes x 3000 to
        // 5000 and y 0 to -1000, since metres turn into centimetres and y is negated.
        for (auto [dx, dy] : {std::pair{0.0, 0.0}, {20.0, 0.0}, {20.0, 10.0}, {0.0, 10.0}, {0.0, 0.0}})
            shape.AddPoint((b.x + dx) * 100, -(b.y + dy) * 100);
        const std::vector<std::uint8_t> record = dbaccess::buildShapeRecord(shape, 5);
        // Values are bound as parameters, so the apostrophe in "O'Брайена" needs no escaping. The
        // extent columns hold y without the change of sign: a building at 40 m stores 4000 to
        // 5000.
        db.execute("INSERT INTO [Здания] ([SHAPE], [EMinX], [EMinY], [EMaxX], [EMaxY], [NAME_MASSI], "
                   "[NAME_STREE], [NUMBER_1]) VALUES (?, ?, ?, ?, ?, ?, ?, ?)",
                   {dao::Variant::binary(record), dao::Variant(static_cast<int>(b.x * 100)),
                    dao::Variant(static_cast<int>(b.y * 100)),
                    dao::Variant(static_cast<int>((b.x + 20) * 100)),
                    dao::Variant(static_cast<int>((b.y + 10) * 100)), dao::Variant(std::string(b.area)),
                    dao::Variant(std::string(b.street)), dao::Variant(std::string(b.house))});
    }
}

} // namespace

std::string writeBuildingMap(const std::filesystem::path& folder) {
    const std::string path = (folder / "city.mdb").string();
    dao::Database::createDatabase(path);
    {
        // The block ends this connection before writeBuildings opens the same file through its
        // own.
        dao::Database db;
        db.open(path);
        dao::TableDef table("Здания");
        table.addField(dao::FieldDef::counter("ID"));
        table.addField("SHAPE", dao::DataType::LongBinary);
        for (const char* c : {"EMinX", "EMinY", "EMaxX", "EMaxY"})
            table.addField(c, dao::DataType::Long);
        table.addField(dao::FieldDef::text("NAME_MASSI", 50));
        table.addField(dao::FieldDef::text("NAME_STREE", 50));
        table.addField(dao::FieldDef::text("NUMBER_1", 20));
        table.addIndex(dao::IndexDef::primaryKey("ID"));
        db.createTable(table);
    }
    writeBuildings(path, false);
    // The layer name is Cyrillic, so the text is converted to code page 1251 before writing. The
    // stream is a temporary and closes at the end of the statement, so the file is complete before
    // the path is returned.
    std::ofstream(folder / "city.ki2", std::ios::binary)
        << text::fromUtf8(text::CodePage::Cp1251, "WIN32\n*,3,1,255,0,1,0,0,\"Здания\",\"\",\"\",0\n");
    return path;
}

void addLateBuilding(const std::string& path) {
    writeBuildings(path, true);
}

// Keeps a reference to the map, which must outlive the view.
RecordingAddressView::RecordingAddressView(gismap::CDigitalMap& map, QWidget* parent)
    : QWidget(parent), map_(map) {
    setObjectName(QStringLiteral("fixtureView"));
    resize(400, 300);
}

void RecordingAddressView::showWorldRect(double x1, double y1, double x2, double y2) {
    rects.push_back({x1, y1, x2, y2});
}

void RecordingAddressView::ensurePointVisible(double x, double y) {
    centred.emplace_back(x, y);
}

// Counts the request itself, since Qt may merge several update() calls into one paint.
void RecordingAddressView::repaintMarks() {
    ++repaints;
    update();
}

void RecordingAddressView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), Qt::white);
    // A map without a classifier or without this layer leaves a plain white widget. Selecting the
    // layer comes before the object calls below, which work on the selected one.
    gismap::CMapLayer* layer = map_.classifier() ? map_.classifier()->FindLayer("Здания") : nullptr;
    if (!layer || !map_.SelectLayer(layer->name))
        return;
    // 0..80 m by -50..0 cm-scheme: 4 pixels a metre with a margin.
    const auto toPixel = [](const dbaccess::MapPoint& p) {
        // House "3" has a corner at (3000, -1000), which lands on (20 + 120, 240 - 40) = (140,
        // 200).
        return QPointF(20 + p.x / 100 * 4, 240 + p.y / 100 * 4);
    };
    // Object numbers start at 1 while the layer's vector starts at 0, hence the n - 1 when the
    // mark is read.
    for (int n = 1; n <= map_.GetObjectCount(); ++n) {
        dbaccess::MapShape shape;
        if (!map_.GetObjectShape(n, shape))
            continue;
        QPainterPath path;
        for (std::size_t i = 0; i < shape.points.size(); ++i)
            i == 0 ? path.moveTo(toPixel(shape.points[i])) : path.lineTo(toPixel(shape.points[i]));
        const bool marked = layer->objects[static_cast<std::size_t>(n - 1)].selected != 0;
        painter.fillPath(path, marked ? QColor(220, 30, 30) : QColor(200, 200, 200));
        painter.setPen(Qt::black);
        painter.drawPath(path);
    }
}

// Returns the ids in the layer's object order, which lets tests compare whole vectors. A missing
// classifier or layer gives an empty list.
std::vector<int> markedIds(gismap::CDigitalMap& map) {
    std::vector<int> ids;
    gismap::CMapLayer* layer = map.classifier() ? map.classifier()->FindLayer("Здания") : nullptr;
    if (layer)
        for (const gismap::MapObject& object : layer->objects)
            if (object.selected)
                ids.push_back(object.objectId);
    return ids;
}

} // namespace pelta::app::testing
