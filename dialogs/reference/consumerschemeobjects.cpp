/*
 * Replaces the objects that a consumer owns in the scheme database. The old rows are deleted table
 * by table by owner key, then the standard scheme is unfolded for the same owner through a file
 * object opened on that database. Problems met while creating are collected in the caller's
 * message list. Separately, one of four key triples can be written into the current edit buffer.
 */
#include "dialogs/reference/consumerschemeobjects.h"

#include <array>
#include <optional>

#include "dbaccess/dbfile.h"
#include "dialogs/reference/referencedata.h"
#include "model/consumerschemedata.h"
#include "model/networktables.h"
#include "model/ownedobjects.h"
#include "platform/dao/database.h"

namespace pelta::dialogs {

std::vector<std::string_view> schemeObjectTables() {
    return model::ownedObjectTables();
}

void deleteSchemeObjects(dao::Database& scheme, const std::string& kod, const std::string& uzel,
                         const std::string& nomerCx, std::vector<std::string>& messages) {
    for (const std::string_view table : schemeObjectTables()) {
        // A table an older scheme database lacks holds no objects.
        if (!scheme.tableExists(table))
            continue;
        scheme.execute(model::ownedObjectsDelete(scheme.resolveTableName(table), kod, uzel, std::nullopt));
    }
    // Must come after the deletions: the new objects carry the same owner key and would be deleted
    // with the old ones.
    createSchemeObjects(scheme, kod, uzel, nomerCx, messages);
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
    // An unknown set writes nothing; a negative one would otherwise turn into a huge index in the
    // cast below.
    if (set < 0 || set > 3)
        return;
    const auto& columns = kColumns[static_cast<std::size_t>(set)];
    model::setFieldTextOrNull(rows, columns[0], kod);
    model::setFieldTextOrNull(rows, columns[1], uzel);
    model::setFieldTextOrNull(rows, columns[2], pr);
}

} // namespace pelta::dialogs
