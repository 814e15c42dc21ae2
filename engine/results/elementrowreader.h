#pragma once
// The element, consumer and heat-source rows the result writers read, taken
// from the tables of the scheme database, or for the element tables from the
// model load's pass over them. Columns are bound through the schema model's
// binder; a column an older template lacks reads as 0 or empty.

#include "engine/results/elementrows.h"
#include "engine/results/regimeresultwriter.h"
#include "engine/results/rowbytes.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pelta::dao {
class Database;
class Recordset;
} // namespace pelta::dao

namespace pelta::engine {

// Consumer rows kept in memory: by node kind and record number a handle of
// the row's texts in blocks that never move, a kod repeated across the rows
// kept once. A row added again with the same kind and number replaces the
// one before. The row findConsumerRow gives stays valid until its next call.
class ConsumerRowTable : public ConsumerRowSource {
public:
    void add(int nodeKind, int nomer, std::string_view kod, std::string_view uzel,
             std::string_view nameBuilding);
    const ConsumerNameRow* findConsumerRow(int nodeKind, int nomer) const override;
    // Orders the entries for the look-ups (else the first look-up does).
    void finish() const;

private:
    struct Entry {
        int kind = 0;
        int nomer = 0;
        std::uint32_t row = 0; // handle in bytes_
    };
    rowbytes::BlockBytes bytes_;
    rowbytes::TextChoices choices_[3]; // kod, uzel, name_building
    std::string scratch_;
    mutable std::vector<Entry> rows_;
    mutable bool ordered_ = true;
    mutable ConsumerNameRow found_;
    mutable std::string spelled_[3]; // texts of found_ whose letters took a byte each
};

struct SchemeResultRows {
    ElementRowTable elements;
    ConsumerRowTable consumers;
    std::vector<HeatSourceRow> heatSources;
};

// The writers' rows of one element or consumer table taken from a recordset
// another reader walks (the model load, which reads those tables anyway):
// that reader opens the table with columnNames() among its own columns,
// binds once and hands over each row as it reads it. The rows are those
// readSchemeResultRows would read from the same table.
class SchemeTableRows {
public:
    // Nothing for a table the writers do not read row by row.
    static std::optional<SchemeTableRows> of(std::string_view table);

    const std::vector<std::string>& columnNames() const { return names_; }
    void bind(dao::Recordset& rs);
    // Adds the recordset's current row to `rows`.
    void read(dao::Recordset& rs, SchemeResultRows& rows) const;

private:
    explicit SchemeTableRows(std::size_t table); // in the writers' list of such tables
    friend void readSchemeResultRows(dao::Database&, SchemeResultRows&, const std::vector<std::string>&);
    // The same with the column numbers of columnNames() in `rs`.
    void read(dao::Recordset& rs, const std::vector<int>& numbers, SchemeResultRows& rows) const;

    std::size_t table_;
    std::vector<std::string> names_;
    std::vector<int> numbers_;
};

// Reads every table the writers need, except the tables named in
// `handedOver`, whose rows `rows` already holds; a table that cannot be
// opened gives no rows (its elements get no result rows, as a missing row
// would).
void readSchemeResultRows(dao::Database& db, SchemeResultRows& rows,
                          const std::vector<std::string>& handedOver = {});

} // namespace pelta::engine
