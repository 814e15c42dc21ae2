#pragma once
// The layer classifier of the digital map: every layer's name, geometry kind,
// drawing priority, colours, line width or symbol, label settings and
// visibility, and the classifier files that describe them.
//
// Files: a "*.kls" line is 32 comma-separated fields in code page 1251; a
// "%s.ki2" or "geo.kls" file has the same lines, read as code page 866 until a
// line beginning "WIN32" and as 1251 after it, and may leave out its last five
// fields. Texts inside are UTF-8.

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "dbaccess/mapshape.h"

namespace pelta::gismap {

// Geometry kinds of map layers.
enum LayerKind : int {
    KindPoint = 1,
    KindLine = 2,
    KindArea = 3,
    KindOrientedPoint = 6,
    KindLine2 = 12,
    KindText = 33
};

// A font description as the classifier files keep it (the 14 fields of a
// Windows LOGFONT). Height is negative for a size in points.
struct LogFont {
    std::int32_t height = 0;
    std::int32_t width = 0;
    std::int32_t escapement = 0;
    std::int32_t orientation = 0;
    std::int32_t weight = 0;
    std::uint8_t italic = 0;
    std::uint8_t underline = 0;
    std::uint8_t strikeOut = 0;
    std::uint8_t charSet = 0;
    std::uint8_t outPrecision = 0;
    std::uint8_t clipPrecision = 0;
    std::uint8_t quality = 0;
    std::uint8_t pitchAndFamily = 0;
    std::string faceName; // at most 31 characters
    bool operator==(const LogFont&) const = default;
};

// The 10-point "Arial" description used where a layer has no font.
LogFont defaultLayerFont();

// The caches of one map object, made when first filled.
struct MapObjectCache {
    double labelAngle = 0;
    double labelScale = 0;
    double labelX = 0;
    double labelY = 0;
    std::string labelText;
    dbaccess::MapShape shape;    // as read, before the scheme rotation
    std::int32_t labelCode = -1; // the label column the cached label was made for; -1 none
    std::int16_t labelAlign = 0;
};

// One entry of a layer's object index: its extent and id, with the caches of
// its shape and label kept apart so that the index stays small.
struct MapObject {
    dbaccess::MapBounds extent; // scheme coordinates, y down
    std::unique_ptr<MapObjectCache> cache;
    std::int32_t objectId = 0;
    std::uint8_t selected = 0;
    std::uint8_t shapeCached = 0;

    MapObjectCache& caches() {
        if (!cache)
            cache = std::make_unique<MapObjectCache>();
        return *cache;
    }
};

// The index is kept at 48 bytes an object.
static_assert(sizeof(MapObject) <= 48);

struct MapDatabase;
class MapObjectIndex;
class MapObjectGrid;

class CMapLayer {
public:
    CMapLayer();
    virtual ~CMapLayer();
    // Copies every field but the object index and the field aliases (a copy
    // starts with both empty) and the annotation column numbers.
    CMapLayer(const CMapLayer& other);
    CMapLayer& operator=(const CMapLayer& other);

    LogFont font;
    std::uint32_t textColor = 0;
    std::uint32_t lineColor = 0;
    std::uint32_t fillColor = 0xFFFFFF; // 0xFFFFFF: not filled
    std::uint8_t kind = KindLine;
    std::uint8_t priority = 0;
    std::uint8_t lineWidth = 72; // symbol number for kinds 1 and 6
    std::uint32_t auxColor = 0;
    std::int32_t dashed = 0;
    std::uint8_t visible = 1;
    std::uint8_t reserved1 = 1;
    std::uint8_t reserved2 = 1;
    std::uint8_t labelKind = 0;
    std::uint8_t labelFrame = 0;
    std::string name; // table name, or the path of a shapefile
    std::string alias;
    std::string indexTable; // spatial index table, empty when none
    std::uint8_t labelOn = 0;
    std::string labelField;
    std::string geometryField;
    std::int32_t labelFieldIndex = -1; // 9999: the consumer-load label
    std::int32_t alongLineFieldIndex = -1;
    std::int32_t textAngleFieldIndex = 0;
    std::int32_t textSizeFieldIndex = 0;
    std::int32_t textFieldIndex = -1;
    double extentLeft = 0, extentRight = 0, extentBottom = 0, extentTop = 0;
    double gridSize = 0, gridOriginX = 0, gridOriginY = 0;
    std::map<std::string, std::string> fieldAliases;
    std::vector<MapObject> objects;
    // The spatial index of `objects` when the layer is large; built on demand,
    // never copied.
    std::unique_ptr<MapObjectIndex> objectIndex;
    // The grid of `objects` the drawing of a zoomed-in view culls through;
    // built by the first drawing of a large layer, never copied.
    std::unique_ptr<MapObjectGrid> drawGrid;
    MapDatabase* database = nullptr; // not owned; null for a shapefile layer
    std::int32_t loadState = 0;
    std::uint8_t isShapefile = 0;

    // 1-based position of the first object with that id; 0 when none.
    int IndexOfObject(std::int32_t objectId) const;
    // The name, followed by the alias when it differs.
    std::string GetDisplayName() const;
    // The path of the layer's database, else the name.
    std::string GetSourceName() const;
};

// Classifier order: the database's load order (shapefile layers first), name
// in code-page-1251 byte order, kind.
bool layerBefore(const CMapLayer& a, const CMapLayer& b);

class CMapClassifier {
public:
    // The first layer in classifier order whose name equals `name` regardless
    // of the case of Latin and Cyrillic letters; null when none.
    CMapLayer* FindLayer(std::string_view name) const;
    // The layer at 0-based position `index`; null past the end.
    CMapLayer* GetLayer(std::size_t index) const;
    std::size_t GetLayerCount() const { return layers_.size(); }
    // Assigns `layer` as a copy does to the layer at `index`; nothing out of range.
    void SetLayer(std::size_t index, const CMapLayer& layer);
    // A shapefile layer of that name and kind with the default style; an
    // equal layer already present is kept. Returns the layer.
    CMapLayer* AddLayer(const std::string& name, int kind);
    // Inserts `layer` unless one of the same database, name and kind is
    // present; returns the layer kept, and whether it is the new one.
    std::pair<CMapLayer*, bool> Insert(std::unique_ptr<CMapLayer> layer);

    // Restyles present layers from a *.kls file; false when the path is empty
    // or the file cannot be read.
    bool LoadKls(const std::string& path);
    // A layer per line of a "%s.ki2" or "geo.kls" file, bound to `database`;
    // false when the file cannot be read.
    bool LoadKi2(const std::string& path, MapDatabase* database);
    // Every layer as a *.kls line; false (and `error`) when it cannot be written.
    bool Save(const std::string& path, std::string* error = nullptr) const;
    // The same from and to bytes (for the files above).
    void ApplyKlsText(std::string_view bytes);
    void AddKi2Text(std::string_view bytes, MapDatabase* database);
    std::string KlsText() const;

    // File titles of the layers' databases.
    std::set<std::string> CollectDatabaseTitles() const;

    int maxPriority = 0;
    std::string path;

    const std::vector<std::unique_ptr<CMapLayer>>& layers() const { return layers_; }

private:
    std::vector<std::unique_ptr<CMapLayer>> layers_; // in classifier order
};

// One *.kls line of `layer` (CP1251 bytes, with its line feed).
std::string klsLine(const CMapLayer& layer);

} // namespace pelta::gismap
