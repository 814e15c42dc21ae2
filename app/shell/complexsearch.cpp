/*
 * Both lookups build their SQL piece by piece in a SqlText, open a snapshot recordset on the
 * caller's database and copy the result out, so the recordset ends with the call. A name returned
 * by complexNames can go straight into complexFirstPoint, which matches it by equality. Neither
 * keeps any state between calls.
 */
#include "app/shell/complexsearch.h"

#include "dbaccess/geometryblob.h"
#include "platform/dao/database.h"
#include "platform/dao/recordset.h"
#include "platform/dao/sqltext.h"

namespace pelta::app {

std::vector<std::string> complexNames(dao::Database& database, const std::string& table,
                                      const std::string& field) {
    dao::SqlText statement("select distinct ");
    statement.field(field).sql(" from ").table(table).sql(" ORDER BY ").field(field);
    dao::Recordset rs(database);
    rs.open(statement, dao::RecordsetType::Snapshot);
    std::vector<std::string> names;
    for (; !rs.isEOF(); rs.moveNext()) {
        const dao::Variant value = rs.value(0);
        // DISTINCT can still return a null and an empty text, and neither is a name to choose.
        if (!value.isNull() && !value.toText().empty())
            names.push_back(value.toText());
    }
    return names;
}

std::optional<dbaccess::MapPoint> complexFirstPoint(dao::Database& database, const std::string& name,
                                                    const std::string& table, const std::string& field) {
    dao::SqlText statement("select ID, SHAPE from ");
    statement.table(table).sql(" where ").field(field).sql(" = ").value(name);
    dao::Recordset rs(database);
    rs.open(statement, dao::RecordsetType::Snapshot);
    if (rs.isEOF())
        return std::nullopt;
    dbaccess::MapShape shape;
    std::string error;
    // An undecodable shape and one without points both give nothing; front() needs the emptiness
    // check before it.
    if (!dbaccess::decodeShapeRecord(rs.value("SHAPE"), shape, error) || shape.points.empty())
        return std::nullopt;
    return shape.points.front();
}

} // namespace pelta::app
