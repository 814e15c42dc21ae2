/*
 * Generates a network, stores it as a scheme database, loads it into the model, and writes
 * registry rows whose nodes come from random walks over the graph. The loader collects candidate
 * starting nodes; the row writer picks one of those it is given for each row and takes one walk
 * from it. Both draws use the caller's generator, so the rows depend on its state and on the order
 * of the calls.
 */
#include "bench/support/registrynetwork.h"

#include <algorithm>
#include <filesystem>
#include <unordered_set>

#include "model/networkgraph.h"
#include "tools/netgen/netgen.h"

namespace pelta::benchsupport {

std::unique_ptr<GeneratedNetwork> loadGeneratedNetwork(const std::string& programDir,
                                                       const std::string& schemePath, int consumers) {
    netgen::Options options;
    options.consumers = consumers;
    options.seed = 42;
    const netgen::Network network = netgen::generateNetwork(options, netgen::loadReferenceData(programDir));
    netgen::writeSchemeDatabase((std::filesystem::path(programDir) / "Основная.mdb").string(), schemePath,
                                network);
    auto loaded = std::make_unique<GeneratedNetwork>();
    loaded->schemeDb.open(schemePath, dao::OpenOptions{});
    loaded->cursor = std::make_unique<dbaccess::CDbFile>(loaded->schemeDb, dbaccess::BuildPolicy{});
    loaded->model.schemeDb = loaded->cursor.get();
    loaded->model.LoadNetwork(nullptr);
    // Bound by reference so that `drawn` points at the graph's own nodes, not at copies; the
    // pointers last no longer than those nodes.
    for (auto& [key, node] : loaded->graph().nodes())
        if (node.position.x != 0 && node.links)
            loaded->drawn.push_back(&node);
    return loaded;
}

std::vector<model::ElementRecord*> walkFrom(model::ElementRecord* start, int hops, std::mt19937_64& random) {
    std::vector<model::ElementRecord*> path{start};
    std::unordered_set<model::ElementRecord*> passed{start};
    for (int i = 0; i < hops; ++i) {
        std::vector<model::ElementRecord*> next;
        // A neighbour joined by two links is listed twice, which doubles its chance of being
        // picked.
        for (model::LinkRef ref : model::linksOf(path.back()))
            if (!passed.count(ref.other()))
                next.push_back(ref.other());
        // At a dead end the walk stops early, so the path may hold fewer than `hops` + 1 nodes,
        // but at least `start`.
        if (next.empty())
            break;
        path.push_back(next[random() % next.size()]);
        passed.insert(path.back());
    }
    return path;
}

void writeTrunkEntries(dao::Database& db, const std::string& table, int count, int pairs, int hops, int lines,
                       int heads, const std::vector<model::ElementRecord*>& drawn, std::mt19937_64& random) {
    const bool sections = table == "Участки МС";
    std::string columns =
        sections ? "nomer, Магистраль, [Номер участка], [Описание участка МС]" : "ID, Описание";
    std::string marks = sections ? "?, ?, ?, ?" : "?, ?";
    for (int i = 1; i <= pairs; ++i) {
        columns += ", kod" + std::to_string(i) + ", uzel" + std::to_string(i);
        marks += ", ?, ?";
    }
    const std::string sql = "INSERT INTO [" + table + "] (" + columns + ") VALUES (" + marks + ")";
    for (int key = 1; key <= count; ++key) {
        const std::vector<model::ElementRecord*> path =
            walkFrom(drawn[random() % drawn.size()], hops, random);
        dao::Params values{key};
        if (sections)
            values.insert(values.end(), {1 + key % lines, 1 + key % heads, std::to_string(key) + " участок"});
        else
            values.emplace_back(std::to_string(key) + " магистраль");
        for (int i = 0; i < pairs; ++i) {
            // Spreads the pairs from the first node to the last: 11 nodes and 6 pairs give 0, 2,
            // 4, 6, 8 and 11, cut to 10. A path shorter than `pairs` repeats nodes.
            const std::size_t at = std::min(path.size() - 1, i * path.size() / std::max(1, pairs - 1));
            values.emplace_back(path[at]->key.kod);
            values.emplace_back(path[at]->key.uzel);
        }
        db.execute(sql, values);
    }
}

} // namespace pelta::benchsupport
