#pragma once
// Rows whose number columns hold text or a blob, which no number is read
// from, found in the pass that reads the table: each value of a row says how
// the file stored it.

#include "platform/dao/recordset.h"

#include <ostream>
#include <string>
#include <vector>

namespace pelta::dao {
class Database;
}

namespace pelta::engine {

class NumberColumnCheck {
public:
    // `numberColumns`: positions in `rs` (open over `table` of `db`) of the
    // columns read as numbers, in the order a refused row names the first
    // offending one. Columns declared as text, memo or date are not checked
    // (a date is stored as text: its year is what is read).
    NumberColumnCheck(dao::Database& db, std::string table, const dao::Recordset& rs,
                      const std::vector<int>& numberColumns);

    // True when a number column of the current row of `rs` holds text or a
    // blob: the line naming the table, the row (its nomer, else its row id)
    // and the column goes to `protocol`, and the row is not read.
    bool refuses(const dao::Recordset& rs, std::ostream& protocol) const {
        for (const int column : columns_)
            if (rs.value(column).fromTextOrBlob()) {
                report(rs, column, protocol);
                return true;
            }
        return false;
    }

private:
    void report(const dao::Recordset& rs, int column, std::ostream& protocol) const;

    dao::Database& db_;
    std::string table_;
    std::vector<int> columns_; // the number columns checked
};

} // namespace pelta::engine
