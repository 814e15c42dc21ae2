/*
 * Turns the pipe layer of a digital map into a new scheme database, in which pipes become sections
 * and their ends become nodes or consumers. importGisText reads the building and pipe tables into
 * maps keyed by object id, loads the shapes of three layers, and then writes a section for each
 * pipe it accepts. Both pipe ends go through Importer::resolve, which snaps them to a chamber or
 * building within reach or keeps the bare point, and remembers the result by coordinates so that
 * pipes meeting there share one code. Node and consumer rows follow the sections, because
 * resolving pipe ends is what creates them.
 */
#include "gis/map/gisimport.h"

#include <algorithm>
#include <cstdlib>
#include <map>
#include <memory>
#include <optional>

#include <boost/geometry.hpp>
#include <boost/geometry/index/rtree.hpp>

#include "data/columnbinder.h"
#include "dbaccess/mapshape.h"
#include "dbaccess/newschemedatabase.h"
#include "gis/map/digitalmap.h"
#include "gis/map/mapclassifier.h"
#include "gis/map/mapdatabase.h"
#include "gis/map/openlayer.h"
#include "platform/dao/daoexception.h"
#include "platform/dao/database.h"
#include "platform/dao/recordset.h"
#include "platform/dao/sqltext.h"
#include "platform/text/numtext.h"
#include "platform/text/utf8.h"

namespace pelta::gismap {

namespace {

namespace bg = boost::geometry;
namespace bgi = boost::geometry::index;
using Point = bg::model::point<double, 2, bg::cs::cartesian>;
using Box = bg::model::box<Point>;

constexpr const char* kChambers = "PAV_TEP";
constexpr const char* kBuildings = "Zdaniya";
constexpr const char* kPipes = "TR_TEP";
// In map coordinates. The same value grows the index boxes and bounds the exact distance test;
// with a smaller growth the index would drop objects that the exact test accepts.
constexpr double kReach = 250.0;

// The id is what links a shape to its table row, and the label stays empty when the map gives
// none.
struct LayerObject {
    dbaccess::MapBounds extent;
    dbaccess::MapShape shape;
    std::string label;
    std::int32_t id = 0;
};

// The objects of one layer in list order, with an index of their extents
// grown by the reach.
class ObjectsAt {
public:
    // On false nothing has been added, so at() on a fresh instance finds no object.
    bool load(CDigitalMap& map, const char* name) {
        CMapLayer* layer = map.classifier() ? map.classifier()->FindLayer(name) : nullptr;
        if (!layer || !map.OpenLayer(name))
            return false;
        const int count = map.GetObjectCount();
        for (int n = 1; n <= count; ++n) {
            LayerObject object;
            object.extent = map.GetObjectExtent(n);
            map.GetObjectShape(n, object.shape);
            MapLabel label;
            if (map.GetObjectLabelCached(n, label))
                object.label = label.text;
            // Object numbers start at 1 and this vector at 0, so object 1 has its id at index 0.
            object.id = layer->objects[static_cast<std::size_t>(n - 1)].objectId;
            const auto& e = object.extent;
            // Min and max put the corners in order whichever way the extent runs: left 300 and
            // right 100 give a box from -150 to 550. The stored position is the vector's size
            // before the push below, so the insert has to come first.
            tree_.insert({Box(Point(std::min(e.left, e.right) - kReach, std::min(e.top, e.bottom) - kReach),
                              Point(std::max(e.left, e.right) + kReach, std::max(e.top, e.bottom) + kReach)),
                          objects_.size()});
            objects_.push_back(std::move(object));
        }
        return true;
    }
    // The first object in list order whose grown extent holds the point and
    // whose area holds it or lies within the reach.
    const LayerObject* at(const dbaccess::MapPoint& p) const {
        std::vector<std::pair<Box, std::size_t>> hits;
        tree_.query(bgi::intersects(Point(p.x, p.y)), std::back_inserter(hits));
        // The tree returns hits in no promised order; sorting by position makes the earliest
        // object in the list win where several overlap.
        std::sort(hits.begin(), hits.end(), [](const auto& a, const auto& b) { return a.second < b.second; });
        for (const auto& [box, index] : hits) {
            const LayerObject& object = objects_[index];
            // A grown box also covers points farther than the reach from the shape, such as those
            // by its corners, so the shape itself decides.
            if (object.shape.Contains(p.x, p.y) || object.shape.IsNear(p.x, p.y, kReach, KindArea))
                return &object;
        }
        return nullptr;
    }
    const std::vector<LayerObject>& objects() const { return objects_; }

private:
    // Tree entries hold positions in this vector and at() returns pointers into it, so it must not
    // be reordered, and no pointer may be kept across another load().
    std::vector<LayerObject> objects_;
    bgi::rtree<std::pair<Box, std::size_t>, bgi::rstar<16>> tree_;
};

struct PipeAttributes {
    double diameter = 0;
    std::string position, kind; // first characters
};

// The building flag selects the table the node is written to; x and y repeat its key in the
// importer's map.
struct ImportNode {
    std::string code, name;
    bool building = false;
    double x = 0, y = 0;
};

// The layer's table as the map holds it; none when it does not open.
std::unique_ptr<dao::Recordset> openLayerTable(CDigitalMap& map, const char* name, int& keyField) {
    CMapLayer* layer = map.classifier() ? map.classifier()->FindLayer(name) : nullptr;
    if (!layer || !layer->database || !layer->database->database)
        return nullptr;
    try {
        auto rows = std::make_unique<dao::Recordset>(*layer->database->database);
        rows->open(dao::SqlText("SELECT * FROM ").table(layer->name), dao::RecordsetType::Snapshot,
                   dao::ReadOnly);
        // The objects' ids are the table's key, wherever that column stands.
        keyField = rows->fieldIndex(keyColumn(*layer->database->database, layer->name));
        // Without a recognised key column the first column serves as the id.
        if (keyField < 0)
            keyField = 0;
        return rows;
    } catch (const dao::DaoException&) {
        // A table that fails to open looks the same to the caller as a missing layer. The caller
        // decides what that means: buildings can do without their table, pipes cannot.
        return nullptr;
    }
}

// A missing column (negative index) and a null value both read as empty text, so callers need no
// checks of their own.
std::string textOf(const dao::Recordset& rows, int column) {
    return column < 0 || rows.value(column).isNullish() ? std::string() : rows.value(column).toText();
}

// Fill the addresses and both layers before the first resolve(), since a node's name and code are
// fixed when it is created. The counter is held by reference, so "#" numbers run on across imports
// that share it.
class Importer {
public:
    Importer(GisImportCounter& counter) : counter_(counter) {}

    std::map<std::int32_t, std::string> addresses;
    ObjectsAt chambers, buildings;

    const ImportNode& resolve(const dbaccess::MapPoint& p) {
        // Chambers are asked first, so a chamber wins where a building is also within reach.
        const LayerObject* object = chambers.at(p);
        bool building = false;
        if (!object) {
            object = buildings.at(p);
            building = object != nullptr;
        }
        // Keying by the object's label point merges different pipe ends: ends at (10, 0) and (0,
        // 12) near a chamber labelled at (5, 5) both yield the node at (5, 5). Ends with no object
        // share a node only if their coordinates are exactly equal.
        const dbaccess::MapPoint key = object ? object->shape.GetLabelPoint() : p;
        const auto found = nodes_.find({key.x, key.y});
        if (found != nodes_.end())
            return found->second;
        ImportNode node;
        // The counter advances even when a name replaces this code below, so "#" numbers can have
        // gaps.
        node.code = "#" + std::to_string(counter_.next++);
        node.x = key.x;
        node.y = key.y;
        if (object && !building) {
            node.name = object->label;
        } else if (building) {
            node.building = true;
            if (const auto address = addresses.find(object->id); address != addresses.end())
                node.name = address->second;
        }
        if (object && !node.name.empty()) {
            // The code is what the 25-character node field keeps, so names
            // alike in their first 25 characters still get codes of their own.
            const std::string base = text::cutChars(node.name, 25);
            int& uses = nameUses_[base];
            if (uses == 0) {
                node.code = base;
            } else {
                const std::string suffix = "(" + std::to_string(uses) + ")";
                // The name gives up as many characters as the suffix needs. For the third node
                // with one 25-character base, uses is 2 and "(2)" takes 3, leaving 22 of the name;
                // a short "A" simply becomes "A(1)" at its second use.
                node.code = text::cutChars(node.name, 25 - text::charLength(suffix)) + suffix;
            }
            ++uses;
        }
        // Map elements don't move on insertion, so the returned reference outlives later calls.
        return nodes_.emplace(std::pair{key.x, key.y}, std::move(node)).first->second;
    }
    const std::map<std::pair<double, double>, ImportNode>& nodes() const { return nodes_; }

private:
    GisImportCounter& counter_;
    std::map<std::pair<double, double>, ImportNode> nodes_; // by x, then y
    std::map<std::string, int> nameUses_;
};

} // namespace

// Street and number share 20 characters, with the joining space on top: number "12" leaves 18 for
// the street. The arithmetic is signed because a number longer than 20 makes keep negative, and
// then only the space and the number remain. An empty street gives an empty address, whatever the
// number.
std::string gisBuildingAddress(const std::string& street, const std::string& number) {
    if (street.empty())
        return {};
    const long keep = 20 - static_cast<long>(text::charLength(number));
    return (keep > 0 ? text::cutChars(street, static_cast<std::size_t>(keep)) : std::string()) + " " + number;
}

GisImportReport importGisText(CDigitalMap& map, const std::filesystem::path& path,
                              const std::filesystem::path& programFolder, GisImportCounter& counter) {
    GisImportReport report;
    // All three layers are checked before the target is created, so a map lacking one ends here.
    for (const char* layer : {kChambers, kBuildings, kPipes})
        if (!map.classifier() || !map.classifier()->FindLayer(layer)) {
            report.error = std::string("Нет слоя \"") + layer + "\"";
            return report;
        }
    Importer importer(counter);
    int key = 0;
    // If this table does not open, buildings are still matched by shape, but their nodes have no
    // name and keep "#" codes.
    if (std::unique_ptr<dao::Recordset> rows = openLayerTable(map, kBuildings, key)) {
        const int street = rows->fieldIndex("STREET_NAM"), number = rows->fieldIndex("NUMBER_1");
        for (; !rows->isEOF(); rows->moveNext()) {
            const std::string address = gisBuildingAddress(textOf(*rows, street), textOf(*rows, number));
            if (!address.empty())
                importer.addresses[static_cast<std::int32_t>(rows->value(key).toDouble())] = address;
        }
    }
    std::map<std::int32_t, PipeAttributes> attributes;
    std::unique_ptr<dao::Recordset> pipeRows = openLayerTable(map, kPipes, key);
    if (!pipeRows) {
        report.error = std::string("Таблица слоя \"") + kPipes + "\" не открывается";
        return report;
    }
    // Moving the recordset into this scope releases it before the layers are loaded.
    if (std::unique_ptr<dao::Recordset> rows = std::move(pipeRows)) {
        const int diameter = rows->fieldIndex("DIAMETR_UP"), position = rows->fieldIndex("POSITION"),
                  kind = rows->fieldIndex("NAME");
        for (; !rows->isEOF(); rows->moveNext()) {
            PipeAttributes a;
            const std::string d = textOf(*rows, diameter);
            // Parsing stops at the first character that is not part of a whole number: "159x4"
            // gives 159, and empty text gives 0.
            a.diameter = static_cast<double>(std::strtol(d.c_str(), nullptr, 10));
            a.position = text::cutChars(textOf(*rows, position), 1);
            a.kind = text::cutChars(textOf(*rows, kind), 1);
            attributes[static_cast<std::int32_t>(rows->value(key).toDouble())] = a;
        }
    }
    // Each load copies its objects out before the next one opens another layer.
    importer.chambers.load(map, kChambers);
    importer.buildings.load(map, kBuildings);
    ObjectsAt pipes;
    pipes.load(map, kPipes);

    try {
        dbaccess::NewSchemeDatabase target(path, programFolder / "Основная.mdb", "pelta");
        {
            dao::Database db;
            db.open(target.path().string());
            dao::DatabaseTransaction transaction(db);
            data::ColumnBinder binder(data::BindMode::Model, &db);
            // One cursor per table; a column the template lacks is left out.
            auto cursor = [&](const char* table, const std::vector<std::string>& columns,
                              std::vector<int>& fields) {
                auto rs = std::make_unique<dao::Recordset>(db);
                rs->open(dao::SqlText("SELECT * FROM ").table(table), dao::RecordsetType::Dynaset);
                fields = binder.fieldNumbers(*rs, table, columns);
                return rs;
            };
            auto add = [](dao::Recordset& rs, const std::vector<int>& fields,
                          const std::vector<dao::Variant>& values) {
                // Values pair with the column names given to cursor by position, so both lists
                // must keep the same order. A negative field number skips its value without
                // shifting the rest.
                rs.addNew();
                for (std::size_t i = 0; i < fields.size(); ++i)
                    if (fields[i] >= 0)
                        rs.setValue(fields[i], values[i]);
                rs.update();
            };
            std::vector<int> sectionFields;
            const std::unique_ptr<dao::Recordset> sections =
                cursor("Участок теплопровода",
                       {"kod1", "uzel1", "pr1", "kod2", "uzel2", "pr2", "diametr", "diametr_usl", "name_typ",
                        "dlina", "coord"},
                       sectionFields);
            for (const LayerObject& pipe : pipes.objects()) {
                // Fewer than two points cannot give a section two ends.
                if (pipe.shape.points.size() < 2) {
                    ++report.pipesSkipped;
                    continue;
                }
                const auto found = attributes.find(pipe.id);
                if (found == attributes.end() || found->second.kind == "м") {
                    ++report.pipesSkipped;
                    continue;
                }
                const PipeAttributes& a = found->second;
                // Anything but "н", including an empty position, counts as "К".
                const std::string laying = a.position == "н" ? "Н" : "К";
                const std::string from = importer.resolve(pipe.shape.GetFirstPoint()).code;
                const std::string to = importer.resolve(pipe.shape.GetLastPoint()).code;
                // Both ends fell on one node, as with a short pipe inside one chamber's reach. It
                // enters neither count, but the node stays in the map and is written below.
                if (from == to)
                    continue;
                const double diameter = std::trunc(a.diameter);
                add(*sections, sectionFields,
                    {dao::Variant("1"), dao::Variant(text::cutChars(from, 25)), dao::Variant(" "),
                     dao::Variant("1"), dao::Variant(text::cutChars(to, 25)), dao::Variant(" "),
                     dao::Variant(diameter), dao::Variant(diameter), dao::Variant(laying),
                     dao::Variant(pipe.shape.GetLength()), dao::Variant(pipe.shape.FormatPointsRaw())});
                ++report.sections;
            }
            sections->close();
            std::vector<int> nodeFields, consumerFields;
            const std::unique_ptr<dao::Recordset> nodes =
                cursor("Узел", {"kod", "uzel", "pr", "x", "y"}, nodeFields);
            const std::unique_ptr<dao::Recordset> consumers = cursor(
                "Потребитель реальный", {"name_building", "kod", "uzel", "pr", "x", "y"}, consumerFields);
            for (const auto& [key, node] : importer.nodes()) {
                // Cut to 25 just as in the section rows, so that the codes match between tables.
                const dao::Variant code(text::cutChars(node.code, 25));
                if (node.building) {
                    add(*consumers, consumerFields,
                        {dao::Variant(text::cutChars(node.name, 100)), dao::Variant("1"), code,
                         dao::Variant(" "), dao::Variant(node.x), dao::Variant(node.y)});
                    ++report.consumers;
                } else {
                    add(*nodes, nodeFields,
                        {dao::Variant("1"), code, dao::Variant(" "), dao::Variant(node.x),
                         dao::Variant(node.y)});
                    ++report.nodes;
                }
            }
            nodes->close();
            consumers->close();
            // Returning here passes over both commits. The skipped count is saved first because
            // resetting the report, which clears the node and consumer counts, would lose it.
            if (report.sections == 0) {
                const long skipped = report.pipesSkipped;
                report = GisImportReport{};
                report.error = "Ни один трубопровод слоя \"" + std::string(kPipes) +
                               "\" не стал участком (пропущено " + std::to_string(skipped) + ")";
                return report;
            }
            transaction.commit();
        }
        target.commit();
        // Set only after both commits have gone through.
        report.written = true;
    } catch (const dbaccess::NewDatabaseError& e) {
        // The reset keeps partial counts from appearing beside an error.
        report = GisImportReport{};
        report.error = e.what();
    } catch (const dao::DaoException& e) {
        report = GisImportReport{};
        report.error = "База данных " + path.string() + " не записана: " + e.description();
    }
    return report;
}

} // namespace pelta::gismap
