/*
 * Reads the heads of a result table into a map by node and copies them onto the points of a
 * profile. The map is what passes between the two steps, so one read can serve several profiles. A
 * database exception turns the whole read into nullopt, while a table without matching rows gives
 * an empty map.
 */
#include "view/piezo/savedheads.h"

#include "model/nodekey.h"
#include "platform/dao/daoexception.h"
#include "platform/dao/database.h"
#include "platform/dao/recordset.h"
#include "platform/dao/sqltext.h"

namespace pelta::piezo {

std::optional<SavedHeads> readSavedHeads(dao::Database& database, const std::string& table) {
    try {
        dao::SqlText select("SELECT [kod], [uzel], [pr], [pih] FROM ");
        select.table(table).sql(
            " WHERE ([kod_p] IS NULL OR [kod_p] = '') AND ([uzel_p] IS NULL OR [uzel_p] = '')");
        dao::Recordset rows(database);
        rows.open(select, dao::RecordsetType::ForwardOnly, dao::ReadOnly);
        SavedHeads heads;
        for (; !rows.isEOF(); rows.moveNext()) {
            auto text = [&](int i) {
                const dao::Variant& v = rows.value(i);
                return v.isNullish() ? std::string() : v.toText();
            };
            const model::NodeKey key = model::makeNodeKey(text(0), text(1), text(2));
            const dao::Variant& pih = rows.value(3);
            // A null head is stored as 0, so after applySavedHeads it looks the same as a node
            // without a row.
            const double head = pih.isNullish() ? 0.0 : pih.toDouble();
            // Supply and return rows of one node share an entry, created by whichever comes first.
            // A second row for the same node and pipe overwrites the earlier head.
            SavedHead& saved = heads[{key.kod, key.uzel}];
            if (key.kind == model::kSupplyPipe || key.kind == model::kCommonPipe)
                saved.supply = head;
            if (key.kind == model::kReturnPipe || key.kind == model::kCommonPipe)
                saved.returns = head;
        }
        return heads;
    } catch (const dao::DaoException&) {
        return std::nullopt;
    }
}

void applySavedHeads(PiezoProfile& profile, const SavedHeads& heads) {
    for (ProfilePoint& point : profile.points) {
        const auto found = heads.find({point.key.kod, point.key.uzel});
        const SavedHead none;
        const SavedHead& saved = found == heads.end() ? none : found->second;
        point.savedSupplyHead = saved.supply.value_or(0.0);
        point.savedReturnHead = saved.returns.value_or(0.0);
        point.secondSupplyHeadIn = point.savedSupplyHead;
        point.secondReturnHeadIn = point.savedReturnHead;
    }
}

} // namespace pelta::piezo
