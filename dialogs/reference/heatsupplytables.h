#pragma once
// The heat-supply temperatures a temperature graph gives for an outdoor
// temperature, and the normative heat losses of the norm tables with the local
// heat-loss coefficients. The tables are loaded into process-wide maps by the
// pages that need them; every load replaces what an earlier one read. A table
// that is missing or empty leaves its map empty, and the look-ups then give 0.

#include <cstdint>
#include <map>
#include <string>
#include <string_view>

#include "dialogs/reference/recordbinders.h"

namespace pelta::dialogs {

// From the scheme database (getDatabasePath): the heat sources, the system
// and climate records, the norm graphs and the expanded graphs.
void loadSystemTemperatures();
// The same with the system record of the system `systemKey` (nomer_sys) and
// the climate record of that system's monthly row (nomer = the same key) in
// place of the first rows; both records start empty. False when the monthly
// row is not in the database.
bool loadSystemTemperatures(std::int32_t systemKey);
// The system and climate records, then loadSystemTemperatures.
void loadKtiSystemData();
// The 48 monthly reals of the climate record, tn_long_1 … tgr_fakt_12.
const double* getSystemTemperatureTable();
const SystemRecord& systemRecord();

// Supply, return and mixed-water temperature (the graph's t1, t2, t3) of the
// heat source `kodIst` at the outdoor temperature `t`: 70 each with `fixed`;
// above the heating limit (t_vnew, or 8 when t_or is 0) the source's summer
// values; otherwise interpolated by k = t - floor(t) from the first graph row
// whose tn is not below floor(t) to the row of ceil(t). 1 when the outputs
// were set; 0 when the graph lacks those rows or t is not a finite number.
int evaluateSystemTemperatures(std::string_view kodIst, double t, double& supply, double& ret, double& mixed,
                               bool fixed);

// From "Справочная.mdb" of the base folder: the local loss coefficients (rows
// one to three under "Б", "К" and "Н") and the heat-loss norms by norm set,
// laying letter and diameter key.
void loadInsulationTables();

// The local heat-loss coefficient of a laying letter ("П" reads as "К"):
// beta_mag from the letter's diameter on, beta_rasp below it; 0 when the
// letter has no row.
double lookupByLetter(std::string_view letter, double diameter);

struct NormHeatLossRequest {
    std::int32_t normSet = 0;
    std::string laying; // "Н" above ground, any other letter underground
    double diameter1 = 0;
    double diameter2 = 0; // the one norm set 1 uses
    std::string pipe;     // "П" supply, "О" return
    double supply = 0;
    double ret = 0;
    double air = 0;
    double ground = 0;
    bool over5000Hours = false;
};
// The normative heat loss, interpolated (or extrapolated) linearly between
// the two neighbouring diameter rows (data::interpolateHeatLossRows, as the
// calculation reads it); 0 when the norm set, the laying letter or the
// diameter table is missing. Two equal points take the lower point's loss; a
// nearest point equal to t2 takes the pipe's own loss of the row.
double lookupNormHeatLoss(const NormHeatLossRequest& request);
// The loss of one norm row for the request.
double normRowHeatLoss(const HeatLossNormRecord& row, const NormHeatLossRequest& request);

// Empties every map and record (the library's unload; tests).
void resetHeatSupplyTables();

} // namespace pelta::dialogs
