/*
 * Copies positions from the old scheme's node map into rows the database already holds: node
 * coordinates into three tables, then the inner points of polylines into the section table. Rows
 * are found by serial number through the primary key, so the tables must be filled before this
 * runs. A table that cannot be opened is counted and the rest still go on.
 */
#include "converter/core/oldscheme.h"

#include "platform/dao/daoexception.h"
#include "platform/dao/database.h"
#include "platform/dao/recordset.h"
#include "platform/text/numtext.h"

#include <cmath>
#include <utility>
#include <vector>

namespace pelta::converter {

int COldScheme::WriteCoordinates(pelta::dao::Database& db) {
    // Counts tables that could not be opened, 0 to 4. Single rows passed over inside an opened
    // table do not show in it.
    int missing = 0;
    for (const char* table : {"Узел", "Потребитель реальный", "Потребитель обобщенный"})
        missing += !WriteNodeCoordinates(db, table);
    missing += !WriteSectionCoordinates(db, "Участок теплопровода");
    return missing;
}

namespace {

// Opens a table for edits by its "PrimaryKey"; false when it cannot be opened.
bool openByKey(pelta::dao::Recordset& rs, const std::string& table) {
    try {
        rs.open(table, pelta::dao::RecordsetType::Table);
        rs.setIndex("PrimaryKey");
        return true;
    } catch (const pelta::dao::DaoException&) {
        return false;
    }
}

// Sets columns of the row with key `serial`; a key the table does not hold,
// or a row the database does not take, is skipped.
void editByKey(pelta::dao::Recordset& rs, std::int32_t serial,
               const std::vector<std::pair<const char*, pelta::dao::Variant>>& values) {
    try {
        if (!rs.seek("=", {pelta::dao::Variant(serial)}))
            return;
        rs.edit();
        for (const auto& [column, value] : values)
            rs.setValue(column, value);
        rs.update();
    } catch (const pelta::dao::DaoException&) {
        // A failure after edit() leaves the change pending; it is dropped so the next row does not
        // start in the middle of this one.
        if (rs.editMode() != pelta::dao::EditMode::None)
            rs.cancelUpdate();
    }
}

} // namespace

bool COldScheme::WriteNodeCoordinates(pelta::dao::Database& db, const std::string& table) {
    pelta::dao::Recordset rs(db);
    if (!openByKey(rs, table))
        return false;
    for (const auto& [key, node] : nodes_) {
        // The exact point (0, 0) counts as no position, so such a row keeps the coordinates it
        // has.
        if (node.serial < 0 || (node.x == 0 && node.y == 0))
            continue;
        editByKey(rs, node.serial,
                  {{"x", pelta::dao::Variant(static_cast<double>(node.x))},
                   {"y", pelta::dao::Variant(static_cast<double>(node.y))}});
    }
    return true;
}

bool COldScheme::WriteSectionCoordinates(pelta::dao::Database& db, const std::string& table) {
    pelta::dao::Recordset rs(db);
    if (!openByKey(rs, table))
        return false;
    for (const auto& [key, node] : nodes_) {
        for (const COldLink* link : node.links) {
            // Bit 0 picks the links whose node sets the direction in which the points are written.
            if (!(link->flags & 1))
                continue;
            const COldSection& section = *link->section;
            if (section.serial < 0 || !section.hasPolyline)
                continue;
            const auto& p = section.polyline;
            const int n = static_cast<int>(p.size());
            // The polyline may be stored from either end, so the end nearer to this node counts as
            // its start. With four points the loop takes indexes 1, 2 when the first is nearer,
            // otherwise 2, 1; equal distances read backwards.
            const double dFirst =
                n == 0 ? 0.0
                       : std::hypot(double(node.x) - p.front().first, double(node.y) - p.front().second);
            const double dLast =
                n == 0 ? 0.0 : std::hypot(double(node.x) - p.back().first, double(node.y) - p.back().second);
            std::string coord;
            for (int k = 1; k <= n - 2; ++k) {
                const auto& point = p[static_cast<std::size_t>(dFirst < dLast ? k : n - 1 - k)];
                coord += text::formatC("%d %d ", point.first, point.second);
            }
            // A polyline of its two end points gives the empty text, not Null.
            editByKey(rs, section.serial, {{"coord", pelta::dao::Variant(coord)}});
        }
    }
    return true;
}

} // namespace pelta::converter
