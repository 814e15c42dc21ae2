/*
 * Reads, sums and rewrites the local resistances of a pipe section, using a CDaoWork lent by the
 * caller. The database functions first close whatever record set that object has open, so a caller
 * must not count on its own record set surviving a call. Reads then select a database, build a
 * statement and leave the fetching and the release to readRows. Writes build their statements
 * first and leave the savepoint, the message and the release to writeTogether.
 * resistanceInstallation needs no database: it turns typed texts into the normalised ones that
 * installResistance parses back into numbers.
 */
#include "dialogs/equipment/localresistances.h"

#include "dialogs/framework/databaseset.h"
#include "dialogs/framework/showworker.h"
#include "dialogs/framework/valuetexts.h"
#include "platform/dao/daoexception.h"
#include "platform/dao/database.h"
#include "platform/dao/workspace.h"
#include "platform/text/numtext.h"

namespace pelta::dialogs {

namespace {

// ([kod1]=?) AND … AND ([pr2]=?)
void appendSectionWhere(dao::SqlText& q, const SectionNodes& nodes) {
    // The pairs point into `nodes`, so no key text is copied for the table itself. The order of
    // the two nodes counts: a row stored with its nodes swapped does not match.
    const std::pair<const char*, const std::string*> keys[] = {
        {"kod1", &nodes.first.kod},  {"uzel1", &nodes.first.uzel},  {"pr1", &nodes.first.pr},
        {"kod2", &nodes.second.kod}, {"uzel2", &nodes.second.uzel}, {"pr2", &nodes.second.pr}};
    // Only the first condition goes without AND, so the text can stand directly after WHERE and a
    // caller can append further " AND (" conditions, as deleteStatement does.
    bool first = true;
    for (const auto& [field, value] : keys) {
        q.sql(first ? "(" : " AND (").field(field).sql("=").value(dao::Variant(*value)).sql(")");
        first = false;
    }
}

// The section keys and the name together pick the rows, so if a section held the name twice, both
// rows would go.
dao::SqlText deleteStatement(const SectionNodes& nodes, const std::string& name) {
    dao::SqlText q("DELETE FROM ");
    q.table(kInstalledResistanceTable).sql(" WHERE ");
    appendSectionWhere(q, nodes);
    q.sql(" AND (").field("name_mest").sql("=").value(dao::Variant(name)).sql(")");
    return q;
}

// Rows of an open record set, every field as display text.
template <typename Row, typename Fill>
bool readRows(CDaoWork& work, const dao::SqlText& q, std::vector<Row>& rows, Fill fill) {
    // Cleared here and again in the handler, so a caller never sees rows of an earlier read or
    // half of a broken one.
    rows.clear();
    bool read = false;
    if (work.OpenRecordset(q, dao::RecordsetType::Snapshot)) {
        try {
            for (dao::Recordset* rs = work.recordset(); !rs->isEOF(); rs->moveNext())
                rows.push_back(fill(*rs));
            // Reached only when the loop got to the end. A query that finds no rows therefore
            // gives true with an empty list, which differs from a failed read.
            read = true;
        } catch (const dao::DaoException&) {
            rows.clear();
        }
    }
    // Runs after success and failure alike. It also lets go of the database that the calling
    // function selected, so each new read has to select again.
    work.CloseRecordset();
    work.ReleaseDatabase();
    return read;
}

std::string shown(const dao::Recordset& rs, int index) {
    return variantToDisplayText(rs.value(index));
}

// The layer's reason without the statement it names after it ("reason
// (file: INSERT …).").
std::string reasonWithoutStatement(const std::string& description) {
    // Cuts at the last " (" before the statement, so "Duplicate key (net: INSERT INTO t)." becomes
    // "Duplicate key.". Without such a bracket the cut falls at the colon, and a text naming
    // neither statement is returned whole.
    for (const char* start : {": INSERT ", ": DELETE "}) {
        const std::size_t statement = description.find(start);
        if (statement == std::string::npos)
            continue;
        const std::size_t open = description.rfind(" (", statement);
        return description.substr(0, open == std::string::npos ? statement : open) + ".";
    }
    return description;
}

// Runs `statements` in one savepoint of the scheme database; false, with the
// reason shown and nothing changed, when one fails.
bool writeTogether(CDaoWork& work, const std::vector<const dao::SqlText*>& statements) {
    work.CloseRecordset();
    if (!work.SelectDatabase(SchemeDatabase))
        return false;
    bool written = true;
    try {
        // A throw from execute skips the commit, and `step` is destroyed uncommitted before the
        // handler shows its message. Keep the object inside the try block, or it would still be
        // open while the user reads.
        dao::DatabaseTransaction step(*work.database());
        for (const dao::SqlText* statement : statements)
            work.database()->execute(*statement);
        step.commit();
    } catch (const dao::DaoException& e) {
        showLibraryMessage(reasonWithoutStatement(e.description()));
        written = false;
    }
    work.ReleaseDatabase();
    return written;
}

} // namespace

bool readInstalledResistances(CDaoWork& work, const SectionNodes& nodes,
                              std::vector<InstalledResistance>& rows) {
    work.CloseRecordset();
    if (!work.SelectDatabase(SchemeDatabase))
        return false;
    dao::SqlText q("SELECT ");
    q.field("name_mest").sql(",").field("s_mest").sql(",").field("k_mest").sql(",").field("sum_mest");
    q.sql(" FROM ").table(kInstalledResistanceTable).sql(" WHERE ");
    appendSectionWhere(q, nodes);
    q.sql(" ORDER BY ").field("name_mest");
    return readRows(work, q, rows, [](const dao::Recordset& rs) {
        // The indices follow the order of the SELECT list above; a field added or moved there must
        // be moved here too.
        return InstalledResistance{shown(rs, 0), shown(rs, 1), shown(rs, 2), shown(rs, 3)};
    });
}

bool readReferenceResistances(CDaoWork& work, std::vector<ReferenceResistance>& rows) {
    work.CloseRecordset();
    if (!work.SelectDatabase(ReferenceDatabase))
        return false;
    dao::SqlText q("SELECT ");
    q.field("Name_Rm").sql(",").field("mestnoe_min").sql(",").field("mestnoe_max");
    q.sql(" FROM ").table(kReferenceResistanceTable).sql(" ORDER BY ").field("Name_Rm");
    return readRows(work, q, rows, [](const dao::Recordset& rs) {
        return ReferenceResistance{shown(rs, 0), shown(rs, 1), shown(rs, 2)};
    });
}

std::optional<ReferenceResistance> findReferenceResistance(CDaoWork& work, const std::string& name) {
    work.CloseRecordset();
    if (!work.SelectDatabase(ReferenceDatabase))
        return std::nullopt;
    dao::SqlText q("SELECT ");
    q.field("Name_Rm").sql(",").field("mestnoe_min").sql(",").field("mestnoe_max");
    q.sql(" FROM ").table(kReferenceResistanceTable).sql(" WHERE ").field("Name_Rm").sql(" = ");
    q.value(dao::Variant(name));
    std::vector<ReferenceResistance> rows;
    // A failed read and an unknown name both end as nothing, so the caller cannot tell them apart.
    // If several rows carry the name, the first one delivered is used.
    if (!readRows(work, q, rows,
                  [](const dao::Recordset& rs) {
                      return ReferenceResistance{shown(rs, 0), shown(rs, 1), shown(rs, 2)};
                  }) ||
        rows.empty())
        return std::nullopt;
    return rows.front();
}

double sumInstalledResistances(CDaoWork& work, const SectionNodes& nodes) {
    work.CloseRecordset();
    if (!work.SelectDatabase(SchemeDatabase))
        return 0;
    dao::SqlText q("SELECT ");
    q.field("sum_mest").sql(" FROM ").table(kInstalledResistanceTable).sql(" WHERE ");
    appendSectionWhere(q, nodes);
    std::vector<std::string> sums;
    // The result can be ignored because readRows empties the list on failure: the loop then adds
    // nothing and the sum is 0, not a partial total. Rows holding 1.5 and 3 give 4.5.
    readRows(work, q, sums, [](const dao::Recordset& rs) { return shown(rs, 0); });
    double sum = 0;
    for (const std::string& text : sums)
        sum += text::parseDouble(text);
    return sum;
}

std::optional<ResistanceInstallation> resistanceInstallation(const std::string& coefficientText,
                                                             const std::string& countText) {
    const double s = text::parseDouble(coefficientText);
    const long k = text::parseLong(countText);
    // Coefficient 1.5 with count 3 gives the product 4.5, while count 0 gives nothing. The
    // coefficient itself is not limited here.
    if (k < 1)
        return std::nullopt;
    return ResistanceInstallation{realToDisplayText(s), longToText(k),
                                  realToDisplayText(static_cast<double>(k) * s)};
}

bool installResistance(CDaoWork& work, const SectionNodes& nodes, const std::string& name,
                       const ResistanceInstallation& installation) {
    dao::SqlText insert("INSERT INTO ");
    insert.table(kInstalledResistanceTable).sql(" ( ");
    // The values below are appended in this same order: six node keys, the name, then the three
    // numbers.
    const char* fields[] = {"kod1", "uzel1",     "pr1",    "kod2",   "uzel2",
                            "pr2",  "name_mest", "s_mest", "k_mest", "sum_mest"};
    for (std::size_t i = 0; i < std::size(fields); ++i)
        insert.sql(i ? "," : "").field(fields[i]);
    insert.sql(" ) VALUES ( ");
    for (const std::string* key : {&nodes.first.kod, &nodes.first.uzel, &nodes.first.pr, &nodes.second.kod,
                                   &nodes.second.uzel, &nodes.second.pr, &name})
        insert.value(dao::Variant(*key)).sql(",");
    // The texts go back to numbers, so the fields receive a real, a 32-bit integer and a real. The
    // product is stored as given and not worked out again from the other two.
    insert.value(dao::Variant(text::parseDouble(installation.coefficient))).sql(",");
    insert.value(dao::Variant(static_cast<std::int32_t>(text::parseLong(installation.count)))).sql(",");
    insert.value(dao::Variant(text::parseDouble(installation.product))).sql(" )");
    // Both in one savepoint: a refused insert leaves the row that was there.
    const dao::SqlText remove = deleteStatement(nodes, name);
    // The delete must come first: it matches by section and name, so after the insert it would
    // remove the new row as well.
    return writeTogether(work, {&remove, &insert});
}

bool removeResistance(CDaoWork& work, const SectionNodes& nodes, const std::string& name) {
    const dao::SqlText remove = deleteStatement(nodes, name);
    // A single statement takes the same route, which gives it the same error message and release
    // of the database.
    return writeTogether(work, {&remove});
}

} // namespace pelta::dialogs
