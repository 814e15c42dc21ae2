#pragma once
// The trunk lines of the PS database as the page "Магистрали" lists them, and
// what showing one entry (a line, or a section by its defining nodes) puts on
// the scheme and in the page's node lists.

#include <cstdint>
#include <string>
#include <vector>

#include "operation/networkregistry.h"
#include "operation/registryview.h"

namespace pelta::operation {

// The lists an entry shows and what it selected.
struct ShownEntry {
    std::vector<std::string> keyLines;   // the eight "kod uzel" lines (trunk lines page)
    std::vector<std::string> foundLines; // a line per defining node found (trunk sections page)
    std::vector<std::string> nodeLines;  // named nodes along the entry: "name kindname"
    int foundCount = 0;                  // defining nodes found before the first missing one
};

// Selects the entry on `graph` and lists its nodes: the chain of its defining
// nodes and the paths between them; with fewer than two found and
// `byCodeFallback`, every drawn node whose kod is the entry's name, with its
// links. A defining node not in the scheme shows "kod uzel" and ends the chain.
ShownEntry showRegistryEntry(model::CNetworkGraph& graph, const TrunkRegistryEntry& entry,
                             bool byCodeFallback);

// Empties the eight defining pairs of row `key` of [Магистрали] (or of
// [Участки МС] with the node names); false with `problem` when the database
// does not take it.
bool clearDefiningNodes(const std::string& psPath, RegistryTarget target, int key, std::string& problem);

class TrunkLineList {
public:
    struct Item {
        std::int64_t sortKey = 0;
        TrunkRegistryEntry entry;
    };

    // Reads `sql` over [Магистрали]; the items ordered by (sort key of the
    // description, ID), every row kept. False with problem() set when the
    // database or the table does not open (the list is then empty).
    bool fill(const std::string& psPath, const std::string& sql);
    const std::vector<Item>& items() const { return items_; }
    // The item whose description is `text` (the first of equal ones); null when none.
    const Item* findByDescription(const std::string& text) const;
    const Item* findByKey(int key) const;
    const std::string& problem() const { return problem_; }

private:
    std::vector<Item> items_;
    std::string problem_;
};

} // namespace pelta::operation
