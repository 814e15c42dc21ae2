/*
 * Stores copies of the result table under prefixed names, and directions as rows of one shared
 * table. The functions taking a database work on it directly, catching database exceptions where
 * they change or query rows and turning them into a false or empty result. SaveResultsAs and
 * SaveDirection wrap such work in the model's RunWrite, where an exception, not a return value,
 * stops the write. The name check is separate from saving, so a caller runs it first.
 */
#include "model/savedresults.h"

#include "dbaccess/tablecopy.h"
#include "model/schememodel.h"
#include "model/schemewrite.h"
#include "platform/dao/daoexception.h"
#include "platform/dao/database.h"
#include "platform/dao/recordset.h"
#include "platform/dao/sqltext.h"
#include "platform/dao/workspace.h"
#include "platform/text/utf8.h"

namespace pelta::model {

namespace {

constexpr std::string_view kResultTable = "US_OUT";
constexpr std::size_t kMaxTableName = 64;

bool fail(std::string* message, const std::string& text) {
    if (message)
        *message = text;
    return false;
}

} // namespace

std::optional<std::string> savedResultNameProblem(std::string_view name) {
    if (text::trim(name).empty())
        return std::string("Название результата расчета не задано");
    // decodeUtf8 moves pos on. Whole characters are tested because the bytes 0x80 to 0x9F also
    // occur inside ordinary Cyrillic letters, while as characters they are controls.
    for (std::size_t pos = 0; pos < name.size();) {
        const char32_t c = text::decodeUtf8(name, pos);
        if (c < 0x20 || c == 0x7F || (c >= 0x80 && c < 0xA0))
            return std::string("Название результата расчета содержит управляющий символ");
    }
    // The characters no table name of the database may hold.
    if (name.find_first_of("[]!`") != std::string_view::npos)
        return std::string("Название результата расчета не может содержать символы [ ] ! `");
    // Lengths are counted in characters, not bytes: the prefix takes 7, so a name of 57 passes (64
    // in total) and one of 58 is refused.
    if (text::charLength(kSavedResultPrefix) + text::charLength(name) > kMaxTableName)
        return "Название таблицы \"" + std::string(kSavedResultPrefix) + std::string(name) + "\" длиннее " +
               std::to_string(kMaxTableName) + " символов";
    return std::nullopt;
}

std::optional<std::string> savedResultTable(const dao::Database& database, std::string_view name) {
    const std::string table = std::string(kSavedResultPrefix) + std::string(name);
    for (const std::string& existing : database.tableNames())
        if (text::equalNoCase(existing, table))
            return existing;
    return std::nullopt;
}

// The early returns leave the transaction uncommitted, so a failed copy also brings back a table
// dropped before it.
bool saveResultTables(dao::Database& database, const std::string& name, std::string* message) {
    const std::string table = std::string(kSavedResultPrefix) + name;
    try {
        // The structure and the rows go together: a failure leaves no half table.
        dao::DatabaseTransaction tx(database);
        std::string why;
        // A table of the same name in another case is the one replaced.
        if (const std::optional<std::string> old = savedResultTable(database, name); old && *old != table)
            database.deleteTable(*old);
        if (!dbaccess::copyTable(database, kResultTable, database, table, true, &why))
            return fail(message, why);
        // The target is emptied before the rows are copied, so whatever rows copyTable left there
        // cannot appear twice or mix with the new ones.
        dao::SqlText clear("DELETE FROM ");
        clear.table(table);
        database.execute(clear);
        if (!dbaccess::copyTableRows(database, kResultTable, database, table, &why))
            return fail(message, why);
        tx.commit();
        return true;
    } catch (const dao::DaoException& e) {
        return fail(message, e.description());
    }
}

std::vector<std::string> listSavedResults(const dao::Database& database) {
    std::vector<std::string> names;
    // The prefix is compared with case, unlike in savedResultTable, so "us_out_x" is not listed
    // although that function finds it. US_OUT itself is shorter than the prefix and drops out; a
    // table named just "US_OUT_" gives an empty name.
    for (const std::string& table : database.tableNames())
        if (table.size() >= kSavedResultPrefix.size() &&
            std::string_view(table).substr(0, kSavedResultPrefix.size()) == kSavedResultPrefix)
            names.push_back(table.substr(kSavedResultPrefix.size()));
    return names;
}

bool deleteSavedResult(dao::Database& database, const std::string& name, std::string* message) {
    try {
        // The name is used as given, without a lookup of the stored spelling; a refusal by the
        // database becomes the message.
        database.deleteTable(std::string(kSavedResultPrefix) + name);
        return true;
    } catch (const dao::DaoException& e) {
        return fail(message, "Расчет \"" + name + "\" не удален: " + e.description());
    }
}

std::optional<bool> directionExists(dao::Database& database, const std::string& name) {
    try {
        dao::SqlText select("SELECT [name] FROM ");
        select.table(kDirectionTable).sql(" WHERE [name] = ").value(name);
        dao::Recordset rows(database);
        rows.open(select, dao::RecordsetType::ForwardOnly, dao::ReadOnly);
        // Being at the end right after opening means that no row matched, so one row is enough for
        // true and none are read through.
        return !rows.isEOF();
    } catch (const dao::DaoException&) {
        return std::nullopt;
    }
}

std::optional<std::string> directionKindText(char32_t kind) {
    if (kind == kCommonPipe || kind == kSupplyPipe || kind == kReturnPipe)
        return pipeText(kind);
    return std::nullopt;
}

bool SaveResultsAs(CSchemeModel& model, const std::string& name) {
    return model.RunWrite("Расчет \"" + name + "\" не сохранен", std::nullopt, [&](SchemeWrite& write) {
        std::string why;
        // A false return would let RunWrite carry on and finish the write, so the reason is thrown
        // to abandon it.
        if (!saveResultTables(write.database(), name, &why))
            throw WriteRefused(why);
    });
}

// The old rows go first, so saving again replaces rather than appends, and an empty node list just
// removes the direction. The inserted columns hold no position: the order of the nodes is carried
// by the order of the inserts alone.
bool SaveDirection(CSchemeModel& model, const std::string& name, const std::vector<NodeKey>& nodes) {
    return model.RunWrite("Направление \"" + name + "\" не сохранено", std::nullopt, [&](SchemeWrite& write) {
        dao::SqlText remove("DELETE FROM ");
        remove.table(kDirectionTable).sql(" WHERE [name] = ").value(name);
        write.execute(remove);
        for (const NodeKey& node : nodes) {
            const std::optional<std::string> kind = directionKindText(node.kind);
            dao::SqlText insert("INSERT INTO ");
            insert.table(kDirectionTable).sql(" ([name], [kod], [uzel], [pr]) VALUES (");
            insert.value(name).sql(", ").value(node.kod).sql(", ").value(node.uzel).sql(", ");
            // A node whose kind has no pipe text is still stored, with Null in [pr].
            insert.value(kind ? dao::Variant(*kind) : dao::Variant::null()).sql(")");
            write.execute(insert);
        }
    });
}

} // namespace pelta::model
