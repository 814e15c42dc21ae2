/*
 * Builds the explorer's tree from the classifier's layers, one source at a time. The distinct
 * source names are gathered first; a shapefile goes under its folder, and any other source gets a
 * map item whose ".lst" file is parsed into captions and a layer-to-group table. That table then
 * steers repeated passes over the classifier, one for each caption and a last one for the layers
 * it does not list. The items point at the classifier's layers without owning them, so the tree
 * must not outlive them.
 */
#include "gis/map/maplayertree.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>

#include "gis/map/mapdatabase.h"
#include "platform/text/codepage.h"
#include "platform/text/utf8.h"

namespace pelta::gismap {

namespace {

namespace fs = std::filesystem;

// The reference is good only until the next insertion into the same vector. An item already there
// keeps its own check; `on` applies to a new one.
MapTreeItem& findOrInsert(std::vector<MapTreeItem>& items, const std::string& text, bool on) {
    for (MapTreeItem& item : items)
        if (item.text == text)
            return item;
    items.push_back({text, nullptr, on, {}});
    return items.back();
}

// A file that cannot be opened reads as empty, which leaves a map without captions and puts its
// layers directly under it.
std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return in ? std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>())
              : std::string();
}

// The layers of `group` bound to the map at `mapPath` under `parent`; the
// parent's check shows whether any of them is visible.
void addGroupLayers(const CMapClassifier& classifier, const std::map<std::string, int>& groups,
                    const std::string& mapPath, MapTreeItem& parent, int group) {
    bool anyVisible = false;
    for (const auto& layer : classifier.layers()) {
        const auto found = groups.find(layer->name);
        // A layer the ".lst" file does not name counts as group -1, the number buildLayerTree
        // passes for the ungrouped ones.
        if ((found == groups.end() ? -1 : found->second) != group)
            continue;
        if (!layer->database || layer->database->path != mapPath)
            continue;
        MapTreeItem& item = findOrInsert(parent.children, layer->name, layer->visible != 0);
        item.layer = layer.get();
        // Set again because findOrInsert may have returned an item that was already there.
        item.on = layer->visible != 0;
        anyVisible = anyVisible || item.on;
    }
    parent.on = anyVisible;
}

} // namespace

// One pass that carries the current group number. "A", " x", " y", "B", " z" gives the captions A
// and B, with x and y in group 1 and z in group 2. A layer named twice stays in the later group.
std::map<std::string, int> readLayerGroups(const std::string& bytes, std::vector<std::string>* captions) {
    std::map<std::string, int> groups;
    const std::string utf8 = text::toUtf8(text::CodePage::Cp1251, bytes);
    int group = 0;
    std::size_t start = 0;
    while (start < utf8.size()) {
        std::size_t end = utf8.find('\n', start);
        if (end == std::string::npos)
            end = utf8.size();
        std::string line = utf8.substr(start, end - start);
        start = end + 1;
        while (!line.empty() && (line.back() == '\r' || line.back() == '\n'))
            line.pop_back();
        if (line.empty())
            continue;
        if (line.front() == ' ' || line.front() == '\t') {
            // A line of blanks alone ends up empty and is skipped; it does not start a group.
            const std::string name(text::trim(line));
            if (!name.empty())
                groups[name] = group;
            continue;
        }
        ++group;
        if (captions)
            captions->push_back(std::string(text::trimRight(line)));
    }
    return groups;
}

std::vector<MapTreeItem> buildLayerTree(const CMapClassifier& classifier) {
    std::vector<MapTreeItem> roots;
    std::set<std::string> sources;
    for (const auto& layer : classifier.layers())
        sources.insert(layer->GetSourceName());
    for (const std::string& source : sources) {
        const fs::path path(source);
        if (text::equalNoCase(path.extension().string(), ".shp")) {
            MapTreeItem& folder = findOrInsert(roots, path.parent_path().string(), true);
            for (const auto& layer : classifier.layers())
                if (layer->isShapefile && layer->name == source) {
                    MapTreeItem& item =
                        findOrInsert(folder.children, path.stem().string(), layer->visible != 0);
                    item.layer = layer.get();
                    item.on = layer->visible != 0;
                    break;
                }
            continue;
        }
        MapTreeItem& map = findOrInsert(roots, path.stem().string(), true);
        std::vector<std::string> captions;
        fs::path lst = path;
        lst.replace_extension(".lst");
        const std::map<std::string, int> groups = readLayerGroups(readFile(lst), &captions);
        // Groups are numbered from 1, so captions[0] belongs to group 1.
        for (std::size_t g = 0; g < captions.size(); ++g)
            addGroupLayers(classifier, groups, source, findOrInsert(map.children, captions[g], true),
                           static_cast<int>(g + 1));
        addGroupLayers(classifier, groups, source, map, -1);
    }
    return roots;
}

} // namespace pelta::gismap
