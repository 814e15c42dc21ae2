#pragma once
// The network registry of the PS database ("База данных ПС") as the operation
// staff's workplace reads it: trunk lines [Магистрали], trunk sections
// [Участки МС], exploitation sections and distribution networks, each cached
// under its key, and the question which trunk line or section an element of a
// loaded scheme belongs to.
//
// One NetworkRegistry belongs to the application and is bound to one PS
// database path. Loads are explicit: the trunk caches are loaded by the first
// element lookup and then only when a caller reloads them. A database that
// does not open or a table it lacks leaves the cache concerned empty and one
// line naming it in problems(); nothing here shows a message. A column a table
// lacks reads as an empty text or 0.
//
// The element lookup remembers, per loaded graph, which nodes and links each
// entry's defining nodes cover, so a later lookup sets the same marks without
// walking the graph again; a reload of the cache forgets it. A lookup clears
// only the marks the previous one left, unless anything (of any graph) was
// marked since; then it clears the whole graph as before.

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "model/nodekey.h"

namespace pelta::dao {
class Database;
class Recordset;
class Variant;
} // namespace pelta::dao

namespace pelta::model {
class CNetworkGraph;
struct ElementRecord;
struct MarkTrail;
} // namespace pelta::model

namespace pelta::operation {

inline constexpr int kDefiningPairs = 8;

// One row of [Магистрали] or [Участки МС].
struct TrunkRegistryEntry {
    int pairCount = 0; // pairs whose kod and uzel are both non-empty
    std::string name;  // "Магистраль ОРТАН": the object code of the line in the scheme
    std::string description;
    std::string inventoryNumber;
    int key = 0;           // the table's first column
    int trunkLine = 0;     // a section's trunk line (ID of [Магистрали])
    int sectionNumber = 0; // a section's exploitation section (Код)
    std::array<std::string, kDefiningPairs> kod;
    std::array<std::string, kDefiningPairs> uzel;
};

struct ExploitationSectionEntry {
    int code = 0;
    std::string head;
    std::string sectionNumber;
    std::string networkKind; // "м" trunk network, "р" distribution network
};

// One row of [Участки РС].
struct DistributionSectionEntry {
    std::string connectionNode;
    std::string endNode;
    std::string name;
    std::string endKod;
    std::string endUzel;
    int code = 0;
    std::string inventoryNumber;
    std::string shortConnectionName; // connectionNode without "УТ-", "УТ " and blanks
    int sectionNumber = 0;
};

using TrunkRegistry = std::map<int, TrunkRegistryEntry>;
using ExploitationSections = std::map<int, ExploitationSectionEntry>;
using DistributionSections = std::map<int, DistributionSectionEntry>;

enum class TrunkCache { Lines, Sections };

// The connection node text with every "УТ-", then every "УТ ", then every blank removed.
std::string shortConnectionName(std::string_view connectionNode);

// An integer column's value as the table layer reads it: a text beginning
// with T or t is 1, with F or f 0, anything else its leading decimal number.
int registryInteger(const dao::Variant& value);

// The numbers of the registry columns in a recordset over [Магистрали] or
// [Участки МС] (`table` names it; empty for a query); -1 for a missing one.
struct TrunkColumns {
    int name = -1, sectionDescription = -1, description = -1, inventoryNumber = -1;
    int trunkLine = -1, sectionNumber = -1;
    std::array<int, kDefiningPairs> kod{}, uzel{};
};
TrunkColumns trunkColumns(const dao::Recordset& rows, std::string_view table);

// Reads the current row of such a recordset.
TrunkRegistryEntry readTrunkRow(const dao::Recordset& rows, const TrunkColumns& columns);
TrunkRegistryEntry readTrunkRow(const dao::Recordset& rows, std::string_view table);

// The PS database at `path`, opened read-write; null with `problem` set to one
// line naming it when it does not open.
std::unique_ptr<dao::Database> openPsDatabase(const std::string& path, std::string& problem);

// The nodes of an entry's defining pairs found in `graph` (blank kind, either
// pipe), in order, up to the first pair whose node is missing.
std::vector<model::ElementRecord*> definingNodeChain(model::CNetworkGraph& graph,
                                                     const TrunkRegistryEntry& entry);

// Clears the graph's marks, selects each node of the chain and the path from
// each to the next.
void selectElementChain(model::CNetworkGraph& graph, const std::vector<model::ElementRecord*>& chain);
// The same node and link marks without passes over the whole graph: clears
// the marks of `trail` (what the previous call marked), then marks the chain,
// keeping in `trail` what it marked. Levels are not touched; the graph's
// other marks stay, so the caller starts from a graph without marks.
void selectElementChain(model::CNetworkGraph& graph, const std::vector<model::ElementRecord*>& chain,
                        model::MarkTrail& trail);

class NetworkRegistry {
public:
    explicit NetworkRegistry(std::string psDatabasePath = {});
    ~NetworkRegistry();
    NetworkRegistry(const NetworkRegistry&) = delete;
    NetworkRegistry& operator=(const NetworkRegistry&) = delete;

    // Binds the registry to another PS database: every cache is emptied and
    // the next element lookup loads the trunk caches from it.
    void setDatabasePath(const std::string& path);
    const std::string& databasePath() const { return path_; }

    // Refills `target` from "SELECT * FROM [table]".
    void loadTrunkTable(std::string_view table, TrunkRegistry& target);
    // [Магистрали] into the line cache, [Участки МС] into the section cache.
    void loadTrunkRegistry();
    void loadExploitationSections();
    void loadDistributionSections();

    const TrunkRegistryEntry* findTrunkLine(int key) const;
    const TrunkRegistryEntry* findTrunkSection(int key) const;
    // The section with the smallest key among those of the trunk line.
    const TrunkRegistryEntry* findFirstSectionOfTrunkLine(int trunkLineKey) const;
    const ExploitationSectionEntry* findExploitationSection(int code) const;
    const DistributionSectionEntry* findDistributionSection(int code) const;

    // The entry whose defining nodes cover the node `element`, its chain left
    // selected on the scheme; null, with no marks left, when none does, for a
    // null element and for a graph whose flag is set. Loads the trunk caches
    // on the first call.
    const TrunkRegistryEntry* findRegistryEntryOfElement(model::ElementRecord* element, TrunkCache cache);
    const TrunkRegistryEntry* findTrunkLineOfElement(model::ElementRecord* element) {
        return findRegistryEntryOfElement(element, TrunkCache::Lines);
    }
    const TrunkRegistryEntry* findTrunkSectionOfElement(model::ElementRecord* element) {
        return findRegistryEntryOfElement(element, TrunkCache::Sections);
    }

    const TrunkRegistry& trunkLines() const { return lines_; }
    const TrunkRegistry& trunkSections() const { return sections_; }
    const ExploitationSections& exploitationSections() const { return exploitation_; }
    const DistributionSections& distributionSections() const { return distribution_; }
    TrunkRegistry& trunkLineCache() { return lines_; }
    TrunkRegistry& trunkSectionCache() { return sections_; }

    // Copies for callers that walk a registry while it may be reloaded.
    void copyTrunkSections(TrunkRegistry& out) const;
    void copyExploitationSections(ExploitationSections& out) const;
    void copyDistributionSections(DistributionSections& out) const;

    // One line per table that did not load at its last load; empty when all did.
    std::vector<std::string> problems() const;
    bool trunkRegistryLoaded() const { return trunkLoaded_; }

private:
    // What one entry's chain selects on one graph: its nodes, and the pairs
    // of neighbours whose links between them are selected.
    struct EntryCoverage {
        std::set<model::NodeKey, model::NodeKeyLess> nodes;
        std::vector<std::pair<model::NodeKey, model::NodeKey>> steps;
    };
    // The coverage of the entries of one cache on one graph, worked out in
    // key order as far as lookups needed, and for each node covered so far
    // the first of those entries that covers it.
    struct GraphCoverage {
        const model::CNetworkGraph* graph = nullptr;
        std::size_t nodeCount = 0, linkCount = 0;
        std::uint64_t generation = 0;
        std::vector<const TrunkRegistryEntry*> order;
        std::vector<EntryCoverage> entries; // a prefix of `order`
        std::map<model::NodeKey, std::size_t, model::NodeKeyLess> firstCovering;
    };
    static EntryCoverage coverageOf(model::CNetworkGraph& graph, const TrunkRegistryEntry& entry);
    // Marks the coverage, keeping what it marked in `trail`.
    static void applyCoverage(model::CNetworkGraph& graph, const EntryCoverage& coverage,
                              model::MarkTrail& trail);
    void setProblem(std::string_view table, std::string problem);

    std::string path_;
    TrunkRegistry lines_;
    TrunkRegistry sections_;
    ExploitationSections exploitation_;
    DistributionSections distribution_;
    bool trunkLoaded_ = false;
    std::array<std::uint64_t, 2> generation_{0, 0};
    std::array<GraphCoverage, 2> coverage_;
    std::unique_ptr<model::MarkTrail> marks_; // what the last lookup marked, on its graph
    std::map<std::string, std::string, std::less<>> problems_;
};

} // namespace pelta::operation
