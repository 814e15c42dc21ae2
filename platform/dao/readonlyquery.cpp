#include "platform/dao/readonlyquery.h"

#include <sqlite3.h>

#include <cctype>
#include <memory>

#include "platform/dao/daoexception.h"
#include "platform/dao/databaseinternals.h"
#include "platform/dao/jetsql.h"

namespace pelta::dao {

namespace {

// Whether a ";" outside quotes and brackets has more than blanks after it.
bool chainsStatements(std::string_view text) {
    char closing = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (closing) {
            if (c == closing)
                closing = 0;
        } else if (c == '"' || c == '\'') {
            closing = c;
        } else if (c == '[') {
            closing = ']';
        } else if (c == ';') {
            for (std::size_t j = i + 1; j < text.size(); ++j)
                if (text[j] != ';' && !std::isspace(static_cast<unsigned char>(text[j])))
                    return true;
            return false;
        }
    }
    return false;
}

} // namespace

bool isReadOnlyQuery(const Database& database, std::string_view jetSql) {
    Connection& connection = DatabaseInternals::connection(database);
    bool namesFile = false;
    TranslatedSql translated;
    try {
        // Translated apart from the connection's cache: a path must not attach here.
        translated = translateJetSql(
            jetSql,
            [&connection](std::string_view name) {
                return connection.knowsName(name) ? connection.resolveName(name) : std::string();
            },
            [&namesFile](std::string_view) {
                namesFile = true;
                return std::string("jetattached");
            });
    } catch (const DaoException&) {
        // Opening it reports the same fault, unless a second statement follows.
        return !chainsStatements(jetSql);
    }
    if (namesFile || !translated.intoTable.empty())
        return false;
    sqlite3_stmt* raw = nullptr;
    const char* tail = nullptr;
    const int code = sqlite3_prepare_v2(connection.handle(), translated.sql.c_str(),
                                        static_cast<int>(translated.sql.size()), &raw, &tail);
    const std::unique_ptr<sqlite3_stmt, decltype(&sqlite3_finalize)> statement(raw, &sqlite3_finalize);
    if (code != SQLITE_OK || !raw)
        return true;
    if (!sqlite3_stmt_readonly(raw))
        return false;
    // Whatever follows the first statement may hold only blanks and semicolons.
    for (const char* p = tail; p && *p; ++p)
        if (*p != ';' && !std::isspace(static_cast<unsigned char>(*p)))
            return false;
    return true;
}

} // namespace pelta::dao
