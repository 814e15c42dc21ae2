#pragma once
// The in-memory model of one open scheme database behind one scheme view: the
// database cursor, the graph shown (the whole network or the inner scheme of
// one node), the texts and lookup maps the loader fills, and the lock file
// through which running instances serialise their writes. Everything that
// belongs to one open scheme lives here (the building map, the orifice home
// column, the column numbers of the element tables, the scheme rotation), so
// several schemes can be open at once.
//
// Failures: the loader skips what it cannot read and says why in
// loadMessages (naming the element); it reports no failure to the caller.
// Database exceptions of the one write it makes are caught and reported
// there too. The editing operations write under the write lock in one
// transaction each (SchemeWrite): they return false after telling the user
// why through the prompter (also kept in lastError), and the database is
// then as it was before the operation.

#include <array>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "dbaccess/schemerotation.h"
#include "model/drect.h"
#include "model/elementrecord.h"
#include "model/elementwindows.h"
#include "model/maplayertables.h"
#include "model/networkgraph.h"
#include "model/schemelockfile.h"
#include "model/schemewrite.h"
#include "platform/dao/sqltext.h"
#include "platform/text/codepage.h"

namespace pelta::dbaccess {
class CDbFile;
}
namespace pelta::prompt {
class Prompter;
}

namespace pelta::model {

class CConsumerSchemeData;

// A text label of the scheme (table "Текст").
struct SchemeText {
    std::int32_t nomer = -1;
    std::string faceName;
    double height = 0.0; // world units
    int charSet = 1;
    double x = 0.0;
    double y = 0.0;
    std::string text;
};

// Texts are ordered by position, x first; two texts at one position are one entry.
struct TextPositionLess {
    bool operator()(const SchemeText& a, const SchemeText& b) const {
        return a.x < b.x || (a.x == b.x && a.y < b.y);
    }
};

struct Building {
    double h = 0.0;
    double geodz = 0.0;
};

// Column numbers (1-based, -1 absent) of an element table, refreshed each
// time the loader opens it; other code finds a row's state, diameter and
// length columns through them.
struct ElementColumns {
    int sost = -1;
    int diametr = -1;
    int dlina = -1;
};

// "SELECT [a], [b], ... FROM [table]" over `columns`, all when empty; `table`
// and `columns` must come from the model's fixed lists or the table itself.
dao::SqlText selectColumns(std::string_view table, std::span<const std::string> columns);

// The row selection of a table restricted to the inner scheme of `subnet`
// (kod_p and uzel_p are its code and name, as bound values), or to the rows of
// the network itself when `subnet` is null. `table` must come from the
// model's fixed lists. `columns`, when given, are selected instead of all.
dao::SqlText selectBySubnet(std::string_view table, const ElementRecord* subnet,
                            std::span<const std::string> columns = {});

// True when `key` is the key of `owner` (code and name byte for byte, equal
// kinds); with a null owner, when `key` is the empty key of the top level.
bool isOwnerKey(const ElementRecord* owner, const NodeKey& key);

// Rows of the inner scheme of `owner` that name `oldKey` (a connection node,
// an end of an element) take `newKey`.
void renameInSubnet(SchemeWrite& write, const NodeKey& owner, const NodeKey& oldKey, const NodeKey& newKey);

// Exchanges the ends (kod, uzel, pr 1 and 2) of the rows of `table` and writes
// `coord` (the reversed polyline) into them.
void reverseLinkRowsIn(SchemeWrite& write, std::string_view table, const std::vector<std::int32_t>& rows,
                       const std::string& coord);

// The name with `prefix` before it ("#" stays in front), cut to 10 characters.
std::string prefixNodeName(const std::string& prefix, const std::string& name);
// "UPDATE [table] SET [column] = new WHERE [column] = old" when the table has
// the column; the number of rows changed.
long updateColumnValue(SchemeWrite& write, std::string_view table, std::string_view column,
                       const std::string& oldText, const std::string& newText);

// The length in metres of the line from the reference's node through the
// drawn points to the other end, kept to 0.1 m.
double linkLengthFromCoords(LinkRef link, bool geographic);

// The lengths of the two halves of a line of `length` split where its drawn
// halves measure `firstDrawn` and `secondDrawn`: the first in proportion to
// its drawing, to 0.1 m, the second the rest, so the two add up to `length`
// (halves alike when nothing is drawn).
struct SplitLengths {
    double first = 0, second = 0;
};
SplitLengths splitLengths(double length, double firstDrawn, double secondDrawn);

// |head loss| / flow², 0 for no flow.
double resistanceOf(double headLoss, double flow);
// The kv_s of the standard three-way valve catalogue (table "V3_Клапан
// трехходовой стандартный" of the database at `cataloguePath`) nearest to
// `value`, the first read of equal ones; none when the catalogue does not
// open or is empty.
std::optional<double> nearestStandardKvs(const std::string& cataloguePath, double value);

// True when a row of the node table `table` is named `name` (a bound value).
bool nodeNameExists(dbaccess::CDbFile& cursor, std::string_view table, const std::string& name);

// A text written into a named column of a new line row (converted by the column's type).
struct ColumnText {
    std::string column;
    std::string text;
};

// A node and a line of a default inner scheme.
struct PlannedNode {
    int kind = 0;
    NodeKey key;
    dbaccess::MapPoint position;
};
struct PlannedLink {
    NodeKey from;
    NodeKey to;
    int elementIndex = 0;
    double diameter = 0.0;
    std::vector<ColumnText> pairs;
};

// A point where it lies now and the point where it goes; three of them fit
// the affine transform of TransformCoordinates and ShiftScheme.
struct CoordinatePair {
    dbaccess::MapPoint from;
    dbaccess::MapPoint to;
};
using CoordinatePairs = std::array<CoordinatePair, 3>;

// The working mode of the scheme views; with ObjectCards the element windows
// are the map object cards.
enum class MenuMode : int { Editing = 1, Viewing = 2, Registry = 3, ObjectCards = 4 };

// One value written into a column of the selected rows (SetFieldByDescriptor).
struct FieldDescriptor {
    int tableIndex = 0;
    std::string column;
    dao::Variant value;
    bool elementTable = true; // an index of the element-table list, else of the node-table list
    bool setLabel = false;
    bool labelValue = true;
};

// A table of the node-table list (elementTable false) or of the element-table
// list, by index, for the bulk writers.
struct SelectedRowsTable {
    int tableIndex = 0;
    bool elementTable = false;
};

// An item of the scheme tree under the database's item and the codes under it.
struct SchemeTreeBranch {
    std::string text;
    std::vector<std::string> children;
    bool operator==(const SchemeTreeBranch&) const = default;
};

class CSchemeModel {
public:
    CSchemeModel();
    virtual ~CSchemeModel();
    CSchemeModel(const CSchemeModel&) = delete;
    CSchemeModel& operator=(const CSchemeModel&) = delete;

    // Loading ----------------------------------------------------------------

    // Builds the network of the scheme database on `schemeDb`: the whole
    // network (subnet null) or the inner scheme of `subnet`. Loading the whole
    // network while the whole graph is kept restores it without reading.
    bool LoadNetwork(ElementRecord* subnet);
    bool LoadSchemesAndSources();
    bool LoadSpecialNodes(const ElementRecord* subnet);
    bool ResetResults();
    bool LoadResults(const ElementRecord* subnet);
    // After a run that wrote only result tables: the results read again onto the
    // graph as it stands, every value as a new LoadNetwork would leave it.
    bool ReloadResults();
    // Row ids of a large result table one read covers when the whole
    // network's results are read at once on connections of their own.
    static inline std::int64_t resultRowsPerRead = 32768;
    // Names and kinds of the geobase tables of the PS database (psDatabasePath).
    bool LoadGeobaseNames();
    // Releases the inner-scheme graph; the whole graph stays as wholeGraph.
    bool FreeNetwork();
    // Deletes the kept whole graph, so that the next load reads it afresh.
    bool DeleteSecondGraph();

    // Queries ----------------------------------------------------------------

    bool IsSchemeShown(const std::string& schemeCode) const;
    // What FillSchemeTree puts under the database's item: one item per
    // calculation-scheme code when no heat source is known, otherwise one per
    // heat-source code with the codes of its schemes under it (both in code order).
    std::vector<SchemeTreeBranch> SchemeTreeBranches() const;
    // Drawn to scale: average span above 10 m, or 0 while geobase layers are
    // loaded, or a background map, or fewer than 5 nodes.
    bool IsDetailed(bool geobaseLoaded) const;
    CNetworkGraph* wholeGraph() const { return wholeGraph_.get(); }
    SchemeLockFile& lockFile() { return lockFile_; }

    // Changes ----------------------------------------------------------------

    // Stored at the start of each write; a deleted link also sets lastLinkDeleted.
    void SetChangeKind(ChangeKind kind);
    // All the undo command does: lastLinkDeleted goes back to 0.
    void ClearChangeFlag();
    // Reads the locked bytes of the lock file (right after the lock is
    // taken); false when they cannot be read.
    bool SyncLockFile();

    // Node renaming (every row that names the node follows) -------------------

    // Renames `node` (key `oldKey`) to `newKey` in every table, then moves its
    // record to the new key in the graph.
    bool RenameNode(ElementRecord* node, const NodeKey& oldKey, const NodeKey& newKey);
    // Moves the end `oldEnd` of `link` to `newEnd` (rows of the network
    // itself only), then relinks the graph.
    bool RenameLinkEnd(ElementRecord* oldEnd, ElementRecord* newEnd, LinkRef link);

    // Bulk edits ---------------------------------------------------------------

    // Puts `prefix` before every node name of the scheme database (names cut
    // to 10 characters); refused when two names would become one.
    bool PrefixNodeNames(const std::string& prefix);
    // Writes `text` into `column` of the rows of node class `nodeClass` whose
    // node is selected ("" stores Null).
    bool SetFieldOfSelectedNodes(int nodeClass, const std::string& column, const std::string& text);
    // Writes into `column` of every row of the table (an element-table index,
    // else a node-table index) whose own node or whose link is selected.
    bool SetFieldOfSelectedLinks(int tableIndex, const std::string& column, int value, bool elementTable);
    bool SetFieldOfSelectedRows(int tableIndex, const std::string& column, const std::string& text,
                                bool elementTable, bool setLabel, bool labelValue);
    bool SetFieldByDescriptor(const FieldDescriptor& descriptor);
    // Writes one value into `column` of the selected rows of several tables in
    // one write: a text the column's type refuses in any row leaves every
    // table as it was. Tables lacking the column are skipped.
    bool SetFieldOfSelectedObjects(const std::vector<SelectedRowsTable>& tables, const std::string& column,
                                   const std::string& text, bool setLabel = false, bool labelValue = true);
    bool SetFieldOfSelectedObjects(const std::vector<SelectedRowsTable>& tables, const std::string& column,
                                   const dao::Variant& value);
    // Renames a calculation-scheme code in kod_rs, kod_p, kod, kod1 and kod2 of
    // every table.
    bool RenameSchemeCode(const std::string& oldCode, const std::string& newCode);
    // The scheme database has the structure of the template; the tables that
    // differ go into `differing`.
    bool checkSchemeIntegrity(std::vector<std::string>* differing = nullptr);

    // Creating nodes and lines ------------------------------------------------

    // Writes the owner reference of the cursor's edit buffer: the shown inner
    // scheme's node, or none on the whole network.
    void StampOwner(dbaccess::CDbFile& cursor) const;
    // The next free generated name: "#n" on the whole network, "Уn" inside an
    // inner scheme, passing over numbers a node table already holds.
    std::string NextNodeName();
    // Appends a node row of node class `kind` with `key` at `position` and
    // enters the node into the graph; null (nothing changed) when the key is
    // taken or the write fails.
    ElementRecord* AddNode(int kind, const NodeKey& key, const dbaccess::MapPoint& position);
    // Asks for the kind (or, inside an inner scheme, the pipe), adds a node of
    // the next generated name and opens its window; null when cancelled.
    ElementRecord* PlaceNode(const dbaccess::MapPoint& position);
    // A line from `a` to `b` through `shape`: a pipe section between two
    // common nodes, otherwise of the kind the user chooses. Inside each end
    // with an inner scheme the connection node standing for the other end is
    // found, renamed from a stale one or made, in the same write. Opens the
    // line's window; empty when cancelled or failed.
    LinkRef PlaceLine(ElementRecord* a, ElementRecord* b, const dbaccess::MapShape& shape);
    // A line row of element `elementIndex` between `a` and `b` without points,
    // with `pairs` written into it.
    bool AddLinkBetween(ElementRecord* a, ElementRecord* b, int elementIndex, double diameter,
                        const std::vector<ColumnText>& pairs);
    // A line row of element `elementIndex` for a link of the graph that has
    // none yet, from the reference's node to the other end, with the link's
    // points and `pairs`; the link takes the row. True without change when an
    // end is missing.
    bool AddLinkRecord(LinkRef link, int elementIndex, double diameter, const std::vector<ColumnText>& pairs);
    // Inside `owner` (not a consumer or heat source), the connection node
    // that stands for `neighbour`: true when there is one or a stale one (the
    // user chooses among several) was renamed to it; false when there is none
    // to rename, the choice was cancelled or the write failed.
    bool RetargetConnectionNode(const ElementRecord* owner, const ElementRecord* neighbour);
    // Splits row `row` of the line at point `at` on the segment of the last
    // hit test: the row ends at the node (schemeCode, name, letter) with the
    // points before it (`first`), a copy starts there with the rest
    // (`second`). The length goes to the halves by their drawn lengths (see
    // splitLengths), the local resistances stay with the first. The graph is
    // not changed.
    bool SplitLinkRow(LinkRef link, std::int32_t row, const std::string& name, char32_t letter,
                      const dbaccess::MapPoint& at, dbaccess::MapShape& first, dbaccess::MapShape& second);

    // Separates the common row of a line (of a node) into a row "П" and a
    // row "О"; false when its rows are already separate or the write fails.
    bool SplitLinkCommonRow(SectionLink* link);
    bool SplitNodeCommonRow(ElementRecord* node);
    // Moves the return side of a plain node to `position`: a common node and
    // its common lines are separated first, then the network is read again
    // (earlier record and link pointers are invalid). Other nodes: SaveNodeRows.
    bool MoveReturnNode(ElementRecord* node, const dbaccess::MapPoint& position);
    // Writes the points of the line's return row, separating a common row first.
    bool SetReturnPipeCoord(LinkRef link, const dbaccess::MapShape& shape);
    // Puts a node of the next generated name into the line at `position`
    // (on the segment of the last hit test): each row of the line ends at it
    // and a copy runs on from it.
    bool InsertNodeIntoLink(const dbaccess::MapPoint& position, LinkRef link);
    // Replaces the two common lines of a transit node of equal diameter by one
    // line with their points and summed lengths; the node goes. The line type
    // is asked first: a cancel changes nothing.
    bool JoinLinksAtNode(ElementRecord* node);

    // Deleting, moving and geometry ---------------------------------------------

    // Deletes the node's rows, the rows it owns (its inner scheme and
    // attachments) and its given-head row, then the node; refused for a
    // connection node, nothing for a node without rows. Its links are
    // deleted before by DeleteLink.
    bool DeleteNode(ElementRecord* node);
    // Deletes the line's rows and the link.
    bool DeleteLink(LinkRef link);
    // Deletes the rows the node owns (its inner scheme, draw-off devices and
    // make-up rows); the node and the graph stay.
    bool DeleteConnectedObjects(const ElementRecord* node);
    // The same for each of `owners`, in one write.
    bool DeleteConnectedObjectsOf(const std::vector<NodeKey>& owners);
    // Deletes every selected node with its lines, in one write.
    bool DeleteSelected();
    // Selects the nodes inside the area and the links whose two ends lie inside.
    bool SelectInsideShape(const dbaccess::MapShape& area);
    // Moves the selected nodes of the whole network, with their links, into
    // the inner scheme of a new node of the next generated name placed at the
    // outline's label point. A link with one end outside ends at the new node
    // instead, and one connection node per outside end is made inside it. One
    // write; the graph is not changed (read the network again). Refused inside
    // an inner scheme or without a selected node.
    bool MoveIntoSubnet(const dbaccess::MapShape& outline);
    bool AnyNodeSelected() const;
    // Exchanges the ends of the line's rows and reverses their points (the
    // view reverses the link in the graph).
    bool ReverseLinkRows(LinkRef link);
    // Moves a node: its rows (in the database of the scheme whose graph holds it) and its record.
    bool SaveNodeRows(ElementRecord* node, const dbaccess::MapPoint& position);
    // Moves several nodes of one scheme, and replaces the drawn points of
    // `links` (a line without rows is passed over), in one write: all of them
    // or none; a node without rows is refused with a message.
    bool SaveNodesRows(const std::vector<std::pair<ElementRecord*, dbaccess::MapPoint>>& moves,
                       const std::vector<std::pair<LinkRef, dbaccess::MapShape>>& links = {});
    // Replaces the drawn points of the line's rows and of the link.
    bool SetLinkCoord(LinkRef link, const dbaccess::MapShape& shape);
    // dlina of the line's rows from its drawing (kept to 0.1 m).
    bool SetLengthFromCoords(LinkRef link, bool geographic);
    // A text label at `position` in the font of the profile ("Arial" 10 by
    // default); a text already at that position keeps its entry in `texts`.
    bool AddText(const dbaccess::MapPoint& position, const std::string& text);
    // Deletes the label's row and every entry of `texts` at its position.
    bool DeleteText(const SchemeText& entry);
    // Joins the two pipes of a line into its supply row (pr1, pr2 blank; a
    // line with a return row only keeps that one); the link serves both
    // pipes with it.
    bool MakeLinkCommon(SectionLink* link);
    // The same rows, the link record left as it is (the caller sets it).
    bool MakeLinkCommonCached(SectionLink* link);
    // Moves the shown graph (nodes with both coordinates non-zero, the points
    // of the links that start at them, the texts) by the affine transform
    // that takes each pair's first point onto its second. In memory only;
    // false for pairs that fit no transform.
    bool TransformCoordinates(const CoordinatePairs& pairs);
    // The same transform on the stored network: node positions (both
    // coordinates non-zero), line points and texts of the rows outside inner
    // schemes, in one write. The graph is not changed: the caller reloads.
    bool ShiftScheme(const CoordinatePairs& pairs);

    // Type changes ---------------------------------------------------------------

    // Asks the node kind and changes it; true when nothing was asked to change.
    bool ChangeNodeType(ElementRecord* node);
    // Moves the node's row to the table of `newKind` with its references and
    // the values both kinds share (a real consumer's loads into the load
    // groups of a generalised consumer); a consumer before or after loses its
    // inner scheme. One write: a failure leaves the old row in place.
    bool ChangeNodeKind(ElementRecord* node, int newKind);
    // Asks the line kind and moves the line's row to its table.
    bool ChangeLineType(LinkRef link);
    // Every real consumer of the graph becomes a generalised one, in one write.
    bool RealToGeneralConsumers();

    // Inner schemes -------------------------------------------------------------

    // Draws the default inner scheme of `owner` into the empty graph shown
    // (its inner scheme): connection nodes and hubs with valves, a sized
    // three-way valve scheme, nothing for consumers. False when the graph
    // holds nodes, or the write is refused or fails.
    bool FillEmptyInnerScheme(const ElementRecord* owner);
    // The default inner schemes of `valves` (three-way valve nodes of the
    // current graph) in one write: all of them or, when one is refused, none.
    // Each is drawn into a graph of its own; the flags are left to the caller.
    bool FillMixingNodeSchemes(const std::vector<ElementRecord*>& valves);
    // Deletes the rows of `owner`'s inner scheme and writes its default one, in one write.
    bool RebuildInnerScheme(const ElementRecord& owner);
    bool FillInnerSchemeApart(const ElementRecord& owner);
    bool BuildNodeInnerScheme(const ElementRecord& owner);
    // Refused with a message when A_treb is not between 0 and 1, when the
    // flows show no inlet and outlet, or when the catalogue has no kv_s.
    bool BuildValveInnerScheme(const ElementRecord& owner);
    // Writes the positions of the shown inner scheme's nodes into the
    // equipment template of its scheme number (a real consumer's cxema, else
    // "100.1") in the auxiliary database, in one transaction there. True
    // without change on the whole network.
    bool SaveConsumerScheme();
    // The valves inside real consumers that the template marks as seasonal:
    // those of the first class open and of the second closed when
    // `firstClassOpen`, the reverse when not; one write.
    bool ApplyConsumerValveStates(bool firstClassOpen);
    // Deletes the rows of `table` whose owner (kod_p, uzel_p) is no node of the
    // whole network, or (PurgeOrphanRows) the rows of the network itself whose
    // own node is none; one write each.
    bool PurgeOrphanOwnedRows(std::string_view table);
    bool PurgeOrphanRows(std::string_view table);
    // Brings the inner schemes of the whole network up to date in one write:
    // orphaned element and given-head rows go, generalised consumers lose
    // their inner schemes and real consumers get theirs anew from the
    // template. Refused while an inner scheme is shown.
    bool RepairSchemeFile();

    // Merging --------------------------------------------------------------------

    // Appends the rows of the scheme database at `path` (opened read-only, its
    // password asked when it has one) to this scheme's tables, in one write:
    // all of it or nothing. Left out: result tables ("_OUT"), the temperature
    // graphs, the monthly tables and "Район эксплуатации". Rows keyed by a
    // counter get new keys and the reference columns of the rows appended
    // follow them. Fields and rows the database refuses stay out and are told
    // in one message at the end (mergeMessages). False when the file does not
    // open or the write fails (nothing changed).
    bool MergeSchemeDatabase(const std::string& path);
    std::vector<std::string> mergeMessages;
    // Closed before a merge; null: no map is open.
    MapLayerTables* mapLayers = nullptr;

    // Element windows ----------------------------------------------------------

    // SetChangeKind (element window), then the window; kWindowCancelled without windows.
    int ShowElementWindow(const ElementWindowRequest& request);
    // Opens the node's window on its supply row (else its return row), then
    // brings the outcome back: a new key renames the node everywhere, unless
    // the code is empty or another node holds the key (the row's values from
    // before the window are then written back and the user told); a pump
    // station's name goes to its pump units. The window's end code.
    int EditNode(ElementRecord* node);
    // Opens the window of the line's row (asking the pipe when it has two)
    // and takes back its state marks, lengths, diameters and pipe defaults.
    int EditLink(LinkRef link);
    int EditLinkRow(LinkRef link, std::int32_t row, char32_t pipe);
    // Attaches a given-head, measured-object or make-up row to the node, or
    // deletes it; the node keeps the row's nomer (-1 when none).
    bool AddGivenHeadNode(ElementRecord* node);
    bool AddMeasuredObject(ElementRecord* node);
    bool AddMakeupNode(ElementRecord* node);
    bool DeleteGivenHeadRow(ElementRecord* node);
    bool DeleteMeasuredObjectRow(ElementRecord* node);
    bool DeleteMakeupRow(ElementRecord* node);
    // A heat-meter row for the node with its consumer's and building's
    // address, the consumer marked "У" in pr_uchet; deleting clears the mark.
    bool AddMeterWithBuilding(ElementRecord* node);
    bool DeleteHeatMeterRow(ElementRecord* node);

    // Corrected loads ------------------------------------------------------------

    // In the rows of the selected real (generalised) consumers every corrected
    // load "f_<design>" that is 0 or Null takes the design value; the rows are
    // stamped and the nodes get hasActualLoads. False (nothing written) when
    // the write fails; a table the database lacks writes nothing.
    bool setZeroCorrectedLoadsReal();
    bool setZeroCorrectedLoadsGeneral();

    // Writes ---------------------------------------------------------------------

    // Who this instance is, as written into the lock file while it writes.
    std::string LockHolderText() const;
    // Tells the user `message`, keeps it in lastError; returns false.
    bool Refuse(const std::string& message);
    prompt::Prompter& Prompter() const;
    // Runs `body` in one SchemeWrite and commits. False, after telling the
    // user (`what` failed: why), when the write cannot begin or `body` throws
    // a database error or WriteRefused; the database is then unchanged.
    bool RunWrite(const std::string& what, std::optional<ChangeKind> kind,
                  const std::function<void(SchemeWrite&)>& body);
    // Runs `body` with every RunWrite inside it sharing one SchemeWrite, so
    // they commit together or not at all. `body` returns false when one of
    // its operations was refused; the user is told once, after the rollback.
    bool RunWriteBatch(const std::string& what, std::optional<ChangeKind> kind,
                       const std::function<bool()>& body);
    // One SchemeWrite around `body`, committed when it returns no reason to refuse.
    bool CommitWrite(const std::string& what, std::optional<ChangeKind> kind,
                     const std::function<std::string(SchemeWrite&)>& body);
    // The write of the running batch (null outside one) and its first refusal.
    SchemeWrite* batchWrite = nullptr;
    std::string batchRefusal;

    // Set by the owner before the first load --------------------------------

    dbaccess::CDbFile* schemeDb = nullptr;
    const CConsumerSchemeData* consumerSchemeData = nullptr; // may stay null
    std::string psDatabasePath;                              // "База данных ПС"
    dbaccess::SchemeRotation rotation;
    // How long a write waits for another instance's lock: ten tries a second apart.
    fs::LockOptions writeLockOptions;

    // Filled by the loader ---------------------------------------------------

    CNetworkGraph* graph = nullptr; // shown: wholeGraph, or the inner-scheme graph
    // The node whose inner scheme is shown (the model's copy of the record the
    // load was given); null for the whole network.
    ElementRecord* currentSubnet = nullptr;
    DRect bounds;
    std::string consumptionCode; // kodur
    std::string systemName;      // name_sys
    std::string schemeCode;      // kod_rs
    double defaultDiametr = 1000.0;
    double defaultDiametrUsl = 1000.0;
    double defaultTol = 0.0;
    double averageSpan = 0.0;
    int rights = 1;
    int lastNodeNumber = 0;
    int mapShown = 0;
    std::set<SchemeText, TextPositionLess> texts;
    std::map<std::string, std::string, text::Cp1251Less> schemeDistrict; // kod_rs → name_rn
    std::map<std::string, std::string, text::Cp1251Less> schemeSource;   // kod_rs → kod_ist
    std::map<std::string, int, text::Cp1251Less> schemeShown;            // kod_rs → pr_show
    std::set<std::string, text::Cp1251Less> sourceCodes;
    std::map<std::string, NodeKey, text::Cp1251Less> sourceNodes; // kod_ist → node key
    std::map<std::int32_t, Building> buildingMap;
    int orificeHomeColumn = -1; // dru_home of Диафрагма
    std::array<ElementColumns, 14> elementColumns{};
    // Additional schemes shown in the same view, each with its own graph.
    std::map<std::string, std::unique_ptr<CSchemeModel>, text::Cp1251Less> additionalSchemes;
    // What the last load skipped, one line per element.
    std::vector<std::string> loadMessages;

    // Changes and writes -----------------------------------------------------

    ChangeKind changeKind = ChangeKind::None;
    int lastLinkDeleted = 0;
    NodeKey currentKey; // node whose element window was opened last
    // Asks and tells the user; null: the process's prompter.
    prompt::Prompter* prompter = nullptr;
    // Called before each statement of a write with its number (from 1); an
    // exception it throws fails the write like a database error. Tests use it.
    std::function<void(int statementNumber, const dao::SqlText&)> beforeStatement;
    // Why the last operation was refused or failed.
    std::string lastError;
    // nomer_building of the building under a point of the digital map (0: none); null: no map.
    std::function<std::int32_t(double x, double y)> buildingAtPoint;
    // Told the percentage done while consumers are converted.
    std::function<void(int percent)> conversionProgress;
    // Called by LoadNetwork of the whole network once the graph is read and
    // before its results are: work that only reads the graph's places and
    // links may run on another thread while the results are read. The function
    // it returns (may be null) is called once they are read, also when the
    // read fails, and must wait for that work; it may not throw.
    std::function<std::function<void()>(const CNetworkGraph& graph)> networkRead;
    // Told after every LoadNetwork, once the graph holds the network read
    // again (pointers into the old graph are gone). A listener whose owner
    // dropped it is forgotten.
    using ReloadListener = std::function<void()>;
    void addReloadListener(std::weak_ptr<const ReloadListener> listener);
    // The standard equipment catalogue; empty: "СтандОбор.mdb" of the program folder.
    std::string standardCataloguePath;
    // The element windows; null: none is shown (a window counts as cancelled).
    ElementWindows* elementWindows = nullptr;
    // Set by the scheme view.
    MenuMode menuMode = MenuMode::Editing;
    // The auxiliary database with the consumers' equipment templates; empty:
    // the user's copy of "Вспомогат.mdb", made from the program folder's when
    // it is written first.
    std::string auxiliaryDatabasePath;

private:
    class Loader;
    void NotifyReloaded();
    std::vector<std::weak_ptr<const ReloadListener>> reloadListeners_;
    // Which rows a bulk write takes: those whose node (kod, uzel, pr) is
    // selected, or also those (matched on any pipe) whose link is selected.
    enum class SelectedRowMatch { OwnNode, OwnNodeOrLink };
    // Writes through `writeRow(cursor, column number)` into every row of a
    // listed table that `match` takes.
    template <typename WriteRow>
    bool ForSelectedRows(const std::string& what, const std::vector<std::string_view>& tables,
                         SelectedRowMatch match, const std::string& column, bool setLabel, bool labelValue,
                         WriteRow writeRow);

    bool SetZeroCorrectedLoads(int nodeClass);
    struct InnerSchemePlan {
        std::vector<PlannedNode> nodes;
        std::vector<PlannedLink> links;
    };
    // Writes the planned nodes and links (owned by `owner`) and `alsoWrite`
    // in one write, then enters them into the graph.
    bool WriteInnerScheme(const ElementRecord& owner, const InnerSchemePlan& plan,
                          const std::function<void(SchemeWrite&)>& alsoWrite);
    bool AddAttachment(ElementRecord* node, std::string_view table, std::int32_t ElementRecord::*row);
    bool DeleteAttachment(ElementRecord* node, std::string_view table, std::int32_t ElementRecord::*row);
    // Replaces the node's rows by one row of `newKind`; its nomer.
    std::int32_t MoveNodeRow(SchemeWrite& write, const ElementRecord& node, int newKind);
    // Deletes the rows `owner` owns in the node, element and attachment tables.
    void DeleteConnectedObjects(SchemeWrite& write, const NodeKey& owner);
    // Appends a node row; its nomer.
    std::int32_t AppendNodeRow(SchemeWrite& write, int kind, const NodeKey& key,
                               const dbaccess::MapPoint& position);
    // The line type chosen from the offered kinds; none when cancelled.
    std::optional<int> ChooseLineKind();
    // Replaces row `nomer` of `table` by a copy on the supply pipe and one on
    // the return pipe (both ends of a line row, else the node's own pr).
    std::pair<std::int32_t, std::int32_t> SplitCommonRow(SchemeWrite& write, std::string_view table,
                                                         std::int32_t nomer, bool twoEnds);
    // The node's values (loads, consumer flags and layout, marks, ground, OPC
    // tags) as the loader reads them, from row `row` of `table`.
    void RereadNodeValues(ElementRecord& node, std::string_view table, std::int32_t row);
    // Puts row `row` of `table` back to `values` (every column but nomer).
    void RestoreRow(std::string_view table, std::int32_t row,
                    const std::vector<std::pair<std::string, dao::Variant>>& values);
    // Every row that names `oldKey` (the node `node`) takes `newKey`.
    void RenameNodeRows(SchemeWrite& write, const ElementRecord& node, const NodeKey& oldKey,
                        const NodeKey& newKey);
    // Where a line is split: its first end, the new node and its second end, as drawn.
    struct SplitPlace {
        dbaccess::MapPoint firstEnd, at, secondEnd;
    };
    // Splits row `row` of `table` (see SplitLinkRow) with the new end `key`; the appended row's nomer.
    std::int32_t SplitLinkRowIn(SchemeWrite& write, std::string_view table, std::int32_t row,
                                const NodeKey& key, const SplitPlace& place, dbaccess::MapShape& first,
                                dbaccess::MapShape& second);
    // Joins the line's rows into one (MakeLinkCommon); the row that serves both pipes.
    std::int32_t JoinPipeRows(SchemeWrite& write, const SectionLink& link);
    // The auxiliary database to read templates from.
    std::string AuxiliaryDatabaseToRead() const;
    // Appends a line row from `near` to `far`; its nomer.
    std::int32_t AppendLinkRow(SchemeWrite& write, int elementIndex, const ElementRecord& near,
                               const ElementRecord& far, const dbaccess::MapShape& shape, double diameter,
                               const std::vector<ColumnText>& pairs);
    // One write: `alsoWrite`, then the line row; then the link in the graph.
    SectionLink* CreateLink(ElementRecord* a, ElementRecord* b, int elementIndex,
                            const dbaccess::MapShape& shape, double diameter,
                            const std::vector<ColumnText>& pairs,
                            const std::function<void(SchemeWrite&)>& alsoWrite);
    // A connection node inside `owner` that stands for no linked neighbour (the
    // user chooses among several), to be renamed to `neighbour`; `present`
    // when the owner needs none (it has one for the neighbour, or is a
    // consumer or heat source).
    std::optional<NodeKey> StaleConnectionNode(const ElementRecord& owner, const ElementRecord& neighbour,
                                               bool& present);

    friend class Loader;

    std::unique_ptr<CNetworkGraph> wholeGraph_;
    std::unique_ptr<CNetworkGraph> innerGraph_;
    std::unique_ptr<ElementRecord> subnetRecord_;
    SchemeLockFile lockFile_;
};

} // namespace pelta::model
