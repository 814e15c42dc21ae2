#pragma once
// Masters' districts of the geobase carried into the network database (the
// quarter of the district a section starts in, the district number of a
// generalised consumer, the master of a section's scheme), and the list of
// the real consumers of the additional schemes with their buildings.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace pelta::gismap {
class CDigitalMap;
}
namespace pelta::model {
class CSchemeModel;
}

namespace pelta::operation {

inline constexpr const char* kMasterDistrictsLayer = "Кварталы_работы_мастеров";
inline constexpr const char* kBuildingsLayer = "Здания";

using MasterDistricts = std::map<std::int32_t, std::string>;

// District id → quarter number from the layer's table (a later row of an id
// replaces an earlier one); none without the layer or when its table does not open.
std::optional<MasterDistricts> loadMasterDistricts(gismap::CDigitalMap& map);
// The quarter number of a district; empty when the table has none.
std::string quarterOfDistrict(const MasterDistricts& districts, std::int32_t districtId);

// What a command wrote. `applies` false: no map, layer or table to work on
// (`error` says which); a refused or failed write leaves the database as it was.
struct GisWriteReport {
    bool applies = false;
    bool written = false;
    long rows = 0;
    std::vector<std::string> skipped; // one line per item left out
    std::string error;
};

// "master" of every pipe section that starts (end A) at a node of the shown
// graph lying in a district with a quarter number.
GisWriteReport writeSectionMasters(gismap::CDigitalMap& map, model::CSchemeModel& model);
// "kvartal" of every generalised consumer lying in a district: the number its
// label begins with; a label without one is skipped with a line.
GisWriteReport writeConsumerDistricts(gismap::CDigitalMap& map, model::CSchemeModel& model);
// "nach_mag" of every pipe section whose kod1 equals (exactly) a calculation
// scheme's code: that scheme's master.
GisWriteReport writeMainsMasters(model::CSchemeModel& model);

struct ConsumerListReport {
    bool written = false;
    int lines = 0;
    std::string error;
};
// A line per placed real consumer of `schemes`: "kod","uzel", then the
// consumer's "name_building" when its row is found, then the building under
// it (id,"Owner","NAME_STREE","NUMBER_1"); UTF-8, written whole or not at all.
ConsumerListReport writeConsumerList(gismap::CDigitalMap& map,
                                     const std::vector<model::CSchemeModel*>& schemes,
                                     const std::filesystem::path& file,
                                     const std::function<void(int percent)>& progress = {});

} // namespace pelta::operation
