/*
 * Supplies the highlighting commands with scheme codes from the network registry, and tells which
 * of the maps can be had and why not.
 */
#include "app/gui/frame/registryschememaps.h"

#include <filesystem>

#include "operation/networkregistry.h"

namespace pelta::app {

SchemeCodeMap NetworkRegistryMaps::trunkLines() {
    registry_.loadTrunkRegistry();
    SchemeCodeMap map;
    for (const auto& [key, line] : registry_.trunkLines())
        if (!line.name.empty())
            map.emplace(line.name, line.description);
    return map;
}

// Checks only that the database file exists, without opening it. The reason is written on failure
// alone, and may be null.
bool NetworkRegistryMaps::hasTrunkLines(std::string* reason) const {
    const std::string& path = registry_.databasePath();
    if (!path.empty() && std::filesystem::is_regular_file(path))
        return true;
    if (reason)
        *reason = path.empty() ? "база данных ПС не задана" : "база данных ПС не найдена: " + path;
    return false;
}

bool NetworkRegistryMaps::hasDistributionNetworks(std::string* reason) const {
    // The reason is given on every call, as the answer is fixed.
    if (reason)
        *reason = "распределительные сети реестра не связаны с кодами схемы";
    return false;
}

} // namespace pelta::app
