#pragma once
// What the sizing hands back to the input databases: the orifice and nozzle
// sizes into the scheme's "Диафрагма" and "Элеватор" rows (only in -dross_yes
// runs, only the sized fields, one transaction per table), and the -save_po
// totals into the generalised consumer of the enclosing network's database
// (-mn, opened for writing only for that, one transaction). Values reach SQL
// as bound parameters only.

#include "engine/calc/sizing/loadtotals.h"
#include "engine/calc/sizing/throttlingpass.h"
#include "platform/dao/database.h"

#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace pelta::engine {

// Whether the run writes the sizing back into the scheme (-dross_yes).
enum class SizingWriteBack { Off, On };

using OrificeSizing = std::function<std::optional<OrificeWriteBack>(const OrificeRow&)>;
using ElevatorSizing = std::function<std::optional<ElevatorWriteBack>(const ThrottlingElevatorRow&)>;

// Every "Диафрагма" row in table order gets what `sizing` returns for it
// (kol_home, dru_home). The rows changed; nullopt when the table could not be
// read or written: a line on `protocol` names the table and every row is as it was.
std::optional<int> writeBackOrifices(dao::Database& scheme, SizingWriteBack mode, const OrificeSizing& sizing,
                                     std::ostream& protocol);
// The same for "Элеватор" (du_elevat, a5).
std::optional<int> writeBackElevators(dao::Database& scheme, SizingWriteBack mode,
                                      const ElevatorSizing& sizing, std::ostream& protocol);

// -save_po: prints the store's announcement and stores it into the first
// "Потребитель обобщенный" row with its kod_m and uzel_m in the database at
// `enclosingDatabasePath`. False (with a line, nothing stored) when the
// database does not open, the row is missing or the write is refused.
bool storeGeneralConsumer(const GeneralConsumerStore& store, const std::string& enclosingDatabasePath,
                          std::ostream& protocol);
// Every store of a run into the database at `enclosingDatabasePath`, opened
// with `password` (empty: none), in one transaction: a missing row, a locked
// file or a refused write stores none of them (false, with a line).
bool storeGeneralConsumers(const std::vector<GeneralConsumerStore>& stores,
                           const std::string& enclosingDatabasePath, const std::string& password,
                           std::ostream& protocol);

} // namespace pelta::engine
