/*
 * Keeps a map in memory as a classifier of layers with the extents of their objects, and reads and
 * edits the tables or shapefiles behind them. Loading picks one of three database layouts, or a
 * shapefile, fills the classifier and then indexes the layers. Reading goes through one shared
 * open state: a layer or some of its rows are opened, the cursor is moved to an object, and its
 * geometry is decoded. Edits drop that state, write inside a transaction and then bring memory
 * into line. Object numbers count from 1, and Y is negated between the file and memory.
 */
#include "gis/map/digitalmap.h"
#include "gis/map/mapobjectindex.h"
#include "gis/map/openlayer.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <filesystem>
#include <fstream>

#include "dbaccess/geometryblob.h"
#include "exchange/shapefile.h"
#include "platform/dao/daoexception.h"
#include "platform/dao/database.h"
#include "platform/dao/processfiles.h"
#include "platform/dao/recordset.h"
#include "platform/text/numtext.h"
#include "platform/text/utf8.h"

namespace pelta::gismap {

using dbaccess::MapBounds;
using dbaccess::MapShape;

// Defined here, where dao::Database is a complete type, as the unique_ptr that owns one needs for
// its deletion.
MapDatabase::MapDatabase() = default;
MapDatabase::~MapDatabase() = default;

namespace {

namespace fs = std::filesystem;

// File name without folder or last extension: "maps/city.shp" gives "city".
std::string fileTitle(const std::string& path) {
    return fs::path(path).stem().string();
}

// A Jet or ACE database file, which is not read here. Read through the
// process's own descriptor where it has the file open: closing another
// would drop the locks SQLite holds on it.
bool isJetFile(const std::string& path) {
    // The signature is 15 characters long and starts at byte 4, hence 19 bytes.
    char head[19] = {};
    if (!dao::readFileStart(path, head, sizeof head))
        return false;
    // The length is given explicitly because the bytes read from the file need not end in a zero.
    const std::string_view magic(head + 4, 15);
    return magic == "Standard Jet DB" || magic == "Standard ACE DB";
}

// Whether a file can be written in `folder`.
bool folderWritable(const fs::path& folder) {
    // Tries a real write by creating a probe file. A file already bearing the probe's name would
    // be emptied and removed.
    std::error_code ec;
    const fs::path probe = folder / ".pelta-write-probe";
    {
        // The inner block closes the stream before the removal below, since Windows refuses to
        // delete a file that is still open.
        std::ofstream out(probe, std::ios::binary);
        if (!out)
            return false;
    }
    fs::remove(probe, ec);
    return true;
}

MapBounds boundsOf(const MapShape& shape) {
    return shape.GetBounds();
}

} // namespace

// Zero-based position of the first column whose name matches without regard to case, or -1. The
// callers test for a negative result to tell that a column is absent.
int columnOf(const dao::Recordset& rs, std::string_view name) {
    for (int i = 0; i < rs.fieldCount(); ++i)
        if (text::equalNoCase(rs.field(i).name, name))
            return i;
    return -1;
}

std::string keyColumn(dao::Database& db, const std::string& table) {
    return keyColumn(db.tableDef(table));
}

// Takes the first field of the primary key, even of a compound one, then falls back on the first
// column of the table. A table without fields gives an empty name. With a compound key the
// returned column can hold repeated values, which openRows() notes in keyUnique.
std::string keyColumn(const dao::TableDef& def) {
    if (const dao::IndexDef* primary = def.primaryIndex(); primary && !primary->fields.empty())
        return primary->fields.front().name;
    return def.fields.empty() ? std::string() : def.fields.front().name;
}

// Collects an UPDATE from the columns the table really has. The calls go in order: set() for the
// columns, a check of any(), then where(), which closes the statement.
PresentColumnsUpdate::PresentColumnsUpdate(dao::Database& db, const std::string& table)
    : def_(db.tableDef(table)), key_(keyColumn(db, table)) {
    update_.table(table).sql(" SET ");
}

void PresentColumnsUpdate::set(const char* column, dao::Variant value) {
    // An absent column is skipped without an error, so callers may offer columns that exist in
    // some maps and not in others.
    if (!def_.field(column))
        return;
    // The comma depends on what was accepted earlier, not on the number of calls, so a skipped
    // first column leaves no stray comma.
    update_.sql(any_ ? ", " : "").field(column).sql(" = ").value(std::move(value));
    any_ = true;
}

dao::SqlText& PresentColumnsUpdate::where(std::int32_t objectId) {
    return update_.sql(" WHERE ").field(key_).sql(" = ").value(objectId);
}

// Shape type for a geometry record. 1, 3 and 5 are the shapefile codes for point, polyline and
// polygon.
int shapeTypeOfLayerKind(int kind) {
    return kind == KindPoint ? 1 : kind == KindArea ? 5 : 3;
}

// ShapeType for the GDB_GeomColumns catalogue, where an area is 4 and not the 5 of a shape record.
// readGdbCatalog() reads the 4 back as an area.
int gdbShapeTypeOfKind(int kind) {
    return kind == KindPoint ? 1 : (kind == KindLine || kind == KindLine2) ? 3 : 4;
}

// Number of the spatial-index cell along one axis. Map coordinates are hundredths of the unit used
// by the origin and cell size: coordinate 123456 with origin 1000 and size 100 gives (1234.56 -
// 1000) / 100 = 2.3456, cell 2. Truncation goes towards zero, so -0.5 also lands in cell 0. A size
// of zero or less gives cell 0 and avoids the division.
std::int32_t gridCell(double coordinate, double origin, double gridSize) {
    if (gridSize <= 0)
        return 0;
    return static_cast<std::int32_t>(std::trunc((coordinate * 0.01 - origin) / gridSize));
}

// Returns an empty string when the name can be used, otherwise the message for the user. The blank
// test comes first because name.front() below needs at least one character.
std::string checkNewLayerName(dao::Database& database, std::string_view name) {
    if (text::trim(name).empty())
        return "Название слоя не задано";
    // Bytes are compared as unsigned. Where char is signed, the bytes of Cyrillic UTF-8 letters
    // are negative and would otherwise count as control characters.
    for (const char c : name)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
            return "Название слоя содержит управляющие символы";
    if (name.front() == ' ' || name.find_first_of("[]!`") != std::string_view::npos)
        return "Название слоя не может начинаться с пробела и содержать символы [ ] ! `";
    // Characters are counted, not bytes, as a Cyrillic letter takes two bytes in UTF-8.
    if (text::charLength(name) > 160)
        return "Название слоя длиннее 160 символов";
    // CreateFeatureClass() makes a second table with this suffix, so both names must be free.
    const std::string index = std::string(name) + "_SHAPE_Index";
    for (const std::string& table : database.tableNames())
        if (text::equalNoCase(table, name) || text::equalNoCase(table, index))
            return "Таблица " + table + " уже есть в базе данных";
    return {};
}

CDigitalMap::CDigitalMap(Folders folders) : folders_(std::move(folders)) {}

CDigitalMap::~CDigitalMap() {
    CloseMap();
}

// Records the message and returns false, which lets a caller write "return fail(...)" in one step.
bool CDigitalMap::fail(std::string text) {
    lastError_ = std::move(text);
    return false;
}

// Databases are numbered from 0 here, unlike objects. A number out of range gives null.
const MapDatabase* CDigitalMap::mapDatabase(int n) const {
    return n >= 0 && n < mapCount() ? databases_[n].get() : nullptr;
}

// Widens the map's extent by a rectangle in memory coordinates, where Y is negated. The extent is
// kept with Y as in the file: top -500 and bottom -200 become minY 200 and maxY 500. Fractions are
// cut off towards zero.
void CDigitalMap::grow(const MapBounds& r) {
    const auto x0 = static_cast<std::int32_t>(r.left), x1 = static_cast<std::int32_t>(r.right);
    const auto y0 = static_cast<std::int32_t>(-r.bottom), y1 = static_cast<std::int32_t>(-r.top);
    // The first rectangle becomes the extent by itself; joining it to a zero rectangle would
    // stretch the map to the origin.
    if (!extent_) {
        extent_ = MapExtent{x0, y0, x1, y1};
        return;
    }
    extent_->minX = std::min(extent_->minX, x0);
    extent_->minY = std::min(extent_->minY, y0);
    extent_->maxX = std::max(extent_->maxX, x1);
    extent_->maxY = std::max(extent_->maxY, y1);
}

// Turns the kept extent back into memory coordinates: minY 200 and maxY 500 give top -500 and
// bottom -200. Nothing is returned until an object has been loaded.
std::optional<MapBounds> CDigitalMap::GetExtent() const {
    if (!extent_)
        return std::nullopt;
    return MapBounds{static_cast<double>(extent_->minX), static_cast<double>(-extent_->maxY),
                     static_cast<double>(extent_->maxX), static_cast<double>(-extent_->minY)};
}

// Drops the open rows and the cursor position but keeps currentLayer_, which OpenLayer() still
// uses right after this call.
void CDigitalMap::closeLayer() {
    open_.reset();
    currentIndex_ = -1;
    currentObjectId_ = -1;
}

// The order matters: open rows use a database, currentLayer_ points into the classifier, and
// layers point at their databases. Users therefore go before what they use.
void CDigitalMap::CloseMap() {
    closeLayer();
    currentLayer_ = nullptr;
    classifier_.reset();
    databases_.clear();
    geobase_.reset();
    extent_.reset();
    loaded_ = false;
}

// Detaches the layers from their databases while keeping the objects already indexed. Opening a
// table layer then fails for want of a database. The last layer of the classifier ends up as the
// current one.
void CDigitalMap::CloseLayerTables() {
    closeLayer();
    if (!classifier_)
        return;
    for (const auto& layer : classifier_->layers()) {
        layer->database = nullptr;
        currentLayer_ = layer.get();
    }
}

// Finds a layer by its own name, then by the name of its spatial-index table. A miss leaves the
// current layer as it was. Open rows are not closed here, so open_ may still belong to another
// layer; GetObjectShape() checks for that.
bool CDigitalMap::SelectLayer(std::string_view name) {
    if (!classifier_)
        return false;
    CMapLayer* layer = classifier_->FindLayer(name);
    if (!layer)
        for (const auto& candidate : classifier_->layers())
            if (!candidate->indexTable.empty() && text::equalNoCase(candidate->indexTable, name)) {
                layer = candidate.get();
                break;
            }
    if (!layer)
        return false;
    currentLayer_ = layer;
    return true;
}

// Classifier files -------------------------------------------------------------

void CDigitalMap::applyKls(const std::string& besideMap) {
    // The file beside the map is read first, and the user's or the program's file after it.
    if (!besideMap.empty())
        classifier_->LoadKls(besideMap);
    const std::string title = fileTitle(mapPath_) + ".kls";
    const fs::path user = fs::path(folders_.userFolder) / title;
    const fs::path program = fs::path(folders_.programFolder) / title;
    // klsPath_ is also where SaveClassifier() will write. It names the program folder unless a
    // user's file is found below.
    klsPath_ = program.string();
    std::error_code ec;
    // A file in the user's folder replaces the one in the program folder; the two are not both
    // read.
    if (!folders_.userFolder.empty() && fs::exists(user, ec)) {
        classifier_->LoadKls(user.string());
        klsPath_ = user.string();
    } else if (!folders_.programFolder.empty()) {
        classifier_->LoadKls(program.string());
    }
}

bool CDigitalMap::SaveClassifier() {
    if (!classifier_)
        return fail("Карта не загружена");
    const fs::path target(klsPath_);
    // When the folder of the file cannot be written, saving moves to the user's folder. An empty
    // parent path means the working directory and is tested as ".". The new path stays in
    // klsPath_, so later saves go straight there, and applyKls() looks in the same folder at the
    // next load.
    if (!folders_.userFolder.empty() &&
        !folderWritable(target.parent_path().empty() ? "." : target.parent_path())) {
        std::error_code ec;
        // An error here is not reported by itself; if the folder is still missing, the save below
        // returns the failure.
        fs::create_directories(folders_.userFolder, ec);
        klsPath_ = (fs::path(folders_.userFolder) / target.filename()).string();
    }
    std::string error;
    if (!classifier_->Save(klsPath_, &error))
        return fail(error);
    return true;
}

// Loading ---------------------------------------------------------------------

bool CDigitalMap::LoadMap(const std::string& path) {
    lastError_.clear();
    warnings_.clear();
    closeLayer();
    mapPath_ = path;
    // The classifier is kept between calls, so loading a second file adds its layers to those of
    // the first. CloseMap() is the way to start afresh.
    if (!classifier_)
        classifier_ = std::make_unique<CMapClassifier>();
    std::string extension = fs::path(path).extension().string();
    // A shapefile that cannot be read becomes a warning and loading still succeeds, because
    // loadShapeLayer() leaves an empty layer in its place.
    if (text::equalNoCase(extension, ".shp")) {
        if (!loadShapeLayer(path))
            warnings_.push_back(lastError_);
        applyKls({});
        loaded_ = true;
        return true;
    }
    fs::path file(path);
    std::error_code ec;
    // A missing file is looked for again as .mdb: "city.map" becomes "city.mdb". Any failure to
    // open that one is reported below.
    if (!fs::exists(file, ec))
        file.replace_extension(".mdb");
    // Path without extension, from which the names of the .kls and .ki2 files beside the map are
    // made.
    const std::string base = (fs::path(path).parent_path() / fs::path(path).stem()).string();
    // Tested before opening so that the user gets a message naming the format and not a general
    // open error.
    if (isJetFile(file.string()))
        return fail("Файл " + file.string() + " — база данных Jet; такие файлы не читаются");
    auto map = std::make_unique<MapDatabase>();
    map->path = file.string();
    map->title = fileTitle(map->path);
    map->owned = std::make_unique<dao::Database>();
    try {
        // Opened read-only. writable() reopens the database when the first edit comes.
        map->owned->open(map->path, dao::OpenOptions{false, true, {}});
    } catch (const dao::DaoException& e) {
        return fail("Не могу открыть файл " + map->path + ": " + e.description());
    }
    map->database = map->owned.get();
    map->order = databases_.empty() ? 1 : databases_.back()->order + 1;
    // The reference is taken before the pointer is moved away. The object lives on the heap, so it
    // and the layers' pointers to it stay valid when databases_ grows.
    MapDatabase& added = *map;
    databases_.push_back(std::move(map));
    const bool first = databases_.size() == 1;
    // The first database starts the extent anew; later ones widen it.
    if (first)
        extent_.reset();
    // The layouts are tried in turn: the GDB catalogue, then GFeatures, then a plain map described
    // by a .ki2 file. A catalogue reader that returns false passes the map on to the next. The
    // Kind handed to indexLayers() decides whether geometry is decoded and cached at load time.
    if (readGdbCatalog(added, base)) {
        isGeodatabase_ = true;
        warnDuplicates(added);
        indexLayers(added, Kind::Geodatabase);
    } else {
        isGeodatabase_ = false;
        if (readGFeaturesCatalog(added, base)) {
            isGFeatures_ = true;
            added.gfeatures = true;
            warnDuplicates(added);
            applyKls(base + ".kls");
            indexLayers(added, Kind::GFeatures);
        } else {
            // A missing .ki2 file is a warning at this point. The load fails further down if no
            // layer of this map could be indexed.
            if (!classifier_->LoadKi2(base + ".ki2", &added))
                warnings_.push_back("Нет файла классификатора " + base + ".ki2");
            warnDuplicates(added);
            applyKls({});
            // Only a plain map is refused when none of its layers opens; the two catalogue layouts
            // accept an empty result.
            if (!indexLayers(added, Kind::Plain))
                return fail("В карте " + added.path + " не открылась ни одна таблица слоя");
        }
    }
    loaded_ = true;
    return true;
}

// Warns of a layer whose name is already taken by a layer of another database. FindLayer() returns
// the one in use, so a different result from another map means that this layer is shadowed.
// Repeats within one map give no warning.
void CDigitalMap::warnDuplicates(MapDatabase& map) {
    for (const auto& layer : classifier_->layers()) {
        if (layer->database != &map)
            continue;
        const CMapLayer* firstFound = classifier_->FindLayer(layer->name);
        if (firstFound && firstFound != layer.get() && firstFound->database != &map)
            warnings_.push_back("Слой " + layer->name + " есть в " + firstFound->GetSourceName() + " и в " +
                                map.path + "; используется первый");
    }
}

// Fills the classifier from the GDB catalogue. False means that the three tables are not all
// present or that reading them failed, and LoadMap() then tries the next layout.
bool CDigitalMap::readGdbCatalog(MapDatabase& map, const std::string& base) {
    dao::Database& db = *map.database;
    if (!db.tableExists("GDB_GeomColumns") || !db.tableExists("GDB_ObjectClasses") ||
        !db.tableExists("GDB_FieldInfo"))
        return false;
    try {
        dao::Recordset rs(db);
        rs.open("SELECT * FROM [GDB_GeomColumns]", dao::RecordsetType::Snapshot);
        for (; !rs.isEOF(); rs.moveNext()) {
            auto layer = std::make_unique<CMapLayer>();
            layer->name = rs.value("TableName").toText();
            if (layer->name.empty())
                continue;
            layer->indexTable = layer->name + "_Shape_Index";
            // 1, 3 and 6 have kinds of their own; another value, such as the 4 written by
            // CreateFeatureClass(), is read as an area.
            const int type = rs.value("ShapeType").toLong();
            layer->kind = type == 1   ? KindPoint
                          : type == 3 ? KindLine
                          : type == 6 ? KindOrientedPoint
                                      : KindArea;
            layer->extentLeft = rs.value("ExtentLeft").toDouble();
            layer->extentBottom = rs.value("ExtentBottom").toDouble();
            layer->extentRight = rs.value("ExtentRight").toDouble();
            layer->extentTop = rs.value("ExtentTop").toDouble();
            layer->gridSize = rs.value("IdxGridSize").toDouble();
            layer->gridOriginX = rs.value("IdxOriginX").toDouble();
            layer->gridOriginY = rs.value("IdxOriginY").toDouble();
            layer->geometryField = rs.value("FieldName").toText();
            layer->priority = 0;
            layer->lineWidth = (layer->kind == KindPoint || layer->kind == KindOrientedPoint) ? 67 : 0;
            layer->lineColor = 0xFF0000;
            layer->fillColor = 0xFFFFFF;
            layer->auxColor = 0x7F00;
            layer->font.faceName.clear();
            layer->alias = layer->name;
            layer->database = &map;
            // The classifier takes ownership here, and the local pointer is empty afterwards.
            classifier_->Insert(std::move(layer));
        }
        rs.close();
        // Pairs classes with their fields by class ID. Rows of classes that have no layer are
        // passed over in the loop.
        rs.open("SELECT [GDB_ObjectClasses].[Name], [GDB_FieldInfo].[FieldName], [GDB_FieldInfo].[AliasName] "
                "FROM [GDB_ObjectClasses], [GDB_FieldInfo] WHERE [GDB_ObjectClasses].[ID] = "
                "[GDB_FieldInfo].[ClassID]",
                dao::RecordsetType::Snapshot);
        for (; !rs.isEOF(); rs.moveNext())
            if (CMapLayer* layer = classifier_->FindLayer(rs.value(0).toText())) {
                const std::string field = rs.value(1).toText();
                const std::string alias = rs.value(2).toText();
                // A blank alias falls back on the field name, so a listed field has a caption to
                // show.
                layer->fieldAliases[field] = alias.empty() ? field : alias;
            }
        rs.close();
        rs.open("SELECT [Name], [AliasName] FROM [GDB_ObjectClasses]", dao::RecordsetType::Snapshot);
        for (; !rs.isEOF(); rs.moveNext())
            if (CMapLayer* layer = classifier_->FindLayer(rs.value(0).toText())) {
                const std::string alias = rs.value(1).toText();
                layer->alias = alias.empty() ? layer->name : alias;
            }
    } catch (const dao::DaoException& e) {
        warnings_.push_back("Каталог геобазы " + map.path + " не читается: " + e.description());
        return false;
    }
    // Read last, when the layers of the catalogue are already in the classifier.
    applyKls(base + ".kls");
    return true;
}

// Fills the classifier from the GFeatures table. Unlike readGdbCatalog() it leaves the .kls files
// to LoadMap(). The layers get no index table, so GotoLayerRecord() refuses them.
bool CDigitalMap::readGFeaturesCatalog(MapDatabase& map, const std::string&) {
    dao::Database& db = *map.database;
    if (!db.tableExists("GFeatures"))
        return false;
    try {
        dao::Recordset rs(db);
        // Rows with a negative or null GeometryType do not satisfy the condition and make no
        // layer.
        rs.open("SELECT * FROM [GFeatures] WHERE [GeometryType] >= 0", dao::RecordsetType::Snapshot);
        for (; !rs.isEOF(); rs.moveNext()) {
            auto layer = std::make_unique<CMapLayer>();
            // The name column is called Name in some maps and FeatureName in others.
            layer->name = rs.value(columnOf(rs, "Name") >= 0 ? "Name" : "FeatureName").toText();
            if (layer->name.empty())
                continue;
            layer->geometryField = rs.value("PrimaryGeometryFieldName").toText();
            layer->alias = rs.value("Description").toText();
            if (layer->alias.empty())
                layer->alias = layer->name;
            // 2 is an area, 10 an oriented point and 33 a text; other values are read as lines.
            const int type = rs.value("GeometryType").toLong();
            layer->kind = type == 2    ? KindArea
                          : type == 10 ? KindOrientedPoint
                          : type == 33 ? KindText
                                       : KindLine;
            // Text layers take their geometry from Geometry1 whatever the catalogue row says.
            if (type == 33)
                layer->geometryField = "Geometry1";
            layer->lineWidth = 0;
            layer->lineColor = 0xFF0000;
            layer->fillColor = 0xFFFFFF;
            layer->auxColor = 0x7F00;
            layer->font.faceName.clear();
            layer->database = &map;
            classifier_->Insert(std::move(layer));
        }
    } catch (const dao::DaoException& e) {
        warnings_.push_back("Каталог GFeatures " + map.path + " не читается: " + e.description());
        return false;
    }
    return true;
}

// Indexes the layers that belong to one database and tells whether at least one succeeded. Layers
// of maps loaded earlier are left alone.
bool CDigitalMap::indexLayers(MapDatabase& map, Kind kind) {
    bool any = false;
    for (const auto& layer : classifier_->layers()) {
        if (layer->database != &map)
            continue;
        // indexLayer() opens a table by layer name, and a name leads to the first layer that bears
        // it. A shadowed layer would be filled with the rows of the other map.
        if (classifier_->FindLayer(layer->name) != layer.get()) {
            any = true; // shadowed by a layer of an earlier map (warned), not a failure
            continue;
        }
        currentLayer_ = layer.get();
        // The call stands on the left of || so that it runs even when an earlier layer has already
        // succeeded.
        any = indexLayer(*layer, kind) || any;
    }
    closeLayer();
    return any;
}

// Quick way to index a layer: reads the key and the four extent columns without touching geometry.
// False sends indexLayer() to the slower way through the open table.
bool CDigitalMap::indexExtents(CMapLayer& layer) {
    if (!layer.database || !layer.database->database)
        return false;
    dao::Database& db = *layer.database->database;
    try {
        if (!db.tableExists(layer.name))
            return false;
        const dao::TableDef def = db.tableDef(layer.name);
        const char* const columns[] = {"EMinX", "EMinY", "EMaxX", "EMaxY"};
        for (const char* column : columns)
            if (!def.field(column))
                return false;
        // The count serves to reserve memory before the objects are read.
        dao::SqlText count("SELECT COUNT(*) FROM ");
        count.table(layer.name);
        dao::Recordset rs(db);
        rs.open(count, dao::RecordsetType::ForwardOnly);
        layer.objects.reserve(static_cast<std::size_t>(std::max<std::int64_t>(0, rs.value(0).toInt64())));
        rs.close();
        dao::SqlText select("SELECT ");
        select.field(keyColumn(db, layer.name));
        for (const char* column : columns)
            select.sql(", ").field(column);
        select.sql(" FROM ").table(layer.name);
        rs.open(select, dao::RecordsetType::ForwardOnly);
        // No moveFirst() is needed, as a freshly opened recordset stands on its first row.
        for (; !rs.isEOF(); rs.moveNext()) {
            MapObject object;
            object.objectId = rs.value(0).toLong();
            const auto at = [&](int n) { return static_cast<double>(rs.value(n).toLong()); };
            // Columns 1 to 4 are EMinX, EMinY, EMaxX and EMaxY. Negating Y swaps the roles: EMinY
            // 200 and EMaxY 500 give top -500 and bottom -200.
            object.extent = {at(1), -at(4), at(3), -at(2)};
            grow(object.extent);
            layer.objects.push_back(std::move(object));
        }
    } catch (const dao::DaoException& e) {
        // An error keeps the objects read so far and still returns true, so the layer is not read
        // a second time the slow way.
        warnings_.push_back("Слой " + layer.name + ": " + e.description());
    }
    return true;
}

// Rebuilds a layer's object list. The spatial index and the drawing grid refer to objects by
// position, so they go together with the old list.
bool CDigitalMap::indexLayer(CMapLayer& layer, Kind kind) {
    layer.objects.clear();
    layer.objectIndex.reset();
    layer.drawGrid.reset();
    if (kind == Kind::Plain && indexExtents(layer))
        return true;
    if (!OpenLayer(layer.name))
        return false;
    OpenState& o = *open_;
    // The count only sizes the reservation, so failing to get it is harmless.
    try {
        layer.objects.reserve(static_cast<std::size_t>(std::max(0L, o.rs->recordCount())));
    } catch (const dao::DaoException&) {
    }
    // Geometry is decoded for the two catalogue layouts, which also cache it, and for a plain
    // table that lacks one of the extent columns.
    const bool readsShapes = kind == Kind::Geodatabase || kind == Kind::GFeatures || o.eMinX < 0 ||
                             o.eMaxY < 0 || o.eMinY < 0 || o.eMaxX < 0;
    try {
        for (o.rs->moveFirst(); !o.rs->isEOF(); o.rs->moveNext()) {
            MapObject object;
            object.objectId = currentKey();
            if (readsShapes) {
                MapShape shape;
                // A damaged or empty geometry leaves its object out of the list. Object numbers
                // are thus positions in the list, not row numbers of the table.
                if (!readCurrentShape(shape)) {
                    warnings_.push_back(
                        text::formatC("Слой %s, объект %d: ", layer.name.c_str(), object.objectId) +
                        lastError_);
                    continue;
                }
                if (shape.points.empty())
                    continue;
                // Bounds are taken before the shape is moved into the cache below.
                object.extent = boundsOf(shape);
                // The extent of an oriented point is cut to whole units. pointGeometry() does the
                // same, so an object just written has the extent it will get on the next load.
                if (kind == Kind::GFeatures && layer.kind == KindOrientedPoint) {
                    const auto p = shape.GetFirstPoint();
                    object.extent = {std::trunc(p.x), std::trunc(p.y), std::trunc(p.x), std::trunc(p.y)};
                }
                // Plain maps drop the decoded shape again, and GetObjectShape() reads it when it
                // is asked for.
                if (kind != Kind::Plain) {
                    object.caches().shape = std::move(shape);
                    object.shapeCached = 1;
                }
            } else {
                const auto at = [&](int n) { return static_cast<double>(o.rs->value(n).toLong()); };
                object.extent = {at(o.eMinX), -at(o.eMaxY), at(o.eMaxX), -at(o.eMinY)};
            }
            grow(object.extent);
            layer.objects.push_back(std::move(object));
        }
    } catch (const dao::DaoException& e) {
        warnings_.push_back("Слой " + layer.name + ": " + e.description());
    }
    return true;
}

// Makes one layer from a shapefile, with the file's path as its name. The layer's kind is known
// only after the records have been read, so it is added as kind 0 and put in its proper place at
// the end.
bool CDigitalMap::loadShapeLayer(const std::string& path) {
    std::unique_ptr<exchange::CShapeReader> reader;
    try {
        reader = std::make_unique<exchange::CShapeReader>(path);
    } catch (const std::exception& e) {
        // The empty layer keeps the file visible in the classifier although it could not be read.
        CMapLayer* empty = classifier_->AddLayer(path, KindPoint);
        currentLayer_ = empty;
        return fail(std::string("Не могу открыть файл ") + path + ": " + e.what());
    }
    CMapLayer* layer = classifier_->AddLayer(path, 0);
    currentLayer_ = layer;
    layer->objects.clear();
    layer->objectIndex.reset();
    layer->drawGrid.reset();
    layer->objects.reserve(static_cast<std::size_t>(std::max(0, reader->recordCount())));
    int type = 0;
    int record = 0;
    bool more = reader->ReadFirst();
    while (more) {
        // Records count from 1, and the number serves as the object's id, since GotoObject() hands
        // it back to ReadRecord(). A record without a usable point is counted but makes no object.
        ++record;
        double xmin = 0, ymin = 0, xmax = 0, ymax = 0;
        if (reader->GetPoint(xmin, ymin, xmax, ymax)) {
            MapObject object;
            object.objectId = record;
            // Minimum and maximum are taken anew, so the rectangle is in order whichever way the
            // reader gives its corners.
            object.extent = {std::min(xmin, xmax), std::min(ymin, ymax), std::max(xmin, xmax),
                             std::max(ymin, ymax)};
            grow(object.extent);
            layer->objects.push_back(std::move(object));
            type = reader->shapeType();
        }
        try {
            more = reader->ReadCurrent();
        } catch (const std::exception& e) {
            // Skips one unreadable record. If record is 4 and reading the fifth throws, the
            // warning names 5, ReadRecord(6) is tried and record becomes 5, which the top of the
            // loop raises to 6. The ids stay equal to the record numbers.
            warnings_.push_back(text::formatC("Слой %s, запись %d: ", path.c_str(), record + 1) + e.what());
            more = reader->ReadRecord(record + 2) && (++record, true);
        }
    }
    // The last digit groups the variants of a shapefile type: 3, 13 and 23 are lines, 5, 15 and 25
    // areas. Points, multipoints and a file that gave no object fall to the point kind.
    const int kind = type % 10 == 3 ? KindLine : type % 10 == 5 ? KindArea : type % 10 == 6 ? 6 : KindPoint;
    if (kind != layer->kind) {
        // The kind is part of the layer's place in the classifier order.
        auto moved = std::make_unique<CMapLayer>(*layer);
        moved->kind = static_cast<std::uint8_t>(kind);
        // The objects are taken over before the old layer is erased, which destroys it.
        moved->objects = std::move(layer->objects);
        auto& all = const_cast<std::vector<std::unique_ptr<CMapLayer>>&>(classifier_->layers());
        // From here on the pointer to the old layer is dangling, so currentLayer_ is set from the
        // result of Insert().
        all.erase(std::find_if(all.begin(), all.end(), [&](const auto& l) { return l.get() == layer; }));
        currentLayer_ = classifier_->Insert(std::move(moved)).first;
    }
    return true;
}

// Shows the layers kept in the scheme's own database. That database is borrowed: owned stays
// empty, so CloseMap() does not close it and writable() does not reopen it. It must outlive the
// loaded map.
bool CDigitalMap::LoadSchemeGeobase(dao::Database& schemeDatabase) {
    CloseMap();
    warnings_.clear();
    lastError_.clear();
    classifier_ = std::make_unique<CMapClassifier>();
    geobase_ = std::make_unique<MapDatabase>();
    geobase_->database = &schemeDatabase;
    geobase_->path = schemeDatabase.path();
    geobase_->title = fileTitle(geobase_->path);
    geobase_->order = 1;
    std::vector<fs::path> candidates;
    if (!folders_.userFolder.empty())
        candidates.push_back(fs::path(folders_.userFolder) / "geo.kls");
    candidates.push_back(fs::path(folders_.programFolder) / "geo.kls");
    bool read = false;
    // The user's geo.kls comes first. If it is absent or cannot be read, the one in the program
    // folder is tried.
    for (const fs::path& candidate : candidates)
        if (std::error_code ec;
            fs::exists(candidate, ec) && classifier_->LoadKi2(candidate.string(), geobase_.get())) {
            read = true;
            break;
        }
    if (!read)
        return fail("Не могу прочитать классификатор геобазы geo.kls");
    for (const auto& layer : classifier_->layers()) {
        // The classifier may describe layers for which this scheme has no table; they stay in the
        // list without objects.
        if (!schemeDatabase.tableExists(layer->name))
            continue;
        currentLayer_ = layer.get();
        indexLayer(*layer, Kind::Plain);
    }
    closeLayer();
    loaded_ = true;
    return true;
}

// Objects --------------------------------------------------------------------

std::int32_t CDigitalMap::currentKey() const {
    // Needs an open table layer standing on a row; callers see to both.
    return open_->rs->value(open_->key).toLong();
}

bool CDigitalMap::OpenLayer(std::string_view name) {
    if (!SelectLayer(name))
        return fail("Нет слоя " + std::string(name));
    // Rows of the former layer are closed only after the name has been found, so a wrong name
    // disturbs nothing.
    closeLayer();
    return openRows(*currentLayer_, nullptr);
}

// Opens just the row of object n in place of the whole table, and marks it as the current object.
// GotoObject(n) then returns at once. To walk to other objects the layer has to be opened with
// OpenLayer().
bool CDigitalMap::OpenObjectRow(CMapLayer& layer, int n) {
    closeLayer();
    currentLayer_ = &layer;
    if (layer.isShapefile || n < 1 || n > static_cast<int>(layer.objects.size()))
        return false;
    const std::vector<std::int32_t> ids{layer.objects[n - 1].objectId};
    // The row may have vanished from the table since the layer was indexed.
    if (!openRows(layer, &ids) || open_->rs->isEOF())
        return false;
    currentIndex_ = n;
    currentObjectId_ = ids.front();
    return true;
}

// Opens the rows of several objects with one query. A single number out of range rejects the whole
// request before the database is touched.
bool CDigitalMap::OpenObjectRows(CMapLayer& layer, const std::vector<int>& ns) {
    closeLayer();
    currentLayer_ = &layer;
    if (layer.isShapefile || ns.empty())
        return false;
    std::vector<std::int32_t> ids;
    ids.reserve(ns.size());
    for (const int n : ns) {
        if (n < 1 || n > static_cast<int>(layer.objects.size()))
            return false;
        ids.push_back(layer.objects[n - 1].objectId);
    }
    if (!openRows(layer, &ids) || open_->rs->isEOF())
        return false;
    try {
        // SQL promises no order for an IN list, so the current object is found from the key of the
        // row that came first, not from the first number asked for.
        currentObjectId_ = currentKey();
    } catch (const dao::DaoException& e) {
        return fail("Слой " + layer.name + ": " + e.description());
    }
    currentIndex_ = -1;
    for (const int n : ns)
        if (layer.objects[n - 1].objectId == currentObjectId_) {
            currentIndex_ = n;
            break;
        }
    return true;
}

// Opens a layer's file or table and notes the positions of the columns used later. A null onlyIds
// means the whole table; an empty list must be ruled out by the caller, as it would give "IN ()".
// The state is built aside and put into open_ at the end, so a failure never leaves it half
// filled.
bool CDigitalMap::openRows(CMapLayer& layer, const std::vector<std::int32_t>* onlyIds) {
    auto state = std::make_unique<OpenState>();
    state->layer = &layer;
    if (layer.isShapefile) {
        try {
            state->shapes = std::make_unique<exchange::CShapeReader>(layer.name);
        } catch (const std::exception& e) {
            return fail(e.what());
        }
        // For a shapefile the position is counted from 0, for a table below it is counted from 1;
        // -1 means no label field in both.
        layer.labelFieldIndex = -1;
        for (int i = 1; i <= state->shapes->fieldCount() && !layer.labelField.empty(); ++i)
            if (text::equalNoCase(state->shapes->GetFieldName(i), layer.labelField))
                layer.labelFieldIndex = i - 1;
        open_ = std::move(state);
        return true;
    }
    if (!layer.database || !layer.database->database)
        return fail("Слой " + layer.name + " без базы данных");
    try {
        dao::Database& db = *layer.database->database;
        const dao::TableDef def = db.tableDef(layer.name);
        state->keyName = keyColumn(def);
        // Only a primary key of one column guarantees distinct values. seekKey() depends on this
        // before it replaces a walk by a search.
        state->keyUnique = def.primaryIndex() && def.primaryIndex()->fields.size() == 1;
        state->rs = std::make_unique<dao::Recordset>(db);
        dao::SqlText select("SELECT * FROM ");
        select.table(layer.name);
        if (onlyIds && onlyIds->size() == 1) {
            select.sql(" WHERE ").field(state->keyName).sql(" = ").value(onlyIds->front());
        } else if (onlyIds) {
            select.sql(" WHERE ").field(state->keyName).sql(" IN (");
            for (std::size_t i = 0; i < onlyIds->size(); ++i)
                select.sql(i ? ", " : "").value((*onlyIds)[i]);
            select.sql(")");
        }
        state->rs->open(select, dao::RecordsetType::Snapshot);
    } catch (const dao::DaoException& e) {
        return fail("Слой " + layer.name + ": " + e.description());
    }
    dao::Recordset& rs = *state->rs;
    // If the key's name is not among the columns, the first column is used.
    state->key = std::max(0, columnOf(rs, state->keyName));
    // Positions are looked up once here, so that reading a row costs no search by name. -1 marks a
    // column the table lacks.
    state->coord = columnOf(rs, "COORD");
    state->shape = columnOf(rs, "SHAPE");
    state->points = columnOf(rs, "POINTS");
    state->colour = columnOf(rs, "COLOR_F");
    state->eMinX = columnOf(rs, "EMinX");
    state->eMinY = columnOf(rs, "EMinY");
    state->eMaxX = columnOf(rs, "EMaxX");
    state->eMaxY = columnOf(rs, "EMaxY");
    // A field called SHAPE is already covered by state->shape and is decoded in another format, so
    // it is not noted twice.
    if (!layer.geometryField.empty() && !text::equalNoCase(layer.geometryField, "SHAPE"))
        state->geometry = columnOf(rs, layer.geometryField);
    // Position counted from 1 for the fields kept in the layer, against the zero-based positions
    // in the open state: column 0 gives 1, an absent one -1.
    const auto number = [&](std::string_view column) {
        const int at = columnOf(rs, column);
        return at < 0 ? -1 : at + 1;
    };
    layer.labelFieldIndex = layer.labelField.empty() ? -1 : number(layer.labelField);
    layer.alongLineFieldIndex = number("ObjectText");
    layer.textFieldIndex = number("TEXTSTRING");
    layer.textSizeFieldIndex = number("TEXT_SIZE");
    layer.textAngleFieldIndex = number("TEXT_ANGLE");
    state->xText = columnOf(rs, "X_TEXT");
    state->yText = columnOf(rs, "Y_TEXT");
    state->aText = columnOf(rs, "A_TEXT");
    state->coefText = columnOf(rs, "COEF_TEXT");
    state->align = columnOf(rs, "align");
    state->textString = columnOf(rs, "TEXTSTRING");
    state->textAngle = columnOf(rs, "TEXT_ANGLE");
    state->textSize = columnOf(rs, "TEXT_SIZE");
    static const char* const loads[] = {"База", "Заказчик", "Объект", "Qот",
                                        "Qгвс", "Qвен",     "Qобщ",   "Выдача_ТУ"};
    for (int i = 0; i < 8; ++i)
        state->loadColumns[i] = columnOf(rs, loads[i]);
    const bool allLoads = std::all_of(std::begin(state->loadColumns), std::end(state->loadColumns),
                                      [](int column) { return column >= 0; });
    // 9999 stands in place of a column number when the label is made of the eight load columns. It
    // needs every one of them, so a single missing column leaves the ordinary label.
    if (allLoads && text::equalNoCase(layer.labelField, "Нагрузки"))
        layer.labelFieldIndex = 9999;
    open_ = std::move(state);
    return true;
}

// Moves the cursor to object n of the current layer, counted from 1. An object whose id is 0
// cannot be reached this way.
bool CDigitalMap::GotoObject(int n) {
    if (n <= 0 || !open_ || !currentLayer_ || n > static_cast<int>(currentLayer_->objects.size()))
        return false;
    const std::int32_t id = currentLayer_->objects[n - 1].objectId;
    if (id == 0)
        return false;
    if (open_->shapes) {
        currentIndex_ = n;
        currentObjectId_ = id;
        try {
            return open_->shapes->ReadRecord(id);
        } catch (const std::exception& e) {
            return fail(e.what());
        }
    }
    // Already on this row, so nothing is searched. At either end of the recordset there is no row,
    // and the search must run again.
    if (id == currentObjectId_ && !open_->rs->isEOF() && !open_->rs->isBOF())
        return true;
    // The onward search counts on rows standing in ascending key order. From key 40, key 60 is
    // sought forwards, while key 25 starts again from the first row.
    const bool fromFirst = currentObjectId_ == -1 || id < currentObjectId_;
    const bool found = seekKey(id, fromFirst);
    // The position is noted even when the search fails, so callers must look at the result.
    currentObjectId_ = id;
    currentIndex_ = n;
    return found;
}

// Walks the open rows to a key, from the first row or from the one after the current. The counters
// record how the rows were reached. A database error counts as not found and leaves its text in
// lastError_.
bool CDigitalMap::seekKey(std::int32_t id, bool fromFirst) {
    dao::Recordset& rs = *open_->rs;
    bool found = false;
    try {
        // From either end of the recordset there is no current row to step on from, so the search
        // starts at the first.
        if (fromFirst || rs.isEOF() || rs.isBOF()) {
            ++searchesFromFirst_;
            rs.moveFirst();
        } else {
            ++searchesOnward_;
            // The caller has ruled out the current row, so the walk begins at the next one.
            rs.moveNext();
            ++rowsStepped_;
        }
        // A long walk gives way to a keyed find where the key is unique, which
        // lands on the record the walk would reach.
        constexpr int kWalkLimit = 16;
        for (int walked = 0; !rs.isEOF(); rs.moveNext(), ++rowsStepped_, ++walked) {
            if (currentKey() == id) {
                found = true;
                break;
            }
            // Reached once 17 rows, walked 0 to 16, have been compared in vain. If the key is not
            // unique, the walk simply goes on to the end.
            if (walked >= kWalkLimit && open_->keyUnique) {
                ++keyedFinds_;
                dao::SqlText criteria;
                criteria.field(open_->keyName).sql(" = ").value(id);
                found = rs.findFirst(criteria.text(), criteria.params());
                break;
            }
        }
    } catch (const dao::DaoException& e) {
        lastError_ = e.description();
    }
    return found;
}

// Opens a layer by name and goes to a row by its key, returning 1 or 0. The layer must have a
// spatial-index table.
int CDigitalMap::GotoLayerRecord(std::string_view layerName, std::int32_t objectId) {
    CMapLayer* layer = classifier_ ? classifier_->FindLayer(layerName) : nullptr;
    if (!layer || layer->indexTable.empty()) {
        fail("Нет слоя " + std::string(layerName) + " с пространственным индексом");
        return 0;
    }
    closeLayer();
    currentLayer_ = layer;
    // A shapefile opens without a recordset, and keys cannot be sought in it.
    if (!openRows(*layer, nullptr) || !open_->rs)
        return 0;
    if (!seekKey(objectId, true)) {
        fail(text::formatC("В слое %s нет объекта %d", layer->name.c_str(), objectId));
        return 0;
    }
    currentObjectId_ = objectId;
    // A row left out of the index, for instance for its damaged geometry, gets index 0 here.
    // currentFieldText() then returns an empty text for it.
    currentIndex_ = layer->IndexOfObject(objectId);
    return 1;
}

bool CDigitalMap::GotoObjectOfRecord(std::int32_t objectId) {
    if (!currentLayer_)
        return false;
    // An id that is not in the list gives index 0, which GotoObject() refuses.
    return GotoObject(currentLayer_->IndexOfObject(objectId));
}

// Text of a column in the current row. An absent column, a null value, no current object and a
// read error look the same to the caller: an empty string.
std::string CDigitalMap::currentFieldText(std::string_view name) const {
    if (!open_ || !open_->rs || currentIndex_ <= 0)
        return {};
    try {
        const dao::Recordset& rs = *open_->rs;
        const int column = columnOf(rs, name);
        if (column < 0 || rs.isEOF() || rs.isBOF())
            return {};
        const dao::Variant value = rs.value(column);
        return value.isNullish() ? std::string() : value.toText();
    } catch (const dao::DaoException&) {
        return {};
    }
}

int CDigitalMap::GetObjectCount() const {
    return currentLayer_ ? static_cast<int>(currentLayer_->objects.size()) : 0;
}

const MapBounds& CDigitalMap::GetObjectExtent(int n) const {
    // No check is made: there must be a current layer and n must lie between 1 and
    // GetObjectCount(). The reference ends when the object list is changed.
    return currentLayer_->objects[n - 1].extent;
}

bool CDigitalMap::IsShapeCached(int n) const {
    return currentLayer_ && n >= 1 && n <= GetObjectCount() && currentLayer_->objects[n - 1].shapeCached;
}

// Decodes the geometry at the cursor into unrotated memory coordinates. The caller must have
// opened a layer and moved to a record. Rotation is left to GetObjectShape().
bool CDigitalMap::readCurrentShape(MapShape& out) {
    out.RemoveAll();
    out.colourFlag = 0;
    ++geometryReads_;
    const OpenState& o = *open_;
    if (o.shapes) {
        double xmin, ymin, xmax, ymax;
        // Types 1 and 8 are point and multipoint; one point stands for the record.
        if (o.shapes->shapeType() == 1 || o.shapes->shapeType() == 8) {
            if (!o.shapes->GetPoint(xmin, ymin, xmax, ymax))
                return fail("Нет точек");
            out.AddPoint(xmin, ymin);
            return true;
        }
        if (!o.shapes->GetPolyline(xmin, ymin, xmax, ymax, out))
            return fail("Точка за пределами записи");
        return true;
    }
    const dao::Recordset& rs = *o.rs;
    if (o.colour >= 0) {
        out.colour = static_cast<std::uint32_t>(rs.value(o.colour).toLong());
        out.colourFlag = 1;
    }
    std::string error;
    bool sound = true;
    const dbaccess::SchemeRotation none;
    // The first column found wins, in the order POINTS, SHAPE, COORD and then the layer's own
    // geometry field. The two text forms have Y as in the file and are negated here after parsing.
    if (o.points >= 0) {
        out.ParsePoints(rs.value(o.points).toText(), none);
        out.NegateY();
    } else if (o.shape >= 0) {
        sound = dbaccess::decodeShapeRecord(rs.value(o.shape), out, error);
    } else if (o.coord >= 0) {
        out.ParsePoints(rs.value(o.coord).toText(), none);
        out.NegateY();
    } else if (o.geometry >= 0) {
        sound = dbaccess::decodeGdoVariant(rs.value(o.geometry), out, error);
    } else {
        return fail("Нет колонки геометрии");
    }
    if (!sound) {
        // Points decoded before the damage was met are dropped, so a failed read leaves no partial
        // shape.
        out.RemoveAll();
        return fail("повреждена геометрия: " + error);
    }
    return true;
}

bool CDigitalMap::ReadObjectShape(MapShape& out) {
    if (!open_)
        return false;
    return readCurrentShape(out);
}

// Returns the shape of object n, turned by the map's rotation. The cache holds the unrotated shape
// and the turn is applied to the copy, so a change of rotation does not spoil the cache.
bool CDigitalMap::GetObjectShape(int n, MapShape& out) {
    if (!currentLayer_ || n < 1 || n > GetObjectCount())
        return false;
    MapObject& object = currentLayer_->objects[n - 1];
    if (!object.shapeCached) {
        // Open rows may belong to another layer, because SelectLayer() changes the current layer
        // without closing them.
        if (!open_ || open_->layer != currentLayer_)
            if (!OpenLayer(currentLayer_->name))
                return false;
        if (!GotoObject(n) || !readCurrentShape(out))
            return false;
        object.caches().shape = out;
        object.shapeCached = 1;
        if (!out.points.empty()) {
            // The bounds of the real geometry replace the extent taken from the columns at load
            // time, and structures built on extents are told of the change.
            object.extent = out.GetBounds();
            noteExtentChanged(*currentLayer_, n);
        }
    }
    out = object.caches().shape;
    out.Rotate(rotation_);
    return true;
}

// Editing --------------------------------------------------------------------

dao::Database* CDigitalMap::writable(CMapLayer& layer) {
    // Gives the layer's database ready for writing, or null. A map opened read-only is closed and
    // reopened in the same Database object, so the pointers held by layers stay valid. A borrowed
    // database is returned as it is.
    MapDatabase* map = layer.database;
    if (!map || !map->database)
        return nullptr;
    if (map->owned && map->owned->isReadOnly()) {
        // Open rows depend on the connection and must go before it is closed.
        closeLayer();
        try {
            map->owned->close();
            map->owned->open(map->path, dao::OpenOptions{});
        } catch (const dao::DaoException& e) {
            lastError_ = "Карта " + map->path + " открыта только для чтения: " + e.description();
            // After a refusal the map is opened read-only again, so that it can still be viewed.
            map->owned->open(map->path, dao::OpenOptions{false, true, {}});
            return nullptr;
        }
    }
    return map->database;
}

// Prepares the geometry of a point for a GFeatures map. True with an empty value means that this
// form does not apply and the caller goes by COORD or SHAPE; false means that the object cannot be
// stored. On success "stored" receives the extent the written point has.
bool CDigitalMap::pointGeometry(const CMapLayer& layer, const dao::TableDef& def, const MapShape& mapShape,
                                std::optional<dao::Variant>& value, MapBounds& stored) {
    value.reset();
    if (!layer.database || !layer.database->gfeatures || def.field("COORD") || def.field("SHAPE") ||
        layer.geometryField.empty() || !def.field(layer.geometryField))
        return true;
    if (layer.kind != KindPoint && layer.kind != KindOrientedPoint)
        return fail("Слой " + layer.name + ": в карту GFeatures записываются только точечные объекты");
    if (mapShape.points.empty())
        return fail("Слой " + layer.name + ": у объекта нет точек");
    const dbaccess::MapPoint first = mapShape.GetFirstPoint();
    // Memory keeps hundredths with Y negated: a point at (12345, -67890) is written as (123.45,
    // 678.90).
    value = dao::Variant::binary(dbaccess::encodeOrientedPoint(first.x * 0.01, first.y * -0.01));
    // The extent the map gives the point when it loads it again.
    MapShape back;
    std::string error;
    // Decoding the encoded value yields the extent after any rounding by the format, which may
    // differ slightly from the given point.
    dbaccess::decodeGdoVariant(*value, back, error);
    stored = back.GetBounds();
    if (layer.kind == KindOrientedPoint && !back.points.empty()) {
        const auto p = back.GetFirstPoint();
        stored = {std::trunc(p.x), std::trunc(p.y), std::trunc(p.x), std::trunc(p.y)};
    }
    return true;
}

// Adds a row and returns the new object's number, counted from 1, or 0 on failure. The file is
// written first, and the object joins the list in memory after the commit.
int CDigitalMap::appendRow(CMapLayer& layer, const MapShape& schemeShape,
                           const std::vector<std::pair<std::string, dao::Variant>>& fields,
                           bool spatialIndexRow) {
    dao::Database* db = writable(layer);
    if (!db)
        return 0;
    closeLayer();
    MapShape copy = schemeShape;
    // The shape comes turned by the map's rotation, while the file holds it unturned.
    copy.Unrotate(rotation_);
    const MapBounds b = copy.GetBounds();
    std::int32_t objectId = 0;
    std::optional<MapBounds> storedExtent;
    try {
        const dao::TableDef def = db->tableDef(layer.name);
        const std::string key = keyColumn(*db, layer.name);
        std::optional<dao::Variant> point;
        MapBounds pointExtent;
        if (!pointGeometry(layer, def, copy, point, pointExtent))
            return 0;
        if (point)
            storedExtent = pointExtent;
        dao::DatabaseTransaction transaction(*db);
        dao::Recordset rs(*db);
        dao::SqlText select("SELECT * FROM ");
        select.table(layer.name);
        rs.open(select, dao::RecordsetType::Dynaset);
        rs.addNew();
        const bool hasCoord = def.field("COORD"), hasShape = def.field("SHAPE");
        // COORD is preferred to SHAPE, and the GFeatures point serves when neither column exists.
        if (hasCoord)
            rs.setValue("COORD", dao::Variant(copy.FormatPointsRaw()));
        else if (hasShape)
            rs.setValue("SHAPE", dao::Variant::binary(
                                     dbaccess::buildShapeRecord(copy, shapeTypeOfLayerKind(layer.kind))));
        else if (point)
            rs.setValue(layer.geometryField, *point);
        if (hasCoord || hasShape) {
            const char* names[] = {"EMinX", "EMinY", "EMaxX", "EMaxY"};
            // Values go back to Y as in the file: the bottom edge, negated, is the smallest Y. Top
            // -500 and bottom -200 give EMinY 200 and EMaxY 500.
            const double values[] = {b.left, -b.bottom, b.right, -b.top};
            for (int i = 0; i < 4; ++i)
                if (def.field(names[i]))
                    rs.setValue(names[i], dao::Variant(static_cast<std::int32_t>(values[i])));
        }
        for (const auto& [name, value] : fields)
            if (def.field(name))
                rs.setValue(name, value);
        rs.update();
        // In DAO, update() after addNew() does not move to the new row. The bookmark does, and the
        // key generated by the database can then be read.
        rs.setBookmark(rs.lastModified());
        objectId = rs.value(key).toLong();
        rs.close();
        // The index row belongs to tables with a SHAPE column; its cells are computed from the
        // same unrotated bounds as the row.
        if (spatialIndexRow && hasShape && !layer.indexTable.empty() && db->tableExists(layer.indexTable)) {
            dao::SqlText insert("INSERT INTO ");
            insert.table(layer.indexTable)
                .sql(" ([IndexedObjectId], [MinGX], [MinGY], [MaxGX], [MaxGY]) VALUES (")
                .value(objectId)
                .sql(", ")
                .value(gridCell(b.left, layer.gridOriginX, layer.gridSize))
                .sql(", ")
                .value(gridCell(-b.bottom, layer.gridOriginY, layer.gridSize))
                .sql(", ")
                .value(gridCell(b.right, layer.gridOriginX, layer.gridSize))
                .sql(", ")
                .value(gridCell(-b.top, layer.gridOriginY, layer.gridSize))
                .sql(")");
            db->execute(insert);
        }
        transaction.commit();
    } catch (const dao::DaoException& e) {
        lastError_ = "Слой " + layer.name + ": " + e.description();
        return 0;
    }
    MapObject object;
    object.objectId = objectId;
    object.extent = storedExtent.value_or(schemeShape.GetBounds());
    grow(storedExtent.value_or(copy.GetBounds()));
    layer.objects.push_back(std::move(object));
    // A built index is extended only if it covered the list up to this object: with 10 entries and
    // 11 objects the new one is appended.
    if (layer.objectIndex && layer.objectIndex->size() + 1 == layer.objects.size())
        layer.objectIndex->append(layer.objects.back().extent);
    if (layer.drawGrid && layer.drawGrid->size() + 1 == layer.objects.size())
        layer.drawGrid->append(layer.objects.back().extent);
    currentLayer_ = &layer;
    return static_cast<int>(layer.objects.size());
}

int CDigitalMap::AddObject(std::string_view layerName, const MapShape& shape) {
    if (!SelectLayer(layerName) || currentLayer_->isShapefile) {
        fail("Нет слоя " + std::string(layerName));
        return 0;
    }
    return appendRow(*currentLayer_, shape, {}, true);
}

// Adds a building outline with its attributes. The outline comes with Y as in the file and without
// rotation, so it is negated and turned here into the form appendRow() expects.
int CDigitalMap::AddBuilding(std::string_view layerName, const MapShape& outline, const std::string& street,
                             const std::string& house, int floors, const std::string& name) {
    if (!SelectLayer(layerName) || currentLayer_->isShapefile) {
        fail("Нет слоя " + std::string(layerName));
        return 0;
    }
    MapShape copy = outline;
    copy.NegateY();
    copy.Rotate(rotation_);
    std::vector<std::pair<std::string, dao::Variant>> fields = {
        {"h", dao::Variant(floors * 3.0)},
        {"kol_etag", dao::Variant(static_cast<std::int32_t>(floors))},
        {"street", dao::Variant(street)},
        {"house_numer", dao::Variant(house)}};
    // The name is cut to 20 characters, and a blank one is left out so that its column is not
    // written.
    const std::string shortName = text::cutChars(name, 20);
    if (!text::trim(shortName).empty())
        fields.emplace_back("name_building", dao::Variant(shortName));
    return appendRow(*currentLayer_, copy, fields, true);
}

bool CDigitalMap::UpdateObjectGeometry(std::string_view layerName, std::int32_t objectId,
                                       const MapShape& shape) {
    return UpdateObjectGeometries(layerName, {{objectId, shape}});
}

// Replaces the geometry of several objects in one transaction. An unknown id, a missing geometry
// column or a database error leaves before the commit and before memory is touched.
bool CDigitalMap::UpdateObjectGeometries(std::string_view layerName,
                                         const std::vector<std::pair<std::int32_t, MapShape>>& shapes) {
    if (!SelectLayer(layerName) || currentLayer_->isShapefile)
        return fail("Нет слоя " + std::string(layerName));
    CMapLayer& layer = *currentLayer_;
    dao::Database* db = writable(layer);
    if (!db)
        return false;
    struct Written {
        std::int32_t id;
        MapBounds extent; // as the index keeps it
        MapBounds grown;  // as the map's extent grows
    };
    std::vector<Written> written;
    try {
        const dao::TableDef def = db->tableDef(layer.name);
        closeLayer();
        dao::DatabaseTransaction transaction(*db);
        for (const auto& [objectId, shape] : shapes) {
            MapShape copy = shape;
            copy.Unrotate(rotation_);
            const MapBounds b = copy.GetBounds();
            std::optional<MapBounds> storedExtent;
            PresentColumnsUpdate update(*db, layer.name);
            std::optional<dao::Variant> point;
            MapBounds pointExtent;
            if (!pointGeometry(layer, def, copy, point, pointExtent))
                return false;
            if (def.field("COORD")) {
                update.set("COORD", dao::Variant(copy.FormatPointsRaw()));
            } else if (def.field("SHAPE")) {
                update.set("SHAPE", dao::Variant::binary(
                                        dbaccess::buildShapeRecord(copy, shapeTypeOfLayerKind(layer.kind))));
            } else if (point) {
                update.set(layer.geometryField.c_str(), *point);
                storedExtent = pointExtent;
            }
            // Checked before the extent columns are set. Afterwards any() would be true for a
            // table with extents but no geometry column.
            if (!update.any())
                return fail("В слое " + layer.name + " нет колонки геометрии");
            update.set("EMinX", dao::Variant(static_cast<std::int32_t>(b.left)));
            update.set("EMinY", dao::Variant(static_cast<std::int32_t>(-b.bottom)));
            update.set("EMaxX", dao::Variant(static_cast<std::int32_t>(b.right)));
            update.set("EMaxY", dao::Variant(static_cast<std::int32_t>(-b.top)));
            db->execute(update.where(objectId));
            // No row changed means that the id is not in the table, and this ends the whole batch.
            if (db->recordsAffected() == 0)
                return fail(text::formatC("В слое %s нет объекта %d", layer.name.c_str(), objectId));
            // The object's spatial-index cells follow its new extent.
            if (def.field("SHAPE") && !layer.indexTable.empty() && db->tableExists(layer.indexTable)) {
                dao::SqlText cells("UPDATE ");
                cells.table(layer.indexTable)
                    .sql(" SET [MinGX] = ")
                    .value(gridCell(b.left, layer.gridOriginX, layer.gridSize))
                    .sql(", [MinGY] = ")
                    .value(gridCell(-b.bottom, layer.gridOriginY, layer.gridSize))
                    .sql(", [MaxGX] = ")
                    .value(gridCell(b.right, layer.gridOriginX, layer.gridSize))
                    .sql(", [MaxGY] = ")
                    .value(gridCell(-b.top, layer.gridOriginY, layer.gridSize))
                    .sql(" WHERE [IndexedObjectId] = ")
                    .value(objectId);
                db->execute(cells);
            }
            written.push_back({objectId, storedExtent.value_or(shape.GetBounds()),
                               storedExtent.value_or(copy.GetBounds())});
        }
        transaction.commit();
    } catch (const dao::DaoException& e) {
        return fail("Слой " + layer.name + ": " + e.description());
    }
    // Memory follows only what the file now holds.
    for (const Written& w : written) {
        // The row may exist in the file yet be absent from the list, as objects with unreadable
        // geometry are left out at load time. The map's extent grows even so.
        if (const int n = layer.IndexOfObject(w.id)) {
            layer.objects[n - 1].extent = w.extent;
            // Makes GetObjectShape() read the new geometry from the file.
            layer.objects[n - 1].shapeCached = 0;
            noteExtentChanged(layer, n);
        }
        grow(w.grown);
    }
    return true;
}

// Writes attribute values to several rows in one transaction and returns how many rows were
// updated, or -1 on failure. Ids without a row do not stop the work; they are handed back through
// "missing", which is filled only on success.
long CDigitalMap::UpdateObjectFields(std::string_view layerName, const std::vector<ObjectFields>& rows,
                                     std::vector<std::int32_t>* missing) {
    if (!SelectLayer(layerName) || currentLayer_->isShapefile || !currentLayer_->database) {
        fail("Нет слоя " + std::string(layerName) + " с таблицей");
        return -1;
    }
    CMapLayer& layer = *currentLayer_;
    dao::Database* db = writable(layer);
    if (!db)
        return -1;
    long written = 0;
    std::vector<std::int32_t> absent;
    try {
        const dao::TableDef def = db->tableDef(layer.name);
        const std::string key = keyColumn(*db, layer.name);
        closeLayer();
        dao::DatabaseTransaction transaction(*db);
        for (const ObjectFields& row : rows) {
            dao::SqlText update("UPDATE ");
            update.table(layer.name).sql(" SET ");
            bool any = false;
            for (const auto& [column, value] : row.values) {
                if (!def.field(column))
                    continue;
                update.sql(any ? ", " : "").field(column).sql(" = ").value(value);
                any = true;
            }
            // A row with none of its columns in the table is passed over and counts neither as
            // written nor as missing.
            if (!any)
                continue;
            db->execute(update.sql(" WHERE ").field(key).sql(" = ").value(row.objectId));
            if (db->recordsAffected() == 0)
                absent.push_back(row.objectId);
            else
                ++written;
        }
        transaction.commit();
    } catch (const dao::DaoException& e) {
        fail("Слой " + layer.name + ": " + e.description());
        return -1;
    }
    if (missing)
        *missing = std::move(absent);
    currentLayer_ = &layer;
    return written;
}

// Deletes an object of the current layer by its id, together with its spatial-index row.
bool CDigitalMap::DeleteObject(std::int32_t objectId) {
    if (!currentLayer_ || currentLayer_->isShapefile)
        return fail("Нет текущего слоя");
    CMapLayer& layer = *currentLayer_;
    dao::Database* db = writable(layer);
    if (!db)
        return false;
    closeLayer();
    long deleted = 0;
    try {
        const std::string key = keyColumn(*db, layer.name);
        const bool hasShape = db->tableDef(layer.name).field("SHAPE") != nullptr;
        dao::DatabaseTransaction transaction(*db);
        dao::SqlText remove("DELETE FROM ");
        remove.table(layer.name).sql(" WHERE ").field(key).sql(" = ").value(objectId);
        db->execute(remove);
        deleted = db->recordsAffected();
        if (hasShape && !layer.indexTable.empty() && db->tableExists(layer.indexTable)) {
            dao::SqlText index("DELETE FROM ");
            index.table(layer.indexTable).sql(" WHERE [IndexedObjectId] = ").value(objectId);
            db->execute(index);
        }
        transaction.commit();
    } catch (const dao::DaoException& e) {
        return fail("Слой " + layer.name + ": " + e.description());
    }
    std::erase_if(layer.objects, [&](const MapObject& o) { return o.objectId == objectId; });
    // Erasing shifts the numbers of later objects: with the third of five gone, object 4 becomes
    // 3. The index and the grid hold the old positions, so they are dropped and not amended.
    // Numbers kept by callers are out of date as well.
    layer.objectIndex.reset();
    layer.drawGrid.reset();
    // Reported after memory has been updated, so an object whose row was already gone from the
    // file still leaves the list.
    if (deleted == 0)
        return fail(text::formatC("В слое %s нет объекта %d", layer.name.c_str(), objectId));
    return true;
}

// Creates a layer in a GDB map: its table, its spatial-index table and its catalogue rows, all in
// one transaction on a separate connection. The map is then loaded again from the file. A failure
// up to the commit leaves the loaded map in place.
bool CDigitalMap::CreateFeatureClass(const std::string& databasePath, const CMapLayer& layer) {
    closeLayer();
    dao::Database db;
    try {
        db.open(databasePath, dao::OpenOptions{});
        if (std::string why = checkNewLayerName(db, layer.name); !why.empty())
            return fail(why);
        dao::DatabaseTransaction transaction(db);
        dao::TableDef table(layer.name);
        table.addField(dao::FieldDef::counter("ID"));
        table.addField(dao::FieldDef::text("Text", 50));
        table.addField("SHAPE", dao::DataType::LongBinary);
        table.addField("SHAPE_Length", dao::DataType::Double);
        table.addField("SHAPE_Area", dao::DataType::Double);
        table.addIndex(dao::IndexDef::primaryKey("ID"));
        db.createTable(table);
        // The suffix must stay the one that checkNewLayerName() tests and DeleteFeatureClass()
        // removes.
        dao::TableDef index(layer.name + "_SHAPE_Index");
        index.addField("IndexedObjectId", dao::DataType::Long);
        for (const char* column : {"MinGX", "MinGY", "MaxGX", "MaxGY"})
            index.addField(column, dao::DataType::Double);
        index.addIndex(dao::IndexDef::primaryKey("IndexedObjectId"));
        db.createTable(index);
        // The new layer starts with an empty extent, the grid origin at 0 and cells of 100, which
        // gridCell() uses when objects are added.
        db.execute("INSERT INTO [GDB_GeomColumns] ([TableName], [FieldName], [ShapeType], [ExtentLeft], "
                   "[ExtentBottom], [ExtentRight], [ExtentTop], [IdxOriginX], [IdxOriginY], [IdxGridSize], "
                   "[SRID]) VALUES (?, 'SHAPE', ?, 0, 0, 0, 0, 0, 0, 100, 1)",
                   {dao::Variant(layer.name), dao::Variant(gdbShapeTypeOfKind(layer.kind))});
        db.execute("INSERT INTO [GDB_ObjectClasses] ([Name], [AliasName], [CLSID]) VALUES (?, ?, "
                   "'{52353152-891A-11D0-BEC6-00805F7C4268}')",
                   {dao::Variant(layer.name), dao::Variant(layer.name)});
        transaction.commit();
        db.close();
    } catch (const dao::DaoException& e) {
        return fail("Слой " + layer.name + " не создан: " + e.description());
    }
    // The reload replaces everything that was loaded, so other maps opened beside this one have to
    // be loaded again.
    CloseMap();
    return LoadMap(databasePath);
}

// Removes a layer's two tables and its catalogue rows, then loads the map again. Tables already
// missing are passed over, so a layer that is only partly there can be removed too.
bool CDigitalMap::DeleteFeatureClass(const std::string& databasePath, const std::string& tableName) {
    closeLayer();
    dao::Database db;
    try {
        db.open(databasePath, dao::OpenOptions{});
        dao::DatabaseTransaction transaction(db);
        if (db.tableExists(tableName))
            db.deleteTable(tableName);
        if (db.tableExists(tableName + "_SHAPE_Index"))
            db.deleteTable(tableName + "_SHAPE_Index");
        db.execute("DELETE FROM [GDB_GeomColumns] WHERE [TableName] = ?", {dao::Variant(tableName)});
        db.execute("DELETE FROM [GDB_ObjectClasses] WHERE [Name] = ?", {dao::Variant(tableName)});
        transaction.commit();
        db.close();
    } catch (const dao::DaoException& e) {
        return fail("Слой " + tableName + " не удалён: " + e.description());
    }
    CloseMap();
    return LoadMap(databasePath);
}

} // namespace pelta::gismap
