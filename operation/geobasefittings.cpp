#include "operation/geobasefittings.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <map>
#include <optional>
#include <tuple>
#include <unordered_set>

#include "dbaccess/geometryblob.h"
#include "dbaccess/newschemedatabase.h"
#include "dbaccess/shapegeometry.h"
#include "gis/map/digitalmap.h"
#include "model/elementrecord.h"
#include "model/markflag.h"
#include "model/networkgraph.h"
#include "model/sectionlink.h"
#include "operation/chamberpipelines.h"
#include "platform/dao/daoexception.h"
#include "platform/dao/database.h"
#include "platform/dao/recordset.h"
#include "platform/dao/rowinserter.h"
#include "platform/dao/sqltext.h"
#include "platform/text/numtext.h"
#include "platform/text/utf8.h"

namespace pelta::operation {

namespace {

constexpr const char* kPlace = "Месторасположение";
constexpr const char* kChamberNode = "Наименование узла камеры/павильона";
constexpr const char* kStartNode = "Наименование начального узла трубы";
constexpr const char* kEndNode = "Наименование конечного узла трубы";
constexpr double kChamberTolerance = 500.0;

bool isOneOf(std::string_view name, std::initializer_list<std::string_view> names) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

bool excludedTemplateColumn(std::string_view name) {
    return isOneOf(name, {"Код", "ID", "nomer_geo"});
}

bool excludedLayerColumn(std::string_view name) {
    return isOneOf(name, {"Код", "ID", "nomer_geo", "kod_UT", "uzel_UT", "kod1", "uzel1", "kod2", "uzel2",
                          "kod_PT", "uzel_PT", "name_building", "КООРДИНАТЫ", "НАЗНАЧЕНИЕ",
                          "ВЫСОТНАЯ_ОТМЕТКА_БАЛТ", "ВЫСОТНАЯ_ОТМЕТКА"});
}

bool hasColumn(const dao::TableDef& table, std::string_view name) {
    return std::any_of(table.fields.begin(), table.fields.end(),
                       [&](const dao::FieldDef& f) { return text::equalNoCase(f.name, name); });
}

// The start and end node of the run a fitting at p lies on.
struct RunEnds {
    // The end nodes' names; null for no node or a node without a name.
    const std::string* start = nullptr;
    const std::string* end = nullptr;
};

// The nodes a walk has passed: a short list, a set once the walk is long.
class PassedNodes {
public:
    void clear() {
        few_.clear();
        many_.clear();
    }
    // False when the node had been passed.
    bool insert(const model::ElementRecord* node) {
        if (!many_.empty())
            return many_.insert(node).second;
        if (std::find(few_.begin(), few_.end(), node) != few_.end())
            return false;
        few_.push_back(node);
        if (few_.size() > 32)
            many_.insert(few_.begin(), few_.end());
        return true;
    }

private:
    std::vector<const model::ElementRecord*> few_;
    std::unordered_set<const model::ElementRecord*> many_;
};

// The node walkToBranchNode(node, from, stop) returns, found without marking anything.
model::ElementRecord* branchNodeFrom(model::ElementRecord* node, const model::ElementRecord* from,
                                     const model::ElementRecord* stop, PassedNodes& passed) {
    passed.clear();
    while (node) {
        if (!passed.insert(node))
            return nullptr;
        if (!node->name.empty())
            return node;
        // Two links exactly, and the first that leads neither back nor onto `stop`.
        int links = 0;
        model::LinkRef next;
        for (model::LinkRef ref : model::linksOf(node)) {
            if (++links > 2)
                break;
            if (!next && ref.other() != from && ref.other() != stop)
                next = ref;
        }
        if (links != 2)
            return node;
        if (!next)
            return nullptr;
        from = node;
        node = next.other();
    }
    return nullptr;
}

// Places the fittings: the link at a point, the run's end nodes walked without
// marks; at the end the marks the last fitting written that lies on a link
// would have left are set (the marks of every graph are cleared before).
class Placer {
public:
    explicit Placer(const GeobaseExportSource& source) : source_(source) {}

    // The link at p; null when none is near.
    model::SectionLink* linkAt(const dbaccess::MapPoint& p) {
        return source_.linkAt ? source_.linkAt(p.x, p.y) : nullptr;
    }
    // The end nodes of the run `link` lies on.
    RunEnds endsOf(const model::SectionLink* link) {
        RunEnds ends;
        model::ElementRecord* a = link->end[0];
        model::ElementRecord* b = link->end[1];
        ends.start = nameOf(a->geoKind >= 0 ? a : branchNodeFrom(a, b, b, passed_));
        ends.end = nameOf(b->geoKind >= 0 ? b : branchNodeFrom(b, a, a, passed_));
        return ends;
    }
    // The fitting whose row goes to the file next was placed on `link`.
    void written(model::SectionLink* link) {
        if (link)
            last_ = link;
    }

    // The marks of the last fitting written that lies on a link: its link and
    // the nodes and links walked from it, each appended to `trail` if given.
    void markLast(model::MarkTrail* trail) {
        if (!last_)
            return;
        last_->selected = 1;
        if (trail)
            trail->links.push_back(last_);
        model::ElementRecord* a = last_->end[0];
        model::ElementRecord* b = last_->end[1];
        if (a->geoKind < 0)
            walkToBranchNode(a, b, b, trail);
        if (b->geoKind < 0)
            walkToBranchNode(b, a, a, trail);
    }

private:
    static const std::string* nameOf(const model::ElementRecord* node) {
        return node && !node->name.empty() ? &node->name.str() : nullptr;
    }

    const GeobaseExportSource& source_;
    PassedNodes passed_;
    model::SectionLink* last_ = nullptr;
};

struct Extent {
    double left = DBL_MAX, bottom = DBL_MAX, right = -DBL_MAX, top = -DBL_MAX;
    bool any() const { return left <= right; }
    // A scheme point (centimetres, y down) in metres, y up.
    void add(const dbaccess::MapPoint& p) {
        const double x = p.x * 0.01;
        const double y = -p.y * 0.01;
        left = std::min(left, x);
        right = std::max(right, x);
        bottom = std::min(bottom, y);
        top = std::max(top, y);
    }
};

// Sets a value read from the layer into the inserter's pending row, stored as
// a bound parameter of the same kind would store it.
void setValue(dao::RowInserter& rows, std::size_t column, const dao::Variant& v) {
    using K = dao::Variant::Kind;
    switch (v.kind()) {
    case K::Empty:
    case K::Null:
        rows.setNull(column);
        break;
    case K::Byte:
    case K::Short:
    case K::Long:
    case K::Bool:
        rows.setInteger(column, v.rawInt());
        break;
    case K::Currency:
        rows.setDouble(column, v.toDouble());
        break;
    case K::Single:
    case K::Double:
        rows.setDouble(column, v.rawReal());
        break;
    case K::Date:
        rows.setDate(column, v.rawReal());
        break;
    case K::Text:
        rows.setText(column, v.textRef());
        break;
    case K::Binary:
        rows.setBinary(column, v.textRef());
        break;
    }
}

// Rows a bulk insert statement carries: at most 64, within the 999 bound
// parameters any SQLite build allows.
std::size_t rowsPerStatement(std::size_t columns) {
    constexpr std::size_t kMaxRows = 64, kMaxParameters = 999;
    return std::max<std::size_t>(1, std::min(kMaxRows, kMaxParameters / (columns + 1)));
}

// The bits of x and y interleaved (16 each).
std::uint64_t zOrder(std::uint64_t x, std::uint64_t y) {
    const auto spread = [](std::uint64_t v) {
        v &= 0xFFFF;
        v = (v | (v << 8)) & 0x00FF00FF;
        v = (v | (v << 4)) & 0x0F0F0F0F;
        v = (v | (v << 2)) & 0x33333333;
        v = (v | (v << 1)) & 0x55555555;
        return v;
    };
    return spread(x) | (spread(y) << 1);
}

struct Placement {
    model::SectionLink* link = nullptr;
    RunEnds ends;
    bool inChamber = false;
};

// The values of a layer's rows as the export writes them, kept from the one
// read of the layer: per value a tag, then a number (8 bytes) or a length
// (4 bytes) and the bytes.
class PackedValues {
public:
    enum class Tag : unsigned char { Null, Integer, Real, Date, Text, Binary };
    struct Value {
        Tag tag = Tag::Null;
        std::int64_t integer = 0;
        double real = 0;
        std::string_view bytes;
    };

    // An empty text is kept as Null, as the export writes it.
    void add(const dao::Variant& v) {
        using K = dao::Variant::Kind;
        switch (v.kind()) {
        case K::Empty:
        case K::Null:
            put(Tag::Null);
            break;
        case K::Byte:
        case K::Short:
        case K::Long:
        case K::Bool:
            putNumber(Tag::Integer, v.rawInt());
            break;
        case K::Currency:
            putNumber(Tag::Real, v.toDouble());
            break;
        case K::Single:
        case K::Double:
            putNumber(Tag::Real, v.rawReal());
            break;
        case K::Date:
            putNumber(Tag::Date, v.rawReal());
            break;
        case K::Text:
            if (v.textRef().empty())
                put(Tag::Null);
            else
                putBytes(Tag::Text, v.textRef());
            break;
        case K::Binary:
            putBytes(Tag::Binary, v.textRef());
            break;
        }
    }
    // The value at `at`; `at` moves past it.
    Value next(std::size_t& at) const {
        Value v;
        v.tag = static_cast<Tag>(bytes_[at++]);
        switch (v.tag) {
        case Tag::Null:
            break;
        case Tag::Integer:
            std::memcpy(&v.integer, bytes_.data() + at, 8);
            at += 8;
            break;
        case Tag::Real:
        case Tag::Date:
            std::memcpy(&v.real, bytes_.data() + at, 8);
            at += 8;
            break;
        case Tag::Text:
        case Tag::Binary: {
            std::uint32_t size = 0;
            std::memcpy(&size, bytes_.data() + at, 4);
            at += 4;
            v.bytes = std::string_view(bytes_.data() + at, size);
            at += size;
            break;
        }
        }
        return v;
    }

private:
    void put(Tag tag) { bytes_.push_back(static_cast<char>(tag)); }
    template <typename T> void putNumber(Tag tag, T value) {
        put(tag);
        char raw[8];
        std::memcpy(raw, &value, 8);
        bytes_.append(raw, 8);
    }
    void putBytes(Tag tag, const std::string& value) {
        put(tag);
        const auto size = static_cast<std::uint32_t>(value.size());
        char raw[4];
        std::memcpy(raw, &size, 4);
        bytes_.append(raw, 4);
        bytes_.append(value);
    }

    std::string bytes_;
};

// The rows of one fitting layer, read once before anything is written: where
// they lie and their values.
struct LayerRows {
    std::vector<std::string> fields; // the layer's columns
    int shapeColumn = -1;
    std::size_t rows = 0;
    PackedValues values;                    // every column of every row, in row order
    std::vector<dbaccess::MapPoint> points; // the first point of each located row
    std::vector<std::uint32_t> located;     // the rows with a first point, in row order
    std::vector<Placement> placements;      // of the located rows
    long withoutLocation = 0;               // SHAPE not a shape record
    Extent extent;                          // of every point of the located rows
    std::optional<dao::DaoException> error; // reading failed: the kind fails with it
};

// `expectedRows`: about how many rows the layer holds (its objects in the map).
LayerRows readLayer(dao::Database& db, const std::string& layer, std::size_t expectedRows) {
    LayerRows out;
    try {
        dao::Recordset rs(db);
        dao::SqlText select("SELECT * FROM ");
        select.table(layer);
        rs.open(select, dao::RecordsetType::Snapshot);
        const int fields = rs.fieldCount();
        for (int i = 0; i < fields; ++i)
            out.fields.push_back(rs.field(i).name);
        out.points.reserve(expectedRows);
        out.located.reserve(expectedRows);
        out.shapeColumn = rs.fieldIndex("SHAPE");
        dbaccess::MapShape shape; // reused: its points keep their storage
        std::string error;
        for (; !rs.isEOF(); rs.moveNext(), ++out.rows) {
            for (int i = 0; i < fields; ++i)
                out.values.add(rs.value(i));
            if (out.shapeColumn >= 0) {
                shape.points.clear();
                bool located = false;
                if (dbaccess::decodeShapeRecord(rs.value(out.shapeColumn), shape, error)) {
                    for (const dbaccess::MapPoint& p : shape.points)
                        if (!dbaccess::isBreakMarker(p)) {
                            out.extent.add(p);
                            if (!located) {
                                out.points.push_back(p);
                                out.located.push_back(static_cast<std::uint32_t>(out.rows));
                                located = true;
                            }
                        }
                }
                if (!located)
                    ++out.withoutLocation;
            }
        }
    } catch (const dao::DaoException& e) {
        out.error = e;
    }
    return out;
}

// Places every located fitting of the layers, in the order of a Z curve
// through all their points, which keeps the hit tests' data at hand.
void placeAll(std::vector<LayerRows>& layers, Placer& placer, gismap::CDigitalMap* map) {
    double left = DBL_MAX, top = DBL_MAX, right = -DBL_MAX, bottom = -DBL_MAX;
    std::size_t count = 0;
    for (LayerRows& layer : layers) {
        layer.placements.assign(layer.points.size(), Placement{});
        count += layer.points.size();
        for (const dbaccess::MapPoint& p : layer.points)
            if (std::isfinite(p.x) && std::isfinite(p.y)) {
                left = std::min(left, p.x);
                right = std::max(right, p.x);
                top = std::min(top, p.y);
                bottom = std::max(bottom, p.y);
            }
    }
    const auto cell = [](double v, double low, double high) -> std::uint64_t {
        if (!std::isfinite(v) || !(high > low))
            return 0;
        return static_cast<std::uint64_t>(std::clamp((v - low) / (high - low), 0.0, 1.0) * 65535.0);
    };
    struct Ordered {
        std::uint64_t key;
        std::uint32_t layer, point;
        bool operator<(const Ordered& o) const {
            return std::tie(key, layer, point) < std::tie(o.key, o.layer, o.point);
        }
    };
    std::vector<Ordered> order;
    order.reserve(count);
    for (std::uint32_t l = 0; l < layers.size(); ++l)
        for (std::uint32_t i = 0; i < layers[l].points.size(); ++i) {
            const dbaccess::MapPoint& p = layers[l].points[i];
            order.push_back({zOrder(cell(p.x, left, right), cell(p.y, top, bottom)), l, i});
        }
    std::sort(order.begin(), order.end());
    gismap::CMapLayer* chambers =
        map && map->classifier() ? map->classifier()->FindLayer(kChamberLayer) : nullptr;
    // The links first, then the runs' ends: the second pass knows the links
    // ahead and fetches their records and end nodes before it needs them.
    for (const Ordered& o : order) {
        const dbaccess::MapPoint& p = layers[o.layer].points[o.point];
        Placement& placed = layers[o.layer].placements[o.point];
        placed.inChamber =
            chambers && map->FindObjectInLayer(p.x, p.y, 0, kChamberTolerance, 3, *chambers) > 0;
        placed.link = placer.linkAt(p);
    }
    const auto linkOf = [&](std::size_t i) {
        return i < order.size() ? layers[order[i].layer].placements[order[i].point].link : nullptr;
    };
    constexpr std::size_t kLinkAhead = 16, kNodeAhead = 8;
    for (std::size_t i = 0; i < order.size(); ++i) {
        if (const model::SectionLink* ahead = linkOf(i + kLinkAhead))
            __builtin_prefetch(&ahead->end);
        if (const model::SectionLink* ahead = linkOf(i + kNodeAhead))
            for (const model::ElementRecord* node : ahead->end) {
                __builtin_prefetch(&node->geoKind);
                __builtin_prefetch(&node->links);
            }
        Placement& placed = layers[order[i].layer].placements[order[i].point];
        if (placed.link)
            placed.ends = placer.endsOf(placed.link);
    }
}

class KindExport {
public:
    KindExport(dao::Database& layerDb, dao::Database& ps, dao::Database& target, const FittingKind& kind,
               LayerRows& rows, Placer& placer)
        : layerDb_(layerDb), ps_(ps), target_(target), kind_(kind.kind), layer_(kind.layer), rows_(rows),
          placer_(placer) {}

    // Writes the kind in one transaction (a savepoint inside the caller's);
    // throws dao::DaoException.
    long run(long& withoutLocation) {
        dao::DatabaseTransaction transaction(target_);
        copySpatialIndex();
        createTable();
        const long rows = copyRows(withoutLocation);
        registerFeatureClass();
        transaction.commit();
        return rows;
    }

private:
    void copySpatialIndex() {
        const std::string index = layer_ + "_SHAPE_Index";
        if (!layerDb_.tableExists(index))
            return;
        dao::TableDef def = layerDb_.tableDef(layerDb_.resolveTableName(index));
        def.name = kind_ + "_SHAPE_Index";
        if (target_.tableExists(def.name))
            target_.deleteTable(def.name);
        target_.createTable(def);
        copyAll(def.name, layerDb_.resolveTableName(index), [](const std::string& n) { return n; });
    }

    // Appends every row of source table `from` to `to`, column by column under `nameOf`.
    template <typename NameOf> void copyAll(const std::string& to, const std::string& from, NameOf nameOf) {
        dao::Recordset rs(layerDb_);
        dao::SqlText select("SELECT * FROM ");
        select.table(from);
        rs.open(select, dao::RecordsetType::Snapshot);
        if (rs.fieldCount() == 0)
            return;
        // The names are those of the table definition the target was made from.
        std::vector<std::string> columns;
        for (int i = 0; i < rs.fieldCount(); ++i)
            columns.push_back(nameOf(rs.field(i).name));
        dao::RowInserter rows(target_, to, columns, rowsPerStatement(columns.size()));
        for (; !rs.isEOF(); rs.moveNext()) {
            for (int i = 0; i < rs.fieldCount(); ++i)
                setValue(rows, static_cast<std::size_t>(i), rs.value(i));
            rows.insert();
        }
        rows.flush();
    }

    void createTable() {
        const dao::TableDef layer = layerDb_.tableDef(layer_);
        const std::string templateName = "3_" + kind_;
        const dao::TableDef columns = ps_.tableDef(ps_.resolveTableName(templateName));
        if (layer.fields.empty())
            throw dao::DaoException(3078, "В слое " + layer_ + " нет столбцов");
        if (target_.tableExists(kind_))
            target_.deleteTable(kind_);
        dao::TableDef table(kind_);
        dao::FieldDef key = dao::FieldDef::counter(layer.fields.front().name);
        table.addField(key);
        for (const dao::FieldDef& f : columns.fields) {
            if (excludedTemplateColumn(f.name))
                continue;
            dao::FieldDef field = f;
            field.name = exportFieldName(f.name);
            field.attributes &= ~dao::AutoIncrField;
            field.required = false;
            field.defaultValue.clear();
            field.validationRule.clear();
            if (!hasColumn(table, field.name))
                table.addField(field);
        }
        for (const dao::FieldDef& f : layer.fields) {
            if (excludedLayerColumn(f.name))
                continue;
            dao::FieldDef field = f;
            field.name = exportFieldName(f.name);
            field.attributes &= ~dao::AutoIncrField;
            field.required = false;
            field.defaultValue.clear();
            field.validationRule.clear();
            // A name the table has (any case) is not added twice.
            if (!hasColumn(table, field.name))
                table.addField(field);
        }
        table.addIndex(dao::IndexDef::primaryKey(key.name));
        target_.createTable(table);
        table_ = target_.tableDef(kind_);
    }

    long copyRows(long& withoutLocation) {
        if (rows_.error)
            throw *rows_.error;
        // The columns written, each once: the location columns the table has,
        // then those the source columns go to.
        std::vector<std::string> columns;
        const auto slot = [&](const std::string& name) -> int {
            const dao::FieldDef* f = table_.field(name);
            if (!f)
                return -1;
            for (std::size_t i = 0; i < columns.size(); ++i)
                if (text::equalNoCase(columns[i], f->name))
                    return static_cast<int>(i);
            columns.push_back(f->name);
            return static_cast<int>(columns.size() - 1);
        };
        const int place = slot(kPlace);
        const int chamberNode = slot(kChamberNode);
        const int startNode = slot(kStartNode);
        const int endNode = slot(kEndNode);
        std::vector<int> targets; // slot of each source column; -1 none
        for (const std::string& field : rows_.fields)
            targets.push_back(slot(exportFieldName(field)));
        withoutLocation = rows_.withoutLocation;
        const auto rows = static_cast<long>(rows_.rows);
        if (columns.empty()) {
            // Nothing of the layer has a column here: a default row per object.
            for (long r = 0; r < rows; ++r)
                target_.execute(dao::SqlText("INSERT INTO ").table(kind_).sql(" DEFAULT VALUES"));
            return rows;
        }
        // One prepared insert for the kind's rows, inside the kind's transaction.
        dao::RowInserter inserter(target_, kind_, columns, rowsPerStatement(columns.size()));
        const auto setText = [&](int at, const char* text) {
            if (at >= 0)
                inserter.setText(static_cast<std::size_t>(at), text);
        };
        const auto setName = [&](int at, const std::string* name) {
            if (at < 0)
                return;
            if (name)
                inserter.setText(static_cast<std::size_t>(at), *name);
            else
                inserter.setNull(static_cast<std::size_t>(at));
        };
        std::size_t at = 0;   // in the packed values
        std::size_t next = 0; // of the located rows
        for (std::size_t r = 0; r < rows_.rows; ++r) {
            if (next < rows_.located.size() && rows_.located[next] == r) {
                const Placement& placed = rows_.placements[next++];
                const bool inChamber = place >= 0 && placed.inChamber;
                setText(place, inChamber ? "Камера/Павильон" : "Трубопровод");
                if (inChamber) {
                    setName(chamberNode, placed.ends.start);
                } else {
                    setName(startNode, placed.ends.start);
                    setName(endNode, placed.ends.end);
                }
                placer_.written(placed.link);
            }
            // A source column that goes to a location column wins, as it is set after.
            for (const int target : targets) {
                const PackedValues::Value v = rows_.values.next(at);
                if (target < 0)
                    continue;
                const auto column = static_cast<std::size_t>(target);
                using Tag = PackedValues::Tag;
                switch (v.tag) {
                case Tag::Null:
                    inserter.setNull(column);
                    break;
                case Tag::Integer:
                    inserter.setInteger(column, v.integer);
                    break;
                case Tag::Real:
                    inserter.setDouble(column, v.real);
                    break;
                case Tag::Date:
                    inserter.setDate(column, v.real);
                    break;
                case Tag::Text:
                    inserter.setText(column, v.bytes);
                    break;
                case Tag::Binary:
                    inserter.setBinary(column, v.bytes);
                    break;
                }
            }
            inserter.insert();
        }
        inserter.flush();
        return rows;
    }

    void registerFeatureClass() {
        const auto run = [&](dao::SqlText statement) { target_.execute(statement); };
        run(dao::SqlText("DELETE FROM [GDB_GeomColumns] WHERE [TableName] = ").value(kind_));
        run(dao::SqlText("DELETE FROM [GDB_ObjectClasses] WHERE [Name] = ").value(kind_));
        run(dao::SqlText("DELETE FROM [GDB_FeatureDataset] WHERE [Name] = ").value(kind_));
        run(dao::SqlText("INSERT INTO [GDB_ObjectClasses] ([Name], [AliasName], [CLSID]) VALUES (")
                .value(kind_)
                .sql(", ")
                .value(kind_)
                .sql(", ")
                .value(kFeatureClassClsid)
                .sql(")"));
        const std::int32_t classId = static_cast<std::int32_t>(target_.lastInsertRowId());
        const Extent e = rows_.extent.any() ? rows_.extent : Extent{0, 0, 0, 0};
        run(dao::SqlText(
                "INSERT INTO [GDB_GeomColumns] ([TableName], [FieldName], [ShapeType], [ExtentLeft], "
                "[ExtentBottom], [ExtentRight], [ExtentTop], [IdxOriginX], [IdxOriginY], [IdxGridSize], "
                "[SRID], [HasZ], [HasM]) VALUES (")
                .value(kind_)
                .sql(", 'SHAPE', 1, ")
                .value(e.left)
                .sql(", ")
                .value(e.bottom)
                .sql(", ")
                .value(e.right)
                .sql(", ")
                .value(e.top)
                .sql(", 0, 0, 1, 1, 0, 0)"));
        run(dao::SqlText("DELETE FROM [GDB_FieldInfo] WHERE [ClassID] = ").value(classId));
        for (const dao::FieldDef& f : table_.fields)
            run(dao::SqlText("INSERT INTO [GDB_FieldInfo] ([ClassID], [FieldName], [AliasName], [ModelName], "
                             "[IsRequired], [IsSubtypeFixed], [IsEditable]) VALUES (")
                    .value(classId)
                    .sql(", ")
                    .value(f.name)
                    .sql(", ")
                    .value(f.name)
                    .sql(", ")
                    .value(f.name)
                    .sql(", 0, 0, 1)"));
        run(dao::SqlText("DELETE FROM [GDB_FeatureClasses] WHERE [ObjectClassID] = ").value(classId));
        run(dao::SqlText("INSERT INTO [GDB_FeatureClasses] ([ObjectClassID], [FeatureType], [GeometryType], "
                         "[ShapeField]) VALUES (")
                .value(classId)
                .sql(", 1, 1, 'Shape')"));
    }

    dao::Database& layerDb_;
    dao::Database& ps_;
    dao::Database& target_;
    std::string kind_;
    std::string layer_;
    dao::TableDef table_;
    LayerRows& rows_;
    Placer& placer_;
};

} // namespace

const std::vector<FittingKind>& fittingKinds() {
    static const std::vector<FittingKind> kinds = {
        {"Угол поворота трубопровода", "Углы_поворота_теплотрассы"},
        {"Опора", "Неподвижные_опоры"},
        {"Дренажный кран", "Спускная_арматура (дренаж)"},
        {"Воздушник", "Спускная_арматура (воздушник)"},
        {"Запорная арматура", "Запорная_арматура"},
        {"Компенсатор", "Компенсаторы_на_трубах"},
        {"Переход диаметра", "Переходы_диаметра"},
    };
    return kinds;
}

std::string exportFieldName(std::string_view source) {
    if (source == "memo")
        return "Примечание";
    if (source == "name_building")
        return kPlace;
    if (source == "ДИАМЕТР_ТР")
        return "Диаметр трубопровода";
    if (source.empty() || (source[0] >= 'A' && source[0] <= 'Z'))
        return std::string(source);
    std::string lower = text::toLower(source);
    std::replace(lower.begin(), lower.end(), '_', ' ');
    const std::size_t firstLength = text::byteOffsetOfChar(source, 1);
    const std::size_t lowerFirst = text::byteOffsetOfChar(lower, 1);
    return std::string(source.substr(0, firstLength)) + lower.substr(lowerFirst);
}

std::string GeobaseExportResult::message() const {
    if (!written) {
        std::string text = error;
        for (const KindOutcome& k : kinds)
            if (!k.problem.empty())
                text += "\n" + k.kind + ": " + k.problem;
        return text;
    }
    std::string text = "Работа завершена";
    for (const KindOutcome& k : kinds) {
        text += "\n" + k.kind + ": ";
        if (!k.exported) {
            text += k.problem;
            continue;
        }
        text += text::formatC("выгружено объектов: %ld", k.rows);
        if (k.withoutLocation > 0)
            text += text::formatC(", без местоположения (SHAPE не читается): %ld", k.withoutLocation);
    }
    return text;
}

GeobaseExportResult exportGeobaseFittings(const GeobaseExportSource& source,
                                          const std::filesystem::path& target) {
    GeobaseExportResult result;
    gismap::CMapClassifier* classifier = source.map ? source.map->classifier() : nullptr;
    try {
        dao::Database ps;
        ps.open(source.psDatabase.string(), dao::OpenOptions{false, true, {}});
        // Every template a present layer needs, before anything is written.
        struct Planned {
            FittingKind kind;
            dao::Database* layerDb = nullptr;
            std::size_t objects = 0; // of the layer in the map
        };
        std::vector<Planned> planned;
        for (const FittingKind& kind : fittingKinds()) {
            KindOutcome outcome{kind.kind, kind.layer};
            gismap::CMapLayer* layer = classifier ? classifier->FindLayer(kind.layer) : nullptr;
            if (!layer) {
                outcome.problem = std::string("нет слоя ") + kind.layer + ", не выгружено";
            } else if (!layer->database || !layer->database->database ||
                       !layer->database->database->tableExists(kind.layer)) {
                outcome.problem =
                    std::string("слой ") + kind.layer + " не связан с таблицей базы, не выгружено";
            } else if (!ps.tableExists(std::string("3_") + kind.kind)) {
                result.error = "В базе ПС " + source.psDatabase.string() + " нет таблицы \"3_" + kind.kind +
                               "\"; файл геобазы не создан";
                return result;
            } else {
                planned.push_back({kind, layer->database->database, layer->objects.size()});
            }
            result.kinds.push_back(std::move(outcome));
        }
        // The marks are listed only when cleared here and none is set by anyone
        // else before the export sets its own.
        model::MarkTrail* trail = source.clearMarks && source.sealMarks ? source.marks : nullptr;
        std::uint64_t cleared = 0;
        if (source.clearMarks) {
            source.clearMarks();
            cleared = model::markStamp();
        }
        if (trail) {
            trail->nodes.clear();
            trail->links.clear();
            trail->sealed = false;
        }
        // Every layer read and every fitting placed before the file is begun.
        std::vector<LayerRows> rows;
        for (const Planned& p : planned)
            rows.push_back(readLayer(*p.layerDb, p.kind.layer, p.objects));
        Placer placer(source);
        placeAll(rows, placer, source.map);
        dbaccess::NewSchemeDatabase file(target, source.templatePath, "pelta");
        {
            dao::Database out;
            out.open(file.path().string());
            // The kinds in one transaction, each in its own savepoint: a kind that
            // fails leaves nothing, and the file is synced once.
            dao::DatabaseTransaction kinds(out);
            for (std::size_t k = 0; k < planned.size(); ++k) {
                const Planned& p = planned[k];
                KindOutcome& outcome =
                    *std::find_if(result.kinds.begin(), result.kinds.end(),
                                  [&](const KindOutcome& k) { return k.kind == p.kind.kind; });
                try {
                    KindExport kind(*p.layerDb, ps, out, p.kind, rows[k], placer);
                    outcome.rows = kind.run(outcome.withoutLocation);
                    outcome.exported = true;
                } catch (const dao::DaoException& e) {
                    outcome.rows = 0;
                    outcome.withoutLocation = 0;
                    outcome.problem = "ошибка: " + e.description() + ", не выгружено";
                }
            }
            kinds.commit();
            out.close();
        }
        if (trail && !model::marksUnchangedSince(cleared))
            trail = nullptr;
        placer.markLast(trail);
        if (trail)
            source.sealMarks();
        // A file that would hold no kind does not replace one at the path.
        if (std::none_of(result.kinds.begin(), result.kinds.end(),
                         [](const KindOutcome& k) { return k.exported; })) {
            result.error = "Ни один вид арматуры не выгружен; файл геобазы " + target.string() + " не создан";
            return result;
        }
        file.commit();
        result.written = true;
    } catch (const dao::DaoException& e) {
        result.error = "Файл геобазы " + target.string() + " не создан: " + e.description();
    } catch (const dbaccess::NewDatabaseError& e) {
        result.error = e.what();
    }
    return result;
}

} // namespace pelta::operation
