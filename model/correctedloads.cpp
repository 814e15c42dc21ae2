// Corrected consumer loads: every corrected load ("f_" + the design column)
// that is zero takes its design value, in the rows of the selected consumers.
// One SchemeWrite for the table; the nodes are flagged once it has committed.

#include "dbaccess/dbfile.h"
#include "model/networktables.h"
#include "model/schememodel.h"
#include "platform/dao/recordset.h"

namespace pelta::model {

namespace {

// An empty or Null value reads as 0 (column numbers from 1).
double valueOrZero(const dao::Recordset& rows, int column) {
    const dao::Variant& value = rows.value(column - 1);
    return value.isNullish() ? 0.0 : value.toDouble();
}

} // namespace

bool CSchemeModel::SetZeroCorrectedLoads(int nodeClass) {
    const std::string_view table = nodeTableList()[static_cast<std::size_t>(nodeClass)].table;
    if (!graph)
        return true;
    std::vector<ElementRecord*> written;
    const bool committed =
        RunWrite("Скорректированные нагрузки не установлены", std::nullopt, [&](SchemeWrite& write) {
            written.clear();
            if (!write.hasTable(table))
                return;
            dbaccess::CDbFile child(schemeDb);
            if (!child.OpenRecordset(table, false, false))
                return;
            // (design, corrected) column numbers of the pairs the table has.
            std::vector<std::pair<int, int>> pairs;
            for (const std::string_view design : correctedLoadColumns(nodeClass)) {
                const int designColumn = child.FindField(design);
                const int correctedColumn = child.FindField("f_" + std::string(design));
                if (designColumn > 0 && correctedColumn > 0)
                    pairs.emplace_back(designColumn, correctedColumn);
            }
            for (int row = 1; child.MoveTo(row); ++row) {
                std::string kod, uzel, pr;
                child.GetNodeKey(0, kod, uzel, pr);
                ElementRecord* node = graph->FindNode(makeNodeKey(kod, uzel, pr));
                if (!node || !node->selected)
                    continue;
                child.Edit();
                dao::Recordset& rows = *child.GetRecordset();
                // Written as the value itself: the text setter would round it.
                for (const auto& [design, corrected] : pairs)
                    if (valueOrZero(rows, corrected) == 0.0)
                        rows.setValue(corrected - 1, dao::Variant(valueOrZero(rows, design)));
                write.countRowWrite();
                child.Update();
                written.push_back(node);
            }
        });
    if (committed)
        for (ElementRecord* node : written)
            node->hasActualLoads = 1;
    return committed;
}

bool CSchemeModel::setZeroCorrectedLoadsReal() {
    return SetZeroCorrectedLoads(RealConsumer);
}

bool CSchemeModel::setZeroCorrectedLoadsGeneral() {
    return SetZeroCorrectedLoads(GeneralConsumer);
}

} // namespace pelta::model
