#include "bench/support/resulttablerows.h"

#include "engine/driver/resulttables.h"
#include "platform/dao/database.h"

#include <sstream>
#include <stdexcept>

namespace pelta::benchsupport {

std::vector<TableRows> storedResultRows(const std::string& path) {
    std::vector<TableRows> tables;
    for (const engine::ResultTableLayout& layout : engine::resultTableLayouts()) {
        std::vector<std::string> columns;
        for (const engine::ResultColumn& c : layout.columns)
            columns.emplace_back(c.name);
        TableRows t = readTableRows(path, layout.name, std::move(columns));
        if (!t.rows.empty())
            tables.push_back(std::move(t));
    }
    return tables;
}

double insertResultRowsDirect(const std::string& path, const std::vector<TableRows>& tables) {
    {
        dao::Database::createDatabase(path);
        dao::Database db;
        db.open(path);
        std::ostringstream protocol;
        if (!engine::recreateResultTables(db, false, protocol))
            throw std::runtime_error("result tables not created: " + protocol.str());
    }
    return insertTableRows(path, tables);
}

} // namespace pelta::benchsupport
