#pragma once
// A second reader of a table that another reader walks: its columns join the
// walker's, and it is handed each row as the walker reads it, so the table is
// read once for both.

#include <string>
#include <vector>

namespace pelta::engine {

class EngineRecordset;

class RowTap {
public:
    virtual ~RowTap() = default;

    // The columns it reads, added to the walker's own when the table is opened.
    virtual std::vector<std::string> columnNames() const = 0;
    // The table is open with those columns among the walker's.
    virtual void opened(EngineRecordset& rs) = 0;
    // The current row.
    virtual void read(EngineRecordset& rs) = 0;
    // The walk is over; `whole` when every row was read without a database
    // error. Not called when the table did not open.
    virtual void finished(bool whole) = 0;
};

// Taps on the two consumer tables' pass ("Потребитель реальный" and
// "Потребитель обобщенный"); null for none.
struct ConsumerTableTaps {
    RowTap* real = nullptr;
    RowTap* general = nullptr;
};

} // namespace pelta::engine
