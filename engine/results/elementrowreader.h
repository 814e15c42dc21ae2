#pragma once
// The element, consumer and heat-source rows the result writers read, taken
// from the element tables of the scheme database (for a run whose model load
// does not hand them over). Columns are bound through the schema model's
// binder; a column an older template lacks reads as 0 or empty.

#include "engine/results/elementrows.h"
#include "engine/results/regimeresultwriter.h"

#include <map>
#include <vector>

namespace pelta::dao {
class Database;
}

namespace pelta::engine {

// Consumer rows kept in memory.
class ConsumerRowTable : public ConsumerRowSource {
public:
    void add(int nodeKind, int nomer, ConsumerNameRow row) { rows_[{nodeKind, nomer}] = std::move(row); }
    const ConsumerNameRow* findConsumerRow(int nodeKind, int nomer) const override {
        const auto it = rows_.find({nodeKind, nomer});
        return it == rows_.end() ? nullptr : &it->second;
    }

private:
    std::map<std::pair<int, int>, ConsumerNameRow> rows_;
};

struct SchemeResultRows {
    ElementRowTable elements;
    ConsumerRowTable consumers;
    std::vector<HeatSourceRow> heatSources;
};

// Reads every element table the writers need; a table that cannot be opened
// gives no rows (its elements get no result rows, as a missing row would).
void readSchemeResultRows(dao::Database& db, SchemeResultRows& rows);

} // namespace pelta::engine
