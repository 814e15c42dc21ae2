#pragma once
// The digital map under the scheme: the layers of one or more map files (map
// databases and shapefiles) or of the geobase kept in the scheme database, an
// index of every layer's objects (id and extent), the extent of everything
// loaded, and one current layer and object to read and edit.
//
// Objects are handled in scheme units (centimetres, y down); the extent is
// kept in map orientation (y up). Map databases are opened read-only to load;
// the first edit reopens the file for writing, and the writes of one edit go
// in one transaction.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "dbaccess/mapshape.h"
#include "dbaccess/schemerotation.h"
#include "gis/map/mapcanvas.h"
#include "gis/map/mapclassifier.h"
#include "gis/map/mapdatabase.h"
#include "model/maplayertables.h"
#include "platform/dao/variant.h"

namespace pelta::dao {
class Database;
class Recordset;
struct TableDef;
} // namespace pelta::dao
namespace pelta::exchange {
class CShapeReader;
class DxfOutput;
struct DxfLayerEntry;
} // namespace pelta::exchange

namespace pelta::gismap {

// The extent of the loaded objects, map orientation (y up), whole units.
struct MapExtent {
    std::int32_t minX = 0;
    std::int32_t minY = 0;
    std::int32_t maxX = 0;
    std::int32_t maxY = 0;
    bool operator==(const MapExtent&) const = default;
};

// The shapefile shape type written into a SHAPE column for a layer kind: 1
// point for kind 1, 5 polygon for kind 3, 3 polyline for any other.
int shapeTypeOfLayerKind(int kind);

// One condition of the attribute search: a column of the layer's table and
// the text its value holds somewhere.
struct FieldCondition {
    std::string column;
    std::string value;
    bool operator==(const FieldCondition&) const = default;
};
// The conditions as the user reads them: "[column] LIKE '*value*'", joined by
// " AND " in the given order; empty for none.
std::string conditionText(const std::vector<FieldCondition>& conditions);
// A Jet LIKE pattern that holds `value` literally anywhere: "*" + the value
// with Jet's wildcards ("*", "?", "#", "[") bracketed + "*".
std::string containsPattern(std::string_view value);

class CDigitalMap;

// What the attribute search asks of the user.
class MapSearchPrompts {
public:
    virtual ~MapSearchPrompts() = default;
    // The layer to search among the map's layers that have a database
    // ("Список видов объектов"); null when cancelled.
    virtual CMapLayer* chooseLayer(CDigitalMap& map) = 0;
    // The conditions on the columns of the layer's table; none when cancelled.
    virtual std::optional<std::vector<FieldCondition>>
    askConditions(const std::string& table, const std::vector<std::string>& columns) = 0;
    // "Не найдено", or why a table cannot be searched.
    virtual void tell(const std::string& text) = 0;
};
// The geodatabase shape type of a layer kind: 1 point, 3 line (kinds 2, 12), 4 area.
int gdbShapeTypeOfKind(int kind);
// Grid cell number of a coordinate (scheme units) in a spatial index whose
// origin and cell size are metres; truncated toward zero.
std::int32_t gridCell(double coordinate, double origin, double gridSize);
// Why `name` cannot be the table of a new layer in `database`; empty when it can.
std::string checkNewLayerName(dao::Database& database, std::string_view name);

class CDigitalMap : public model::MapLayerTables {
public:
    struct Folders {
        std::string programFolder; // "geo.kls", and the *.kls of a map
        std::string userFolder; // read first; the *.kls saved here when the program folder cannot be written
    };

    explicit CDigitalMap(Folders folders = {});
    virtual ~CDigitalMap();
    CDigitalMap(const CDigitalMap&) = delete;
    CDigitalMap& operator=(const CDigitalMap&) = delete;

    // Loading ------------------------------------------------------------------

    // Adds one map file: a shapefile (by the extension "shp" in any case), a
    // geodatabase catalogue, a GFeatures catalogue or a plain map with its
    // "%s.ki2". False with the reason in lastError().
    bool LoadMap(const std::string& path);
    // Replaces the map by the layers "geo.kls" describes, in tables of the
    // scheme database (which the caller keeps open). False when "geo.kls"
    // cannot be read.
    bool LoadSchemeGeobase(dao::Database& schemeDatabase);
    void CloseMap();
    // Closes the open record set and unbinds every layer from its database, so
    // that no cursor of the map holds a database (before a whole-database
    // operation). The layers stay listed but open no more until the map is
    // loaded again; the current layer ends on the last one.
    void CloseLayerTables() override;

    bool SelectLayer(std::string_view name);
    // The extent of all loaded objects as a scheme rectangle; none while empty.
    std::optional<dbaccess::MapBounds> GetExtent() const;
    const std::optional<MapExtent>& extent() const { return extent_; }

    CMapClassifier* classifier() const { return classifier_.get(); }
    CMapLayer* currentLayer() const { return currentLayer_; }
    bool loaded() const { return loaded_; }
    int mapCount() const { return static_cast<int>(databases_.size()); }
    const MapDatabase* mapDatabase(int n) const;
    const std::string& lastError() const { return lastError_; }
    // Objects skipped and names met twice since the last load began.
    const std::vector<std::string>& warnings() const { return warnings_; }
    // The classifier file style edits are saved to, and the save itself (into
    // the user's folder when the file's own folder cannot be written).
    const std::string& klsPath() const { return klsPath_; }
    bool SaveClassifier();

    void setRotation(const dbaccess::SchemeRotation& rotation) { rotation_ = rotation; }

    // Objects --------------------------------------------------------------

    bool OpenLayer(std::string_view name);
    // Opens only the row of object n of `layer` and makes it current: a
    // drawing that needs a few objects of a large table reads just those.
    bool OpenObjectRow(CMapLayer& layer, int n);
    // Opens the rows of the objects at the 1-based positions `ns` of `layer`
    // in one query and makes the first row current; GotoObject then moves
    // among them. False when the layer cannot be opened or no row is there.
    bool OpenObjectRows(CMapLayer& layer, const std::vector<int>& ns);
    bool GotoObject(int n);
    bool GotoObjectOfRecord(std::int32_t objectId);
    // Opens the layer and makes current the record whose key is `objectId`,
    // searched from the first record: 1 when found; 0 when the layer does not
    // exist, has no spatial-index table, cannot be opened or has no such record.
    int GotoLayerRecord(std::string_view layerName, std::int32_t objectId);
    // Column `name` (any case) of the current object's row as text; empty when
    // there is no current row or no such column.
    std::string currentFieldText(std::string_view name) const;
    int GetObjectCount() const;
    const dbaccess::MapBounds& GetObjectExtent(int n) const;
    bool IsShapeCached(int n) const;
    // Object n's geometry with the scheme rotation applied; read once, then cached.
    bool GetObjectShape(int n, dbaccess::MapShape& out);
    // The current record's geometry as stored.
    bool ReadObjectShape(dbaccess::MapShape& out);
    int currentIndex() const { return currentIndex_; }
    std::int32_t currentObjectId() const { return currentObjectId_; }
    // Key searches made by GotoObject (from the first record or onward), rows
    // stepped over by them, and geometry reads.
    int searchesFromFirst() const { return searchesFromFirst_; }
    int searchesOnward() const { return searchesOnward_; }
    int rowsStepped() const { return rowsStepped_; }
    int keyedFinds() const { return keyedFinds_; }
    int geometryReads() const { return geometryReads_; }

    // Editing: every edit is one transaction; failures give 0 or false and
    // the reason in lastError(), and leave the file as it was.
    int AddObject(std::string_view layerName, const dbaccess::MapShape& shape);
    bool UpdateObjectGeometry(std::string_view layerName, std::int32_t objectId,
                              const dbaccess::MapShape& shape);
    // The shapes of several objects of one layer in one transaction: all of
    // them or, when any object is missing or a write fails, none.
    bool UpdateObjectGeometries(std::string_view layerName,
                                const std::vector<std::pair<std::int32_t, dbaccess::MapShape>>& shapes);
    // Column values of several objects of one layer in one transaction. Only
    // the columns the table has are set; an object whose id has no row is
    // left out (its id goes into `missing` when given). The rows written, or
    // -1 with lastError() when the layer cannot be written (nothing written).
    struct ObjectFields {
        std::int32_t objectId = 0;
        std::vector<std::pair<std::string, dao::Variant>> values;
    };
    long UpdateObjectFields(std::string_view layerName, const std::vector<ObjectFields>& rows,
                            std::vector<std::int32_t>* missing = nullptr);
    // Deletes the object of the current layer and its spatial-index rows;
    // false when no row had that id.
    bool DeleteObject(std::int32_t objectId);
    // `outline` has y up. Floors as a whole number; the name keeps 20 characters.
    int AddBuilding(std::string_view layerName, const dbaccess::MapShape& outline, const std::string& street,
                    const std::string& house, int floors, const std::string& name);
    // A feature class named `layer.name` (checked) with its spatial index
    // table and catalogue rows, then the map reloaded.
    bool CreateFeatureClass(const std::string& databasePath, const CMapLayer& layer);
    bool DeleteFeatureClass(const std::string& databasePath, const std::string& tableName);
    // Writes the label placement columns of one object (those the table has)
    // and drops its cached shape and label. False when the layer or the
    // object is not there or the write fails.
    bool SetLabelPlacement(std::string_view layerName, std::int32_t objectId, const MapLabel& placement);

    // Hit tests, snapping and routing (maphittest.cpp) -------------------
    //
    // The visible-layer scan: passes over the kinds 1, 6, 2, 3, 4, 5; within a
    // pass priorities 10 down to 0; within a priority the visible layers in
    // classifier order; within a layer the objects in index order. An object
    // is a candidate when the point lies in its extent grown by the tolerance
    // in x and by the tolerance cut to an integer in y. Large layers find
    // their candidates through a spatial index of the extents.

    // Called once per object found by CollectObjectsAt.
    using ObjectSink = std::function<void(CMapLayer& layer, std::int32_t objectId)>;

    // The nearest object within the tolerance: point objects win once one is
    // within it, then lines, then areas (with type 3 an area holding the point
    // counts at the tolerance; type 6 tests no area outline as a line). Makes
    // its layer current; 0 when none.
    std::int32_t FindObjectAt(double x, double y, double z, double tolerance, int type,
                              std::string& layerNameOut);
    std::int32_t FindObjectAtPoint(const dbaccess::MapPoint& point, double tolerance, int type,
                                   std::string& layerNameOut);
    // An area holding the point or near it, else a line near it.
    std::int32_t FindAreaOrLineAt(const dbaccess::MapPoint& point, double tolerance,
                                  std::string& layerNameOut);
    // The first object hit in scan order.
    std::int32_t FindObjectAtEx(double x, double y, double z, double tolerance, int type,
                                CMapLayer*& layerOut);
    // Every object hit (an area may come twice: near its outline and holding
    // the point); true when any was passed to `sink`.
    bool CollectObjectsAt(const ObjectSink& sink, double x, double y, double z, double tolerance);
    // The first object of one layer hit at the point, visible or not.
    std::int32_t FindObjectInLayer(double x, double y, double z, double tolerance, int wantedKind,
                                   std::string_view layerName);
    // The same in a layer of this map's classifier, found once by the caller.
    std::int32_t FindObjectInLayer(double x, double y, double z, double tolerance, int wantedKind,
                                   CMapLayer& layer);
    // The map vertex nearest to the point among objects whose extent lies
    // within 1000 units of it; zeros when none.
    dbaccess::MapPoint PointOnObjectAt(double x, double y, double z);
    // Appends the vertices of a path of fewest hops along the visible line and
    // area objects near `shape` from `from` to `to` (both must be map
    // vertices; only `to` when it cannot be reached; nothing when either is
    // no vertex). The parts of a multi-part object are not joined.
    void RouteAlongMapLines(const dbaccess::MapPoint& from, const dbaccess::MapPoint& to,
                            const dbaccess::MapShape& shape, std::vector<dbaccess::MapPoint>& pathOut);
    // Clears every object's selection mark; true when any was set.
    bool ClearSelection();
    // Off: every layer is scanned object by object (the reference for tests).
    void setUseObjectIndex(bool on) { useObjectIndex_ = on; }

    // Attribute search (mapsearch.cpp) ------------------------------------

    // Asks for a layer, then runs SearchInTable on it.
    dbaccess::MapPoint SearchObjects(MapSearchPrompts& prompts);
    // Asks for the conditions and finds the first matching record (the first
    // record for none): the label point of its object, zeros when none.
    dbaccess::MapPoint SearchInTable(MapSearchPrompts& prompts, const std::string& table,
                                     const std::string& geometryField);
    // The next record of the last successful search; zeros (and nothing
    // shown) without one.
    dbaccess::MapPoint FindNext(MapSearchPrompts& prompts);
    // A search can go on ("Продолжить поиск объектов геобазы").
    bool HasOpenedLayer() const { return !openLayerName_.empty(); }
    bool HasPendingSearch() const { return !searchTable_.empty() && searchPosition_ != -1; }
    // The conditions of the last search as the user reads them.
    const std::string& searchFilter() const { return searchFilter_; }

    // Labels ---------------------------------------------------------------

    // Object n's label of the current layer: from its cache when that was made
    // for the layer's label column, else read and cached.
    bool GetObjectLabelCached(int n, MapLabel& out);
    bool IsLabelCached(int n) const;
    // The label of the current record (its label column, or the consumer-load label).
    bool GetObjectLabel(MapLabel& out);
    // The annotation text, angle and size of the current record.
    bool GetTextLabel(MapLabel& out);
    // Label reads from the layers' tables and shapefiles.
    int labelReads() const { return labelReads_; }

    // The heat-chamber layer as "*.txt2" lines ("name", x, y) in code page
    // 1251, every object's label read first. False with lastError().
    bool exportHeatChambers(const std::string& path);
    // Whether the map has a heat-chamber layer ("Тепловые_камеры__павильоны",
    // "Тепловые_камеры,_павильоны" or "PAV_TEP").
    bool hasHeatChamberLayer() const;

    // DXF export (mapdxf.cpp) ----------------------------------------------

    // Every visible layer in classifier order: the file title of its source
    // (blanks as "_") and, when its objects go under another name, that name,
    // each with the colour index nearest to its line colour.
    void WriteDxfLayers(std::vector<exchange::DxfLayerEntry>& layers);
    // The visible layers' objects that meet the rectangle (scheme units, y
    // down): lines and areas as polylines in metres, annotation points of
    // shapefiles as texts; kinds 3, 2, 6, 1, 4 in turn, priorities 0 to 10.
    void WriteDxfEntities(exchange::DxfOutput& out, const dbaccess::MapBounds& rect);

    // Drawing --------------------------------------------------------------

    // Draws onto `canvas`: mode −1 every layer (points, oriented points and
    // texts only while ppc × sx < 5000), −2 areas and lines, 0 or more the
    // layers of that kind. `selectedOnly` 1 draws only selected objects. An
    // exception ends the drawing: false, and drawError() says "Испорченный файл".
    bool Draw(MapCanvas& canvas, const MapDrawView& view, int mode, int selectedOnly, bool labels);
    // Stops a drawing under way before its next object.
    void CancelDrawing() { drawCancelled_ = true; }
    const std::string& drawError() const { return drawError_; }
    // One line per layer of the last drawing that could not be opened, had
    // shapes that could not be read, or a damaged shapefile record.
    const std::vector<std::string>& drawWarnings() const { return drawWarnings_; }

private:
    struct OpenState;
    enum class Kind { Shapefile, Geodatabase, GFeatures, Plain };

    bool loadShapeLayer(const std::string& path);
    bool readGdbCatalog(MapDatabase& map, const std::string& base);
    bool readGFeaturesCatalog(MapDatabase& map, const std::string& base);
    bool indexLayers(MapDatabase& map, Kind kind);
    bool indexLayer(CMapLayer& layer, Kind kind);
    // The ids and extent columns of a plain layer, read alone; false when the
    // table lacks an extent column.
    bool indexExtents(CMapLayer& layer);
    void applyKls(const std::string& besideMap);
    void grow(const dbaccess::MapBounds& rect);
    void warnDuplicates(MapDatabase& map);
    void closeLayer();
    dao::Database* writable(CMapLayer& layer);
    bool readCurrentShape(dbaccess::MapShape& out);
    std::int32_t currentKey() const;
    // Moves the open record set to the record whose key is `id`, from the
    // first record or onward from the current one.
    bool seekKey(std::int32_t id, bool fromFirst);
    // The oriented-point value of a point object for a GFeatures layer without
    // COORD and SHAPE; none when the layer is no such layer. False with
    // lastError() when the layer's kind cannot be written so.
    bool pointGeometry(const CMapLayer& layer, const dao::TableDef& def, const dbaccess::MapShape& mapShape,
                       std::optional<dao::Variant>& value, dbaccess::MapBounds& stored);
    int appendRow(CMapLayer& layer, const dbaccess::MapShape& schemeShape,
                  const std::vector<std::pair<std::string, dao::Variant>>& fields, bool spatialIndexRow);
    bool fail(std::string text);
    // Every row, or only the rows whose key is one of `onlyIds`.
    bool openRows(CMapLayer& layer, const std::vector<std::int32_t>* onlyIds);
    // Drawing steps (mapdraw.cpp).
    void drawPass(int kind, bool fillPass, bool labels, int selectedOnly);
    void drawDatabaseLayer(CMapLayer& layer, bool labels, int selectedOnly);
    void drawShapefileLayer(CMapLayer& layer, bool labels, int selectedOnly);
    void drawObject(int n, bool highlight, bool labels, int selectedOnly);
    void drawShape(int n, const dbaccess::MapShape& shape, bool selected, bool highlight, bool labels);
    void drawTinyObject(const CMapLayer& layer, const dbaccess::MapBounds& extent);
    bool readLabel(MapLabel& out);
    // Hit-test steps (maphittest.cpp).
    bool openLayerDirect(CMapLayer& layer);
    void candidatesNear(CMapLayer& layer, double left, double top, double right, double bottom,
                        std::vector<int>& out);
    void noteExtentChanged(CMapLayer& layer, int n);
    bool readCandidateShape(CMapLayer& layer, int n, bool& wholeTried, dbaccess::MapShape& out);
    template <typename Visit>
    void scanVisible(double x, double y, double growX, double growY, bool areasAsLines,
                     const std::function<bool(int pass)>& stopBefore, Visit&& visit);
    // DXF steps (mapdxf.cpp).
    void writeDatabaseLayerDxf(exchange::DxfOutput& out, CMapLayer& layer, const dbaccess::MapBounds& rect);
    void writeShapefileLayerDxf(exchange::DxfOutput& out, CMapLayer& layer, const dbaccess::MapBounds& rect);
    // Search steps (mapsearch.cpp).
    dbaccess::MapPoint findFrom(MapSearchPrompts& prompts, bool first);

    Folders folders_;
    std::string mapPath_;
    std::string klsPath_ = "klass.i211";
    std::vector<std::unique_ptr<MapDatabase>> databases_;
    std::unique_ptr<MapDatabase> geobase_;
    std::unique_ptr<CMapClassifier> classifier_;
    CMapLayer* currentLayer_ = nullptr;
    int currentIndex_ = -1;
    std::int32_t currentObjectId_ = -1;
    bool isGeodatabase_ = false;
    bool isGFeatures_ = false;
    bool loaded_ = false;
    std::optional<MapExtent> extent_;
    dbaccess::SchemeRotation rotation_;
    std::unique_ptr<OpenState> open_;
    std::string lastError_;
    std::vector<std::string> warnings_;
    int searchesFromFirst_ = 0;
    int searchesOnward_ = 0;
    int rowsStepped_ = 0;
    int geometryReads_ = 0;
    int labelReads_ = 0;
    int keyedFinds_ = 0;
    // The drawing under way.
    MapCanvas* canvas_ = nullptr;
    MapDrawView view_;
    int threshold_ = 0;
    bool drawCancelled_ = false;
    std::string drawError_;
    std::vector<std::string> drawWarnings_;
    int unreadShapes_ = 0; // in the layer being drawn
    bool useObjectIndex_ = true;
    // The attribute search.
    std::string openLayerName_;
    std::string searchTable_;
    std::string searchGeometryField_;
    std::vector<FieldCondition> searchConditions_;
    std::string searchFilter_;
    long searchPosition_ = -1; // absolute position of the record found; -1 none
};

} // namespace pelta::gismap
