#pragma once
// The layer tree of the explorer: one root per map file (by file title; maps
// of one title share it) or per shapefile folder, under a map its groups from
// the map's ".lst" file and its ungrouped layers, under a group its layers.

#include <map>
#include <string>
#include <vector>

#include "gis/map/mapclassifier.h"

namespace pelta::gismap {

struct MapTreeItem {
    std::string text;
    CMapLayer* layer = nullptr; // a layer's item; null for a map, folder or group
    bool on = true;             // the item's check
    std::vector<MapTreeItem> children;
};

// Layer name (byte-wise) → group number, from a ".lst" file's bytes (code
// page 1251): a line beginning with a blank names a layer of the current
// group, any other non-empty line is the caption of the next group (1, 2, …).
// Layer lines before the first caption belong to group 0. `captions` gets the
// captions in file order.
std::map<std::string, int> readLayerGroups(const std::string& bytes, std::vector<std::string>* captions);

// The tree of every layer of `classifier`, sources in ascending text order.
std::vector<MapTreeItem> buildLayerTree(const CMapClassifier& classifier);

} // namespace pelta::gismap
