#pragma once
// Pump characteristics read from the databases: the rows of the standard pump
// catalogue "NC_Насос стандартный" and the pump of a "Насосный агрегат"
// element. Database exceptions pass through.

#include <optional>
#include <string>
#include <vector>

#include "dialogs/pumps/pumpcurves.h"

namespace pelta::dao {
class Database;
}

namespace pelta::dialogs::pumps {

inline constexpr const char* kCatalogueTable = "NC_Насос стандартный";
inline constexpr const char* kPumpTable = "Насосный агрегат";

// One catalogue row as the list shows it.
struct CataloguePump {
    std::string type; // tip_nas
    std::string name;
};

// The catalogue's pumps ordered by type.
std::vector<CataloguePump> cataloguePumps(dao::Database& catalogue);

// Fields 1-9 and the nominal data of the catalogue row of `type` (pump count
// 1); nullopt when the catalogue has no such row.
std::optional<PumpDataRecord> catalogueRecord(dao::Database& catalogue, const std::string& type);

// The nomer of the first catalogue row of `type`; nullopt when there is none.
std::optional<int> catalogueKey(dao::Database& catalogue, const std::string& type);

// As catalogueRecord, for the row whose nomer is `key`.
std::optional<PumpDataRecord> catalogueRecordByKey(dao::Database& catalogue, int key);

// The pump of element `key`: its catalogue row, with the element's count,
// given speed and diameter, drive and impeller marks. Fills `message` and
// gives nullopt when the element or its catalogue type is missing.
std::optional<PumpDataRecord> elementRecord(dao::Database& scheme, int key, dao::Database& catalogue,
                                            std::string& message);

// Writes the six fits into r0..k2 and r0_z..k2_z of element `key`.
void storeApproximation(dao::Database& scheme, int key, const ApproximationFits& fits);

} // namespace pelta::dialogs::pumps
