/*
 * Reads the registry tables of the PS database into maps keyed by an integer code and finds the
 * trunk line or section that covers a node of a loaded scheme. A load empties its map, turns each
 * row into an entry by way of scanRows and records a failure in problems_. The element lookup
 * turns an entry's defining pairs into a chain of nodes, joins neighbours by shortest paths and
 * keeps the result for later lookups. That result holds pointers into the maps, so code that
 * clears lines_ or sections_ must also raise the matching generation_ counter.
 */
#include "operation/networkregistry.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <optional>
#include <unordered_map>

#include "data/columnbinder.h"
#include "model/networkgraph.h"
#include "platform/dao/daoexception.h"
#include "platform/dao/database.h"
#include "platform/dao/recordset.h"
#include "platform/dao/variant.h"

namespace pelta::operation {

namespace {

// `what` must not be empty: an empty pattern is found at every position and erases nothing, so the
// loop would not end.
void eraseAll(std::string& text, std::string_view what) {
    // The search resumes at the cut, so a match formed by joining the text on both sides of it
    // stays: erasing "ab" from "aabb" leaves "ab".
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at))
        text.erase(at, what.size());
}

// A negative field number stands for a column the table lacks. That, a null value and a DAO error
// while reading the value all give an empty text, so one bad cell does not stop the scan of the
// table.
std::string textOf(const dao::Recordset& rows, int field) {
    if (field < 0)
        return {};
    try {
        const dao::Variant& value = rows.value(field);
        if (value.kind() == dao::Variant::Kind::Text)
            return value.textRef();
        return value.isNullish() ? std::string() : value.toText();
    } catch (const dao::DaoException&) {
        return {};
    }
}

// Follows the same rule as textOf with 0 as the fallback, so a caller cannot tell a missing or
// unreadable number from a stored 0.
int integerOf(const dao::Recordset& rows, int field) {
    if (field < 0)
        return 0;
    try {
        return registryInteger(rows.value(field));
    } catch (const dao::DaoException&) {
        return 0;
    }
}

std::string quotedTable(std::string_view table) {
    return "[" + std::string(table) + "]";
}

// Runs `sql` on the open PS database and hands each row to `readRow`; false
// with `problem` set when the table does not open.
template <typename ReadRow>
bool scanRows(dao::Database& db, const std::string& sql, std::string_view what, std::string& problem,
              ReadRow&& readRow) {
    // The try block spans opening, stepping and readRow, so a DAO error halfway also ends in
    // false. Rows already handed over are not taken back: the caller's map then holds the part
    // read so far alongside the problem line.
    try {
        dao::Recordset rows(db);
        rows.open(sql, dao::RecordsetType::Snapshot);
        for (; !rows.isEOF(); rows.moveNext())
            readRow(rows);
    } catch (const dao::DaoException& error) {
        problem = "База данных ПС: не читается " + std::string(what) + " (" + error.description() + ")";
        return false;
    }
    // Success empties `problem`, which makes setProblem drop the line left by an earlier failed
    // load.
    problem.clear();
    return true;
}

// The same on the PS database at `path`, opened for the scan; false with
// `problem` set when it does not open.
template <typename ReadRow>
bool scanRows(const std::string& path, const std::string& sql, std::string_view what, std::string& problem,
              ReadRow&& readRow) {
    // When the opening fails, `problem` already holds the reason and the scan is skipped.
    // Otherwise the recordset lives inside the inner call and is gone before `db` closes the
    // database.
    std::unique_ptr<dao::Database> db = openPsDatabase(path, problem);
    return db && scanRows(*db, sql, what, problem, readRow);
}

// Fills `target` from every row of [table]; the columns are found once. A
// later row of a key replaces an earlier one.
void scanTrunkTable(dao::Database& db, std::string_view table, TrunkRegistry& target, std::string& problem) {
    std::optional<TrunkColumns> columns;
    // All columns are selected because readTrunkRow takes the key from the first one, whatever its
    // name.
    scanRows(db, "SELECT * FROM " + quotedTable(table), quotedTable(table), problem,
             [&](const dao::Recordset& rows) {
                 if (!columns)
                     columns = trunkColumns(rows, table);
                 TrunkRegistryEntry entry = readTrunkRow(rows, *columns);
                 // The key is copied out first because the entry is moved from in the same call.
                 // The end() hint makes insertion cheap when rows arrive in ascending key order;
                 // any other order still gives a correct map.
                 const int key = entry.key;
                 target.insert_or_assign(target.end(), key, std::move(entry));
             });
}

} // namespace

std::string shortConnectionName(std::string_view connectionNode) {
    std::string text(connectionNode);
    eraseAll(text, "УТ-");
    // This must run before the blanks are removed: "УТ 5" becomes "5" here, whereas removing the
    // blank first would give "УТ5", which neither prefix matches.
    eraseAll(text, "УТ ");
    eraseAll(text, " ");
    return text;
}

int registryInteger(const dao::Variant& value) {
    if (value.isNullish())
        return 0;
    if (value.kind() == dao::Variant::Kind::Bool)
        return value.toBool() ? 1 : 0;
    // Text is kept out of this branch even if it looks numeric, so that it goes through the letter
    // and digit rules below.
    if (value.isNumeric() && value.kind() != dao::Variant::Kind::Text)
        return static_cast<int>(value.toInt64());
    const std::string text = value.toText();
    // Only the very first character is tested, before blanks are skipped: "True" gives 1, but "
    // True" falls through to the digit scan and gives 0.
    if (!text.empty() && (text[0] == 'T' || text[0] == 't'))
        return 1;
    if (!text.empty() && (text[0] == 'F' || text[0] == 'f'))
        return 0;
    // "%d": optional blanks and sign, then digits.
    std::size_t at = 0;
    while (at < text.size() && std::isspace(static_cast<unsigned char>(text[at])))
        ++at;
    // At most one sign is taken and the scan stops at the first non-digit: " -12abc" gives -12,
    // while "--5" and "abc" give 0.
    bool negative = false;
    if (at < text.size() && (text[at] == '-' || text[at] == '+'))
        negative = text[at++] == '-';
    long long number = 0;
    // The cap keeps a long run of digits from overflowing the accumulator: the largest value
    // formed before min is 10 * 2^40 + 9, which fits a long long. It is not a range check for the
    // int returned.
    for (; at < text.size() && std::isdigit(static_cast<unsigned char>(text[at])); ++at)
        number = std::min<long long>(number * 10 + (text[at] - '0'), 1LL << 40);
    return static_cast<int>(negative ? -number : number);
}

TrunkColumns trunkColumns(const dao::Recordset& rows, std::string_view table) {
    data::ColumnBinder binder(data::BindMode::Probe);
    auto field = [&](std::string_view column) { return binder.fieldNumber(rows, table, column); };
    TrunkColumns columns;
    columns.name = field("Магистраль ОРТАН");
    columns.sectionDescription = field("Описание участка МС");
    columns.description = field("Описание");
    columns.inventoryNumber = field("Инвентарный номер");
    columns.trunkLine = field("Магистраль");
    columns.sectionNumber = field("Номер участка");
    // The arrays count from 0 and the column names from 1, so kod[0] is read from "kod1" and
    // kod[7] from "kod8".
    for (int i = 0; i < kDefiningPairs; ++i) {
        columns.kod[i] = field("kod" + std::to_string(i + 1));
        columns.uzel[i] = field("uzel" + std::to_string(i + 1));
    }
    return columns;
}

TrunkRegistryEntry readTrunkRow(const dao::Recordset& rows, const TrunkColumns& columns) {
    TrunkRegistryEntry entry;
    entry.name = textOf(rows, columns.name);
    entry.description = textOf(rows, columns.sectionDescription);
    // The specific column wins and the general one is only a fallback. It is used both when the
    // first column is missing and when it is blank in this row.
    if (entry.description.empty())
        entry.description = textOf(rows, columns.description);
    entry.inventoryNumber = textOf(rows, columns.inventoryNumber);
    // A recordset without fields gets key 0 instead of an access to field 0.
    entry.key = rows.fieldCount() > 0 ? integerOf(rows, 0) : 0;
    entry.trunkLine = integerOf(rows, columns.trunkLine);
    entry.sectionNumber = integerOf(rows, columns.sectionNumber);
    for (int i = 0; i < kDefiningPairs; ++i) {
        entry.kod[i] = textOf(rows, columns.kod[i]);
        entry.uzel[i] = textOf(rows, columns.uzel[i]);
        // Counts complete pairs wherever they stand: with pairs 1 and 3 filled and pair 2 half
        // empty the count is 2. It therefore cannot serve as the index of the last filled pair.
        if (!entry.kod[i].empty() && !entry.uzel[i].empty())
            ++entry.pairCount;
    }
    return entry;
}

// Looks the columns up again on every call, so it suits a single row; a loop should call
// trunkColumns once and pass the result, as scanTrunkTable does.
TrunkRegistryEntry readTrunkRow(const dao::Recordset& rows, std::string_view table) {
    return readTrunkRow(rows, trunkColumns(rows, table));
}

// The three failures get different texts: no path set, no such file, and a file that DAO refuses.
// On success `problem` is left as it was, so the caller should pass in an empty string or clear it
// later.
std::unique_ptr<dao::Database> openPsDatabase(const std::string& path, std::string& problem) {
    if (path.empty()) {
        problem = "База данных ПС не задана";
        return nullptr;
    }
    if (!std::filesystem::is_regular_file(path)) {
        problem = "База данных ПС не найдена: " + path;
        return nullptr;
    }
    auto db = std::make_unique<dao::Database>();
    try {
        db->open(path, dao::OpenOptions{});
    } catch (const dao::DaoException& error) {
        problem = "База данных ПС не открывается: " + path + " (" + error.description() + ")";
        return nullptr;
    }
    return db;
}

std::vector<model::ElementRecord*> definingNodeChain(model::CNetworkGraph& graph,
                                                     const TrunkRegistryEntry& entry) {
    std::vector<model::ElementRecord*> chain;
    for (int i = 0; i < kDefiningPairs; ++i) {
        // The first pair without a node ends the chain, even if later pairs exist in the graph:
        // with pair 3 missing, only nodes 1 and 2 are returned. The chain thus has no null entries
        // or gaps, which coverageOf relies on when it dereferences them.
        model::ElementRecord* node = graph.FindNodeByKeyText(entry.kod[i], entry.uzel[i]);
        if (!node)
            break;
        chain.push_back(node);
    }
    return chain;
}

void selectElementChain(model::CNetworkGraph& graph, const std::vector<model::ElementRecord*>& chain) {
    graph.ClearMarks();
    for (std::size_t i = 0; i < chain.size(); ++i) {
        if (chain[i])
            chain[i]->selected = 1;
        // Paths join consecutive nodes only: A, B, C selects A to B and B to C. A chain of one
        // node selects just that node.
        if (i > 0)
            graph.SelectPath(chain[i - 1], chain[i]);
    }
}

void selectElementChain(model::CNetworkGraph& graph, const std::vector<model::ElementRecord*>& chain,
                        model::MarkTrail& trail) {
    graph.ClearMarks(trail);
    for (std::size_t i = 0; i < chain.size(); ++i) {
        if (chain[i]) {
            chain[i]->selected = 1;
            // A mark set here has to be entered in the trail as well, because the next call clears
            // by the trail and would otherwise leave this node selected.
            trail.nodes.push_back(chain[i]);
        }
        if (i > 0)
            graph.SelectPathTracked(chain[i - 1], chain[i], trail);
    }
}

// Only stores the path; no database is opened until a load or the first element lookup.
NetworkRegistry::NetworkRegistry(std::string psDatabasePath)
    : path_(std::move(psDatabasePath)), marks_(std::make_unique<model::MarkTrail>()) {}

// Defined here because marks_ is a unique_ptr to a type the header only declares; its deletion
// needs the full definition.
NetworkRegistry::~NetworkRegistry() = default;

void NetworkRegistry::setDatabasePath(const std::string& path) {
    // Setting the same path again keeps the caches, so this is not a way to force a reload.
    if (path == path_)
        return;
    path_ = path;
    lines_.clear();
    sections_.clear();
    exploitation_.clear();
    distribution_.clear();
    problems_.clear();
    trunkLoaded_ = false;
    // The remembered coverage still points into the maps just cleared; the new generations make
    // the next lookup discard it before using those pointers. The exploitation and distribution
    // maps stay empty until their own loads are called.
    ++generation_[0];
    ++generation_[1];
}

void NetworkRegistry::setProblem(std::string_view table, std::string problem) {
    if (problem.empty())
        problems_.erase(std::string(table));
    else
        problems_[std::string(table)] = std::move(problem);
}

void NetworkRegistry::loadTrunkTable(std::string_view table, TrunkRegistry& target) {
    target.clear();
    // `target` may be one of the own caches or a map of the caller, so its address decides which
    // coverage becomes stale. trunkLoaded_ is not touched: the first element lookup still loads
    // both tables.
    if (&target == &lines_)
        ++generation_[0];
    if (&target == &sections_)
        ++generation_[1];
    std::string problem;
    if (std::unique_ptr<dao::Database> db = openPsDatabase(path_, problem))
        scanTrunkTable(*db, table, target, problem);
    setProblem(table, std::move(problem));
}

void NetworkRegistry::loadTrunkRegistry() {
    // Both tables from one opening of the database.
    lines_.clear();
    sections_.clear();
    ++generation_[0];
    ++generation_[1];
    std::string problem;
    std::unique_ptr<dao::Database> db = openPsDatabase(path_, problem);
    if (!db) {
        // The text is copied for the first table and moved only for the second, since both need
        // it. problems() later merges the two equal lines into one.
        setProblem("Магистрали", problem);
        setProblem("Участки МС", std::move(problem));
        return;
    }
    scanTrunkTable(*db, "Магистрали", lines_, problem);
    setProblem("Магистрали", std::move(problem));
    problem.clear();
    scanTrunkTable(*db, "Участки МС", sections_, problem);
    setProblem("Участки МС", std::move(problem));
}

// The query is an inner join, so a section whose district or head has no matching row does not
// appear in the cache.
void NetworkRegistry::loadExploitationSections() {
    exploitation_.clear();
    std::string problem;
    std::optional<std::array<int, 4>> columns; // found on the first row
    // Named columns in place of the join's "U.Код" and "M.Начальник участка".
    scanRows(path_,
             "SELECT U.[Код] AS [SectionCode], M.[Начальник участка] AS [HeadName], U.[Номер участка] AS "
             "[SectionNumber], U.[Вид сети] AS [NetworkKind] FROM [Участки эксплуатации] U, [Район "
             "эксплуатации] R, [Начальники участков] M WHERE R.[Код]=U.[Район эксплуатации] AND "
             "M.[Код]=U.[Начальник участка]",
             "[Участки эксплуатации]", problem, [&](const dao::Recordset& rows) {
                 if (!columns)
                     columns = {rows.fieldIndex("SectionCode"), rows.fieldIndex("HeadName"),
                                rows.fieldIndex("SectionNumber"), rows.fieldIndex("NetworkKind")};
                 ExploitationSectionEntry entry;
                 entry.code = integerOf(rows, (*columns)[0]);
                 entry.head = textOf(rows, (*columns)[1]);
                 entry.sectionNumber = textOf(rows, (*columns)[2]);
                 entry.networkKind = textOf(rows, (*columns)[3]);
                 const int code = entry.code;
                 exploitation_.insert_or_assign(exploitation_.end(), code, std::move(entry));
             });
    setProblem("Участки эксплуатации", std::move(problem));
}

void NetworkRegistry::loadDistributionSections() {
    distribution_.clear();
    std::string problem;
    // The columns, found on the first row.
    struct Columns {
        int connectionNode, endNode, name, endKod, endUzel, code, inventoryNumber, sectionNumber;
    };
    std::optional<Columns> columns;
    scanRows(path_, "SELECT * FROM [Участки РС]", "[Участки РС]", problem, [&](const dao::Recordset& rows) {
        // The columns are looked up only once a row exists; an empty table leaves the cache empty
        // without a problem line.
        if (!columns) {
            data::ColumnBinder binder(data::BindMode::Probe);
            auto field = [&](std::string_view column) {
                return binder.fieldNumber(rows, "Участки РС", column);
            };
            columns = Columns{field("Узел подключения"),
                              field("Конечный узел"),
                              field("Наименование участка РС"),
                              field("kod2"),
                              field("uzel2"),
                              field("Код"),
                              field("Инвентарный номер"),
                              field("Номер участка")};
        }
        DistributionSectionEntry entry;
        entry.connectionNode = textOf(rows, columns->connectionNode);
        entry.endNode = textOf(rows, columns->endNode);
        entry.name = textOf(rows, columns->name);
        entry.endKod = textOf(rows, columns->endKod);
        entry.endUzel = textOf(rows, columns->endUzel);
        // The key comes from the named column here, not from the first one as in the trunk tables.
        // Rows whose code is null or unreadable share key 0, where the last one read remains.
        entry.code = integerOf(rows, columns->code);
        entry.inventoryNumber = textOf(rows, columns->inventoryNumber);
        entry.shortConnectionName = shortConnectionName(entry.connectionNode);
        entry.sectionNumber = integerOf(rows, columns->sectionNumber);
        const int code = entry.code;
        distribution_.insert_or_assign(distribution_.end(), code, std::move(entry));
    });
    setProblem("Участки РС", std::move(problem));
}

// Searches only what is already loaded and never opens the database. The pointer returned is valid
// until the line cache is reloaded or the registry is bound to another path.
const TrunkRegistryEntry* NetworkRegistry::findTrunkLine(int key) const {
    const auto found = lines_.find(key);
    return found == lines_.end() ? nullptr : &found->second;
}

const TrunkRegistryEntry* NetworkRegistry::findTrunkSection(int key) const {
    const auto found = sections_.find(key);
    return found == sections_.end() ? nullptr : &found->second;
}

const TrunkRegistryEntry* NetworkRegistry::findFirstSectionOfTrunkLine(int trunkLineKey) const {
    for (const auto& [key, entry] : sections_)
        if (entry.trunkLine == trunkLineKey)
            return &entry;
    return nullptr;
}

const ExploitationSectionEntry* NetworkRegistry::findExploitationSection(int code) const {
    const auto found = exploitation_.find(code);
    return found == exploitation_.end() ? nullptr : &found->second;
}

const DistributionSectionEntry* NetworkRegistry::findDistributionSection(int code) const {
    const auto found = distribution_.find(code);
    return found == distribution_.end() ? nullptr : &found->second;
}

void NetworkRegistry::copyTrunkSections(TrunkRegistry& out) const {
    // trunkSectionCache() hands out the cache itself, so `out` may be the very same map; then
    // there is nothing to copy.
    if (&out != &sections_)
        out = sections_;
}

void NetworkRegistry::copyExploitationSections(ExploitationSections& out) const {
    if (&out != &exploitation_)
        out = exploitation_;
}

void NetworkRegistry::copyDistributionSections(DistributionSections& out) const {
    if (&out != &distribution_)
        out = distribution_;
}

std::vector<std::string> NetworkRegistry::problems() const {
    std::vector<std::string> lines;
    // Compares the texts and not the tables, so a database that does not open is reported once
    // however many tables failed for that reason.
    for (const auto& [table, problem] : problems_)
        if (std::find(lines.begin(), lines.end(), problem) == lines.end())
            lines.push_back(problem);
    return lines;
}

NetworkRegistry::EntryCoverage NetworkRegistry::coverageOf(model::CNetworkGraph& graph,
                                                           const TrunkRegistryEntry& entry) {
    // What selectElementChain would mark, without walking the whole graph.
    EntryCoverage coverage;
    const std::vector<model::ElementRecord*> chain = definingNodeChain(graph, entry);
    for (std::size_t i = 0; i < chain.size(); ++i) {
        // The defining node is entered before any path is sought, so it counts as covered even
        // when no path to its neighbour is found.
        coverage.nodes.insert(chain[i]->key);
        if (i == 0)
            continue;
        const std::vector<model::ElementRecord*> path =
            model::CNetworkGraph::ShortestPath(chain[i - 1], chain[i]);
        for (std::size_t j = 0; j < path.size(); ++j) {
            coverage.nodes.insert(path[j]->key);
            // Steps are stored as pairs of keys: a path A, B, C gives (B, A) and (C, B).
            // applyCoverage later looks the nodes and links up again from these keys.
            if (j > 0)
                coverage.steps.emplace_back(path[j]->key, path[j - 1]->key);
        }
    }
    return coverage;
}

void NetworkRegistry::applyCoverage(model::CNetworkGraph& graph, const EntryCoverage& coverage,
                                    model::MarkTrail& trail) {
    for (const model::NodeKey& key : coverage.nodes)
        if (model::ElementRecord* node = graph.FindNode(key)) {
            node->selected = 1;
            trail.nodes.push_back(node);
        }
    // Every link from the first node to a node with the second key is marked, so parallel links
    // between two neighbours are all selected.
    for (const auto& [from, to] : coverage.steps)
        for (model::LinkRef ref : model::linksOf(graph.FindNode(from)))
            if (ref.other()->key == to) {
                ref.link->selected = 1;
                trail.links.push_back(ref.link);
            }
}

const TrunkRegistryEntry* NetworkRegistry::findRegistryEntryOfElement(model::ElementRecord* element,
                                                                      TrunkCache cache) {
    if (!element)
        return nullptr;
    // The flag is set even if the load failed, so a missing database is not tried again at every
    // lookup; a caller has to reload, or bind another path, to get the data.
    if (!trunkLoaded_) {
        loadTrunkRegistry();
        trunkLoaded_ = true;
    }
    model::CNetworkGraph* graph = element->graph;
    if (!graph || graph->GetFlag())
        return nullptr;
    // The index serves both coverage_ and generation_, and must agree with the loaders: 0 for
    // lines, 1 for sections.
    const int which = cache == TrunkCache::Lines ? 0 : 1;
    const TrunkRegistry& entries = which == 0 ? lines_ : sections_;
    GraphCoverage& known = coverage_[which];
    // There is one coverage per cache, so switching to another graph discards it, as do a changed
    // node or link count and a reload of the map.
    if (known.graph != graph || known.nodeCount != graph->nodes().size() ||
        known.linkCount != graph->linkTotal() || known.generation != generation_[which]) {
        known =
            GraphCoverage{graph, graph->nodes().size(), graph->linkTotal(), generation_[which], {}, {}, {}};
        for (const auto& [key, entry] : entries)
            known.order.push_back(&entry);
    }
    auto found = known.firstCovering.find(element->key);
    // Entries are worked out one at a time and only until the element is covered. If the third of
    // five covers it, two remain for later lookups; an element that no entry covers works out the
    // rest, and further misses then cost one map search.
    while (found == known.firstCovering.end() && known.entries.size() < known.order.size()) {
        const std::size_t index = known.entries.size();
        known.entries.push_back(coverageOf(*graph, *known.order[index]));
        for (const model::NodeKey& key : known.entries.back().nodes)
            known.firstCovering.emplace(key, index); // an earlier entry keeps the node
        found = known.firstCovering.find(element->key);
    }
    // Only the marks this lookup left last time, unless anything was marked since.
    graph->ClearMarksAll(*marks_);
    if (found != known.firstCovering.end())
        applyCoverage(*graph, known.entries[found->second], *marks_);
    graph->SealMarks(*marks_);
    // The result points into lines_ or sections_ and must not be kept across a reload of that
    // cache.
    return found == known.firstCovering.end() ? nullptr : known.order[found->second];
}

} // namespace pelta::operation
