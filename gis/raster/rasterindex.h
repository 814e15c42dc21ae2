#pragma once
// The raster folder's index: the file "filelist.lst" lists every raster plan
// of the folder with its placement, and the map keeps it in memory ordered by
// the plan's full path.

#include "gis/raster/rasterfile.h"

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace pelta::raster {

inline constexpr int kIndexRecordSize = 44;

enum class RasterKind : int { Bbb = 0, Ggg = 1, Grf = 2 };

struct RasterIndexRecord {
    RasterPlacement placement;
    int kind = 2;

    // The 44 bytes of the record as the index file holds them.
    static RasterIndexRecord parse(const std::uint8_t* bytes);
    void write(std::uint8_t* bytes) const;
};

class RasterIndex {
public:
    // Empties the index and adds the one block raster file `path`; false with
    // the reason when it does not open.
    bool open(const std::string& path, std::string& message);
    // Fills the index from folder/"filelist.lst", or rebuilds it by listing
    // the folder: every *.grf, then *.ggg, then *.bbb. The rebuilt file is
    // written when the folder can be written; otherwise the index stays in
    // memory only. Returns one line for each file that was skipped.
    std::vector<std::string> load(const std::string& folder);
    void clear() { entries_.clear(); }

    // Reads the header of `path` and inserts its record; false with the reason.
    bool addFile(const std::string& path, RasterKind kind, std::string& message);

    const std::map<std::string, RasterIndexRecord>& entries() const { return entries_; }
    bool empty() const { return entries_.empty(); }

    // The file names of the plans in index order.
    std::vector<std::string> planNames() const;
    // The centre in world coordinates (y downwards) of the first plan in path
    // order whose file name is `name`.
    std::optional<std::pair<double, double>> planCentre(const std::string& name) const;

private:
    std::map<std::string, RasterIndexRecord> entries_;
};

// The file name of a path (after its last '/').
std::string fileNameOf(const std::string& path);

} // namespace pelta::raster
