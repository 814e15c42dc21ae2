#pragma once
// Runs the query scripts of the heat-loss mode against the scheme database:
// a script's query is stored as a table of its own (dropped first, created
// with the query's columns, its rows appended; no key column). A query that
// fails prints one protocol line with the script, its first line and the
// database's error, leaves its table absent and counts as a failure; the
// other scripts still run. Each script's writes are one savepoint of the
// caller's transaction.

#include "engine/heatloss/queryscript.h"
#include "platform/dao/sqltext.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace pelta::dao {
class Database;
}

namespace pelta::engine {
class RunContext;
}

namespace pelta::engine::heatloss {

// The source marker of the POT_ scripts.
inline constexpr std::string_view kSourceMarker = "$IST$";

// A query with its bound values.
struct BoundQuery {
    std::string jetSql;
    dao::Params params;
};

// Puts `source` for every marker of `query`: outside quotes as a bound
// parameter, inside a '...' or "..." literal as part of it with that quote
// doubled. A marker inside a [name] would make a name of outside text:
// nullopt.
std::optional<BoundQuery> bindSourceMarker(std::string_view query, std::string_view source);

class ScriptRunner {
public:
    // Protocol lines go to the run; the tables are written to `db`.
    ScriptRunner(RunContext& run, dao::Database& db);

    // Reads `fileName` of `folder` in text form and stores its query as `tableName`.
    bool materialiseScript(const std::filesystem::path& folder, std::string_view fileName,
                           std::string_view tableName);
    // Reads `fileName` in line form, binds the source for its markers and
    // stores the query as the table named after the file without its extension.
    bool runPotScript(const std::filesystem::path& folder, std::string_view fileName,
                      std::string_view source);

    int failures() const { return failures_; }

private:
    bool store(const QueryScript& script, std::string_view fileName, const BoundQuery& query,
               std::string_view tableName);
    void reportFailure(std::string_view fileName, int line, std::string_view reason);

    RunContext& run_;
    dao::Database& db_;
    int failures_ = 0;
};

} // namespace pelta::engine::heatloss
