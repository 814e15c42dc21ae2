#pragma once
// The context menu of the scheme view as data. What lies under the right
// click and the view's state (ContextMenuFacts) give the menu's kind and its
// items; the view shows the items in a QMenu and runs the chosen command.
// The map objects the menu and its commands edit are reached through
// SchemeMapEditor, which the map subsystem implements and the tests fake.

#include <QString>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "dbaccess/mapshape.h"
#include "model/elementrecord.h"

namespace pelta::app {

// Command ids of the context menu that the main command table does not hold.
namespace menucommand {
inline constexpr int deleteAtPoint = 13943;
inline constexpr int createNode = 13944;
inline constexpr int moveObject = 13945;
inline constexpr int changeType = 13946;
inline constexpr int mergeLine = 13950;
inline constexpr int setLength = 13985;
inline constexpr int measuredParameters = 14095;
inline constexpr int mergeSupplyReturn = 14106;
inline constexpr int fragment = 14111;
inline constexpr int throttling = 14115;
inline constexpr int opcTags = 14121;
inline constexpr int remoteControl = 15225;
inline constexpr int turnOwnObject = 15242;
inline constexpr int snapToMap = 15290;
inline constexpr int deleteMapObject = 15296;
inline constexpr int moveMapObject = 15297;
inline constexpr int mapLabelSwitch = 15299;
inline constexpr int technicalCondition = 15348;
inline constexpr int moveMapLabel = 15352;
inline constexpr int turnMapObject = 15360;
inline constexpr int alignValves = 15361;
inline constexpr int copyAct = 15378;
inline constexpr int highlightObject = 15387;
inline constexpr int dropHighlight = 15388;
inline constexpr int makeActive = 15392;
inline constexpr int systemProperties = 13882;
inline constexpr int findNode = 14082;
inline constexpr int protocol = 12944;
inline constexpr int innerSchemeTool = 12778;
inline constexpr int moveIntoInnerScheme = 14096;
// The registry work place.
inline constexpr int registryProperties = 15501;
inline constexpr int registryRemoveNode = 15410;
inline constexpr int registryChangeType = 15633;
inline constexpr int registryGoToConnection = 15628;
inline constexpr int registrySelectNetwork = 15629;
inline constexpr int registrySelectNetwork2 = 15630;
inline constexpr int registrySelectTrunk = 15708;
inline constexpr int registrySelectTrunkSection = 15709;
inline constexpr int registryFirstNeighbour = 15503;
inline constexpr int registrySupplyPipeline = 15704;
inline constexpr int registryReturnPipeline = 15705;
inline constexpr int registryDeletePipeline = 15706;
inline constexpr int registrySetNode = 15409;
inline constexpr int registryDefiningNode = 15502;
inline constexpr int registryConnectionNode = 15620;
inline constexpr int registryLastNode = 15621;
inline constexpr int registryPipelineEnd = 15611;
inline constexpr int registryPipelineOfLink = 15610;
inline constexpr int registryPickAcross = 15616;
} // namespace menucommand

// Layer kinds of the digital map.
namespace maplayerkind {
inline constexpr int point = 1;
inline constexpr int line = 2;
inline constexpr int area = 3;
inline constexpr int orientedPoint = 6;
} // namespace maplayerkind

// An object of the scheme's own geobase (own) or of the digital map.
struct MapObjectRef {
    std::string layer;
    std::int32_t id = -1;
    int layerKind = 0;
    bool own = false;
};

struct MapLayerInfo {
    std::string name;
    int kind = 0;
    bool labelsShown = false;
    bool hasLabelCode = false;
    bool visible = true;
    // The labels' font: face and height (negative: points, as the classifier keeps it).
    std::string fontFace;
    int fontHeight = 0;
};

// The label of a map object: text, offsets from the label point, angle in degrees, size.
struct MapObjectLabel {
    std::string text;
    double dx = 0, dy = 0, angle = 0, size = 1.0;
};

// The digital map and the scheme's own geobase as the scheme view edits them.
class SchemeMapEditor {
public:
    virtual ~SchemeMapEditor() = default;
    // The object of the own geobase / of the digital map under the point
    // (kind 3 asks an area first, kind 2 any visible object).
    virtual std::optional<MapObjectRef> ownObjectAt(double x, double y, double tolerance, int kind) = 0;
    virtual std::optional<MapObjectRef> objectAt(double x, double y, double tolerance, int kind) = 0;
    // The digital map's layer of that name; the current layer (the layer of the last object found).
    virtual std::optional<MapLayerInfo> layer(const std::string& name) = 0;
    virtual std::optional<MapLayerInfo> currentLayer() = 0;
    virtual std::optional<dbaccess::MapShape> readShape(const MapObjectRef& object) = 0;
    // Writes the shapes of objects of one layer in one transaction; false: nothing written.
    virtual bool writeShapes(const std::string& layer, bool own,
                             const std::vector<std::pair<std::int32_t, dbaccess::MapShape>>& shapes) = 0;
    virtual bool deleteObject(const MapObjectRef& object) = 0;
    // The id of the new object; -1 when it was not added.
    virtual std::int32_t addObject(const std::string& layer, const dbaccess::MapShape& shape) = 0;
    // Every field of the source record onto the target record of `layer`.
    virtual bool copyRecord(const std::string& layer, std::int32_t source, std::int32_t target) = 0;
    // Switches the labels of the layer and saves the classifier.
    virtual bool setLabelsShown(const std::string& layer, bool on) = 0;
    // The ids of the objects of a layer in order.
    virtual std::vector<std::int32_t> objectIds(const std::string& layer) = 0;
    // The point the map computes from the object that contains (x, y); none without one.
    virtual std::optional<dbaccess::MapPoint> pointOnObjectAt(double x, double y, double tolerance) = 0;
    virtual std::optional<MapObjectLabel> objectLabel(const MapObjectRef& object) = 0;
    // Writes the label's offsets, angle and size; false: nothing written.
    virtual bool setObjectLabel(const MapObjectRef& object, const MapObjectLabel& label) {
        (void)object;
        (void)label;
        return false;
    }
    // Whether the digital map (the geobase files) is loaded.
    virtual bool mapLoaded() { return false; }
    // The database file of the object's layer; empty when it has none.
    virtual std::string databasePathOf(const MapObjectRef& object) {
        (void)object;
        return {};
    }
    // The digital map's area under the point, else its line near it.
    virtual std::optional<MapObjectRef> areaOrLineAt(double x, double y, double tolerance) {
        (void)x;
        (void)y;
        (void)tolerance;
        return std::nullopt;
    }
    // Adds `outline` (y up) to the own geobase's `layer` as a building without
    // street, house number and name; its id, or -1 with `why` set.
    virtual std::int32_t addBuilding(const std::string& layer, const dbaccess::MapShape& outline,
                                     std::string& why) {
        (void)layer;
        (void)outline;
        why = "геобаза схемы недоступна";
        return -1;
    }
    // The vertices of a path along the map's lines and areas near `near` from
    // `from` to `to` (both map vertices); only `to` when it cannot be reached,
    // nothing when either is no vertex.
    virtual std::vector<dbaccess::MapPoint> routeAlongMap(const dbaccess::MapPoint& from,
                                                          const dbaccess::MapPoint& to,
                                                          const dbaccess::MapShape& near) {
        (void)from;
        (void)to;
        (void)near;
        return {};
    }
};

enum class ContextMenuKind {
    None,
    OwnOriented, // G1
    Node,        // N
    Link,        // L
    Additional,  // S
    OwnObject,   // G2
    MapObject,   // M
    Empty,       // E
    RegistryNode,
    RegistryLink,
};

struct ContextMenuItem {
    int id = 0; // 0: a separator
    QString text;
    bool checked = false;
    bool enabled = true;
    QString reason; // why it is disabled
    bool separator() const { return id == 0; }
};

// What the menu depends on, gathered by the view's hit test.
struct ContextMenuFacts {
    int menuMode = 1;
    bool canEdit = false;
    const model::ElementRecord* node = nullptr;
    const model::SectionLink* link = nullptr;
    bool additionalHit = false;
    QString additionalTitle; // the file title of the hit's scheme when it has an open database
    std::optional<MapObjectRef> ownObject;
    std::optional<MapObjectRef> mapObject;
    std::optional<MapLayerInfo> mapLayer; // the map's current layer when the user holds its right
    bool opcConnected = false;
    bool metersShown = false;
    bool innerSchemeShown = false;
    bool detailed = false;
    bool highlightShown = false;
    bool closedPolygon = false;
    bool linkClosed = false;
    bool pipelineExists = false;
    // Registry menu: the other ends of the node's links, ordered and without duplicates.
    std::vector<const model::ElementRecord*> neighbours;
    // Registry node menu: the current tool and the pick state it offers.
    int tool = 0;
    int definingCount = 0;
    int pickMode = 1; // 1 trunk line, 2 trunk section
    QString trunkLineName, trunkSectionName, networkName;
    bool pipelineStartHeld = false;
    bool distributionGraph = false; // the node's graph is a distribution network's
    QString connectionNodeText;     // "name" or "kod uzel" of the connection node; empty: none
    bool secondBarShown = false;
    bool networkInfo = false; // a fixed-head node at the node's point
};

ContextMenuKind contextMenuKind(const ContextMenuFacts& facts);
// The items of the menu of `kind` (ids, texts, checks, separators; all enabled).
std::vector<ContextMenuItem> contextMenuItems(const ContextMenuFacts& facts, ContextMenuKind kind);

struct ContextMenu {
    ContextMenuKind kind = ContextMenuKind::None;
    std::vector<ContextMenuItem> items;
};

// The other ends of `node`'s links without duplicates, ordered by node key, at most `limit`.
std::vector<const model::ElementRecord*> neighbourNodes(const model::ElementRecord& node, std::size_t limit);

// An oriented symbol turned by half a turn: the first point and the second
// mirrored through it; none for fewer than two points.
std::optional<dbaccess::MapShape> turnedSymbol(const dbaccess::MapShape& shape);
// The direction of a symbol at `p` along the polyline a, inner..., b: the foot
// F of the perpendicular and F + (b − a) × length / |b − a|; none when a = b.
std::optional<dbaccess::MapShape> alignedSymbol(const dbaccess::MapPoint& p,
                                                const dbaccess::MapShape& polyline,
                                                const dbaccess::MapPoint& a, const dbaccess::MapPoint& b,
                                                double length);
// The two tracked corners of a label box of width w and height h about
// `centre`, turned by `angle` degrees.
std::pair<dbaccess::MapPoint, dbaccess::MapPoint> labelBoxCorners(const dbaccess::MapPoint& centre, double w,
                                                                  double h, double angle);

// The point a label box is placed from: the shape's label point; for a point
// layer its first point moved up (y down) by the box height h.
dbaccess::MapPoint labelAnchor(const dbaccess::MapShape& shape, int layerKind, double h);
// The label whose box, built by labelBoxCorners about anchor + offsets with
// the width and height w × h of a label of `size`, has the corners c1 and c2:
// offsets, angle in degrees and size. The box a label was shown in gives that
// label back.
MapObjectLabel labelFromCorners(const dbaccess::MapPoint& c1, const dbaccess::MapPoint& c2,
                                const dbaccess::MapPoint& anchor, double size, double w, double h);

// The layers whose oriented symbols the valve alignment turns, in order (one twice).
const std::vector<std::string>& alignedLayers();

// The state the view keeps for its menu and the map commands.
struct ContextMenuState {
    std::optional<MapObjectRef> mapObject; // found by the last right click
    std::optional<MapObjectRef> ownObject; // of the own geobase
    model::LinkRef link;                   // the link hit, with the end nearer the click
    std::optional<std::int32_t> actToCopy; // armed by "Копировать Акт"
    // The map object whose points or label box the mouse edits, and the label
    // box it started from: the anchor, the label's size and the box.
    std::optional<MapObjectRef> movedObject;
    dbaccess::MapPoint labelAnchor;
    double labelSize = 1.0, labelWidth = 0, labelHeight = 0;
    dbaccess::MapShape highlight; // the highlighted geobase outline
    std::string highlightLayer;
    QString additionalTitle; // of the additional scheme hit by the last right click
    bool opcConnected = false;
    SchemeMapEditor* editor = nullptr; // not owned; null: no map
};

} // namespace pelta::app
