#pragma once
// The tree of the page "Участки МС": the heads of the exploitation sections of
// one network kind and the trunk sections of each head, read from the PS
// database; which entry shows a section; and which selected nodes command
// "Установить узлы участка магистрали" writes into the node registry.

#include <cstdint>
#include <string>
#include <vector>

#include "operation/networkregistry.h"

namespace pelta::operation {

struct TreeItem {
    std::string text;
    int data = 0; // a head: its exploitation section's code; a section: its nomer
};

// The heads of the exploitation sections of `networkKind` ("м", "р") by name;
// empty with `problem` set when the database does not answer.
std::vector<TreeItem> sectionHeads(const std::string& psPath, const std::string& networkKind,
                                   std::string& problem);

// The trunk sections of exploitation section `code`, ordered by (sort key of
// the description, nomer); every row is kept.
std::vector<TreeItem> sectionsOfHead(const std::string& psPath, int code, std::string& problem);

// The entry that shows section `key`: the section, or its trunk line when the
// section has no complete defining pair; null when neither is cached.
const TrunkRegistryEntry* entryShowingSection(const NetworkRegistry& registry, int key);

// The selected drawn nodes of `graph` (x not 0) without a kind whose uzel
// begins with "УТ" or "П" in either case.
std::vector<model::ElementRecord*> nodesToRegister(model::CNetworkGraph& graph);

} // namespace pelta::operation
