/*
 * Builds the heat network of a run from the scheme database, in one fixed sequence driven by
 * loadNetworkModel. Consumer rows are read first, by taps riding on the lookups' own pass, because
 * stations and scheme elements loaded later ask whether their parent is a real or generalised
 * consumer. LoadState carries the shared state through the stages: the network, the registry, the
 * consumer facts and the result. Bad loads and duplicate consumers do not stop the load; their
 * node keys collect in refusedNodeKeys. Source temperatures are applied after the element tables,
 * and only the fixed-head nodes follow them.
 */
#include "engine/load/modelload.h"

#include "engine/driver/enginerecordset.h"
#include "engine/input/nodebalance.h"
#include "engine/input/placedconsumer.h"
#include "engine/load/loadstate.h"
#include "engine/load/rowreader.h"
#include "platform/dao/daoexception.h"
#include "platform/dao/database.h"
#include "platform/dao/recordset.h"
#include "platform/dao/sqltext.h"
#include "platform/dao/tabledef.h"
#include "platform/text/utf8.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <unordered_map>

namespace pelta::engine {

namespace {

// The clamp keeps the cast to HeatLossMethod within 0 to 2 whatever the option holds: a tpMetod of
// 5 becomes 2 and -1 becomes 0. A regimeFlag of 0 selects the throttling run.
CharacteristicOptions characteristicOptions(const EngineOptions& options) {
    CharacteristicOptions result;
    result.throttlingRun = options.regimeFlag == 0;
    result.heatLossMethod = static_cast<HeatLossMethod>(std::clamp(options.tpMetod, 0, 2));
    result.heatLoss4Column = options.trtp;
    return result;
}

// A prefix test, so any text after the mark is ignored: "Д1" counts as "Д". An empty mark is
// turned down explicitly because it is a prefix of every string. An empty value carries no mark.
bool isMark(std::string_view value, std::string_view mark) {
    return startsWith(value, mark) && !mark.empty();
}

using ConsumerReader = RowReader<ConsumerRow>;

// The columns both consumer tables have.
std::vector<ConsumerReader::Column> consumerColumns() {
    return {{"nomer", &ConsumerRow::nomer},   {"sost", &ConsumerRow::sost},
            {"kod_p", &ConsumerRow::kod_p},   {"uzel_p", &ConsumerRow::uzel_p},
            {"pr_p", &ConsumerRow::pr_p},     {"kod", &ConsumerRow::kod},
            {"uzel", &ConsumerRow::uzel},     {"geodz", &ConsumerRow::geodz},
            {"kodtr", &ConsumerRow::kodtr},   {"pr_avar_TP", &ConsumerRow::pr_avar_TP},
            {"prznz", &ConsumerRow::prznz},   {"G_gvop", &ConsumerRow::G_gvop},
            {"G_gvoo", &ConsumerRow::G_gvoo}, {"a12", &ConsumerRow::a12}};
}

// The load columns of a consumer table: the real consumers' names, or the
// generalised consumers' where they differ.
std::vector<ConsumerReader::Column> loadColumns(bool general) {
    // Both name sets fill the same ConsumerRow fields, so the code after the reading need not know
    // the table; the last six names are common to both. Each member listed here must be a double,
    // since checkConsumerLoads takes it out with std::get for that type, which throws on another
    // one.
    return {{general ? "otopl_nco" : "otopln", &ConsumerRow::otopln},
            {general ? "otopl_zco" : "otoplz", &ConsumerRow::otoplz},
            {general ? "ventil_cv" : "ventil", &ConsumerRow::ventil},
            {general ? "gv_pw" : "gvpw", &ConsumerRow::gvpw},
            {general ? "gv_ps" : "gvps", &ConsumerRow::gvps},
            {general ? "gv_sm" : "gvsm", &ConsumerRow::gvsm},
            {general ? "gv_pr" : "gvpr", &ConsumerRow::gvpr},
            {general ? "gv_op" : "gvop", &ConsumerRow::gvop},
            {general ? "gv_oo" : "gvoo", &ConsumerRow::gvoo},
            {"txz", &ConsumerRow::txz},
            {"kondiz", &ConsumerRow::kondiz},
            {"utechp", &ConsumerRow::utechp},
            {"utecho", &ConsumerRow::utecho},
            {"txop", &ConsumerRow::txop},
            {"txoo", &ConsumerRow::txoo}};
}

// The reader is built once, on the first call, and lives until the program ends, so a
// ConsumerRowsTap can keep a reference to it.
const ConsumerReader& realConsumerReader() {
    static const ConsumerReader reader("Потребитель реальный", [] {
        std::vector<ConsumerReader::Column> columns = consumerColumns();
        // Only the real consumers' table is asked for these four columns. In a generalised
        // consumer's row the matching fields keep their initial values.
        columns.insert(columns.end(), {{"cxema", &ConsumerRow::cxema},
                                       {"kodur", &ConsumerRow::kodur},
                                       {"gvs_max", &ConsumerRow::gvs_max},
                                       {"pr_avtomat", &ConsumerRow::pr_avtomat}});
        const std::vector<ConsumerReader::Column> loads = loadColumns(false);
        columns.insert(columns.end(), loads.begin(), loads.end());
        return columns;
    }());
    return reader;
}

const ConsumerReader& generalConsumerReader() {
    static const ConsumerReader reader("Потребитель обобщенный", [] {
        std::vector<ConsumerReader::Column> columns = consumerColumns();
        const std::vector<ConsumerReader::Column> loads = loadColumns(true);
        columns.insert(columns.end(), loads.begin(), loads.end());
        return columns;
    }());
    return reader;
}

// More than the largest heat sources deliver (Gcal/h): no load of one consumer.
constexpr double kLargestLoad = 1e4;

// A negative, infinite or impossibly large load gets a line naming the row;
// an infinite or impossibly large one refuses the consumer's fragment.
void checkConsumerLoads(LoadState& load, const std::string& table, bool general, const ConsumerRow& row) {
    // Goes over the load columns only, each judged by itself, so a row with two bad loads gets two
    // lines and its node keys are pushed twice. For example 12000 is reported and refused, while
    // -5 is reported and the fragment still runs.
    for (const ConsumerReader::Column& column : loadColumns(general)) {
        const double value = row.*std::get<double ConsumerRow::*>(column.member);
        if (std::isfinite(value) && value >= 0.0 && value <= kLargestLoad)
            continue;
        // NaN counts as infinite here, as does minus infinity; the test comes before the sign test
        // below, so minus infinity is reported as not finite rather than as negative.
        const bool infinite = !std::isfinite(value);
        const bool refused = infinite || value > kLargestLoad;
        std::ostream& out = load.run.console();
        out << "Таблица " << table << ", запись nomer " << row.nomer << ": нагрузка " << column.name;
        if (infinite)
            out << " не конечна";
        else if (value < 0.0)
            out << " отрицательна";
        else
            out << " " << value << " больше " << kLargestLoad << " Гкал/ч";
        out << (refused ? ", фрагмент не рассчитывается\n" : "\n");
        // The supply and return keys are formed just as addConsumerNodes forms them, so the
        // refusal names the nodes the consumer will have in the network.
        if (refused)
            for (const char32_t pipe : {U'П', U'О'})
                load.result.refusedNodeKeys.push_back(formatNodeName(row.kod, row.uzel, pipe));
    }
}

// The first row of each consumer node key: its table and nomer.
using ConsumersSeen = std::unordered_map<std::string, std::pair<const std::string*, int>>;

// A second consumer row with the same node key `key`: a line naming both
// rows; the fragment of the node is refused.
bool refuseDuplicateConsumer(LoadState& load, ConsumersSeen& seen, const std::string& table,
                             const ConsumerRow& row, const std::string& key) {
    // try_emplace leaves an existing entry alone, so a third row with the key is also reported
    // against the first one. The map holds a pointer to the table name, which must therefore
    // outlive it. One map serves both tables, so a generalised consumer can clash with a real one.
    const auto [first, inserted] = seen.try_emplace(key, &table, row.nomer);
    if (inserted)
        return false;
    load.run.console() << "Таблица " << table << ", запись nomer " << row.nomer << ": узел "
                       << bracketNodeName(row.kod, row.uzel) << " уже задан записью nomer "
                       << first->second.second << " таблицы " << *first->second.first
                       << ", фрагмент не рассчитывается\n";
    for (const char32_t pipe : {U'П', U'О'})
        load.result.refusedNodeKeys.push_back(formatNodeName(row.kod, row.uzel, pipe));
    return true;
}

// A consumer table's rows as readTableRows takes them, read in the lookups'
// pass over the same table. Any error leaves the rows to readTableRows.
class ConsumerRowsTap : public RowTap {
public:
    ConsumerRowsTap(LoadState& load, const ConsumerReader& reader)
        : load_(load), reader_(reader), names_(reader.fieldNames()), kept_(load, reader.tableName(), names_) {
    }

    std::vector<std::string> columnNames() const override { return names_; }
    void opened(EngineRecordset& rs) override {
        // The entry is made on opening, so a table with no rows still shows in rowsRead with a
        // count of 0.
        load_.result.rowsRead.try_emplace(reader_.tableName(), 0);
        columns_ = reader_.bind(rs);
        kept_.bind(rs);
        reserveRows(rows_, rs);
        // No check of its own for text in a number column: the walker checks
        // every column it opened, the tap's among them, and never hands such
        // a row on.
    }
    void read(EngineRecordset& rs) override {
        // After the first failure the remaining rows are passed over: take() is going to read the
        // table again from the start, so collecting more would be wasted work.
        if (failed_)
            return;
        try {
            load_.countRow(reader_.tableName());
            kept_.read(rs);
            // The new element is added before the reading, so a row that throws leaves a partly
            // filled entry at the end of rows_. failed_ keeps that vector from being handed out.
            reader_.read(rs, columns_, rows_.emplace_back());
        } catch (const dao::DaoException&) {
            failed_ = true; // readTableRows meets it again and reports it its own way
        }
    }
    void finished(bool whole) override {
        // Rows count as complete only if the walker got through the table and no row failed here.
        // If this call does not come, whole_ stays false and take() falls back to its own pass.
        whole_ = whole && !failed_;
        if (whole_)
            kept_.finish();
    }

    // The rows, or readTableRows' own pass when the tap's did not read them all.
    std::vector<ConsumerRow> take() {
        // Call this once: the rows are moved out and the tap keeps none.
        if (whole_)
            return std::move(rows_);
        // The tap may have counted part of the table already; the entry goes so that this partial
        // count does not remain beside the new pass.
        load_.result.rowsRead.erase(reader_.tableName());
        return readTableRows(load_, reader_);
    }

private:
    LoadState& load_;
    const ConsumerReader& reader_;
    // Must stay declared before kept_: members are initialised in declaration order, and kept_ is
    // constructed from these names.
    std::vector<std::string> names_;
    KeptTableRows kept_;
    std::vector<int> columns_;
    std::vector<ConsumerRow> rows_;
    bool failed_ = false;
    bool whole_ = false;
};

// The consumer rows, read once: their keys tell every later reader which
// parent is a consumer.
void readConsumers(LoadState& load, ConsumerRowsTap& real, ConsumerRowsTap& general) {
    // The rows go once the consumers are in the model, before the rest of the
    // load: the spare capacity of their growth is not kept long.
    load.realConsumerRows = real.take();
    load.generalConsumerRows = general.take();
    // Reserving up front avoids rehashing while the keys go in; seen below is sized for both
    // tables because it holds the keys of both.
    load.realConsumers.reserve(load.realConsumerRows.size());
    ConsumersSeen seen;
    seen.reserve(load.realConsumerRows.size() + load.generalConsumerRows.size());
    const std::string& realTable = realConsumerReader().tableName();
    for (std::size_t i = 0; i < load.realConsumerRows.size(); ++i) {
        const ConsumerRow& row = load.realConsumerRows[i];
        checkConsumerLoads(load, realTable, false, row);
        // The blank pipe makes one key for the consumer as a whole, as opposed to the П and О keys
        // of its two nodes. loadRealConsumers looks its sub-network up under the same form.
        std::string key = formatNodeName(row.kod, row.uzel, U' ');
        // Only the registration is skipped for a duplicate: its row stays in realConsumerRows, and
        // the facts kept under the key remain those of the first row.
        if (refuseDuplicateConsumer(load, seen, realTable, row, key))
            continue;
        // Has to come before the next statement, which moves the key away.
        load.registry.registerRealConsumer(key);
        load.realConsumers.insert_or_assign(std::move(key), RealConsumerFacts(row));
    }
    const std::string& generalTable = generalConsumerReader().tableName();
    for (const ConsumerRow& row : load.generalConsumerRows) {
        checkConsumerLoads(load, generalTable, true, row);
        const std::string key = formatNodeName(row.kod, row.uzel, U' ');
        if (!refuseDuplicateConsumer(load, seen, generalTable, row, key))
            load.registry.registerGeneralConsumer(key);
    }
}

// Node references of a row of any element table.
struct PlacementRow {
    int nomer = -1;
    std::string kod, uzel, pr, kod_p, uzel_p, pr_p;
    std::string kod1, uzel1, pr1, kod2, uzel2, pr2;
};

// Sub-networks of the real consumers' heat-substation schemes: every node
// and branch row whose parent is a real consumer, placed in that consumer's
// own network. Only rows inside a scheme are fetched.
void loadSubNetworks(LoadState& load) {
    // A make-up or draw-off node waiting for its kind. The marks are set after all one-node tables
    // are read, because a later table with the same node key overwrites recordNumber; the second
    // pass puts back the number of the marked row.
    struct MarkedNode {
        std::string parent, key;
        int nomer, kind;
    };
    std::vector<MarkedNode> marked;
    for (const char* table : kOneNodeElementTables) {
        dao::Recordset rs(load.db);
        try {
            rs.open("SELECT [nomer], [kod], [uzel], [pr], [kod_p], [uzel_p], [pr_p] FROM [" +
                        std::string(table) + "] WHERE [uzel_p] <> ?",
                    dao::Params{std::string()}, dao::RecordsetType::ForwardOnly);
        } catch (const dao::DaoException&) {
            // A table that cannot be opened is passed over and the remaining ones are still read.
            continue;
        }
        // A kind of 0 means that the table only contributes nodes and leaves no mark for the
        // second pass.
        const int kind = std::string_view(table) == "Узел подпитки"          ? kNodeMakeup
                         : std::string_view(table) == "Водоразборный прибор" ? kNodeDrawOff
                                                                             : 0;
        ConsumerParentTest consumerParent(load);
        for (; !rs.isEOF(); rs.moveNext()) {
            // Values are taken by position in the SELECT list: 0 is nomer, 1 to 3 name the node, 4
            // to 6 its parent. A change to the list must be carried over to these indexes.
            const std::string parent =
                formatNodeName(rs.value(4).toText(), rs.value(5).toText(), pipeText(rs.value(6).toText()));
            if (!consumerParent.isReal(parent))
                continue;
            const std::string key =
                formatNodeName(rs.value(1).toText(), rs.value(2).toText(), pipeText(rs.value(3).toText()));
            NetNode& node = load.registry.subNetwork(parent).FindOrAddNode(key);
            node.recordNumber = rs.value(0).toLong();
            if (kind != 0)
                marked.push_back({parent, key, node.recordNumber, kind});
        }
    }
    // With fixed resistances the sub-networks keep their bare nodes, with neither kinds nor
    // branches.
    if (load.fixedResistances())
        return;
    for (const MarkedNode& m : marked) {
        if (NetNode* node = load.registry.subNetwork(m.parent).FindNode(m.key)) {
            node->kind = m.kind;
            node->recordNumber = m.nomer;
        }
    }
    for (const char* table : kTwoNodeElementTables) {
        dao::Recordset rs(load.db);
        try {
            rs.open(
                "SELECT [kod1], [uzel1], [pr1], [kod2], [uzel2], [pr2], [kod_p], [uzel_p], [pr_p] FROM [" +
                    std::string(table) + "] WHERE [uzel_p] <> ?",
                dao::Params{std::string()}, dao::RecordsetType::ForwardOnly);
        } catch (const dao::DaoException&) {
            continue;
        }
        ConsumerParentTest consumerParent(load);
        for (; !rs.isEOF(); rs.moveNext()) {
            // Here the positions are 0 to 2 for the first end, 3 to 5 for the second and 6 to 8
            // for the parent.
            const std::string parent =
                formatNodeName(rs.value(6).toText(), rs.value(7).toText(), pipeText(rs.value(8).toText()));
            if (!consumerParent.isReal(parent))
                continue;
            CHeatNetwork& sub = load.registry.subNetwork(parent);
            const std::string first =
                formatNodeName(rs.value(0).toText(), rs.value(1).toText(), pipeText(rs.value(2).toText()));
            const std::string second =
                formatNodeName(rs.value(3).toText(), rs.value(4).toText(), pipeText(rs.value(5).toText()));
            // A branch is added only between nodes the one-node tables have already supplied, so
            // those must be read first. A row with an unknown end is dropped and creates no node.
            if (sub.FindNode(first) != nullptr && sub.FindNode(second) != nullptr)
                sub.AddBranch(first, second, false);
        }
    }
}

// Missing temperatures set the thermal error on the run but do not stop the load; the caller goes
// on and adds the consumer's nodes and branch.
void reportMissingDesignTemps(LoadState& load, const ConsumerRow& row) {
    if (load.services.hasDesignTemps(row.kodtr))
        return;
    load.run.console() << "Не заданы расчетные температуры для " << bracketNodeName(row.kod, row.uzel)
                       << "\n";
    load.run.setThermalError();
}

// Gives a consumer its supply (П) and return (О) nodes, both with the elevation and record number
// of the one row.
std::pair<NetNode*, NetNode*> addConsumerNodes(LoadState& load, int kind, const ConsumerRow& row) {
    NetNode& supply = load.registry.addNodeOfKind(kind, formatNodeName(row.kod, row.uzel, U'П'));
    NetNode& ret = load.registry.addNodeOfKind(kind, formatNodeName(row.kod, row.uzel, U'О'));
    for (NetNode* node : {&supply, &ret}) {
        node->elevation = row.geodz;
        node->recordNumber = row.nomer;
    }
    return {&supply, &ret};
}

// Adds two nodes for each row and then decides whether the consumer needs a branch of its own or
// is represented by the sub-network loadSubNetworks built.
void loadRealConsumers(LoadState& load) {
    // The rows go after this pass: each is edited in place.
    for (ConsumerRow& row : load.realConsumerRows) {
        auto [supply, ret] = addConsumerNodes(load, kNodeRealConsumer, row);
        // A consumer placed and never configured stays out of the run (the
        // reading of the consumer table said so): its nodes end its section.
        if (placedWithoutScheme(row))
            continue;
        reportMissingDesignTemps(load, row);
        supply->automated = 0;
        // The А mark also rewrites pr_avar_TP, which the tests below read. A row with "А" and "Н"
        // is thus handled as "Д": emergencyOff is false, and alwaysDirect is true outside summer.
        if (isMark(row.pr_avtomat, "А")) {
            supply->automated = ret->automated = 1;
            row.pr_avar_TP = "Д";
        }
        // True only in a regime run, when the scheme named by cxema is known and a sub-network
        // exists for this very consumer. loadSubNetworks must have run before, or no consumer
        // would pass.
        bool modelled = false;
        if (!row.cxema.empty() && load.regime())
            modelled = load.registry.findNetworkByName(row.cxema) != nullptr &&
                       load.registry.findSubNetwork(formatNodeName(row.kod, row.uzel, U' ')) != nullptr;
        const bool alwaysDirect = isMark(row.pr_avar_TP, "Д") && !load.summer();
        const bool off = isMark(row.prznz, "Н");
        const bool emergencyOff = isMark(row.pr_avar_TP, "Н");
        const bool emergencyOn = isMark(row.pr_avar_TP, "С");
        // A modelled consumer with none of these marks gets no branch here. Fixed resistances or
        // any one of the marks bring the branch back even though a sub-network exists.
        if (!modelled || load.fixedResistances() || off || alwaysDirect || emergencyOff || emergencyOn) {
            // The С mark outweighs the others: in a regime run prznz "Н" alone gives false, but
            // with pr_avar_TP "С" it gives true. Outside a regime run the result is false for
            // every row.
            const bool resistanceMode =
                load.regime() && ((!off && !alwaysDirect && !emergencyOff) || emergencyOn);
            load.services.addRealConsumerBranch(row, resistanceMode, load.outdoorTemperature);
        }
    }
}

// Unlike a real consumer, each row here gets a branch, and С has no special effect: prznz "Н"
// gives false for resistanceMode even beside pr_avar_TP "С".
void loadGeneralConsumers(LoadState& load) {
    for (const ConsumerRow& row : load.generalConsumerRows) {
        reportMissingDesignTemps(load, row);
        addConsumerNodes(load, kNodeGeneralConsumer, row);
        const bool resistanceMode = load.regime() && !isMark(row.prznz, "Н") &&
                                    !isMark(row.pr_avar_TP, "Н") &&
                                    !(isMark(row.pr_avar_TP, "Д") && !load.summer());
        load.services.addGeneralConsumerBranch(row, resistanceMode, load.outdoorTemperature);
    }
}

// A row of "Источник тепла" or "Насосная станция".
struct StationRow {
    int nomer = -1;
    std::string kod, uzel, pr, kod_p, uzel_p, pr_p, kod_ist;
    double geodz = 0.0;
};

// Ties a source's code to its node names until applySourceTemperatures runs, after the station
// rows themselves are gone.
struct SourceOfNode {
    std::string kod, uzel, kod_ist;
};

// Heat sources (kind 6) and pump stations (kind 12); the sources' codes are
// kept for the supply temperatures.
void loadStations(LoadState& load, const RowReader<StationRow>& reader, int kind,
                  std::vector<SourceOfNode>* sources) {
    const std::string& table = reader.tableName();
    ConsumerParentTest consumerParent(load);
    for (StationRow row : readTableRows(load, reader)) {
        row.pr = pipeText(row.pr);
        // Collected before the parent tests, so a source that is skipped further down is listed
        // too; applySourceTemperatures passes over those without a supply node.
        if (sources != nullptr)
            sources->push_back({row.kod, row.uzel, row.kod_ist});
        // Reuses a node already present under the key, in which case kind, number and elevation
        // are overwritten by this row.
        auto add = [&](const std::string& key) -> NetNode& {
            NetNode& node = load.network.FindOrAddNode(key);
            node.kind = kind;
            node.recordNumber = row.nomer;
            node.elevation = row.geodz;
            return node;
        };
        // A row without a parent node belongs to the outer network and goes in under its plain
        // name.
        if (row.uzel_p.empty()) {
            onEachPipe({}, row.kod, row.uzel, row.pr, add);
            continue;
        }
        const std::string parent = formatNodeName(row.kod_p, row.uzel_p, pipeText(row.pr_p));
        // The parent's prefix keeps elements with the same name under different parents apart.
        const std::string elementKey =
            parentElementKey(row.kod_p, row.uzel_p, row.pr_p) + formatNodeName(row.kod, row.uzel, row.pr);
        // Stations inside a generalised consumer are left out of the network.
        if (consumerParent.isGeneral(parent))
            continue;
        if (consumerParent.isReal(parent)) {
            if (!load.admitsConsumerSchemeNode(consumerParent, parent, table, row.kod, row.uzel, row.pr))
                continue;
            NetNode& node = add(elementKey);
            // Inside a consumer's scheme the consumer's elevation replaces the station's own
            // geodz, so the whole scheme lies at one height.
            if (const RealConsumerFacts* consumer = consumerParent.consumer(parent))
                node.elevation = consumer->geodz;
            continue;
        }
        NetNode& node = add(elementKey);
        // For any other parent the elevation comes from the parent's supply node. If that node is
        // not in the network at this point, the row's geodz stands.
        if (const NetNode* owner = load.network.FindNode(formatNodeName(row.kod_p, row.uzel_p, U'П')))
            node.elevation = owner->elevation;
    }
}

// Sets the supply node temperature of each source and records the links between codes and nodes in
// both directions. The lookup is by the П key only.
void applySourceTemperatures(LoadState& load, const std::vector<SourceOfNode>& sources) {
    load.result.sourceSupplyNodes.clear();
    load.result.sourceCodes.clear();
    for (const SourceOfNode& source : sources) {
        const std::string key = formatNodeName(source.kod, source.uzel, U'П');
        NetNode* supply = load.network.FindNode(key);
        if (supply == nullptr)
            continue;
        // Without a graph value, -300.0 is handed to sourceTemperature in its place, so that
        // function decides the final figure in both cases.
        const auto graph = load.services.supplyTemperatureAt(source.kod_ist, load.outdoorTemperature);
        load.network.setTemperature(*supply,
                                    load.options.sourceTemperature(source.kod_ist, graph.value_or(-300.0)));
        // Restores the source kind: a pump station row with the same key is loaded after the
        // sources and would have put its own kind there.
        supply->kind = kNodeHeatSource;
        // Two nodes sharing one kod_ist leave the later one in this map, while sourceCodes, keyed
        // by node, keeps both.
        load.result.sourceSupplyNodes[source.kod_ist] = key;
        load.result.sourceCodes[key] = source.kod_ist;
    }
}

} // namespace

// Dereferences the registry's network, so that pointer must not be null; loadNetworkModel checks
// it before constructing the state.
LoadState::LoadState(RunContext& run, dao::Database& db, ModelLoadServices& services)
    : run(run), db(db), services(services), network(*run.registry.network), registry(run.registry),
      options(run.options), outdoorTemperature(run.options.outdoorTemperature),
      log(run), characteristics{services.lookups(), log, characteristicOptions(run.options),
                                run.registry.network} {}

bool LoadState::openTable(EngineRecordset& rs, const std::string& table,
                          const std::vector<std::string>& names) {
    // A table that fails to open gets no entry in rowsRead, which tells it apart from an empty one
    // with a count of 0. try_emplace leaves a count from an earlier opening as it is.
    if (!openColumnsReadOnly(db, rs, table, names))
        return false;
    result.rowsRead.try_emplace(table, 0);
    return true;
}

// Holds the few values still needed once the consumer rows are released partway through the load.
// A sost beginning with "*" marks the consumer as withdrawn.
RealConsumerFacts::RealConsumerFacts(const ConsumerRow& row)
    : cxema(row.cxema), geodz(row.geodz), G_gvop(row.G_gvop), G_gvoo(row.G_gvoo), gvs_max(row.gvs_max),
      a12(row.a12), withdrawn(isMark(row.sost, "*")) {}

const RealConsumerFacts* LoadState::findRealConsumer(std::string_view parentKey) const {
    const auto it = realConsumers.find(parentKey);
    return it == realConsumers.end() ? nullptr : &it->second;
}

// Scheme elements count only in a regime run without fixed resistances and under a parent with no
// consumer mark. A parent that is not a known real consumer passes the last test, since it cannot
// be withdrawn.
bool LoadState::consumerSchemeConditionsHold(std::string_view parentKey) const {
    if (registry.consumerMarkOfParent(parentKey) != 0 || !regime() || fixedResistances())
        return false;
    const RealConsumerFacts* consumer = findRealConsumer(parentKey);
    return consumer == nullptr || !consumer->withdrawn;
}

// A real consumer answers with its own cxema even when that is empty; generalised consumers share
// scheme "100.1". Any other parent gives an empty name.
std::string LoadState::schemeNumberOfParent(std::string_view parentKey) const {
    if (const RealConsumerFacts* consumer = findRealConsumer(parentKey))
        return consumer->cxema;
    if (registry.isGeneralConsumerKey(parentKey))
        return "100.1";
    return {};
}

CHeatNetwork* LoadState::structureGraphOf(std::string_view parentKey) const {
    return registry.findNetworkByName(schemeNumberOfParent(parentKey));
}

bool LoadState::isConnectionNode(CHeatNetwork& graph, std::string_view uzel, std::string_view pr) {
    // Structure graph nodes are looked up with an empty network code, so only uzel and pipe take
    // part. A node the graph lacks has role 0 and is not a connection node.
    return structureNodeRole(graph, graph.FindNode(formatNodeName("", uzel, pr))) != 0;
}

void LoadState::reportBlankPipe(std::string_view table, std::string_view tail) {
    run.console() << "Error !!!! " << table << " " << tail << "\n";
}

bool LoadState::admitsConsumerSchemeNode(ConsumerParentTest& parentTest, const std::string& parent,
                                         std::string_view table, const std::string& kod,
                                         const std::string& uzel, const std::string& pr) {
    // Comes first so that runs which do not use the consumer's scheme print nothing about its
    // blank pipes.
    if (!parentTest.schemeConditionsHold(parent))
        return false;
    // A blank pipe is only reported; the node can still be admitted. The refusals below are for a
    // parent without a structure graph and for connection nodes.
    if (isBlankPipe(pr))
        reportBlankPipe(table, kod + " " + uzel + " " + pr);
    CHeatNetwork* graph = parentTest.structureGraph(parent);
    return graph != nullptr && !isConnectionNode(*graph, uzel, pr);
}

// Can be called repeatedly: it finds the existing node by its key and only adds one when there is
// none.
NetNode& LoadState::atmosphere() {
    NetNode& node = network.FindOrAddNode(atmosphereNodeKey());
    node.kind = kNodeAtmosphere;
    registry.atmosphereNode = &node;
    return node;
}

// Returns 1 for a node at the relevant end of a code 7 or 8 branch, 2 for a node known by its
// number or own code, and 0 for the rest, including null. The branches are examined first, so 1
// wins over 2.
int structureNodeRole(const CHeatNetwork& graph, const NetNode* node) {
    if (node == nullptr)
        return 0;
    for (BranchLink link = node->incident; link; link = link.next()) {
        // Direction matters: a code 7 branch from A to B gives the role to A, a code 8 branch from
        // A to B gives it to B.
        const int code = link.branch()->elementCode();
        if ((code == 7 && !link.atSecondEnd()) || (code == 8 && link.atSecondEnd()))
            return 1;
    }
    // Trailing blanks in the uzel part of the key would defeat the comparison, hence the trim.
    if (text::trimRight(splitNodeKey(node->Key()).uzel) == "500101" || graph.elementCode(*node) == 85)
        return 2;
    return 0;
}

ModelLoadResult loadNetworkModel(RunContext& run, dao::Database& scheme, ModelLoadServices& services) {
    // Tested before anything is cleared, so a refused call leaves the run's registries as they
    // were.
    if (run.registry.network == nullptr)
        throw std::invalid_argument("model load without the run's network");
    run.registry.clearModelRegistries();
    // Not every run calls atmosphere() below, so a pointer left from an earlier load has to go
    // here.
    run.registry.atmosphereNode = nullptr;
    LoadState load(run, scheme, services);
    if (services.keepsResultRows())
        load.result.resultRows = std::make_shared<SchemeResultRows>();
    if (run.options.drossYes != 0)
        services.writeBackConsumers(scheme);
    services.loadReferenceObjects(scheme);
    load.loadParentNetworkData();
    // Both taps must outlive loadConsumers, which gets their addresses, and readConsumers, which
    // takes their rows.
    ConsumerRowsTap realTap(load, realConsumerReader());
    ConsumerRowsTap generalTap(load, generalConsumerReader());
    services.loadConsumers(scheme, load.outdoorTemperature, {&realTap, &generalTap});
    readConsumers(load, realTap, generalTap);
    // A fatal error ends the load before any consumer, station or element table row is put into
    // the network; the result still carries what was gathered so far, with the flag set.
    if (run.isFatalError()) {
        load.result.stoppedOnFatalError = true;
        return std::move(load.result);
    }
    // Only rows inside a real consumer's scheme enter a sub-network.
    if (load.regime() && !load.realConsumerRows.empty())
        loadSubNetworks(load);
    // Placed ahead of the consumers so that registry.atmosphereNode is set when the services add
    // their branches.
    if (load.regime() || load.fixedResistances())
        load.atmosphere();
    loadRealConsumers(load);
    loadGeneralConsumers(load);
    // The rows are in the model now; their memory goes before the nodes and
    // branches of the rest of the load come.
    std::vector<ConsumerRow>().swap(load.realConsumerRows);
    // Swapping with a temporary frees the storage, which clear() would keep. The RealConsumerFacts
    // stay for the later stages.
    std::vector<ConsumerRow>().swap(load.generalConsumerRows);

    std::vector<RowReader<StationRow>::Column> stationColumns = ownedNodeColumns<StationRow>();
    stationColumns.push_back({"geodz", &StationRow::geodz});
    static const RowReader<StationRow> stationReader("Насосная станция", stationColumns);
    // Added only after stationReader is built, because just the source table is read with kod_ist.
    // Both readers are static, so later loads reuse them.
    stationColumns.push_back({"kod_ist", &StationRow::kod_ist});
    static const RowReader<StationRow> sourceReader("Источник тепла", stationColumns);
    std::vector<SourceOfNode> sources;
    loadStations(load, sourceReader, kNodeHeatSource, &sources);
    loadStations(load, stationReader, kNodePumpStation, nullptr);

    load.loadThreeWayValves();
    load.loadPlainNodes();
    load.loadConnectionNodes();
    load.loadMakeupNodes();
    load.loadDrawOffDevices();
    load.loadTwoNodeElements();

    // Follows the element tables so that the source kind and temperature are set over whatever
    // those stages left on the supply nodes.
    applySourceTemperatures(load, sources);
    load.loadFixedHeadNodes();
    // The result is a member of a local object, so a plain return would copy it; the explicit move
    // avoids that.
    return std::move(load.result);
}

} // namespace pelta::engine
