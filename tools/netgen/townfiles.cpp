// The town's map in the files the programs read: the geobase layers in the
// scheme database and their classifier "geo.kls", a DXF plan and a raster
// plan of the same area, and the raster font of the map's point symbols.

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "dbaccess/geometryblob.h"
#include "dbaccess/mapshape.h"
#include "gis/raster/rasterconvert.h"
#include "gis/raster/rasterfile.h"
#include "gis/raster/rasterindex.h"
#include "platform/dao/database.h"
#include "platform/dao/rowinserter.h"
#include "platform/dao/tabledef.h"
#include "platform/text/codepage.h"
#include "platform/text/numtext.h"
#include "tools/netgen/netgen.h"

namespace pelta::netgen {

namespace {

namespace stdfs = std::filesystem;

// COLORREF (0x00BBGGRR) of a colour given as red, green, blue.
constexpr std::uint32_t colorref(int red, int green, int blue) {
    // Red takes the low byte, so colorref(190, 200, 180) gives 0xB4C8BE. Nothing masks the parts:
    // each must lie in 0 to 255 or it spills into its neighbour.
    return static_cast<std::uint32_t>(red | (green << 8) | (blue << 16));
}

// A column beyond the fixed ones of a layer's table; the size is a text length, and 0 for the Long
// columns.
struct LayerColumn {
    const char* name;
    dao::DataType type;
    int size;
};

// One layer of the town's geobase: its table, how "geo.kls" draws it, and
// the columns of its objects besides the key, the geometry and the extent.
struct TownLayer {
    // Serves both as the table's name in the database and as the layer's name in the classifier,
    // which ties the two together.
    const char* name;
    // Also picks the shapefile type in LayerWriter::add, so it has to agree with the shapes the
    // layer is given.
    int kind; // 1 point, 2 line, 3 area
    int priority;
    std::uint32_t lineColor, fillColor;
    int lineWidth; // a line's width; a point's symbol in "flibrt.ras"
    // Must not be null, since classifierLine reads its first character; an empty string would
    // switch the label flag to 0.
    const char* labelField;
    // The order matters: LayerWriter::add matches its values to these columns by position.
    std::vector<LayerColumn> columns;
};

// The single description from which the tables, the list of names and the classifier are made, so
// a change here reaches all three. The list is built on the first call and lives until the program
// ends, which lets LayerWriter keep a reference to an element.
const std::vector<TownLayer>& townLayers() {
    static const std::vector<TownLayer> layers = {
        {kQuartersLayer,
         3,
         1,
         colorref(190, 200, 180),
         colorref(228, 238, 218),
         1,
         "НОМЕР_КВАРТАЛА",
         {{"НОМЕР_КВАРТАЛА", dao::DataType::Text, 20},
          {"ID_МАСТЕРА", dao::DataType::Long, 0},
          {"NAME_MASSI", dao::DataType::Text, 100}}},
        {kStreetsLayer,
         2,
         2,
         colorref(170, 160, 150),
         colorref(255, 255, 255),
         4,
         "NAME_STREE",
         {{"NAME_STREE", dao::DataType::Text, 100}}},
        {kBuildingsLayer,
         3,
         3,
         colorref(140, 100, 70),
         colorref(236, 218, 196),
         1,
         "NUMBER_1",
         {{"NAME_MASSI", dao::DataType::Text, 100},
          {"NAME_STREE", dao::DataType::Text, 100},
          {"NUMBER_1", dao::DataType::Text, 20},
          {"NAME", dao::DataType::Text, 100},
          {"ETAG", dao::DataType::Long, 0},
          {"UZEL", dao::DataType::Text, 25}}},
        {kSourcesLayer,
         3,
         3,
         colorref(190, 40, 40),
         colorref(240, 200, 190),
         1,
         "NAME",
         {{"NAME", dao::DataType::Text, 100},
          {"KOD", dao::DataType::Text, 5},
          {"UZEL", dao::DataType::Text, 25}}},
        {kStationsLayer,
         3,
         3,
         colorref(40, 110, 60),
         colorref(200, 230, 200),
         1,
         "NAME",
         {{"NAME", dao::DataType::Text, 100},
          {"KOD", dao::DataType::Text, 5},
          {"UZEL", dao::DataType::Text, 25}}},
        {kChambersLayer,
         1,
         4,
         colorref(20, 80, 170),
         colorref(255, 255, 255),
         kChamberSymbol,
         "NAME",
         {{"NAME", dao::DataType::Text, 100},
          {"KOD", dao::DataType::Text, 5},
          {"UZEL", dao::DataType::Text, 25}}},
    };
    return layers;
}

// Metres to whole centimetres, the scheme's unit: 12.346 m becomes 1235. Rounding here means that
// the later truncation of the extents loses nothing.
double cm(double metres) {
    return std::round(metres * 100);
}

// The outline of a rectangle in scheme units, closed.
dbaccess::MapShape rectangle(const TownPoint& a, const TownPoint& b) {
    // With a as the corner of smaller x and y, and y growing downwards, the corners run clockwise
    // as seen on the map. The first is repeated at the end, so the ring has five points.
    dbaccess::MapShape shape;
    shape.kind = dbaccess::MapShape::Area;
    shape.AddPoint(cm(a.x), cm(a.y));
    shape.AddPoint(cm(b.x), cm(a.y));
    shape.AddPoint(cm(b.x), cm(b.y));
    shape.AddPoint(cm(a.x), cm(b.y));
    shape.AddPoint(cm(a.x), cm(a.y));
    return shape;
}

// A source's site: 50 × 36 m around its node; a pumping station's 16 × 10 m.
std::pair<TownPoint, TownPoint> siteOf(const TownNode& node) {
    // These are half sizes: a source at (100, 200) gets the site from (75, 182) to (125, 218).
    // Every kind other than Source gets the smaller site, so callers choose the nodes beforehand.
    const double w = node.kind == TownNode::Kind::Source ? 25 : 8;
    const double h = node.kind == TownNode::Kind::Source ? 18 : 5;
    return {{node.at.x - w, node.at.y - h}, {node.at.x + w, node.at.y + h}};
}

// Writes the objects of one layer: the key is given by the table, the
// geometry as a shapefile record, the extent in map orientation (y up).
class LayerWriter {
public:
    // Creates the layer's table afresh, dropping one of the same name with its rows, so a second
    // run replaces the objects instead of adding to them. The layer is held by reference and must
    // outlive the writer.
    LayerWriter(dao::Database& db, const TownLayer& layer) : layer_(layer) {
        dao::TableDef table(layer.name);
        table.addField(dao::FieldDef::counter("ID"));
        table.addField(dao::FieldDef::of("SHAPE", dao::DataType::LongBinary));
        for (const char* column : {"EMinX", "EMinY", "EMaxX", "EMaxY"})
            table.addField(column, dao::DataType::Long);
        // This order fixes the parameter numbers used in add: 0 for the shape, 1 to 4 for the
        // extent, 5 onwards for the layer's own columns. ID is left out because the table counts
        // it itself.
        std::vector<std::string> names = {"SHAPE", "EMinX", "EMinY", "EMaxX", "EMaxY"};
        for (const LayerColumn& c : layer.columns) {
            table.addField(c.name, c.type, c.size);
            names.emplace_back(c.name);
        }
        table.addIndex(dao::IndexDef::primaryKey("ID"));
        if (db.tableExists(layer.name))
            db.deleteTable(layer.name);
        db.createTable(table);
        // Made last, because it is set up on the new table by name.
        inserter_ = std::make_unique<dao::RowInserter>(db, layer.name, names);
    }

    // The shape, then the layer's columns in order as texts (numbers parsed).
    void add(const dbaccess::MapShape& shape, const std::vector<std::string>& values) {
        // Shapefile type codes: 1 is a point, 3 a polyline, 5 a polygon.
        const int shapeType = layer_.kind == 1 ? 1 : layer_.kind == 2 ? 3 : 5;
        const std::vector<std::uint8_t> bytes = dbaccess::buildShapeRecord(shape, shapeType);
        // The starting values are beyond any coordinate, so the first point replaces all four. The
        // shape needs at least one point, as these values would not fit an integer.
        double x0 = 1e300, y0 = 1e300, x1 = -1e300, y1 = -1e300;
        for (const dbaccess::MapPoint& p : shape.points) {
            x0 = std::min(x0, p.x), y0 = std::min(y0, p.y);
            x1 = std::max(x1, p.x), y1 = std::max(y1, p.y);
        }
        inserter_->setBinary(0, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
        inserter_->setInteger(1, static_cast<std::int64_t>(std::trunc(x0)));
        // Turning y upwards negates it and swaps the ends: a shape with y from 1000 to 3000 is
        // stored with EMinY -3000 and EMaxY -1000. The SHAPE bytes are built from the points as
        // they were passed in.
        inserter_->setInteger(2, static_cast<std::int64_t>(std::trunc(-y1)));
        inserter_->setInteger(3, static_cast<std::int64_t>(std::trunc(x1)));
        inserter_->setInteger(4, static_cast<std::int64_t>(std::trunc(-y0)));
        // Stops at the shorter of the two lists: surplus values are ignored, and columns without a
        // value are not set by this call.
        for (std::size_t i = 0; i < layer_.columns.size() && i < values.size(); ++i) {
            // Only Long columns are parsed as numbers; a column of another type would be sent as
            // text.
            if (layer_.columns[i].type == dao::DataType::Long)
                inserter_->setInteger(5 + i, text::parseLong(values[i]));
            else
                inserter_->setText(5 + i, values[i]);
        }
        inserter_->insert();
    }
    // To be called after the layer's last add, as writeTownMap does before each writer goes out of
    // scope.
    void flush() { inserter_->flush(); }

private:
    // Points into the static list of townLayers.
    const TownLayer& layer_;
    // Held by pointer because it can be constructed only after the constructor's body has created
    // the table.
    std::unique_ptr<dao::RowInserter> inserter_;
};

// Compares the characters, not the pointers. A name missing from the list is a programming error,
// hence logic_error rather than an empty result.
const TownLayer& layerNamed(const char* name) {
    for (const TownLayer& layer : townLayers())
        if (std::string_view(layer.name) == name)
            return layer;
    throw std::logic_error(std::string("no town layer ") + name);
}

// A classifier line: the 32 fields of a layer, font Arial of 10 points.
std::string classifierLine(const TownLayer& layer) {
    // The colours are printed as decimal numbers padded to 8 places, enough for the largest,
    // 16777215. The casts to long match the %ld formats. The number after the label field is 1
    // when the layer has a label field and 0 otherwise.
    return text::formatC(
        "*,%d,%d,%8ld,%8ld,%3d,%3d,%3d,\"%s\",\"\",\"%s\",%d,Arial,-13,0,0,0,400,0,0,0,204,0,0,0,0,"
        "%ld,1,1,1,0,0\n",
        layer.kind, layer.priority, static_cast<long>(layer.lineColor), static_cast<long>(layer.fillColor),
        layer.lineWidth, 0, 0, layer.name, layer.labelField, *layer.labelField ? 1 : 0,
        static_cast<long>(colorref(60, 60, 60)));
}

void writeFile(const stdfs::path& path, const std::string& bytes) {
    // Binary mode keeps the bytes as they were prepared, with no translation of line ends.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
    // Closed before the test, so that a failure in writing out the last buffered bytes is noticed
    // too. A failed open also ends up in the same test.
    out.close();
    if (!out)
        throw std::runtime_error("cannot write " + path.string());
}

} // namespace

// The names come in the same order as the classifier's lines.
std::vector<std::string> townLayerNames() {
    std::vector<std::string> names;
    for (const TownLayer& layer : townLayers())
        names.emplace_back(layer.name);
    return names;
}

// Rebuilds all the layer tables from the town. Each block keeps its writers just as long as it
// needs them, and the value lists must follow the column order in townLayers. kod goes unchanged
// into every source, station and chamber.
void writeTownMap(dao::Database& scheme, const Town& town, const std::string& kod) {
    {
        // A quarter is a master's district: the masters of the registry
        // ("Мастера тепловых сетей", 1 to kForemenCount) serve the quarters in turn.
        LayerWriter quarters(scheme, layerNamed(kQuartersLayer));
        // Quarter numbers start at 1, and the remainder is taken from number - 1 so that masters
        // also run from 1: were there 5 masters, quarter 5 would get master 5 and quarter 6 master
        // 1.
        for (const TownQuarter& q : town.quarters)
            quarters.add(
                rectangle(q.corner, q.opposite),
                {std::to_string(q.number), std::to_string((q.number - 1) % kForemenCount + 1), q.district});
        quarters.flush();
    }
    {
        // A street is stored as its axis alone, two points; its width appears only in the DXF and
        // raster plans.
        LayerWriter streets(scheme, layerNamed(kStreetsLayer));
        for (const TownStreet& street : town.streets) {
            dbaccess::MapShape line;
            line.kind = dbaccess::MapShape::Line;
            line.AddPoint(cm(street.from.x), cm(street.from.y));
            line.AddPoint(cm(street.to.x), cm(street.to.y));
            streets.add(line, {street.name});
        }
        streets.flush();
    }
    {
        LayerWriter buildings(scheme, layerNamed(kBuildingsLayer));
        // The number of floors travels as text and is turned back into a number by add, since ETAG
        // is a Long column.
        for (const TownBuilding& b : town.buildings)
            buildings.add(rectangle(b.corner, b.opposite),
                          {b.district, b.street, b.house, b.name, std::to_string(b.floors), b.consumer});
        buildings.flush();
    }
    {
        // The three writers are open together because the town keeps nodes of all kinds in one
        // list. Nodes of other kinds get no object on the map.
        LayerWriter sources(scheme, layerNamed(kSourcesLayer));
        LayerWriter stations(scheme, layerNamed(kStationsLayer));
        LayerWriter chambers(scheme, layerNamed(kChambersLayer));
        for (const TownNode& node : town.nodes) {
            if (node.kind == TownNode::Kind::Source || node.kind == TownNode::Kind::Station) {
                const auto [a, b] = siteOf(node);
                (node.kind == TownNode::Kind::Source ? sources : stations)
                    .add(rectangle(a, b), {node.name, kod, node.node});
            } else if (node.kind == TownNode::Kind::TrunkChamber || node.kind == TownNode::Kind::Chamber) {
                // A single point makes an extent of zero size: the minimum equals the maximum on
                // both axes.
                dbaccess::MapShape point;
                point.kind = dbaccess::MapShape::Point;
                point.AddPoint(cm(node.at.x), cm(node.at.y));
                chambers.add(point, {node.name, kod, node.node});
            }
        }
        sources.flush();
        stations.flush();
        chambers.flush();
    }
}

// Needs neither the town nor the database, because the lines come from the layer list alone.
void writeGeobaseClassifier(const std::string& path) {
    std::string text = "WIN32\n";
    for (const TownLayer& layer : townLayers())
        text += classifierLine(layer);
    // The text is gathered in UTF-8 and converted once, as a whole, so the Cyrillic field names
    // reach the file in code page 1251.
    writeFile(path, text::fromUtf8(text::CodePage::Cp1251, text));
}

namespace {

// DXF groups, one code and one value per line, texts in code page 1251.
class DxfText {
public:
    void group(int code, const std::string& value) { out_ << code << "\n" << value << "\n"; }
    // Three decimals keep coordinates in metres to the millimetre.
    void number(int code, double value) { group(code, text::formatC("%.3f", value)); }
    // In DXF the y of a point has the code of its x plus 10: 10 and 20 for the first point, 11 and
    // 21 for the second.
    void point(double x, double y, int first = 10) {
        number(first, x);
        number(first + 10, y);
    }
    // Conversion happens only here, so values passed to group have to be UTF-8.
    std::string bytes() const { return text::fromUtf8(text::CodePage::Cp1251, out_.str()); }

private:
    std::ostringstream out_;
};

} // namespace

// Gathers the whole drawing in memory, section by section, and writes the file at the end, so an
// error on the way leaves an existing file untouched.
void writeTownDxf(const std::string& path, const Town& town) {
    // Drawing units are metres, y upwards: the plan's (x, -y) of the network's plane.
    DxfText d;
    d.group(0, "SECTION");
    d.group(2, "HEADER");
    d.group(9, "$DWGCODEPAGE");
    d.group(3, "ANSI_1251");
    d.group(9, "$INSUNITS");
    // In DXF, 6 stands for metres.
    d.group(70, "6");
    d.group(9, "$EXTMIN");
    // Negating y swaps the corners: a town with y from 100 to 900 has its lower edge at -900,
    // taken from opposite, and its upper edge at -100, taken from corner.
    d.point(town.corner.x, -town.opposite.y);
    d.group(9, "$EXTMAX");
    d.point(town.opposite.x, -town.corner.y);
    d.group(0, "ENDSEC");
    struct DxfLayer {
        const char* name;
        int colour; // the drawing's colour number
    };
    // The entities below refer to these layers by name in group 8, so a name changed here must be
    // changed there as well.
    const DxfLayer layers[] = {{"КВАРТАЛЫ", 8}, {"УЛИЦЫ", 9}, {"ЗДАНИЯ", 30}, {"НАДПИСИ", 250}};
    d.group(0, "SECTION");
    d.group(2, "TABLES");
    d.group(0, "TABLE");
    d.group(2, "LAYER");
    d.group(70, std::to_string(std::size(layers)));
    for (const DxfLayer& layer : layers) {
        d.group(0, "LAYER");
        d.group(2, layer.name);
        d.group(70, "0");
        d.group(62, std::to_string(layer.colour));
        d.group(6, "CONTINUOUS");
    }
    d.group(0, "ENDTAB");
    d.group(0, "ENDSEC");
    d.group(0, "SECTION");
    d.group(2, "ENTITIES");
    // Group 90 gives the number of vertices and 70 = 1 marks the outline as closed, so the first
    // corner is not repeated here, unlike in rectangle.
    auto outline = [&](const char* layer, const TownPoint& a, const TownPoint& b) {
        d.group(0, "LWPOLYLINE");
        d.group(8, layer);
        d.group(90, "4");
        d.group(70, "1");
        d.point(a.x, -a.y);
        d.point(b.x, -a.y);
        d.point(b.x, -b.y);
        d.point(a.x, -b.y);
    };
    // Each side is drawn in by 6 m, so a quarter from x 100 to 200 appears from 106 to 194. This
    // supposes quarters more than 12 m across.
    for (const TownQuarter& q : town.quarters)
        outline("КВАРТАЛЫ", {q.corner.x + 6, q.corner.y + 6}, {q.opposite.x - 6, q.opposite.y - 6});
    for (const TownBuilding& b : town.buildings)
        outline("ЗДАНИЯ", b.corner, b.opposite);
    // Each street as its two kerbs, 6 m either side of its axis.
    for (const TownStreet& street : town.streets) {
        const double dx = street.to.x - street.from.x, dy = street.to.y - street.from.y;
        const double length = std::hypot(dx, dy);
        // A street of no length has no direction, and the division below would fail; it gets
        // neither kerbs nor a name.
        if (length <= 0)
            continue;
        // The direction turned by a right angle and scaled to 6 m. A street from (0, 50) to (100,
        // 50) gives (0, 6), so its kerbs lie at y 44 and 56, written as -44 and -56.
        const double nx = -dy / length * 6, ny = dx / length * 6;
        for (const double side : {-1.0, 1.0}) {
            d.group(0, "LINE");
            d.group(8, "УЛИЦЫ");
            d.point(street.from.x + side * nx, -(street.from.y + side * ny));
            d.point(street.to.x + side * nx, -(street.to.y + side * ny), 11);
        }
        // A street running more along y than along x has its name turned by 90 degrees; an exact
        // diagonal counts as horizontal.
        const bool vertical = std::abs(dx) < std::abs(dy);
        d.group(0, "TEXT");
        d.group(8, "НАДПИСИ");
        d.point(street.from.x + dx * 0.5 - (vertical ? 2 : 0) + (vertical ? 0 : 0),
                -(street.from.y + dy * 0.5) + (vertical ? 0 : -2));
        d.number(40, 5);
        d.group(1, street.name);
        d.number(50, vertical ? 90 : 0);
    }
    d.group(0, "ENDSEC");
    d.group(0, "EOF");
    writeFile(path, d.bytes());
}

// Paints the town into a byte-per-pixel image in memory, later shapes over earlier ones, then
// copies it strip by strip to the file and finally sets the placement in the header.
void writeTownRaster(const std::string& path, const Town& town) {
    // One pixel a metre.
    const int width = static_cast<int>(std::ceil(town.opposite.x - town.corner.x));
    // Rounded up, so a last part of a metre still gets a pixel: 900.5 m makes 901 rows.
    const int height = static_cast<int>(std::ceil(town.opposite.y - town.corner.y));
    // The values are the pixels' bytes and index the palette below, so both lists must keep the
    // same order. Colours is the count, not a colour.
    enum : std::uint8_t { Ground, Quarter, Street, Building, Kerb, Site, Colours };
    const std::array<raster::PaletteEntry, Colours> colours = {{
        {200, 222, 214, 0}, // ground (blue, green, red)
        {200, 232, 220, 0}, // quarter
        {245, 245, 245, 0}, // street
        {170, 190, 215, 0}, // building
        {150, 150, 150, 0}, // kerb
        {170, 170, 225, 0}, // a source's site
    }};
    // The cast makes the product a size_t, so a large plan does not overflow int.
    std::vector<std::uint8_t> image(static_cast<std::size_t>(width) * height, Ground);
    // Covers every pixel the rectangle touches, with x1 and y1 exclusive: with the town's corner
    // at x 100, a span from 110.4 to 120.2 fills pixels 10 to 20. Clamping cuts off what lies
    // outside the image. a must not exceed b on either axis.
    auto fill = [&](TownPoint a, TownPoint b, std::uint8_t colour) {
        const int x0 = std::clamp(static_cast<int>(std::floor(a.x - town.corner.x)), 0, width);
        const int x1 = std::clamp(static_cast<int>(std::ceil(b.x - town.corner.x)), 0, width);
        const int y0 = std::clamp(static_cast<int>(std::floor(a.y - town.corner.y)), 0, height);
        const int y1 = std::clamp(static_cast<int>(std::ceil(b.y - town.corner.y)), 0, height);
        for (int y = y0; y < y1; ++y)
            std::fill(image.begin() + static_cast<std::ptrdiff_t>(y) * width + x0,
                      image.begin() + static_cast<std::ptrdiff_t>(y) * width + x1, colour);
    };
    for (const TownQuarter& q : town.quarters)
        fill(q.corner, q.opposite, Quarter);
    for (const TownStreet& street : town.streets) {
        // A street may run in either direction, while fill needs the smaller corner first. The
        // filled box matches the street when it runs along an axis.
        const TownPoint a{std::min(street.from.x, street.to.x), std::min(street.from.y, street.to.y)};
        const TownPoint b{std::max(street.from.x, street.to.x), std::max(street.from.y, street.to.y)};
        // The street's box, 1 m smaller on each side, then covers the middle, leaving a kerb one
        // metre wide.
        fill({a.x - 7, a.y - 7}, {b.x + 7, b.y + 7}, Kerb);
        fill({a.x - 6, a.y - 6}, {b.x + 6, b.y + 6}, Street);
    }
    for (const TownBuilding& b : town.buildings)
        fill(b.corner, b.opposite, Building);
    // Sites are painted last, so they lie over whatever building or street they meet.
    for (const TownNode& node : town.nodes)
        if (node.kind == TownNode::Kind::Source) {
            const auto [a, b] = siteOf(node);
            fill(a, b, Site);
        }
    // The pointer closes the file on every way out, exceptions included.
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "wb+"), &std::fclose);
    if (!file)
        throw std::runtime_error("cannot write " + path);
    {
        // The block ends the writer's life before the header is changed by hand below.
        raster::RasterWriter writer(file.get(), raster::kTopDownMagic, width, height, 8, 256, Ground);
        // Rows go into a strip from its last row to its first, so r counts down. If a block had
        // 128 rows, image row 0 would go to row 127 and image row 127 to row 0, and then the strip
        // would be written.
        int r = raster::kBlockSize - 1;
        for (int y = 0; y < height; ++y) {
            std::copy_n(image.begin() + static_cast<std::ptrdiff_t>(y) * width, width, writer.stripRow(r));
            if (--r < 0) {
                writer.writeStrip();
                r = raster::kBlockSize - 1;
            }
        }
        // Writes a last strip that is only partly filled. When the height is a multiple of the
        // block size, r has just been reset and nothing remains.
        if (r < raster::kBlockSize - 1)
            writer.writeStrip();
        writer.finish(std::vector<raster::PaletteEntry>(colours.begin(), colours.end()));
    }
    // Where the plan lies: its left edge, its bottom edge (y upwards), its
    // size, in scheme units.
    std::uint8_t placement[32];
    raster::writeF64(placement, cm(town.corner.x));
    // The bottom is the largest y of the plane, negated: with the corner at y 100 and 900 rows it
    // is -100000. It uses the pixel height rather than opposite.y, so the placement fits the image
    // exactly.
    raster::writeF64(placement + 8, -cm(town.corner.y + height));
    raster::writeF64(placement + 16, cm(width));
    raster::writeF64(placement + 24, cm(height));
    // Overwrites bytes 32 to 63 of the finished file. The flush brings a write error out here,
    // because the result of the closing fclose is not looked at.
    if (std::fseek(file.get(), 32, SEEK_SET) != 0 || std::fwrite(placement, 1, 32, file.get()) != 32 ||
        std::fflush(file.get()) != 0)
        throw std::runtime_error("cannot write " + path);
}

void writeTownRasterFolder(const std::string& path, const Town& town) {
    // The raster must be complete before the index reads the folder.
    writeTownRaster(path, town);
    // The folder's index, as the raster map would rebuild it.
    raster::RasterIndex index;
    const std::vector<std::string> skipped = index.load(stdfs::path(path).parent_path().string());
    // Anything skipped in the folder stops the step, not only this plan; the message carries the
    // first entry.
    if (!skipped.empty())
        throw std::runtime_error("raster plan " + path + ": " + skipped.front());
    if (!stdfs::exists(stdfs::path(path).parent_path() / "filelist.lst"))
        throw std::runtime_error("raster plan " + path + ": no filelist.lst written beside it");
}

// Makes a table of 256 records of 34 bytes, 8704 in all, with symbol N at byte 34 * N: two bytes
// of hot point, then 16 rows of two bytes. A symbol given twice keeps the later drawing.
void writeSymbolFont(const std::string& sourcePath, const std::string& path) {
    // The source: "symbol N X Y" followed by 16 rows of 16 characters, '#'
    // an inked dot; lines beginning with '%' are comments.
    std::ifstream in(sourcePath);
    if (!in)
        throw std::runtime_error("cannot read " + sourcePath);
    constexpr std::size_t kRecord = 34, kRecords = 256;
    // Symbols the source does not mention stay all zero, with no inked dots.
    std::string font(kRecord * kRecords, '\0');
    std::string line;
    int lineNumber = 0;
    // Takes lineNumber by reference, so the message names the line being read at that moment.
    auto fail = [&](const std::string& why) {
        throw std::runtime_error(sourcePath + ":" + std::to_string(lineNumber) + ": " + why);
    };
    while (std::getline(in, line)) {
        ++lineNumber;
        // Blank and comment lines are passed over only between symbols; within the 16 rows every
        // line counts as a row.
        if (line.empty() || line[0] == '%')
            continue;
        int number = 0, x = 0, y = 0;
        if (std::sscanf(line.c_str(), "symbol %d %d %d", &number, &x, &y) != 3)
            fail("expected \"symbol N X Y\"");
        // Checked before the number is used to reach into the font, as a larger one would point
        // past its end.
        if (number < 0 || number >= static_cast<int>(kRecords) || x < 0 || x > 15 || y < 0 || y > 15)
            fail("symbol number or hot point out of range");
        char* record = font.data() + kRecord * static_cast<std::size_t>(number);
        record[0] = static_cast<char>(x);
        record[1] = static_cast<char>(y);
        for (int row = 0; row < 16; ++row) {
            if (!std::getline(in, line))
                fail("symbol " + std::to_string(number) + " has fewer than 16 rows");
            ++lineNumber;
            // The length is exact, so even a trailing space or a carriage return left in the line
            // is refused.
            if (line.size() != 16)
                fail("a row of 16 characters expected");
            std::uint16_t bits = 0;
            // The leftmost dot is the highest bit: '#' in column 0 sets 0x8000, in column 15 sets
            // 0x0001.
            for (int column = 0; column < 16; ++column)
                if (line[static_cast<std::size_t>(column)] == '#')
                    bits |= static_cast<std::uint16_t>(0x8000 >> column);
            // The low byte goes first, whatever the machine's order: a row inked only at both ends
            // is 0x8001 and is stored as 01 80.
            record[2 + 2 * row] = static_cast<char>(bits & 0xFF);
            record[3 + 2 * row] = static_cast<char>(bits >> 8);
        }
    }
    // Reached only when the whole source was read without error, so a faulty source leaves the
    // earlier font in place.
    writeFile(path, font);
}

} // namespace pelta::netgen
