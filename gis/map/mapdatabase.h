#pragma once
// One map file loaded into a digital map: its database connection (owned, or
// the scheme database the caller keeps open) and its path.

#include <memory>
#include <string>

namespace pelta::dao {
class Database;
}

namespace pelta::gismap {

struct MapDatabase {
    MapDatabase();
    ~MapDatabase();
    std::string path;
    std::string title;                    // file name without folder and extension
    std::unique_ptr<dao::Database> owned; // null for the scheme database
    dao::Database* database = nullptr;
    int order = 0;          // load order within its map, from 1: the classifier order of its layers
    bool gfeatures = false; // a GFeatures catalogue: point geometry goes into the layer's geometry field
};

} // namespace pelta::gismap
