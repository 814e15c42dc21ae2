#pragma once
// The selected part of the network as browsable tables: the selection copied
// into a working graph, its links merged into route sections (chains of links
// through plain nodes with two links), the pipe sizes of the route sections
// as the table "Трубы" of the scratch database vyd.mdb and as a workbook, and
// the trunk line of "Магистрали" that holds a node.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "dbaccess/mapshape.h"
#include "model/elementrecord.h"

namespace pelta::dao {
class Database;
}
namespace pelta::model {
class CNetworkGraph;
struct SectionLink;
} // namespace pelta::model

namespace pelta::exchange {

class CExcelAutomation;

// The element-table index a route section carries.
inline constexpr int kRouteSectionIndex = 999;

// Copies the selected nodes (their records without links) and the selected
// links between them from `graph` into `work`; the copied links are not selected.
void copySelection(model::CNetworkGraph& graph, model::CNetworkGraph& work);

// Running number (from 1) → the links of that route section in walk order.
using RouteSections = std::map<int, std::vector<model::SectionLink*>>;

// Adds to `work` a route section (index kRouteSectionIndex, its number in
// supplyRow) for every chain of links walked depth-first from `start`: a
// chain ends at a node with a node kind or without exactly two links.
void buildRouteSections(model::CNetworkGraph& work, model::ElementRecord* start, RouteSections& sections);

// One row of "Трубы": a route section's row names its ends and the summed
// lengths; the rows after it give each run of equal sizes with its lengths.
struct RoutePipeRow {
    std::string uzel1, uzel2;
    bool sizes = false; // a size row: diameters and wall thicknesses are set
    double diamP = 0.0, dlinaP = 0.0, tolP = 0.0;
    double diamO = 0.0, dlinaO = 0.0, tolO = 0.0;
};

// The rows of the route sections of the selection of `graph` from `start`
// (a selected node of `graph`); empty when `start` is not selected.
std::vector<RoutePipeRow> routeSectionPipeRows(model::CNetworkGraph& graph,
                                               const model::ElementRecord& start);

// The table name of the route-section pipes in vyd.mdb.
inline constexpr const char* kRoutePipeTable = "Трубы";
// The query the table window shows "Трубы" with.
std::string routePipeTableQuery();

// Recreates "Трубы" in `vyd` with `rows`, all or nothing. False with
// `error` set when the database refuses; the old table then stays.
bool writeRouteSectionPipeTable(dao::Database& vyd, const std::vector<RoutePipeRow>& rows,
                                std::string& error);

// The rows into the active sheet of `link`: a heading row with the column
// titles of the table window, then one row per entry (empty cells where a
// row has no value).
void writeRouteSectionWorkbook(CExcelAutomation& link, const std::vector<RoutePipeRow>& rows);

// Recreates VYD (kod, uzel, nom) in `vyd` with the keys of the selected nodes
// of `graph` in key order, all or nothing; nom stays empty. False with
// `error` set when the database refuses; the old table then stays.
bool writeSelectedNodesVyd(dao::Database& vyd, const model::CNetworkGraph& graph, std::string& error);
// The query of the rows of node-kind table `table` whose kod and uzel are in
// VYD of the database at `vydPath`; empty when the path cannot be named in a query.
std::string selectedKindQuery(const std::string& table, const std::string& vydPath);

// The first node of the first row of "Магистрали" in `ps` whose trunk line
// (paths between consecutive found nodes of kod1/uzel1 … kod8/uzel8) selects
// `node` in `graph`; null when none does (the graph's marks are then cleared).
model::ElementRecord* findTrunkLineOfNode(dao::Database& ps, model::CNetworkGraph& graph,
                                          const model::ElementRecord* node);

// The extent of the selected nodes of `graph` (x not 0) and of the points of
// their selected links' polylines, widened into `extent`; false when no point
// was taken from this graph.
bool widenSelectionExtent(const model::CNetworkGraph& graph, std::optional<dbaccess::MapBounds>& extent);

// The objects of one map layer as the search over the selection reads them,
// numbered 1 … count().
class SelectionObjectLayer {
public:
    virtual ~SelectionObjectLayer() = default;
    virtual int count() = 0;
    virtual dbaccess::MapBounds extent(int n) = 0;
    // False when the shape cannot be read.
    virtual bool shape(int n, dbaccess::MapShape& out) = 0;
    virtual std::int32_t id(int n) = 0;
    virtual void markSelected(int n) = 0;
};

// The ids, in object order and each once, of the objects whose extent meets
// `extent` (borders included) and whose first point lies closer than
// `tolerance` to a link of `work` (the copied selection); each found object is
// marked selected in the layer.
std::vector<std::int32_t> findObjectsOnSelection(SelectionObjectLayer& layer,
                                                 const model::CNetworkGraph& work,
                                                 const dbaccess::MapBounds& extent, double tolerance);

// Recreates VYD (nom) in `vyd` with one row per id, all or nothing. False
// with `error` set when the database refuses; the old table then stays.
bool writeObjectIdsVyd(dao::Database& vyd, const std::vector<std::int32_t>& ids, std::string& error);
// The rows of map table `table` whose ID is in VYD of the database at
// `vydPath`; empty when a name cannot stand in brackets.
std::string objectsOnSelectionQuery(const std::string& table, const std::string& vydPath);

// "<kod> <uzel>" of a record.
std::string formatNodeKey(const model::ElementRecord& record);

} // namespace pelta::exchange
