// The scheme view's object switches: closing and opening a node or a line,
// and showing or hiding labels. Each writes the rows first, in one write with
// bound values; the loaded network follows only what was written.

#include "app/gui/schemeview/peltaview.h"
#include "dbaccess/dbfile.h"
#include "model/networkgraph.h"
#include "model/networktables.h"
#include "model/schememodel.h"
#include "model/schemewrite.h"
#include "platform/dao/recordset.h"

namespace pelta::app {

namespace {

std::string_view nodeTable(const model::ElementRecord& node) {
    const model::NodeTableEntry* entry = model::nodeTableEntry(node.nodeClass);
    return entry ? entry->table : std::string_view();
}

std::string_view linkTable(const model::SectionLink& link) {
    const model::ElementTableEntry* entry = model::elementTableEntry(link.elementIndex);
    return entry ? entry->table : std::string_view();
}

// Edits row `nomer` of `table` through a cursor: the row is stamped as the
// table layer stamps edits. False when the row is not there.
bool editRow(model::CSchemeModel& scheme, model::SchemeWrite& write, std::string_view table,
             std::int32_t nomer, const std::function<void(dbaccess::CDbFile&)>& change) {
    dbaccess::CDbFile cursor(scheme.schemeDb);
    if (!cursor.OpenRecordset(table, false, false) ||
        !cursor.GetRecordset()->findFirst("[nomer] = ?", {dao::Variant(nomer)}))
        return false;
    cursor.Edit();
    change(cursor);
    write.countRowWrite();
    cursor.Update();
    return true;
}

} // namespace

void CPeltaView::ToggleObjectState(model::ElementRecord* node) {
    model::CSchemeModel* own = model();
    if (!CanEdit() || !node || !own)
        return;
    const std::string_view table = nodeTable(*node);
    if (table.empty())
        return;
    // Only the supply row carries the state; a node without one is never closed.
    const bool close = !(node->supplyRow != -1 && node->switchedOff);
    if (node->supplyRow > 0) {
        bool found = false;
        const bool written =
            own->RunWrite("Состояние узла не записано", std::nullopt, [&](model::SchemeWrite& write) {
                found = editRow(*own, write, table, node->supplyRow, [&](dbaccess::CDbFile& cursor) {
                    cursor.SetFieldText(cursor.FindField("sost"), close ? "*" : " ");
                });
            });
        if (written && found)
            node->switchedOff = close ? 1 : 0;
    }
    markModified();
    Redraw(true);
}

void CPeltaView::ToggleLinkState(model::SectionLink* link) {
    model::CSchemeModel* own = model();
    if (!CanEdit() || !link || !own)
        return;
    const std::string_view table = linkTable(*link);
    if (table.empty())
        return;
    const bool closed = (link->supplyRow != -1 && link->supplyData.stateMark) ||
                        (link->returnRow != -1 && link->returnData.stateMark);
    const bool close = !closed;
    bool supplyFound = false, returnFound = false;
    const bool written =
        own->RunWrite("Состояние линии не записано", std::nullopt, [&](model::SchemeWrite& write) {
            // A row that carries both pipes is written once per state column.
            if (link->supplyRow > 0)
                supplyFound = editRow(*own, write, table, link->supplyRow,
                                      [&](dbaccess::CDbFile& cursor) { cursor.SetStateMark("П", close); });
            if (link->returnRow > 0)
                returnFound = editRow(*own, write, table, link->returnRow,
                                      [&](dbaccess::CDbFile& cursor) { cursor.SetStateMark("О", close); });
        });
    if (written) {
        if (supplyFound)
            link->supplyData.stateMark = close ? 1 : 0;
        if (returnFound)
            link->returnData.stateMark = close ? 1 : 0;
    }
    markModified();
    Redraw(true);
}

void CPeltaView::ToggleObjectLabel(model::ElementRecord* node, model::SectionLink* link) {
    model::CSchemeModel* own = model();
    if (!CanEdit() || !own || (!node && !link))
        return;
    const std::string_view table = node ? nodeTable(*node) : linkTable(*link);
    if (table.empty())
        return;
    std::uint8_t& shown = node ? node->labelShown : link->labelShown;
    const bool show = !shown;
    const std::int32_t rows[] = {node ? node->supplyRow : link->supplyRow,
                                 node ? node->returnRow : link->returnRow};
    const bool written =
        own->RunWrite("Надпись объекта не записана", std::nullopt, [&](model::SchemeWrite& write) {
            for (const std::int32_t row : rows)
                if (row >= 0)
                    write.update(table, {{"podp", dao::Variant(show ? "+" : "-")}},
                                 {{"nomer", dao::Variant(row)}});
        });
    if (written)
        shown = show ? 1 : 0;
    markModified();
    Redraw(true);
}

void CPeltaView::SetAllLabels(bool show) {
    model::CSchemeModel* own = model();
    model::CNetworkGraph* shownGraph = graph();
    if (!CanEdit() || !own || !shownGraph)
        return;
    const bool written =
        own->RunWrite("Надписи объектов не записаны", std::nullopt, [&](model::SchemeWrite& write) {
            // Every row of every element table, inner schemes included; a table
            // without the label column is left out.
            auto rewrite = [&](std::string_view table) {
                if (write.hasTable(table) && write.hasColumn(table, "podp"))
                    write.update(table, {{"podp", dao::Variant(show ? "+" : "-")}}, {});
            };
            for (const model::NodeTableEntry& entry : model::nodeTableList())
                rewrite(entry.table);
            for (const model::ElementTableEntry& entry : model::elementTableList())
                rewrite(entry.table);
        });
    if (!written)
        return;
    for (auto& [key, node] : shownGraph->nodes()) {
        node.labelShown = show ? 1 : 0;
        for (model::LinkRef ref = node.links; ref; ref = ref.next())
            if (ref.end == 0)
                ref.link->labelShown = show ? 1 : 0;
    }
    switches_.isPodp = 1;
    markModified();
    Redraw(true);
}

} // namespace pelta::app
