#include "operation/networkregistry.h"

#include <algorithm>
#include <cctype>
#include <deque>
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

void eraseAll(std::string& text, std::string_view what) {
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at))
        text.erase(at, what.size());
}

std::string textOf(const dao::Recordset& rows, int field) {
    if (field < 0)
        return {};
    try {
        const dao::Variant& value = rows.value(field);
        return value.isNullish() ? std::string() : value.toText();
    } catch (const dao::DaoException&) {
        return {};
    }
}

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

// Opens `sql` on the PS database and hands each row to `readRow`; false with
// `problem` set when the database or the table does not open.
template <typename ReadRow>
bool scanRows(const std::string& path, const std::string& sql, std::string_view what, std::string& problem,
              ReadRow&& readRow) {
    std::unique_ptr<dao::Database> db = openPsDatabase(path, problem);
    if (!db)
        return false;
    try {
        dao::Recordset rows(*db);
        rows.open(sql, dao::RecordsetType::Snapshot);
        for (; !rows.isEOF(); rows.moveNext())
            readRow(rows);
    } catch (const dao::DaoException& error) {
        problem = "База данных ПС: не читается " + std::string(what) + " (" + error.description() + ")";
        return false;
    }
    problem.clear();
    return true;
}

} // namespace

std::string shortConnectionName(std::string_view connectionNode) {
    std::string text(connectionNode);
    eraseAll(text, "УТ-");
    eraseAll(text, "УТ ");
    eraseAll(text, " ");
    return text;
}

int registryInteger(const dao::Variant& value) {
    if (value.isNullish())
        return 0;
    if (value.kind() == dao::Variant::Kind::Bool)
        return value.toBool() ? 1 : 0;
    if (value.isNumeric() && value.kind() != dao::Variant::Kind::Text)
        return static_cast<int>(value.toInt64());
    const std::string text = value.toText();
    if (!text.empty() && (text[0] == 'T' || text[0] == 't'))
        return 1;
    if (!text.empty() && (text[0] == 'F' || text[0] == 'f'))
        return 0;
    // "%d": optional blanks and sign, then digits.
    std::size_t at = 0;
    while (at < text.size() && std::isspace(static_cast<unsigned char>(text[at])))
        ++at;
    bool negative = false;
    if (at < text.size() && (text[at] == '-' || text[at] == '+'))
        negative = text[at++] == '-';
    long long number = 0;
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
    if (entry.description.empty())
        entry.description = textOf(rows, columns.description);
    entry.inventoryNumber = textOf(rows, columns.inventoryNumber);
    entry.key = rows.fieldCount() > 0 ? integerOf(rows, 0) : 0;
    entry.trunkLine = integerOf(rows, columns.trunkLine);
    entry.sectionNumber = integerOf(rows, columns.sectionNumber);
    for (int i = 0; i < kDefiningPairs; ++i) {
        entry.kod[i] = textOf(rows, columns.kod[i]);
        entry.uzel[i] = textOf(rows, columns.uzel[i]);
        if (!entry.kod[i].empty() && !entry.uzel[i].empty())
            ++entry.pairCount;
    }
    return entry;
}

TrunkRegistryEntry readTrunkRow(const dao::Recordset& rows, std::string_view table) {
    return readTrunkRow(rows, trunkColumns(rows, table));
}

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
        if (i > 0)
            graph.SelectPath(chain[i - 1], chain[i]);
    }
}

NetworkRegistry::NetworkRegistry(std::string psDatabasePath) : path_(std::move(psDatabasePath)) {}

NetworkRegistry::~NetworkRegistry() = default;

void NetworkRegistry::setDatabasePath(const std::string& path) {
    if (path == path_)
        return;
    path_ = path;
    lines_.clear();
    sections_.clear();
    exploitation_.clear();
    distribution_.clear();
    problems_.clear();
    trunkLoaded_ = false;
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
    if (&target == &lines_)
        ++generation_[0];
    if (&target == &sections_)
        ++generation_[1];
    std::string problem;
    std::optional<TrunkColumns> columns;
    scanRows(path_, "SELECT * FROM " + quotedTable(table), quotedTable(table), problem,
             [&](const dao::Recordset& rows) {
                 if (!columns)
                     columns = trunkColumns(rows, table);
                 TrunkRegistryEntry entry = readTrunkRow(rows, *columns);
                 target[entry.key] = std::move(entry);
             });
    setProblem(table, std::move(problem));
}

void NetworkRegistry::loadTrunkRegistry() {
    loadTrunkTable("Магистрали", lines_);
    loadTrunkTable("Участки МС", sections_);
}

void NetworkRegistry::loadExploitationSections() {
    exploitation_.clear();
    std::string problem;
    // Named columns in place of the join's "U.Код" and "M.Начальник участка".
    scanRows(path_,
             "SELECT U.[Код] AS [SectionCode], M.[Начальник участка] AS [HeadName], U.[Номер участка] AS "
             "[SectionNumber], U.[Вид сети] AS [NetworkKind] FROM [Участки эксплуатации] U, [Район "
             "эксплуатации] R, [Начальники участков] M WHERE R.[Код]=U.[Район эксплуатации] AND "
             "M.[Код]=U.[Начальник участка]",
             "[Участки эксплуатации]", problem, [&](const dao::Recordset& rows) {
                 ExploitationSectionEntry entry;
                 entry.code = integerOf(rows, rows.fieldIndex("SectionCode"));
                 entry.head = textOf(rows, rows.fieldIndex("HeadName"));
                 entry.sectionNumber = textOf(rows, rows.fieldIndex("SectionNumber"));
                 entry.networkKind = textOf(rows, rows.fieldIndex("NetworkKind"));
                 exploitation_[entry.code] = std::move(entry);
             });
    setProblem("Участки эксплуатации", std::move(problem));
}

void NetworkRegistry::loadDistributionSections() {
    distribution_.clear();
    std::string problem;
    scanRows(path_, "SELECT * FROM [Участки РС]", "[Участки РС]", problem, [&](const dao::Recordset& rows) {
        data::ColumnBinder binder(data::BindMode::Probe);
        auto field = [&](std::string_view column) { return binder.fieldNumber(rows, "Участки РС", column); };
        DistributionSectionEntry entry;
        entry.connectionNode = textOf(rows, field("Узел подключения"));
        entry.endNode = textOf(rows, field("Конечный узел"));
        entry.name = textOf(rows, field("Наименование участка РС"));
        entry.endKod = textOf(rows, field("kod2"));
        entry.endUzel = textOf(rows, field("uzel2"));
        entry.code = integerOf(rows, field("Код"));
        entry.inventoryNumber = textOf(rows, field("Инвентарный номер"));
        entry.shortConnectionName = shortConnectionName(entry.connectionNode);
        entry.sectionNumber = integerOf(rows, field("Номер участка"));
        distribution_[entry.code] = std::move(entry);
    });
    setProblem("Участки РС", std::move(problem));
}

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
    for (const auto& [table, problem] : problems_)
        if (std::find(lines.begin(), lines.end(), problem) == lines.end())
            lines.push_back(problem);
    return lines;
}

namespace {

// The path CNetworkGraph::SelectPath marks from `a` to `b` (breadth-first
// levels from `a`, stopping at `b`, then back from `b` by falling levels, the
// first link in list order at each step), found with levels of its own so
// that only the nodes it reaches are touched.
std::vector<model::ElementRecord*> shortestPath(model::ElementRecord* a, model::ElementRecord* b) {
    // From a node to itself the labelling passes the whole component and marks only the node.
    if (a == b)
        return {a};
    std::unordered_map<const model::ElementRecord*, int> level{{a, 0}};
    auto levelOf = [&](const model::ElementRecord* node) {
        const auto found = level.find(node);
        return found == level.end() ? -1 : found->second;
    };
    std::deque<model::ElementRecord*> queue{a};
    bool reached = false;
    while (!queue.empty() && !reached) {
        model::ElementRecord* p = queue.front();
        queue.pop_front();
        for (model::LinkRef ref : model::linksOf(p)) {
            model::ElementRecord* q = ref.other();
            if (levelOf(q) != -1)
                continue;
            level[q] = level[p] + 1;
            queue.push_back(q);
            if (q == b) {
                reached = true;
                break;
            }
        }
    }
    std::vector<model::ElementRecord*> path{b};
    for (model::ElementRecord* current = b; current != a;) {
        model::ElementRecord* step = nullptr;
        const int below = levelOf(current) - 1;
        for (model::LinkRef ref : model::linksOf(current))
            if (levelOf(ref.other()) == below) {
                step = ref.other();
                break;
            }
        if (!step)
            break;
        path.push_back(step);
        current = step;
    }
    return path;
}

} // namespace

NetworkRegistry::EntryCoverage NetworkRegistry::coverageOf(model::CNetworkGraph& graph,
                                                           const TrunkRegistryEntry& entry) {
    // What selectElementChain would mark, without walking the whole graph.
    EntryCoverage coverage;
    const std::vector<model::ElementRecord*> chain = definingNodeChain(graph, entry);
    for (std::size_t i = 0; i < chain.size(); ++i) {
        coverage.nodes.insert(chain[i]->key);
        if (i == 0)
            continue;
        const std::vector<model::ElementRecord*> path = shortestPath(chain[i - 1], chain[i]);
        for (std::size_t j = 0; j < path.size(); ++j) {
            coverage.nodes.insert(path[j]->key);
            if (j > 0)
                coverage.steps.emplace_back(path[j]->key, path[j - 1]->key);
        }
    }
    return coverage;
}

void NetworkRegistry::applyCoverage(model::CNetworkGraph& graph, const EntryCoverage& coverage) {
    for (const model::NodeKey& key : coverage.nodes)
        if (model::ElementRecord* node = graph.FindNode(key))
            node->selected = 1;
    for (const auto& [from, to] : coverage.steps)
        for (model::LinkRef ref : model::linksOf(graph.FindNode(from)))
            if (ref.other()->key == to)
                ref.link->selected = 1;
}

const TrunkRegistryEntry* NetworkRegistry::findRegistryEntryOfElement(model::ElementRecord* element,
                                                                      TrunkCache cache) {
    if (!element)
        return nullptr;
    if (!trunkLoaded_) {
        loadTrunkRegistry();
        trunkLoaded_ = true;
    }
    model::CNetworkGraph* graph = element->graph;
    if (!graph || graph->GetFlag())
        return nullptr;
    const int which = cache == TrunkCache::Lines ? 0 : 1;
    const TrunkRegistry& entries = which == 0 ? lines_ : sections_;
    GraphCoverage& known = coverage_[which];
    if (known.graph != graph || known.nodeCount != graph->nodes().size() ||
        known.linkCount != graph->linkTotal() || known.generation != generation_[which]) {
        known =
            GraphCoverage{graph, graph->nodes().size(), graph->linkTotal(), generation_[which], {}, {}, {}};
        for (const auto& [key, entry] : entries)
            known.order.push_back(&entry);
    }
    auto found = known.firstCovering.find(element->key);
    while (found == known.firstCovering.end() && known.entries.size() < known.order.size()) {
        const std::size_t index = known.entries.size();
        known.entries.push_back(coverageOf(*graph, *known.order[index]));
        for (const model::NodeKey& key : known.entries.back().nodes)
            known.firstCovering.emplace(key, index); // an earlier entry keeps the node
        found = known.firstCovering.find(element->key);
    }
    graph->ClearMarksAll();
    if (found == known.firstCovering.end())
        return nullptr;
    applyCoverage(*graph, known.entries[found->second]);
    return known.order[found->second];
}

} // namespace pelta::operation
