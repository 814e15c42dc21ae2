#pragma once
// Write-back of computed consumer values into the scheme's consumer tables
// ("Потребитель реальный", "Потребитель обобщенный"): resistances, heads and
// design flows under -dross_yes, the mixing coefficient under -save_uf_new,
// and the clearing of those values at the start of a -dross_yes run. Fields a
// "С" mark fixes keep their values. Each call is one transaction on its table:
// a database error rolls it back and propagates as dao::DaoException.

#include "engine/calc/consumerresults/consumerresults.h"
#include "engine/lookups/lookuprecords.h"

#include <vector>

namespace pelta::dao {
class Database;
}

namespace pelta::engine {

struct ConsumerWriteBackOptions {
    bool computeResistances = false; // -dross_yes
    bool saveMixing = false;         // -save_uf_new
};

// One consumer row, addressed by its row id `nomer`.
struct ConsumerWriteBackEntry {
    long nomer = 0;
    bool connected = true;
    ConsumerWriteBackValues values;
    ConsumerDesignFlows flows;
};

// The consumer table of a kind.
const char* consumerTableName(ConsumerKind kind);

// Stores the entries of one fragment; writes nothing when the fragment was
// fatal or no option asks for it. Returns the number of rows changed.
int writeBackConsumers(dao::Database& db, ConsumerKind kind,
                       const std::vector<ConsumerWriteBackEntry>& entries,
                       const ConsumerWriteBackOptions& options, bool fragmentFatal);

} // namespace pelta::engine
