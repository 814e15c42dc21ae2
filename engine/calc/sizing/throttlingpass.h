#pragma once
// The throttling-device pass over one run's consumers: which consumers take
// part, their sizing in table order, the DR_OUT records with the comment and
// the pipe diameters at the consumer, and the values written back into the
// "Диафрагма" and "Элеватор" rows. Rows come in as read (consumer rows with
// the -is_dop substitution made); the caller reads and writes the tables.

#include "engine/calc/sizing/throttlingsizing.h"
#include "engine/input/heatnetwork.h"

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace pelta::engine {

// A "Потребитель реальный" row of the pass.
struct ThrottlingPassConsumer {
    ThrottlingConsumer consumer;
    std::string pr_shaibi;  // "Н": no orifices
    std::string pr_avar_TP; // "Ш": orifices are sized
    int nomer_building = 0;
};

// Only consumers with pr_shaibi not "Н" and pr_avar_TP "Ш" are sized.
bool takesPartInThrottling(std::string_view pr_shaibi, std::string_view pr_avar_TP);

struct ThrottlingPtOutRow {
    std::string kod, uzel;
    ThrottlingPtOut values;
};
struct ThrottlingElevatorRow {
    std::string kod_p, uzel_p; // the owning consumer
    std::string pr_elevat;
    double a5 = 0.0; // elevator number on record
};
struct ThrottlingBuildingRow {
    int nomer_building = 0;
    double h = 0.0;
};

struct ThrottlingPassInputs {
    std::vector<ThrottlingPassConsumer> consumers; // table order
    std::vector<ThrottlingPtOutRow> ptOut;
    std::vector<ThrottlingElevatorRow> elevators;
    std::vector<ThrottlingBuildingRow> buildings;
    // "Расчетные температуры" by kodtr; null when absent.
    std::function<const lookups::DesignTempsRecord*(std::string_view kodtr)> designTemps;
    // The engine network, for the pipe diameters at the consumer; may be null.
    CHeatNetwork* network = nullptr;
    // Diameter of a pipe-section branch (mm).
    std::function<double(const NetBranch&)> pipeDiameter;
};

struct ThrottlingPassResult {
    std::vector<ThrottlingDrOutRow> drOut; // one per sized consumer, in table order
    // The last record per consumer key (kod, uzel, blank pipe); looked up only.
    std::unordered_map<std::string, ThrottlingDrOutRow> results;
};

ThrottlingPassResult runThrottlingPass(const ThrottlingPassInputs& inputs, MessageLog& messages,
                                       CharacteristicLog& errors);

// Largest diameter of the pipe sections at a node; 0 without node or section.
double largestPipeDiameter(CHeatNetwork& network, std::string_view key,
                           const std::function<double(const NetBranch&)>& pipeDiameter);

// The consumer rows by key (kod, uzel, blank pipe): the last row of a key
// counts, as in the run's registry. Built once, so the write-back of many
// element rows looks each owner up in constant time.
class ThrottlingConsumerIndex {
public:
    explicit ThrottlingConsumerIndex(const std::vector<ThrottlingPassConsumer>& consumers);
    // Null when no row has that key.
    const ThrottlingPassConsumer* find(std::string_view kod, std::string_view uzel) const;

private:
    std::unordered_map<std::string, const ThrottlingPassConsumer*> byKey_;
};

// A "Диафрагма" row and what the pass writes into it.
struct OrificeRow {
    std::string kod_p, uzel_p, uzel1, pr1, uzel2, pr2, name_home;
};
struct OrificeWriteBack {
    std::optional<int> kol_home;    // set when the branch was found
    std::optional<double> dru_home; // set when the branch's equipment code selects a device
};
// Equipment code of the branch joining (uzel1, pr1) and (uzel2, pr2) in the
// scheme network registered under cxema: nullopt inside when no such branch;
// the outer nullopt when no scheme network of that name is registered.
using SchemeBranchCode =
    std::function<std::optional<std::optional<int>>(std::string_view cxema, const OrificeRow& row)>;

// Nullopt: the row is left as it is. A write-back without fields is an
// edit that changes nothing (the branch was not found).
std::optional<OrificeWriteBack> orificeWriteBack(const OrificeRow& row, const ThrottlingPassResult& result,
                                                 const ThrottlingConsumerIndex& consumers,
                                                 const SchemeBranchCode& branchCode);

struct ElevatorWriteBack {
    std::optional<double> du_elevat; // b7 when not below 0
    long a5 = 0;                     // b11 cut to an integer
};
// Nullopt also for a nozzle the user forbade to resize: pr_elevat "У"
// ("Запрещено", as the page stores it) or "З" (as older files hold it).
std::optional<ElevatorWriteBack> elevatorWriteBack(const ThrottlingElevatorRow& row,
                                                   const ThrottlingPassResult& result,
                                                   const ThrottlingConsumerIndex& consumers);

// The closing line of the pass.
constexpr std::string_view kThrottlingPassDone = "\n\n Произведен расчет дроссельных органов\n";

} // namespace pelta::engine
