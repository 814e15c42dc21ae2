#pragma once
// The working state of one model load, shared by its steps: the run, the
// scheme database, the services, the consumer rows read at the start and
// the terms every reader asks (row placement, consumer-scheme conditions,
// structure graphs). Internal to the load.

#include "engine/calc/characteristics/characteristicinputs.h"
#include "engine/calc/characteristics/runcontextlog.h"
#include "engine/driver/enginerecordset.h"
#include "engine/driver/numbercolumncheck.h"
#include "engine/input/nodekey.h"
#include "engine/load/modelload.h"
#include "engine/load/rowreader.h"
#include "engine/lookups/adapter/characteristiclookupsadapter.h"
#include "engine/results/elementrowreader.h"
#include "engine/run/runcontext.h"
#include "platform/text/texthash.h"

#include <map>

#include <memory>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace pelta::engine {

// A pipe text as the readers see it: empty reads as a blank.
inline std::string pipeText(const std::string& pr) {
    return pr.empty() ? std::string(" ") : pr;
}
inline bool isBlankPipe(std::string_view pr) {
    return firstCharOf(pr) == U' ';
}
inline bool startsWith(std::string_view textValue, std::string_view prefix) {
    return textValue.substr(0, prefix.size()) == prefix;
}

// The columns every one-node row places its node with: nomer, the owner
// triple and the node triple, in that order.
template <class Row> std::vector<typename RowReader<Row>::Column> ownedNodeColumns() {
    return {{"nomer", &Row::nomer}, {"kod_p", &Row::kod_p}, {"uzel_p", &Row::uzel_p}, {"pr_p", &Row::pr_p},
            {"kod", &Row::kod},     {"uzel", &Row::uzel},   {"pr", &Row::pr}};
}
// Position of uzel in that list.
inline constexpr std::size_t kOwnedNodeUzelColumn = 5;

// Calls add(key) for the node of (kod, uzel, pr) behind `prefix` on each pipe
// it stands on: "П" and then "О" for a blank pipe, else its own pipe.
template <class Add>
void onEachPipe(const std::string& prefix, std::string_view kod, std::string_view uzel, std::string_view pr,
                Add add) {
    if (isBlankPipe(pr)) {
        add(prefix + formatNodeName(kod, uzel, U'П'));
        add(prefix + formatNodeName(kod, uzel, U'О'));
    } else {
        add(prefix + formatNodeName(kod, uzel, pr));
    }
}

// The columns of a real consumer's row that the load reads after the
// consumers are in the model.
struct RealConsumerFacts {
    std::string cxema;
    double geodz = 0.0;
    double G_gvop = 0.0, G_gvoo = 0.0;
    double gvs_max = 0.0;
    int a12 = 0;
    bool withdrawn = false; // sost "*"

    explicit RealConsumerFacts(const ConsumerRow& row);
};

class ConsumerParentTest;

class LoadState {
public:
    LoadState(RunContext& run, dao::Database& db, ModelLoadServices& services);

    RunContext& run;
    dao::Database& db;
    ModelLoadServices& services;
    CHeatNetwork& network;
    RunRegistry& registry;
    const EngineOptions& options;
    double outdoorTemperature;
    RunContextLog log;
    CharacteristicContext characteristics;
    ModelLoadResult result;
    // The consumer rows, released once their consumers are in the model.
    std::vector<ConsumerRow> realConsumerRows;
    // What the rest of the load reads of a real consumer, by the key
    // formatNodeName(kod, uzel, " "); a later row with the same key replaces
    // the earlier one. Asked for every row of a consumer's scheme: looked up
    // by hash.
    std::unordered_map<std::string, RealConsumerFacts, text::TextHash, std::equal_to<>> realConsumers;
    // Owner keys of the connection nodes counted in the registry; only a key
    // among them can be a pipe-neutral node of a link end.
    std::unordered_set<std::string> connectionOwners;
    std::vector<ConsumerRow> generalConsumerRows;

    bool regime() const { return options.regimeFlag == 1; }
    bool fixedResistances() const { return options.fixedResistance != 0; }
    bool summer() const { return options.seasonCode != 0; }

    // Opens `rs` read-only and forward-only on the columns `names` that the
    // table has (identifiers from the readers' fixed lists only); counts the
    // table as read. False when the table does not open.
    bool openTable(EngineRecordset& rs, const std::string& table, const std::vector<std::string>& names);
    void countRow(const std::string& table) { ++result.rowsRead[table]; }

    const RealConsumerFacts* findRealConsumer(std::string_view parentKey) const;
    // The consumer-scheme conditions of a row whose parent is the real consumer `parentKey`.
    bool consumerSchemeConditionsHold(std::string_view parentKey) const;
    // "100.1" for a generalised consumer, the cxema of a real one, else empty.
    std::string schemeNumberOfParent(std::string_view parentKey) const;
    // The structure graph of the parent's scheme number; null when none.
    CHeatNetwork* structureGraphOf(std::string_view parentKey) const;
    // Whether (empty kod, uzel, pr) is a connection node of `graph`.
    static bool isConnectionNode(CHeatNetwork& graph, std::string_view uzel, std::string_view pr);

    // "Error !!!! " lines of rows with a blank pipe inside a scheme.
    void reportBlankPipe(std::string_view table, std::string_view tail);
    // Whether the node row (kod, uzel, pr) of `table` inside the scheme of
    // the real consumer `parent` enters the network: the consumer-scheme
    // conditions hold, the scheme has a structure graph and the node is none
    // of its connection nodes. A blank pipe is reported.
    bool admitsConsumerSchemeNode(ConsumerParentTest& parentTest, const std::string& parent,
                                  std::string_view table, const std::string& kod, const std::string& uzel,
                                  const std::string& pr);

    // The atmosphere node, created on first use.
    NetNode& atmosphere();

    // The one-node readers of the element tables, in the order the load calls them.
    void loadThreeWayValves();
    void loadPlainNodes();
    void loadConnectionNodes();
    void loadMakeupNodes();
    void loadDrawOffDevices();
    // The fourteen two-node readers, in their order.
    void loadTwoNodeElements();
    // Fixed heads and virtual pumps; the enclosing network's data (-mn).
    void loadParentNetworkData();
    void loadFixedHeadNodes();

private:
    // The enclosing database of -mn, opened once read-only; null when it does not open.
    dao::Database* enclosingDatabase();
    std::unique_ptr<dao::Database> enclosing_;
    bool enclosingTried_ = false;
};

// What the rows placed by a parent key ask of it, asked once for a run of
// rows with the same parent (the rows of one element's scheme stand
// together): whether it is a generalised or a real consumer's key and, for a
// real consumer, the consumer-scheme conditions, the consumer's facts and
// its scheme's structure graph. The consumers, their marks and the
// structure graphs stay as they are while the element tables are read.
class ConsumerParentTest {
public:
    explicit ConsumerParentTest(const LoadState& load) : load_(load) {}
    bool isGeneral(const std::string& parent) {
        classify(parent);
        return general_;
    }
    bool isReal(const std::string& parent) {
        classify(parent);
        return real_;
    }
    bool schemeConditionsHold(const std::string& parent) {
        return schemeTerms(parent).holds;
    }
    const RealConsumerFacts* consumer(const std::string& parent) {
        return schemeTerms(parent).consumer;
    }
    CHeatNetwork* structureGraph(const std::string& parent) {
        SchemeTerms& terms = schemeTerms(parent);
        if (!terms.graphKnown) {
            terms.graph = load_.structureGraphOf(parent);
            terms.graphKnown = true;
        }
        return terms.graph;
    }

private:
    struct SchemeTerms {
        bool known = false, holds = false, graphKnown = false;
        const RealConsumerFacts* consumer = nullptr;
        CHeatNetwork* graph = nullptr;
    };

    void classify(const std::string& parent) {
        if (known_ && parent == parent_)
            return;
        parent_ = parent;
        known_ = true;
        const unsigned kinds = load_.registry.consumerKindsOf(parent);
        general_ = (kinds & RunRegistry::kGeneralConsumerKey) != 0;
        real_ = (kinds & RunRegistry::kRealConsumerKey) != 0;
        scheme_ = SchemeTerms();
    }
    SchemeTerms& schemeTerms(const std::string& parent) {
        classify(parent);
        if (!scheme_.known) {
            scheme_.known = true;
            scheme_.holds = load_.consumerSchemeConditionsHold(parent);
            scheme_.consumer = load_.findRealConsumer(parent);
        }
        return scheme_;
    }

    const LoadState& load_;
    std::string parent_;
    bool known_ = false, general_ = false, real_ = false;
    SchemeTerms scheme_;
};

// The result writers' rows of a table the load reads, taken in the same pass
// when the load keeps them: the writers' columns are added to the reader's,
// each row is handed over as it is read, and a table read through is noted
// as kept.
class KeptTableRows {
public:
    KeptTableRows(LoadState& load, const std::string& table, std::vector<std::string>& names)
        : load_(load), table_(table) {
        if (load.result.resultRows)
            rows_ = SchemeTableRows::of(table);
        if (rows_)
            names.insert(names.end(), rows_->columnNames().begin(), rows_->columnNames().end());
    }
    void bind(EngineRecordset& rs) {
        if (rows_)
            rows_->bind(rs);
    }
    void read(EngineRecordset& rs) {
        if (rows_)
            rows_->read(rs, *load_.result.resultRows);
    }
    void finish() {
        if (rows_)
            load_.result.resultTablesKept.push_back(table_);
    }

private:
    LoadState& load_;
    std::string table_;
    std::optional<SchemeTableRows> rows_;
};

// Room in `rows` for the rows `rs` can still give, when a bound comes
// cheaply and is plausible: a vector grown row by row moves all its rows each
// time it grows.
template <class Row> void reserveRows(std::vector<Row>& rows, const dao::Recordset& rs) {
    constexpr long kMostReserved = 1L << 20;
    const long most = rs.rowsAtMost();
    if (most <= 0 || most > kMostReserved)
        return; // none, or row ids far apart
    try {
        rows.reserve(rows.size() + static_cast<std::size_t>(most));
    } catch (const std::bad_alloc&) {
        // grown row by row, as without a bound
    }
}

// The rows of the reader's table, in table order: one pass. Empty when the
// table does not open, or when it lacks the column at position `required` of
// the reader's list, which is reported. Rows refused for a number column are
// counted in `refusedRows`.
template <class Row>
std::vector<Row> readTableRows(LoadState& load, const RowReader<Row>& reader,
                               std::optional<std::size_t> required = std::nullopt,
                               int* refusedRows = nullptr) {
    std::vector<Row> rows;
    EngineRecordset rs(load.db, load.run.console());
    std::vector<std::string> names = reader.fieldNames();
    KeptTableRows kept(load, reader.tableName(), names);
    if (!load.openTable(rs, reader.tableName(), names))
        return rows;
    const std::vector<int> columns = reader.bind(rs);
    if (required && columns[*required] == -1) {
        load.run.console() << "В таблице " << reader.tableName() << " нет поля "
                           << reader.fieldNames()[*required] << ": таблица не читается\n";
        return rows;
    }
    kept.bind(rs);
    reserveRows(rows, rs);
    const NumberColumnCheck numberCheck(load.db, reader.tableName(), rs, reader.numberColumns(columns));
    for (; !rs.isEOF(); rs.moveNext()) {
        load.countRow(reader.tableName());
        kept.read(rs);
        if (numberCheck.refuses(rs, load.run.console())) {
            if (refusedRows != nullptr)
                ++*refusedRows;
            continue;
        }
        reader.read(rs, columns, rows.emplace_back());
    }
    kept.finish();
    return rows;
}

} // namespace pelta::engine
