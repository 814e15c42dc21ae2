#pragma once
// A forward read of one row selection through a table cursor, with columns
// found by name once and read by number: the loader's way through the scheme
// tables. A column a table lacks is -1 and reads as empty text or 0.

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/dao/sqltext.h"

namespace pelta::dao {
class Recordset;
class Variant;
} // namespace pelta::dao

namespace pelta::dbaccess {
class CDbFile;
}

namespace pelta::model {

class TableScan {
public:
    // Counted: the rows are counted as the selection opens, as the cursor's
    // own opens do. Forward: nothing counts them first, so one walk reads the
    // table once; for a walk that writes nothing meanwhile. WholeTable: as
    // Forward for a selection of most of the table's rows, read without its
    // indexes.
    enum class Pass { Counted, Forward, WholeTable };
    explicit TableScan(dbaccess::CDbFile& cursor, Pass pass = Pass::Counted) : cursor_(cursor), pass_(pass) {}

    // Opens the selection read-only; false when it does not open (a missing
    // table or column).
    bool Open(const dao::SqlText& statement);
    // "SELECT * FROM [table]" for a table of the fixed lists.
    bool OpenTable(std::string_view table);
    // Of a WholeTable selection just opened, keeps the rows with row ids from
    // `first` to `last`; false for any other pass (the rows untouched).
    bool KeepRowIds(std::int64_t first, std::int64_t last);
    // Opens the selection for one part of a table read in parts: its rows with
    // ids from `first` to `last`. Where rows cannot be kept, the first part
    // reads the whole table and the others nothing (false).
    bool OpenPart(const dao::SqlText& statement, std::int64_t first, std::int64_t last, bool firstPart);
    bool AtEnd() const;
    void Next();
    // 0-based column number, -1 when absent.
    int Column(std::string_view name) const;
    bool HasRows() const { return !AtEnd(); }

    std::string Text(int column) const;
    // Text's answer, viewed in the row's own value when it is stored as text
    // (valid until the scan moves on), else in `holder`.
    std::string_view TextView(int column, std::string& holder) const;
    // First character of the text as a pipe kind, blank when empty.
    char32_t Pipe(int column) const;
    double Number(int column) const;
    std::int32_t Integer(int column, std::int32_t absent = 0) const;
    // A flag or number: text beginning with T gives 1, with F 0, else the number.
    int Flag(int column) const;
    const dao::Variant* Value(int column) const;

    dbaccess::CDbFile& cursor() { return cursor_; }

private:
    dbaccess::CDbFile& cursor_;
    Pass pass_;
    dao::Recordset* rows_ = nullptr;
    int columns_ = 0; // of rows_, asked once
};

} // namespace pelta::model
