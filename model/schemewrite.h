#pragma once
// One write of a scheme model: the model's write lock (bounded wait), then one
// transaction on the scheme database, then the statements, then commit. Every
// operation of the model that writes more than one row runs in one of these,
// so a failure at any statement leaves the database as it was.
//
//   SchemeWrite write(model, ChangeKind::MoveNode);
//   if (!write) return model.Refuse(write.error());
//   write.execute(statement); ...
//   write.commit();
//
// Statements are SqlText (bound values, checked names); a database error
// throws the layer's DaoException out of execute, and the transaction rolls
// back when the object goes without commit. The lock goes with the object.

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dao/database.h"
#include "platform/dao/sqltext.h"
#include "platform/fs/rangelock.h"

namespace pelta::model {

class CSchemeModel;

// A column value to write, or a condition on one (no value: IS NULL).
struct ColumnValue {
    std::string_view column;
    dao::Variant value;
};
struct ColumnMatch {
    std::string_view column;
    std::optional<dao::Variant> value;
};

// Thrown inside a write when the operation must not go on (a check made under
// the lock failed); the write rolls back and the message goes to the user.
class WriteRefused : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// What the last write of the model changed; the scheme view reads it.
enum class ChangeKind : int {
    None = 0,
    DeleteNode = 1,
    DeleteLink = 2,
    ReverseLink = 3,
    MoveNode = 4,
    ChangeLineType = 6,
    AddNode = 7,
    ElementWindow = 9,
    ReplacePolyline = 10,
};

class SchemeWrite {
public:
    // Takes the lock and begins the transaction; `kind`, when given, is stored
    // in the model once both are held. A scheme without a writable database
    // or a lock that does not come leaves the object false with error() set.
    explicit SchemeWrite(CSchemeModel& model, std::optional<ChangeKind> kind = std::nullopt);
    ~SchemeWrite();
    SchemeWrite(const SchemeWrite&) = delete;
    SchemeWrite& operator=(const SchemeWrite&) = delete;

    explicit operator bool() const { return transaction_.has_value(); }
    // Why the write could not begin, for the user.
    const std::string& error() const { return error_; }

    // Runs one statement in the transaction; the number of rows it changed.
    long execute(const dao::SqlText& statement);
    // Counts a row written through a cursor as one statement (call before its Update).
    void countRowWrite();
    // "UPDATE [table] SET [c] = ?, ... WHERE [m] = ? AND [n] IS NULL ..." with
    // the values bound; `table` and the columns come from the program's own
    // lists. Nothing is run for a table the database lacks.
    long update(std::string_view table, const std::vector<ColumnValue>& set,
                const std::vector<ColumnMatch>& where);

    // True when the scheme database has the table (older files may lack one)
    // and the column of it.
    bool hasTable(std::string_view table) const;
    bool hasColumn(std::string_view table, std::string_view column) const;
    dao::Database& database() { return *database_; }
    // Statements run so far.
    int statementCount() const { return statements_; }

    void commit();

private:
    CSchemeModel& model_;
    dao::Database* database_ = nullptr;
    fs::RangeLock lock_;
    std::optional<dao::DatabaseTransaction> transaction_;
    std::string error_;
    int statements_ = 0;
};

} // namespace pelta::model
