#include "dialogs/reference/consumerschemeobjects.h"

#include <array>

#include "dbaccess/dbfile.h"
#include "dialogs/reference/referencedata.h"
#include "model/consumerschemedata.h"
#include "model/networktables.h"
#include "platform/dao/database.h"
#include "platform/dao/sqltext.h"

namespace pelta::dialogs {

namespace {

// The point tables whose rows a consumer may own ("цтп" is found as "ЦТП").
constexpr std::array<std::string_view, 9> kPointTables = {"Узел",
                                                          "Потребитель реальный",
                                                          "Потребитель обобщенный",
                                                          "Узел подпитки",
                                                          "Водоразборный прибор",
                                                          "Источник тепла",
                                                          "Насосная станция",
                                                          "цтп",
                                                          "Узел присоединения"};

} // namespace

std::vector<std::string_view> schemeObjectTables() {
    std::vector<std::string_view> tables(kPointTables.begin(), kPointTables.end());
    for (const model::ElementTableEntry& entry : model::elementTableList())
        tables.push_back(entry.table);
    return tables;
}

void deleteSchemeObjects(dao::Database& scheme, const std::string& kod, const std::string& uzel,
                         const std::string& nomerCx, std::vector<std::string>& messages) {
    for (const std::string_view table : schemeObjectTables()) {
        // A table an older scheme database lacks holds no objects.
        if (!scheme.tableExists(table))
            continue;
        dao::SqlText statement("DELETE FROM ");
        statement.table(scheme.resolveTableName(table))
            .sql(" WHERE ")
            .field("kod_p")
            .sql(" = ")
            .value(kod)
            .sql(" AND ")
            .field("uzel_p")
            .sql(" = ")
            .value(uzel);
        scheme.execute(statement);
    }
    createSchemeObjects(scheme, kod, uzel, nomerCx, messages);
}

void changeConsumerScheme(dao::Database& scheme, int nomer, const std::string& kod, const std::string& uzel,
                          const std::string& nomerCx, std::vector<std::string>& messages) {
    dao::DatabaseTransaction change(scheme);
    dao::SqlText update("UPDATE ");
    update.table(scheme.resolveTableName("Потребитель реальный"))
        .sql(" SET ")
        .field("cxema")
        .sql(" = ")
        .value(nomerCx)
        .sql(" WHERE ")
        .field("nomer")
        .sql(" = ")
        .value(nomer);
    scheme.execute(update);
    deleteSchemeObjects(scheme, kod, uzel, nomerCx, messages);
    change.commit();
}

void createSchemeObjects(dao::Database& scheme, const std::string& kod, const std::string& uzel,
                         const std::string& nomerCx, std::vector<std::string>& messages) {
    dbaccess::CDbFile rows(scheme);
    consumerSchemeData().unfoldConsumerScheme(rows, kod, uzel, nomerCx, messages);
}

void setNodeKeyFields(dbaccess::CDbFile& rows, int set, const std::string& kod, const std::string& uzel,
                      const std::string& pr) {
    static constexpr std::array<std::array<std::string_view, 3>, 4> kColumns = {{
        {"kod", "uzel", "pr"},
        {"kod1", "uzel1", "pr1"},
        {"kod2", "uzel2", "pr2"},
        {"kod_p", "uzel_p", "pr_p"},
    }};
    if (set < 0 || set > 3)
        return;
    const auto& columns = kColumns[static_cast<std::size_t>(set)];
    model::setFieldTextOrNull(rows, columns[0], kod);
    model::setFieldTextOrNull(rows, columns[1], uzel);
    model::setFieldTextOrNull(rows, columns[2], pr);
}

} // namespace pelta::dialogs
