#pragma once
// The checks of a scheme's data kept outside its network tables: the
// geobase layers, the registry of a PS database and the consumers'
// substation schemes. Each problem names the table and the row.

#include <map>
#include <string>
#include <vector>

#include "tools/netgen/netgen.h"

namespace pelta::netgen {

// The network-level nodes of a scheme by "kod/uzel": where they stand
// (scheme units) and the table of their row.
struct NetworkNode {
    std::string table;
    double x = 0, y = 0;
    long nomer = 0;
};
struct NetworkNodes {
    std::map<std::string, NetworkNode> byKey;
    // The street and house of each real consumer's building, by "kod/uzel".
    std::map<std::string, std::pair<std::string, std::string>> addresses;
    bool has(const std::string& kod, const std::string& uzel) const {
        return byKey.count(kod + "/" + uzel) > 0;
    }
};

NetworkNodes readNetworkNodes(dao::Database& scheme);

// The layers that "geo.kls" of `programDir` lists: tables with a key, a
// geometry and the extent; each object's extent that of its geometry; a
// building on the node of a real consumer with that consumer's address; a
// chamber on its node.
void checkTownMap(dao::Database& scheme, const NetworkNodes& nodes, const std::string& programDir,
                  std::vector<Problem>& problems);

// Each real consumer's scheme: rows in "B5_Структура оборудования схемы" of
// the program folder's "Вспомогат.mdb", and its file "Схемы/<n>.con" read
// whole, with an element for every place and every port joined.
void checkSubstations(dao::Database& scheme, const std::string& programDir, std::vector<Problem>& problems);

// The registry of the PS database `psPath`: every node it names is a node
// of the scheme, and its rows refer to rows that exist.
void checkRegistry(const std::string& psPath, const NetworkNodes& nodes, std::vector<Problem>& problems);

} // namespace pelta::netgen
