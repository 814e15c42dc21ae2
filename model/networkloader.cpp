// The network loader of CSchemeModel: node tables into records, element tables
// into links, the scheme-wide values, buildings and texts.

#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <future>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <system_error>
#include <thread>
#include <tuple>

#include "dbaccess/databaseopen.h"
#include "dbaccess/dbfile.h"
#include "dbaccess/shapegeometry.h"
#include "model/consumerschemedata.h"
#include "model/loadprogress.h"
#include "model/networktables.h"
#include "model/readconnection.h"
#include "model/schememodel.h"
#include "model/tablescan.h"
#include "platform/dao/daoexception.h"
#include "platform/dao/database.h"
#include "platform/dao/readahead.h"
#include "platform/dao/tabledef.h"
#include "platform/dao/workspace.h"
#include "platform/text/numtext.h"
#include "platform/text/utf8.h"

namespace pelta::model {

namespace {

// The number after the first character of a generated node name, read as
// "%ld" reads it; false without digits.
bool generatedNumber(std::string_view rest, long& number) {
    std::size_t used = 0;
    number = text::parseLong(rest, &used);
    return used > 0;
}

bool labelHidden(std::string_view podp) {
    return !podp.empty() && podp[0] == '-';
}

bool hasPosition(const ElementRecord* node) {
    return node->position.x != 0.0 || node->position.y != 0.0;
}

// Coordinate text holds numbers separated by blanks and nothing else.
bool isCoordinateText(std::string_view coord) {
    for (const char c : coord) {
        const bool numeric =
            (c >= '0' && c <= '9') || c == '-' || c == '+' || c == '.' || c == 'e' || c == 'E';
        if (!numeric && c != ' ')
            return false;
    }
    return true;
}

std::string rowName(std::string_view table, int nomer) {
    return std::string(table) + ", nomer " + std::to_string(nomer);
}

} // namespace

namespace {
thread_local LoadProgressScope* progressScope = nullptr;
}

LoadProgressScope::LoadProgressScope(std::function<void(int percent)> listener)
    : listener_(std::move(listener)), outer_(progressScope) {
    progressScope = this;
}

LoadProgressScope::~LoadProgressScope() {
    progressScope = outer_;
}

void tellLoadProgress(int percent) {
    if (progressScope && progressScope->listener_)
        progressScope->listener_(percent);
}

namespace {

// A node table read: the first row of each key as its record, in key order,
// and a note on every row, in row order.
struct NodeRowNote {
    ElementRecord* node = nullptr; // in the read's records; null for a key met before in the table
    std::uint64_t hash = 0;        // nodeKeyHash of the node's key
    std::int32_t nomer = -1;
    long number = -1; // of a generated name, -1 none
    std::vector<std::string> messages;
};
struct NodeTableRead {
    CNetworkGraph::NodeMap records;
    std::vector<NodeRowNote> rows;
};

// One row of an element table, read and its end nodes looked up.
struct ElementRow {
    std::int32_t nomer = -1;
    char32_t p1 = kCommonPipe, p2 = kCommonPipe, layingType = U' ';
    bool supplyClosed = false, returnClosed = false, labelOff = false;
    bool skipped = false; // passed over, with `message` when there is one
    bool splitEnd = false;
    std::string kod1, uzel1, kod2, uzel2; // kept until the lookups
    ElementRecord* x = nullptr;
    ElementRecord* v = nullptr;
    // A row common to both pipes between nodes split per pipe: its ends on the supply and the return pipe.
    ElementRecord* supplyEnds[2]{};
    ElementRecord* returnEnds[2]{};
    PipeData data;
    SharedText opc, opc2;
    dbaccess::MapShape shape;
    std::string message;
};

// Between the threads reading the network's tables and the thread building
// the graph from their rows, in the order of the tables.
struct TableHandoff {
    std::mutex mutex;
    std::condition_variable changed;
    bool cancelled = false;   // the build stopped: the reads end
    bool started = false;     // the reads may begin: what they use of the model is read
    bool nodesStored = false; // the element reads may look nodes up
    std::size_t nextRead = 0; // the next read no one took
    std::size_t building = 0; // the element read the builder takes rows of, or the first
    int threadsLeft = 0;      // reading threads not yet ended
};

// The output of one read: a node table's whole or a part of it by row ids,
// the inner schemes' owners, an element table's rows or a part's in chunks.
struct TableRead {
    enum class Kind { Nodes, Owners, Elements };
    Kind kind = Kind::Nodes;
    int table = -1;    // in the node or the element table list
    bool part = false; // of the rows with ids from firstRow to lastRow only, partIndex-th of the table
    std::size_t partIndex = 0;
    std::int64_t firstRow = 0, lastRow = 0;
    bool done = false;
    bool onBuilder = false; // run by the building thread itself: nothing waits for it
    std::exception_ptr failure;
    NodeTableRead nodes;
    std::vector<NodeKey> owners; // of inner schemes, named by rows of the node tables
    std::deque<std::vector<ElementRow>> chunks;
    std::optional<ElementColumns> columns;
};

// Opens the read's selection kept to its part's rows. A part whose rows
// cannot be kept reads the whole table when it is the first, else nothing.
bool openRead(TableScan& scan, const dao::SqlText& statement, const TableRead& read) {
    return read.part ? scan.OpenPart(statement, read.firstRow, read.lastRow, read.partIndex == 0)
                     : scan.Open(statement);
}

// Row-id ranges splitting `table` into parts of at most `rowsPerPart` ids
// (sixteen parts at most), the first and the last open-ended (rows added
// meanwhile are read as one read would); none for a table of one part or none.
std::vector<std::pair<std::int64_t, std::int64_t>>
rowIdParts(const dao::Database& database, std::string_view table, std::int64_t rowsPerPart) {
    constexpr std::uint64_t kMostParts = 16;
    std::pair<std::int64_t, std::int64_t> bounds{1, 0};
    try {
        bounds = database.rowIdBounds(table);
    } catch (const dao::DaoException&) {
        return {};
    }
    if (bounds.first >= bounds.second)
        return {};
    const std::uint64_t span =
        static_cast<std::uint64_t>(bounds.second) - static_cast<std::uint64_t>(bounds.first);
    const std::uint64_t step = static_cast<std::uint64_t>(std::max<std::int64_t>(1, rowsPerPart));
    const std::uint64_t count = std::min(span / step + 1, kMostParts);
    if (count < 2)
        return {};
    const std::uint64_t width = span / count + 1;
    std::vector<std::pair<std::int64_t, std::int64_t>> parts;
    for (std::uint64_t i = 0; i < count; ++i) {
        const auto first = static_cast<std::int64_t>(static_cast<std::uint64_t>(bounds.first) + i * width);
        parts.emplace_back(i == 0 ? std::numeric_limits<std::int64_t>::min() : first,
                           i + 1 == count
                               ? std::numeric_limits<std::int64_t>::max()
                               : static_cast<std::int64_t>(first + static_cast<std::int64_t>(width) - 1));
    }
    return parts;
}

// The reads of one load and the threads that take them.
struct TableReads {
    std::vector<int> nodeTables;
    // The node tables' (a large one in parts), the owners' when the inner
    // schemes are marked, then every element table's (a large one in parts).
    std::vector<TableRead> reads;
    TableHandoff handoff;
    std::vector<std::thread> threads;

    ~TableReads() {
        {
            const std::lock_guard lock(handoff.mutex);
            handoff.cancelled = true;
        }
        handoff.changed.notify_all();
        for (std::thread& thread : threads)
            thread.join();
    }
};

} // namespace

class CSchemeModel::Loader {
public:
    Loader(CSchemeModel& model, const ElementRecord* subnet)
        : model_(model), subnet_(subnet), cursor_(model.schemeDb), graph_(*model.graph) {}

    void ReadSchemeValues();
    void ReadBuildings();
    void ReadTexts();
    // The node tables of `nodeTables` and then every element table are read
    // on threads of their own where the file allows; their connections open
    // from here on. ReadNetworkTables starts the reads and puts their rows
    // into the graph, in that order; `told` after each table with its place
    // in the lists.
    // `markInnerSchemes`: the nodes owning rows of the node tables are marked.
    void PrepareTableReads(std::vector<int> nodeTables, bool markInnerSchemes);
    void ReadNetworkTables(const std::function<void(bool element, int index)>& told);
    void ReadOrificeHomeColumn();
    void EnsureOrganisationRow();
    void ReadSourceNodes();

private:
    // The selection of `table`'s rows for this load over the table's columns
    // that `wanted` names or that the cursor binds by role, in the table's
    // order: a scheme table holds up to a hundred and fifty columns, and each
    // one read costs a conversion per row. All columns when the table cannot
    // be described. `def` gets the table's definition (empty then).
    dao::SqlText SelectOf(dbaccess::CDbFile& cursor, std::string_view table,
                          const std::vector<std::string>& wanted, dao::TableDef& def,
                          bool bySubnet = true) const;
    bool ReadPolyline(dbaccess::CDbFile& cursor, TableScan& scan, int coordColumn, dbaccess::MapShape& shape,
                      std::string& why) const;
    // The reading side: rows into `out`, nothing into the model or the graph.
    void ReadNodeRows(dbaccess::CDbFile& cursor, TableRead& read) const;
    void ReadElementRows(dbaccess::CDbFile& cursor, TableRead& out, TableHandoff& handoff) const;
    void LookUpEnds(int index, ElementRow& row) const;
    // The building side, in row order.
    // The parts of node table `index`, in row order.
    void StoreNodeRows(int index, std::span<TableRead> parts);
    void LinkElementRow(int index, ElementRow& row, double& spanSum, int& spanCount);
    // The keys the node tables' rows name as owners of inner schemes.
    void ReadInnerOwners(dbaccess::CDbFile& cursor, const std::vector<int>& nodeTables,
                         std::vector<NodeKey>& owners) const;
    void RunRead(std::size_t i, dbaccess::CDbFile& cursor);
    void Report(std::string message) { model_.loadMessages.push_back(std::move(message)); }
    // The whole network takes most rows of each table; an inner scheme a few.
    TableScan::Pass Pass() const { return subnet_ ? TableScan::Pass::Forward : TableScan::Pass::WholeTable; }

    CSchemeModel& model_;
    const ElementRecord* subnet_;
    dbaccess::CDbFile cursor_; // a child of the scheme cursor: the document's own recordset stays put
    CNetworkGraph& graph_;
    std::unique_ptr<TableReads> tableReads_; // joined before the cursor goes
};

void CSchemeModel::Loader::ReadSchemeValues() {
    model_.consumptionCode = "kod";
    model_.schemeCode = "kod";
    TableScan scan(cursor_, Pass());
    if (scan.OpenTable("users") && scan.HasRows())
        model_.rights = scan.Flag(scan.Column("right"));
    if (scan.OpenTable("Система теплоснабжения") && scan.HasRows())
        model_.systemName = scan.Text(scan.Column("name_sys"));
    if (scan.OpenTable("Удельные расходы") && scan.HasRows())
        model_.consumptionCode = scan.Text(scan.Column("kodur"));
    if (scan.OpenTable("Расчетная схема") && scan.HasRows())
        model_.schemeCode = scan.Text(scan.Column("kod_rs"));
}

dao::SqlText CSchemeModel::Loader::SelectOf(dbaccess::CDbFile& cursor, std::string_view table,
                                            const std::vector<std::string>& wanted, dao::TableDef& def,
                                            bool bySubnet) const {
    def = dao::TableDef();
    std::vector<std::string> columns;
    if (dao::Database* database = cursor.GetDatabase()) {
        try {
            def = database->tableDef(table);
        } catch (const dao::DaoException&) {
            def = dao::TableDef();
        }
    }
    for (const dao::FieldDef& field : def.fields)
        if (dbaccess::isWellKnownColumnName(field.name) ||
            std::any_of(wanted.begin(), wanted.end(),
                        [&](const std::string& name) { return text::equalNoCase(name, field.name); }))
            columns.push_back(field.name);
    return bySubnet ? selectBySubnet(table, subnet_, columns) : selectColumns(table, columns);
}

void CSchemeModel::Loader::ReadBuildings() {
    model_.buildingMap.clear();
    TableScan scan(cursor_, Pass());
    dao::TableDef def;
    if (!scan.Open(SelectOf(cursor_, "Здание", {"nomer_building", "nomer", "h", "geodz"}, def, false)))
        return;
    int keyColumn = scan.Column("nomer_building");
    if (keyColumn < 0)
        keyColumn = scan.Column("nomer");
    const int heightColumn = scan.Column("h");
    const int groundColumn = scan.Column("geodz");
    for (; !scan.AtEnd(); scan.Next())
        model_.buildingMap[scan.Integer(keyColumn)] =
            Building{scan.Number(heightColumn), scan.Number(groundColumn)};
}

void CSchemeModel::Loader::ReadTexts() {
    model_.texts.clear();
    TableScan scan(cursor_, Pass());
    if (!scan.Open(selectBySubnet("Текст", subnet_)))
        return;
    const int nomerColumn = scan.Column("nomer");
    for (; !scan.AtEnd(); scan.Next()) {
        SchemeText entry;
        entry.nomer = scan.Integer(nomerColumn, -1);
        entry.text = scan.Text(4);
        entry.faceName = scan.Text(5);
        entry.height = scan.Number(6);
        cursor_.GetPoint(entry.x, entry.y, model_.rotation);
        model_.texts.insert(std::move(entry));
    }
}

namespace {

// The columns of a node table whose values a record takes, found once per table.
struct NodeValueColumns {
    NodeValueColumns(const TableScan& scan, int index)
        : NodeValueColumns([&](std::string_view name) { return scan.Column(name); }, index) {}
    // `column` gives the number of a name, -1 when absent.
    NodeValueColumns(const std::function<int(std::string_view)>& column, int index) {
        avtomat = column("pr_avtomat");
        geodz = column("geodz");
        hz = column("hz");
        building = column("nomer_building");
        cxema = column("cxema");
        opc = column("opc");
        opc2 = column("opc2");
        opc3 = column("opc3");
        podp = column("podp");
        supplyPressure = column("pP_fact");
        returnPressure = column("pO_fact");
        sost = column("sost");
        master = column("master");
        kvartal = column("kvartal");
        heating = columnsOf(column, heatingLoadColumns());
        hotWater = columnsOf(column, hotWaterLoadColumns());
        ventilation = columnsOf(column, ventilationLoadColumns());
        design = columnsOf(column, designLoadColumns(index));
        actual = columnsOf(column, designLoadColumns(index), "f_");
    }
    // The names the columns are looked up by.
    static std::vector<std::string> names(int index) {
        std::vector<std::string> all;
        NodeValueColumns(
            [&](std::string_view name) {
                all.emplace_back(name);
                return -1;
            },
            index);
        return all;
    }
    static std::vector<int> columnsOf(const std::function<int(std::string_view)>& column,
                                      std::span<const std::string_view> names, std::string_view prefix = {}) {
        std::vector<int> columns;
        for (std::string_view name : names) {
            const int found = column(std::string(prefix) + std::string(name));
            if (found >= 0)
                columns.push_back(found);
        }
        return columns;
    }
    int avtomat, geodz, hz, building, cxema, opc, opc2, opc3, podp, supplyPressure, returnPressure, sost,
        master, kvartal;
    std::vector<int> heating, hotWater, ventilation, design, actual;
};

double sumOf(const TableScan& scan, const std::vector<int>& columns) {
    double sum = 0.0;
    for (int column : columns)
        sum += scan.Number(column);
    return sum;
}

bool anyNonZero(const TableScan& scan, const std::vector<int>& columns) {
    for (int column : columns)
        if (scan.Number(column) != 0.0)
            return true;
    return false;
}

// The values of the scan's row into the record of node class `index`: all
// but its key, rows, position and kind. A real consumer's scheme type that the
// layout lacks is told through `report`.
void readNodeValues(const TableScan& scan, const NodeValueColumns& columns, int index, ElementRecord& node,
                    const CSchemeModel& model, const std::function<void(const std::string&)>& report) {
    if (index == RealConsumer && columns.cxema >= 0) {
        const std::string cxema = scan.Text(columns.cxema);
        node.cxema = text::cutChars(cxema, 7);
        node.layoutFlagA14 = 0;
        node.layoutFlagOtopln = 0;
        const CConsumerSchemeData* schemes = model.consumerSchemeData;
        if (schemes && schemes->hasTabLayout()) {
            if (const CConsumerSchemeData::TabFlags* flags = schemes->findConsumerTabFlags(cxema)) {
                if (schemes->a14FlagIndex() >= 0)
                    node.layoutFlagA14 = (*flags)[static_cast<std::size_t>(schemes->a14FlagIndex())] != 0;
                if (schemes->otoplnFlagIndex() >= 0)
                    node.layoutFlagOtopln =
                        (*flags)[static_cast<std::size_t>(schemes->otoplnFlagIndex())] != 0;
            } else if (report) {
                report("схема \"" + cxema + "\" не найдена в \"Вспомогат.mdb\"");
            }
        }
    }
    node.opc = scan.Text(columns.opc);
    node.opc2 = scan.Text(columns.opc2);
    node.opc3 = scan.Text(columns.opc3);
    node.labelText = scan.Text(columns.podp);
    node.labelShown = labelHidden(node.labelText) ? 0 : 1;
    node.pP_fact = scan.Number(columns.supplyPressure);
    node.pO_fact = scan.Number(columns.returnPressure);
    node.heatingLoad = sumOf(scan, columns.heating);
    node.hotWaterLoad = sumOf(scan, columns.hotWater);
    node.ventilationLoad = sumOf(scan, columns.ventilation);
    if (columns.sost >= 0) {
        const std::string sost = scan.Text(columns.sost);
        node.switchedOff = !sost.empty() && sost[0] == '*';
    }
    node.pr_avtomat = scan.Pipe(columns.avtomat);
    node.geodz = scan.Number(columns.geodz);
    node.hz = scan.Number(columns.hz);
    if (columns.building >= 0) {
        auto building = model.buildingMap.find(scan.Integer(columns.building, -1));
        if (building != model.buildingMap.end()) {
            node.hz = building->second.h;
            if (building->second.geodz != 0.0)
                node.geodz = building->second.geodz;
        }
    }
    if (index == GeneralConsumer) {
        node.master = scan.Integer(columns.master, node.master);
        node.kvartal = scan.Integer(columns.kvartal, node.kvartal);
    }
    if (index == RealConsumer || index == GeneralConsumer) {
        node.hasDesignLoads = anyNonZero(scan, columns.design);
        node.hasActualLoads = anyNonZero(scan, columns.actual);
    }
}

} // namespace

void CSchemeModel::Loader::ReadNodeRows(dbaccess::CDbFile& cursor, TableRead& read) const {
    const int index = read.table;
    NodeTableRead& out = read.nodes;
    const NodeTableEntry& entry = nodeTableList()[static_cast<std::size_t>(index)];
    TableScan scan(cursor, Pass());
    std::vector<std::string> wanted = NodeValueColumns::names(index);
    wanted.insert(wanted.end(), {"nomer", "kod", "uzel", "pr"});
    dao::TableDef def;
    if (!openRead(scan, SelectOf(cursor, entry.table, wanted, def), read))
        return;
    const int nomerColumn = scan.Column("nomer");
    const int kodColumn = scan.Column("kod");
    const int uzelColumn = scan.Column("uzel");
    const int prColumn = scan.Column("pr");
    const NodeValueColumns columns(scan, index);

    std::string kodHolder, uzelHolder;
    for (; !scan.AtEnd(); scan.Next()) {
        NodeRowNote& note = out.rows.emplace_back();
        const int nomer = scan.Integer(nomerColumn, -1);
        note.nomer = nomer;
        const std::string_view uzel = scan.TextView(uzelColumn, uzelHolder);
        const char32_t kind = scan.Pipe(prColumn);
        const NodeKey key = makeNodeKey(scan.TextView(kodColumn, kodHolder), uzel, kind);
        const auto [stored, fresh] = out.records.try_emplace(key, key);
        if (!fresh) {
            note.messages.push_back(rowName(entry.table, nomer) + ": узел " + describeNodeKey(key) +
                                    " уже загружен из другой строки; строка пропущена");
            continue;
        }
        ElementRecord* node = &stored->second;
        note.node = node;
        note.hash = nodeKeyHash(key);
        if (!uzel.empty()) {
            std::size_t first = 0;
            const char32_t lead = text::decodeUtf8(uzel, first);
            long number = 0;
            if ((lead == U'#' || (lead == U'У' && subnet_)) && generatedNumber(uzel.substr(first), number))
                note.number = number;
        }

        node->hasInnerScheme = (index == RealConsumer || index == GeneralConsumer) ? 1 : 0;
        node->nodeClass = index;
        if (kind == kSupplyPipe || kind == kCommonPipe)
            node->supplyRow = nomer;
        if (kind == kReturnPipe || kind == kCommonPipe)
            node->returnRow = nomer;
        cursor.GetPoint(node->position.x, node->position.y, model_.rotation);
        readNodeValues(scan, columns, index, *node, model_, [&](const std::string& why) {
            note.messages.push_back(rowName(entry.table, nomer) + ": у потребителя " + describeNodeKey(key) +
                                    " " + why);
        });
    }
}

void CSchemeModel::Loader::StoreNodeRows(int index, std::span<TableRead> parts) {
    const NodeTableEntry& entry = nodeTableList()[static_cast<std::size_t>(index)];
    std::size_t count = 0;
    for (const TableRead& part : parts)
        count += part.nodes.records.size();
    std::vector<ElementRecord*> records;
    std::vector<std::uint64_t> hashes;
    std::vector<CNetworkGraph::NodeMap*> batches;
    records.reserve(count);
    hashes.reserve(count);
    for (TableRead& part : parts) {
        batches.push_back(&part.nodes.records);
        for (const NodeRowNote& note : part.nodes.rows)
            if (note.node) {
                records.push_back(note.node);
                hashes.push_back(note.hash);
            }
    }
    std::vector<char> taken;
    graph_.AdoptNodes(batches, records, hashes, taken);
    std::size_t at = 0;
    for (TableRead& part : parts)
        for (NodeRowNote& note : part.nodes.rows) {
            if (note.node && !taken[at++]) {
                Report(rowName(entry.table, note.nomer) + ": узел " + describeNodeKey(note.node->key) +
                       " уже загружен из другой строки; строка пропущена");
                continue;
            }
            for (std::string& message : note.messages)
                Report(std::move(message));
            if (note.node && note.number >= 0)
                model_.lastNodeNumber = std::max<long>(model_.lastNodeNumber, note.number);
        }
}

void CSchemeModel::RereadNodeValues(ElementRecord& node, std::string_view table, std::int32_t row) {
    int index = -1;
    for (std::size_t i = 0; i < nodeTableList().size(); ++i)
        if (nodeTableList()[i].table == table)
            index = static_cast<int>(i);
    dbaccess::CDbFile cursor(schemeDb);
    TableScan scan(cursor);
    dao::SqlText select("SELECT * FROM ");
    select.table(table).sql(" WHERE ").field("nomer").sql(" = ").value(row);
    if (index < 0 || !scan.Open(select) || !scan.HasRows())
        return;
    readNodeValues(scan, NodeValueColumns(scan, index), index, node, *this, nullptr);
}

void CSchemeModel::Loader::ReadInnerOwners(dbaccess::CDbFile& cursor, const std::vector<int>& nodeTables,
                                           std::vector<NodeKey>& owners) const {
    for (const int index : nodeTables) {
        if (index == RealConsumer || index == GeneralConsumer)
            continue;
        dao::SqlText statement("SELECT DISTINCT ");
        const std::string_view table = nodeTableList()[static_cast<std::size_t>(index)].table;
        statement.sql("[kod_p], [uzel_p], [pr_p] FROM ").table(table);
        TableScan scan(cursor, Pass());
        if (!scan.Open(statement))
            continue;
        for (; !scan.AtEnd(); scan.Next())
            owners.push_back(makeNodeKey(scan.Text(0), scan.Text(1), scan.Text(2)));
    }
}

bool CSchemeModel::Loader::ReadPolyline(dbaccess::CDbFile& cursor, TableScan& scan, int coordColumn,
                                        dbaccess::MapShape& shape, std::string& why) const {
    shape.RemoveAll();
    if (cursor.WellKnownColumn(dbaccess::WellKnown::Shape) > 0) {
        if (!cursor.GetShape(shape, model_.rotation) && !cursor.GetGeometryError().empty()) {
            why = cursor.GetGeometryError();
            return false;
        }
    } else if (coordColumn >= 0) {
        const dao::Variant* value = scan.Value(coordColumn);
        if (value && value->kind() == dao::Variant::Kind::Binary) {
            why = "двоичные данные вместо координат";
            return false;
        }
        std::string coord;
        cursor.GetCoordText(coord);
        if (!isCoordinateText(coord)) {
            why = "координаты не читаются";
            return false;
        }
        shape.ParsePoints(coord, model_.rotation);
    }
    for (const dbaccess::MapPoint& p : shape.points) {
        if (!std::isfinite(p.x) || !std::isfinite(p.y)) {
            why = "координаты вне допустимого диапазона";
            shape.RemoveAll();
            return false;
        }
    }
    return true;
}

namespace {
constexpr std::size_t kChunkRows = 1024;
// Chunks a read keeps before the builder takes them, and before the nodes are stored.
constexpr std::size_t kChunksAhead = 4;
// Element reads taken from the one the builder takes rows of on: a part of a
// table is read whole before the builder comes to it.
constexpr std::size_t kElementReadsAhead = 5;
} // namespace

void CSchemeModel::Loader::ReadElementRows(dbaccess::CDbFile& cursor, TableRead& out,
                                           TableHandoff& handoff) const {
    const int index = out.table;
    const ElementTableEntry& entry = elementTableList()[static_cast<std::size_t>(index)];
    // The columns read below (sost through the cursor's state marks); the others are not fetched.
    static constexpr std::string_view kNames[] = {
        "nomer",   "kod1",        "uzel1", "pr1",      "kod2", "uzel2", "pr2",      "coord", "dlina",
        "diametr", "diametr_usl", "tol",   "dru_home", "opc",  "opc2",  "name_typ", "podp"};
    TableScan scan(cursor, Pass());
    dao::TableDef def;
    if (!openRead(scan,
                  SelectOf(cursor, entry.table,
                           std::vector<std::string>(std::begin(kNames), std::end(kNames)), def),
                  out))
        return;
    // Numbers of the table's own columns from 1, as the element windows count them.
    auto oneBased = [&](std::string_view name) {
        if (const dao::FieldDef* field = def.field(name))
            return field->ordinalPosition + 1;
        const int column = def.fields.empty() ? scan.Column(name) : -1;
        return column < 0 ? -1 : column + 1;
    };
    out.columns = ElementColumns{oneBased("sost"), oneBased("diametr"), oneBased("dlina")};
    const int nomerColumn = scan.Column("nomer");
    const int kod1Column = scan.Column("kod1");
    const int uzel1Column = scan.Column("uzel1");
    const int pr1Column = scan.Column("pr1");
    const int kod2Column = scan.Column("kod2");
    const int uzel2Column = scan.Column("uzel2");
    const int pr2Column = scan.Column("pr2");
    const int coordColumn = scan.Column("coord");
    const int dlinaColumn = scan.Column("dlina");
    const int diametrColumn = scan.Column("diametr");
    const int nominalColumn = scan.Column("diametr_usl");
    const int tolColumn = scan.Column("tol");
    const int orificeColumn = scan.Column("dru_home");
    const int opcColumn = scan.Column("opc");
    const int opc2Column = scan.Column("opc2");
    const int layingColumn = scan.Column("name_typ");
    const int podpColumn = scan.Column("podp");
    std::string why;
    std::string holder;

    // Rows wait in `pending` until every node is stored; then each chunk has
    // its ends looked up and goes to the builder, which takes them in order.
    std::vector<ElementRow> chunk;
    std::vector<std::vector<ElementRow>> pending;
    const auto hand = [&](bool last) {
        if (!chunk.empty())
            pending.push_back(std::move(chunk));
        chunk = {};
        {
            std::unique_lock lock(handoff.mutex);
            if (last || pending.size() >= kChunksAhead)
                handoff.changed.wait(lock, [&] { return handoff.nodesStored || handoff.cancelled; });
            if (handoff.cancelled || !handoff.nodesStored)
                return !handoff.cancelled;
        }
        for (std::vector<ElementRow>& rows : pending) {
            for (ElementRow& row : rows)
                LookUpEnds(index, row);
            std::unique_lock lock(handoff.mutex);
            if (!out.onBuilder && !out.part)
                handoff.changed.wait(lock,
                                     [&] { return out.chunks.size() < kChunksAhead || handoff.cancelled; });
            if (handoff.cancelled)
                return false;
            out.chunks.push_back(std::move(rows));
            handoff.changed.notify_all();
        }
        pending.clear();
        return true;
    };

    for (; !scan.AtEnd(); scan.Next()) {
        if (chunk.empty())
            chunk.reserve(kChunkRows);
        ElementRow& row = chunk.emplace_back();
        row.nomer = scan.Integer(nomerColumn, -1);
        row.kod1 = scan.TextView(kod1Column, holder);
        row.uzel1 = scan.TextView(uzel1Column, holder);
        row.kod2 = scan.TextView(kod2Column, holder);
        row.uzel2 = scan.TextView(uzel2Column, holder);
        row.p1 = scan.Pipe(pr1Column);
        row.p2 = scan.Pipe(pr2Column);
        cursor.GetStateMarks(row.supplyClosed, row.returnClosed);
        if (!ReadPolyline(cursor, scan, coordColumn, row.shape, why)) {
            row.skipped = true;
            row.message = rowName(entry.table, row.nomer) + " (" + row.uzel1 + " - " + row.uzel2 +
                          "): повреждена геометрия (" + why + "); элемент пропущен";
        } else {
            const std::string_view laying = scan.TextView(layingColumn, holder);
            row.layingType = laying.empty() ? U' ' : pipeOfText(laying);
            PipeData& data = row.data;
            data.stateMark = 0;
            data.dlina = scan.Number(dlinaColumn);
            data.diametr = scan.Number(diametrColumn);
            data.diametr_usl = scan.Number(nominalColumn);
            data.tol = scan.Number(tolColumn);
            data.dru_home = scan.Number(orificeColumn);
            row.opc = scan.TextView(opcColumn, holder);
            row.opc2 = scan.TextView(opc2Column, holder);
            row.labelOff = labelHidden(scan.TextView(podpColumn, holder));
        }
        if (chunk.size() == kChunkRows && !hand(false))
            return;
    }
    hand(true);
}

void CSchemeModel::Loader::LookUpEnds(int index, ElementRow& row) const {
    if (row.skipped)
        return;
    row.x = graph_.FindNodeAnyPipe(row.kod1, row.uzel1, row.p1);
    row.v = graph_.FindNodeAnyPipe(row.kod2, row.uzel2, row.p2);
    if (!row.x || !row.v) {
        row.skipped = true;
        if (!row.uzel1.empty() && !row.uzel2.empty()) {
            const NodeKey missing =
                row.x ? makeNodeKey(row.kod2, row.uzel2, row.p2) : makeNodeKey(row.kod1, row.uzel1, row.p1);
            row.message = rowName(elementTableList()[static_cast<std::size_t>(index)].table, row.nomer) +
                          " (" + row.uzel1 + " " + pipeText(row.p1) + " - " + row.uzel2 + " " +
                          pipeText(row.p2) + "): нет узла " + describeNodeKey(missing) + "; элемент пропущен";
        }
        return;
    }
    const bool commonEnds = row.x->key.kind == kCommonPipe && row.v->key.kind == kCommonPipe;
    if (row.p1 == kCommonPipe || row.p2 == kCommonPipe || !commonEnds) {
        row.splitEnd = (row.x->supplyRow != row.x->returnRow && row.p1 == kCommonPipe) ||
                       (row.v->supplyRow != row.v->returnRow && row.p2 == kCommonPipe);
        if (row.splitEnd) {
            row.supplyEnds[0] = graph_.FindNodeAnyPipe(row.kod1, row.uzel1, kSupplyPipe);
            row.supplyEnds[1] = graph_.FindNodeAnyPipe(row.kod2, row.uzel2, kSupplyPipe);
            row.returnEnds[0] = graph_.FindNodeAnyPipe(row.kod1, row.uzel1, kReturnPipe);
            row.returnEnds[1] = graph_.FindNodeAnyPipe(row.kod2, row.uzel2, kReturnPipe);
        }
    }
    row.kod1 = {};
    row.uzel1 = {};
    row.kod2 = {};
    row.uzel2 = {};
}

void CSchemeModel::Loader::LinkElementRow(int index, ElementRow& row, double& spanSum, int& spanCount) {
    ElementRecord* const x = row.x;
    ElementRecord* const v = row.v;
    const char32_t p1 = row.p1;
    if (hasPosition(x) && hasPosition(v)) {
        spanSum += dbaccess::distanceMetres(x->position.x, x->position.y, v->position.x, v->position.y);
        ++spanCount;
    }

    auto setData = [&](SectionLink* link, bool supply) {
        link->layingType = row.layingType;
        link->elementIndex = index;
        PipeData& data = supply ? link->supplyData : link->returnData;
        (supply ? link->supplyRow : link->returnRow) = row.nomer;
        const std::uint8_t closed = supply ? row.supplyClosed : row.returnClosed;
        const double flow = data.flow;
        data = row.data;
        data.flow = flow;
        data.stateMark = closed;
        link->opc = row.opc;
        link->opc2 = row.opc2;
        link->labelShown = row.labelOff ? 0 : 1;
    };
    auto setByPipe = [&](SectionLink* link) {
        if (!link)
            return;
        link->layingType = row.layingType;
        link->elementIndex = index;
        if (p1 == kSupplyPipe || p1 == kCommonPipe)
            setData(link, true);
        if (p1 == kReturnPipe || p1 == kCommonPipe)
            setData(link, false);
        link->labelShown = row.labelOff ? 0 : 1;
    };

    const bool commonEnds = x->key.kind == kCommonPipe && v->key.kind == kCommonPipe;
    if (p1 == kCommonPipe || row.p2 == kCommonPipe || !commonEnds) {
        if (row.splitEnd) {
            // A row common to both pipes between nodes split per pipe: one link on each pipe.
            for (const bool supply : {true, false}) {
                ElementRecord* const* ends = supply ? row.supplyEnds : row.returnEnds;
                if (ends[0] && ends[1])
                    if (SectionLink* link = graph_.GetOrAddLinkOfStored(ends[0], ends[1], row.shape, false))
                        setData(link, supply);
            }
        } else {
            setByPipe(graph_.GetOrAddLinkOfStored(x, v, row.shape, true));
        }
    } else {
        // The supply and the return row of one element between common nodes share a link.
        const LinkRef found = CNetworkGraph::FindLinkOfKind(x, v, index);
        SectionLink* link = nullptr;
        if (found && samePoints(found.link->shape.points, row.shape.points))
            link = found.link;
        else
            link = graph_.GetOrAddLinkOfStored(x, v, row.shape, true);
        setByPipe(link);
    }
}

void CSchemeModel::Loader::RunRead(std::size_t i, dbaccess::CDbFile& cursor) {
    TableReads& state = *tableReads_;
    TableRead& read = state.reads[i];
    try {
        switch (read.kind) {
        case TableRead::Kind::Nodes:
            ReadNodeRows(cursor, read);
            break;
        case TableRead::Kind::Owners:
            ReadInnerOwners(cursor, state.nodeTables, read.owners);
            break;
        case TableRead::Kind::Elements:
            ReadElementRows(cursor, read, state.handoff);
            break;
        }
    } catch (...) {
        read.failure = std::current_exception();
    }
    const std::lock_guard lock(state.handoff.mutex);
    read.done = true;
    state.handoff.changed.notify_all();
}

void CSchemeModel::Loader::PrepareTableReads(std::vector<int> nodeTables, bool markInnerSchemes) {
    constexpr int kThreads = 4;
    tableReads_ = std::make_unique<TableReads>();
    TableReads& state = *tableReads_;
    state.nodeTables = std::move(nodeTables);
    TableHandoff& handoff = state.handoff;
    // Each thread reads through a read-only connection of its own, taking the
    // next read no one took. Not where another connection could miss what
    // the model's sees (no file, the file held exclusively, a transaction
    // open on it), nor for an inner scheme's few rows: there, and for the
    // reads no thread takes (no connection opened), the reads run here.
    dao::Database& own = *cursor_.GetDatabase();
    const std::string path = own.path();
    const bool apart =
        !subnet_ && !path.empty() && own.isOpen() && !own.isExclusive() && !own.inTransaction();
    for (const int index : state.nodeTables) {
        const auto parts = apart ? rowIdParts(own, nodeTableList()[static_cast<std::size_t>(index)].table,
                                              networkRowsPerRead)
                                 : std::vector<std::pair<std::int64_t, std::int64_t>>();
        for (std::size_t p = 0; p < std::max<std::size_t>(1, parts.size()); ++p) {
            TableRead& read = state.reads.emplace_back();
            read.table = index;
            if (!parts.empty()) {
                read.part = true;
                read.partIndex = p;
                std::tie(read.firstRow, read.lastRow) = parts[p];
            }
        }
    }
    if (markInnerSchemes)
        state.reads.emplace_back().kind = TableRead::Kind::Owners;
    // Element rows wait for the builder in parts a quarter of a node part's
    // size, a few parts at a time.
    handoff.building = state.reads.size();
    for (std::size_t index = 0; index < elementTableList().size(); ++index) {
        const auto parts = apart ? rowIdParts(own, elementTableList()[index].table, networkRowsPerRead / 4)
                                 : std::vector<std::pair<std::int64_t, std::int64_t>>();
        for (std::size_t p = 0; p < std::max<std::size_t>(1, parts.size()); ++p) {
            TableRead& read = state.reads.emplace_back();
            read.kind = TableRead::Kind::Elements;
            read.table = static_cast<int>(index);
            if (!parts.empty()) {
                read.part = true;
                read.partIndex = p;
                std::tie(read.firstRow, read.lastRow) = parts[p];
            }
        }
    }
    if (!apart)
        return;
    const dbaccess::BuildPolicy policy = cursor_.Policy();
    const auto work = [this, &state, &handoff, path, policy] {
        try {
            ReadConnection connection(path, policy);
            dbaccess::CDbFile& cursor = connection.cursor();
            for (;;) {
                std::size_t i = 0;
                {
                    std::unique_lock lock(handoff.mutex);
                    handoff.changed.wait(lock, [&] {
                        if (handoff.cancelled)
                            return true;
                        const std::size_t next = handoff.nextRead;
                        return handoff.started && (next >= state.reads.size() ||
                                                   state.reads[next].kind != TableRead::Kind::Elements ||
                                                   next < handoff.building + kElementReadsAhead);
                    });
                    if (handoff.cancelled || handoff.nextRead >= state.reads.size())
                        break;
                    i = handoff.nextRead++;
                }
                RunRead(i, cursor);
            }
        } catch (...) {
            // the connection did not open: the reads left run on the model's own
        }
        const std::lock_guard lock(handoff.mutex);
        --handoff.threadsLeft;
        handoff.changed.notify_all();
    };
    for (int t = 0; t < kThreads; ++t) {
        {
            const std::lock_guard lock(handoff.mutex);
            ++handoff.threadsLeft;
        }
        try {
            state.threads.emplace_back(work);
        } catch (const std::system_error&) {
            const std::lock_guard lock(handoff.mutex);
            --handoff.threadsLeft;
            break; // no thread more: those started take the reads
        }
    }
}

void CSchemeModel::Loader::ReadNetworkTables(const std::function<void(bool element, int index)>& told) {
    TableReads& state = *tableReads_;
    TableHandoff& handoff = state.handoff;
    std::vector<TableRead>& reads = state.reads;
    {
        const std::lock_guard lock(handoff.mutex);
        handoff.started = true;
    }
    handoff.changed.notify_all();

    // Waits until read i has something for the builder (`ready`), running it
    // here when no thread is left to take it.
    const auto await = [&](std::size_t i, const std::function<bool()>& ready) {
        std::unique_lock lock(handoff.mutex);
        handoff.changed.wait(lock,
                             [&] { return ready() || (handoff.threadsLeft == 0 && handoff.nextRead == i); });
        if (ready())
            return;
        ++handoff.nextRead;
        reads[i].onBuilder = true;
        lock.unlock();
        RunRead(i, cursor_);
    };

    std::size_t i = 0;
    while (i < reads.size() && reads[i].kind == TableRead::Kind::Nodes) {
        const int table = reads[i].table;
        std::size_t end = i + 1;
        while (end < reads.size() && reads[end].kind == TableRead::Kind::Nodes && reads[end].table == table)
            ++end;
        for (std::size_t part = i; part < end; ++part) {
            await(part, [&] { return reads[part].done; });
            if (reads[part].failure)
                std::rethrow_exception(reads[part].failure);
        }
        StoreNodeRows(table, std::span<TableRead>(reads).subspan(i, end - i));
        for (std::size_t part = i; part < end; ++part)
            reads[part].nodes = NodeTableRead();
        told(false, table);
        i = end;
    }
    // The element reads look up keys and rows only: the inner-scheme marks may follow.
    {
        const std::lock_guard lock(handoff.mutex);
        handoff.nodesStored = true;
    }
    handoff.changed.notify_all();
    for (; i < reads.size() && reads[i].kind == TableRead::Kind::Owners; ++i) {
        await(i, [&] { return reads[i].done; });
        if (reads[i].failure)
            std::rethrow_exception(reads[i].failure);
        for (const NodeKey& key : reads[i].owners)
            if (ElementRecord* owner = graph_.FindNode(key))
                owner->hasInnerScheme = 1;
    }

    double spanSum = 0.0;
    int spanCount = 0;
    for (; i < reads.size(); ++i) {
        const int index = reads[i].table;
        TableRead& read = reads[i];
        {
            const std::lock_guard lock(handoff.mutex);
            handoff.building = i;
        }
        handoff.changed.notify_all();
        for (;;) {
            await(i, [&] { return read.done || !read.chunks.empty(); });
            std::vector<ElementRow> rows;
            {
                const std::lock_guard lock(handoff.mutex);
                if (read.chunks.empty()) // done
                    break;
                rows = std::move(read.chunks.front());
                read.chunks.pop_front();
            }
            handoff.changed.notify_all();
            for (ElementRow& row : rows) {
                if (row.skipped) {
                    if (!row.message.empty())
                        Report(std::move(row.message));
                    continue;
                }
                LinkElementRow(index, row, spanSum, spanCount);
            }
        }
        if (read.failure)
            std::rethrow_exception(read.failure);
        if (read.columns)
            model_.elementColumns[static_cast<std::size_t>(index)] = *read.columns;
        if (i + 1 < reads.size() && reads[i + 1].table == index)
            continue; // a part of the table follows
        if (index == PipeSection && !subnet_ && spanCount != 0)
            model_.averageSpan = spanSum / spanCount;
        spanSum = 0.0;
        spanCount = 0;
        told(true, index);
    }
    tableReads_.reset();
}

void CSchemeModel::Loader::ReadOrificeHomeColumn() {
    TableScan scan(cursor_, Pass());
    model_.orificeHomeColumn = -1;
    if (scan.OpenTable("Диафрагма")) {
        const int column = scan.Column("dru_home");
        model_.orificeHomeColumn = column < 0 ? -1 : column + 1;
    }
}

void CSchemeModel::Loader::EnsureOrganisationRow() {
    dao::Database* database = cursor_.GetDatabase();
    if (!database || database->isReadOnly() || cursor_.IsReadOnly())
        return;
    {
        TableScan scan(cursor_, Pass());
        if (!scan.OpenTable("Организация") || scan.HasRows())
            return;
    }
    // The one write of a load: under the scheme's write lock, in one transaction.
    const fs::RangeLock lock = model_.lockFile_.Lock(model_.writeLockOptions, model_.LockHolderText());
    if (!lock) {
        Report("Строка таблицы \"Организация\" не добавлена: " + lock.error());
        return;
    }
    model_.SyncLockFile();
    try {
        dao::Transaction transaction(database->workspace());
        if (cursor_.OpenRecordset("Организация", false, false) && cursor_.GetRecordCount() == 0) {
            cursor_.AddNew();
            cursor_.Update();
        }
        cursor_.CloseRecordset();
        transaction.commit();
    } catch (const dao::DaoException& e) {
        cursor_.CloseRecordset();
        Report("Строка таблицы \"Организация\" не добавлена: " + e.description());
    }
}

void CSchemeModel::Loader::ReadSourceNodes() {
    TableScan scan(cursor_, Pass());
    dao::SqlText statement("SELECT [kod_ist], [kod], [uzel], [pr] FROM ");
    statement.table("Источник тепла");
    if (!scan.Open(statement))
        return;
    for (; !scan.AtEnd(); scan.Next())
        model_.sourceNodes[scan.Text(0)] = makeNodeKey(scan.Text(1), scan.Text(2), scan.Text(3));
}

void CSchemeModel::addReloadListener(std::weak_ptr<const ReloadListener> listener) {
    reloadListeners_.push_back(std::move(listener));
}

void CSchemeModel::NotifyReloaded() {
    std::erase_if(reloadListeners_, [](const auto& listener) { return listener.expired(); });
    // A listener may add another: walk a copy.
    const auto listeners = reloadListeners_;
    for (const auto& weak : listeners)
        if (const auto listener = weak.lock(); listener && *listener)
            (*listener)();
}

bool CSchemeModel::LoadNetwork(ElementRecord* subnet) {
    // Every way out tells the listeners.
    struct Notify {
        CSchemeModel& model;
        ~Notify() { model.NotifyReloaded(); }
    } notify{*this};
    loadMessages.clear();
    if (schemeDb && !schemeDb->GetDatabasePath().empty())
        lockFile_.Open(schemeDb->GetDatabasePath());
    // The subnet's record may live in the graph about to be cleared: the model
    // keeps its own copy, and currentSubnet points at that.
    std::unique_ptr<ElementRecord> subnetCopy = subnet ? std::make_unique<ElementRecord>(*subnet) : nullptr;
    if (!subnet && wholeGraph_) {
        subnetRecord_.reset();
        currentSubnet = nullptr;
        graph = wholeGraph_.get();
        return true;
    }
    if (subnet) {
        // Never reuse the whole graph for an inner scheme: it is kept meanwhile.
        if (!graph || graph == wholeGraph_.get()) {
            innerGraph_ = std::make_unique<CNetworkGraph>(this);
            graph = innerGraph_.get();
        }
    } else {
        if (!graph) {
            wholeGraph_ = std::make_unique<CNetworkGraph>(this);
            graph = wholeGraph_.get();
        } else if (graph == innerGraph_.get()) {
            wholeGraph_ = std::move(innerGraph_);
        }
    }
    subnetRecord_ = std::move(subnetCopy);
    currentSubnet = subnetRecord_.get();
    graph->Clear();
    if (!schemeDb || !schemeDb->GetDatabase())
        return true;

    const ElementRecord* subnetKey = subnetRecord_.get();
    // The whole network's load tells how far it got: the nodes, then the elements, then the results.
    auto told = [&](int percent) {
        if (!subnetKey)
            tellLoadProgress(percent);
    };
    const int nodeTables = static_cast<int>(nodeTableList().size());
    const int elementTables = static_cast<int>(elementTableList().size());
    // The tables' next page is read on a thread of its own while the rows
    // before it go into the graph; the load's writes are made without it.
    std::optional<dao::ReadAhead> readAhead;
    readAhead.emplace(*schemeDb->GetDatabase());
    Loader loader(*this, subnetKey);
    std::vector<int> nodeTableIndexes;
    if (subnetKey) {
        nodeTableIndexes = {PlainNode, ConnectionNode};
    } else {
        for (int index = 0; index < nodeTables; ++index)
            nodeTableIndexes.push_back(index);
    }
    loader.PrepareTableReads(std::move(nodeTableIndexes), !subnetKey);
    told(0);
    LoadSchemesAndSources();
    loader.ReadSchemeValues();
    loader.ReadBuildings();
    loader.ReadTexts();
    loader.ReadNetworkTables([&](bool element, int index) {
        told(element ? 40 + 40 * (index + 1) / elementTables : 5 + 35 * (index + 1) / nodeTables);
    });
    LoadSpecialNodes(subnetKey);
    loader.ReadOrificeHomeColumn();
    readAhead.reset();
    loader.EnsureOrganisationRow();
    readAhead.emplace(*schemeDb->GetDatabase());
    loader.ReadSourceNodes();
    told(85);
    // The whole network's bounds are found while its results are read: the
    // read changes no place, shape or link.
    std::future<DRect> wholeBounds;
    if (!subnetKey) {
        try {
            wholeBounds = std::async(std::launch::async, [whole = graph] { return whole->Bounds(); });
        } catch (const std::system_error&) {
            // no thread: found after the read
        }
    }
    {
        // The work begun beside the results' read is waited for however the read ends.
        struct Await {
            std::function<void()> done;
            ~Await() {
                if (done)
                    done();
            }
        } beside{networkRead && !subnetKey ? networkRead(*graph) : nullptr};
        LoadResults(subnetKey);
    }
    readAhead.reset();
    told(100);
    // An inner scheme opened while it holds nothing gets the default one, on
    // a scheme that may be written.
    const dao::Database* database = schemeDb->GetDatabase();
    if (subnetKey && graph->nodes().empty() && !database->isReadOnly() && !schemeDb->IsReadOnly())
        FillEmptyInnerScheme(subnetKey);
    bounds = wholeBounds.valid() ? wholeBounds.get() : graph->Bounds();
    return true;
}

bool CSchemeModel::LoadSchemesAndSources() {
    schemeSource.clear();
    schemeShown.clear();
    schemeDistrict.clear();
    sourceCodes.clear();
    if (!schemeDb || !schemeDb->GetDatabase())
        return true;
    dbaccess::CDbFile cursor(schemeDb);
    TableScan scan(cursor, TableScan::Pass::WholeTable);
    if (scan.OpenTable("Расчетная схема")) {
        const int sourceColumn = scan.Column("kod_ist");
        const int codeColumn = scan.Column("kod_rs");
        const int shownColumn = scan.Column("pr_show");
        for (; !scan.AtEnd(); scan.Next()) {
            const std::string code = scan.Text(codeColumn);
            schemeSource[code] = scan.Text(sourceColumn);
            // Files without the column show every scheme.
            schemeShown[code] = shownColumn < 0 ? 1 : scan.Flag(shownColumn);
        }
    }
    if (scan.OpenTable("Источник тепла"))
        for (const int column = scan.Column("kod_ist"); !scan.AtEnd(); scan.Next())
            sourceCodes.insert(scan.Text(column));
    dao::SqlText districts("SELECT [name_rn], [kod_rs] FROM [Район эксплуатации], [Расчетная схема] WHERE "
                           "[Район эксплуатации].[nomer_rn]=[Расчетная схема].[nomer_rn]");
    if (scan.Open(districts))
        for (; !scan.AtEnd(); scan.Next())
            schemeDistrict[scan.Text(1)] = scan.Text(0);
    if (graph) {
        for (auto& [key, node] : graph->nodes()) {
            node.hidden = IsSchemeShown(node.key.kod) ? 0 : 1;
            for (LinkRef ref : linksOf(&node))
                ref.link->hidden = node.hidden;
        }
    }
    return true;
}

} // namespace pelta::model
