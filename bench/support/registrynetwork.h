#pragma once
// A generated network loaded into the network model, and the trunk lines and
// sections of a registry written along random walks over it: what the
// registry and report benchmarks measure on.

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "dbaccess/dbfile.h"
#include "model/schememodel.h"
#include "platform/dao/database.h"

namespace pelta::benchsupport {

struct GeneratedNetwork {
    dao::Database schemeDb;
    std::unique_ptr<dbaccess::CDbFile> cursor;
    model::CSchemeModel model;
    std::vector<model::ElementRecord*> drawn; // placed nodes with links
    model::CNetworkGraph& graph() { return *model.graph; }
};

// A network of `consumers` (seed 42) written to `schemePath` from the program
// folder's template and loaded.
std::unique_ptr<GeneratedNetwork> loadGeneratedNetwork(const std::string& programDir,
                                                       const std::string& schemePath, int consumers);

// The nodes of a random walk of `hops` steps from `start` that never goes back
// to a node it has passed.
std::vector<model::ElementRecord*> walkFrom(model::ElementRecord* start, int hops, std::mt19937_64& random);

// Writes `count` rows into "Магистрали" or "Участки МС", each with up to
// `pairs` defining nodes spread along a walk of `hops` steps; sections go to
// trunk line 1 + key % lines and exploitation section 1 + key % heads.
void writeTrunkEntries(dao::Database& db, const std::string& table, int count, int pairs, int hops, int lines,
                       int heads, const std::vector<model::ElementRecord*>& drawn, std::mt19937_64& random);

} // namespace pelta::benchsupport
