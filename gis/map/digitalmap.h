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
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "dbaccess/mapshape.h"
#include "dbaccess/schemerotation.h"
#include "gis/map/mapcanvas.h"
#include "gis/map/mapclassifier.h"
#include "gis/map/mapdatabase.h"
#include "platform/dao/variant.h"

namespace pelta::dao {
class Database;
class Recordset;
} // namespace pelta::dao
namespace pelta::exchange {
class CShapeReader;
}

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
// The geodatabase shape type of a layer kind: 1 point, 3 line (kinds 2, 12), 4 area.
int gdbShapeTypeOfKind(int kind);
// Grid cell number of a coordinate (scheme units) in a spatial index whose
// origin and cell size are metres; truncated toward zero.
std::int32_t gridCell(double coordinate, double origin, double gridSize);
// Why `name` cannot be the table of a new layer in `database`; empty when it can.
std::string checkNewLayerName(dao::Database& database, std::string_view name);

class CDigitalMap {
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
    bool GotoObject(int n);
    bool GotoObjectOfRecord(std::int32_t objectId);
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
    int appendRow(CMapLayer& layer, const dbaccess::MapShape& schemeShape,
                  const std::vector<std::pair<std::string, dao::Variant>>& fields, bool spatialIndexRow);
    bool fail(std::string text);
    bool openRows(CMapLayer& layer, std::optional<std::int32_t> onlyId);
    // Drawing steps (mapdraw.cpp).
    void drawPass(int kind, bool fillPass, bool labels, int selectedOnly);
    void drawDatabaseLayer(CMapLayer& layer, bool labels, int selectedOnly);
    void drawShapefileLayer(CMapLayer& layer, bool labels, int selectedOnly);
    void drawObject(int n, bool highlight, bool labels, int selectedOnly);
    void drawShape(int n, const dbaccess::MapShape& shape, bool selected, bool highlight, bool labels);
    void drawTinyObject(const CMapLayer& layer, const dbaccess::MapBounds& extent);
    bool readLabel(MapLabel& out);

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
};

} // namespace pelta::gismap
