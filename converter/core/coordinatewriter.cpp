#include "converter/core/oldscheme.h"

#include "platform/dao/daoexception.h"
#include "platform/dao/database.h"
#include "platform/dao/recordset.h"
#include "platform/text/numtext.h"

#include <cmath>

namespace pelta::converter {

int COldScheme::WriteCoordinates(pelta::dao::Database& db) {
    int missing = 0;
    for (const char* table : {"Узел", "Потребитель реальный", "Потребитель обобщенный"})
        missing += !WriteNodeCoordinates(db, table);
    missing += !WriteSectionCoordinates(db, "Участок теплопровода");
    return missing;
}

bool COldScheme::WriteNodeCoordinates(pelta::dao::Database& db, const std::string& table) {
    pelta::dao::Recordset rs(db);
    try {
        rs.open(table, pelta::dao::RecordsetType::Table);
        rs.setIndex("PrimaryKey");
    } catch (const pelta::dao::DaoException&) {
        return false;
    }
    for (const auto& [key, node] : nodes_) {
        if (node.serial < 0 || (node.x == 0 && node.y == 0))
            continue;
        try {
            if (!rs.seek("=", {pelta::dao::Variant(node.serial)}))
                continue;
            rs.edit();
            rs.setValue("x", pelta::dao::Variant(static_cast<double>(node.x)));
            rs.setValue("y", pelta::dao::Variant(static_cast<double>(node.y)));
            rs.update();
        } catch (const pelta::dao::DaoException&) {
            if (rs.editMode() != pelta::dao::EditMode::None)
                rs.cancelUpdate();
        }
    }
    return true;
}

bool COldScheme::WriteSectionCoordinates(pelta::dao::Database& db, const std::string& table) {
    pelta::dao::Recordset rs(db);
    try {
        rs.open(table, pelta::dao::RecordsetType::Table);
        rs.setIndex("PrimaryKey");
    } catch (const pelta::dao::DaoException&) {
        return false;
    }
    for (const auto& [key, node] : nodes_) {
        for (const COldLink* link : node.links) {
            if (!(link->flags & 1))
                continue;
            const COldSection& section = *link->section;
            if (section.serial < 0 || !section.hasPolyline)
                continue;
            const auto& p = section.polyline;
            std::string coord;
            const int n = static_cast<int>(p.size());
            const double dFirst = n == 0 ? 0.0
                                         : std::hypot(double(node.x) - p.front().first, double(node.y) - p.front().second);
            const double dLast = n == 0 ? 0.0
                                        : std::hypot(double(node.x) - p.back().first, double(node.y) - p.back().second);
            if (dFirst < dLast) {
                for (int i = 1; i <= n - 2; ++i)
                    coord += text::formatC("%d %d ", p[static_cast<std::size_t>(i)].first,
                                           p[static_cast<std::size_t>(i)].second);
            } else {
                for (int i = n - 2; i >= 1; --i)
                    coord += text::formatC("%d %d ", p[static_cast<std::size_t>(i)].first,
                                           p[static_cast<std::size_t>(i)].second);
            }
            try {
                if (!rs.seek("=", {pelta::dao::Variant(section.serial)}))
                    continue;
                rs.edit();
                // A polyline of its two end points gives the empty text, not Null.
                rs.setValue("coord", pelta::dao::Variant(coord));
                rs.update();
            } catch (const pelta::dao::DaoException&) {
                if (rs.editMode() != pelta::dao::EditMode::None)
                    rs.cancelUpdate();
            }
        }
    }
    return true;
}

} // namespace pelta::converter
