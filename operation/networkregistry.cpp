#include "operation/networkregistry.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <unordered_set>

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

TrunkRegistryEntry readTrunkRow(const dao::Recordset& rows, std::string_view table) {
    data::ColumnBinder binder(data::BindMode::Probe);
    auto field = [&](std::string_view column) { return binder.fieldNumber(rows, table, column); };
    TrunkRegistryEntry entry;
    entry.name = textOf(rows, field("Магистраль ОРТАН"));
    entry.description = textOf(rows, field("Описание участка МС"));
    if (entry.description.empty())
        entry.description = textOf(rows, field("Описание"));
    entry.inventoryNumber = textOf(rows, field("Инвентарный номер"));
    entry.key = rows.fieldCount() > 0 ? integerOf(rows, 0) : 0;
    entry.trunkLine = integerOf(rows, field("Магистраль"));
    entry.sectionNumber = integerOf(rows, field("Номер участка"));
    for (int i = 0; i < kDefiningPairs; ++i) {
        entry.kod[i] = textOf(rows, field("kod" + std::to_string(i + 1)));
        entry.uzel[i] = textOf(rows, field("uzel" + std::to_string(i + 1)));
        if (!entry.kod[i].empty() && !entry.uzel[i].empty())
            ++entry.pairCount;
    }
    return entry;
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
    scanRows(path_, "SELECT * FROM " + quotedTable(table), quotedTable(table), problem,
             [&](const dao::Recordset& rows) {
                 TrunkRegistryEntry entry = readTrunkRow(rows, table);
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

const NetworkRegistry::EntryCoverage& NetworkRegistry::coverageOf(GraphCoverage& known,
                                                                  model::CNetworkGraph& graph,
                                                                  const TrunkRegistryEntry& entry) {
    auto found = known.entries.find(entry.key);
    if (found != known.entries.end())
        return found->second;
    graph.ClearMarksAll();
    selectElementChain(graph, definingNodeChain(graph, entry));
    EntryCoverage coverage;
    std::unordered_set<const model::SectionLink*> seen;
    for (auto& [key, node] : graph.nodes()) {
        if (!node.selected)
            continue;
        coverage.nodes.insert(key);
        for (model::LinkRef ref : model::linksOf(&node)) {
            if (!ref.link->selected || !seen.insert(ref.link).second)
                continue;
            coverage.links.push_back(
                {ref.link->end[0]->key, ref.link->end[1]->key, ref.link->supplyRow, ref.link->returnRow});
        }
    }
    return known.entries.emplace(entry.key, std::move(coverage)).first->second;
}

void NetworkRegistry::applyCoverage(model::CNetworkGraph& graph, const EntryCoverage& coverage) {
    for (const model::NodeKey& key : coverage.nodes)
        if (model::ElementRecord* node = graph.FindNode(key))
            node->selected = 1;
    for (const LinkKey& link : coverage.links) {
        model::ElementRecord* a = graph.FindNode(link.a);
        for (model::LinkRef ref : model::linksOf(a)) {
            if (ref.other()->key == link.b && ref.link->supplyRow == link.supplyRow &&
                ref.link->returnRow == link.returnRow) {
                ref.link->selected = 1;
                break;
            }
        }
    }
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
        known = GraphCoverage{graph, graph->nodes().size(), graph->linkTotal(), generation_[which], {}};
    }
    const model::NodeKey elementKey = element->key;
    for (const auto& [key, entry] : entries) {
        const EntryCoverage& coverage = coverageOf(known, *graph, entry);
        if (coverage.nodes.count(elementKey)) {
            graph->ClearMarksAll();
            applyCoverage(*graph, coverage);
            return &entry;
        }
    }
    graph->ClearMarksAll();
    return nullptr;
}

} // namespace pelta::operation
