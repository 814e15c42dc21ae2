// The scheme view's telemetry tags of an element: the tag dialog over the
// current node or link, and the tags written into the element's rows.

#include <QDialog>

#include "app/gui/frame/opcdialogs.h"
#include "app/gui/schemeview/peltaview.h"
#include "model/networktables.h"
#include "model/schememodel.h"
#include "model/schemewrite.h"
#include "model/sectionlink.h"

namespace pelta::app {

// Carries two tag texts from a modal dialog to the database and only then to the object in memory.
// EditOpcTags checks the edit right and passes accepted texts to StoreOpcTags, which writes them
// in one RunWrite and, on success, updates the node or link and redraws. If both pointers are
// given, the node is used.
bool CPeltaView::StoreOpcTags(model::ElementRecord* node, model::SectionLink* link, const std::string& tag1,
                              const std::string& tag2) {
    model::CSchemeModel* own = model();
    if (!own || (!node && !link))
        return false;
    std::string_view table;
    if (node) {
        if (const model::NodeTableEntry* entry = model::nodeTableEntry(node->nodeClass))
            table = entry->table;
    } else if (const model::ElementTableEntry* entry = model::elementTableEntry(link->elementIndex)) {
        table = entry->table;
    }
    const std::int32_t rows[] = {node ? node->supplyRow : link->supplyRow,
                                 node ? node->returnRow : link->returnRow};
    // An element class without a table counts as not written, and no write is begun.
    const bool written =
        !table.empty() &&
        own->RunWrite("Параметры OPC объекта не записаны", std::nullopt, [&](model::SchemeWrite& write) {
            // Most link tables keep one tag only.
            std::vector<model::ColumnValue> set;
            if (write.hasColumn(table, "opc"))
                set.push_back({"opc", dao::Variant(tag1)});
            if (write.hasColumn(table, "opc2"))
                set.push_back({"opc2", dao::Variant(tag2)});
            // With neither column present there is nothing to set, so the write is refused with a
            // message naming the table.
            if (set.empty())
                throw model::WriteRefused("в таблице " + std::string(table) + " нет поля opc");
            // Supply and return rows get the same tags; with rows 15 and -1 a single update is
            // made.
            for (const std::int32_t row : rows)
                if (row > 0)
                    write.update(table, set, {{"nomer", dao::Variant(row)}});
        });
    if (!written)
        return false;
    // The texts in memory follow only a stored write.
    (node ? node->opc : link->opc) = tag1;
    (node ? node->opc2 : link->opc2) = tag2;
    markModified();
    Redraw(true);
    return true;
}

void CPeltaView::EditOpcTags(model::ElementRecord* node, model::SectionLink* link) {
    if (!CanEdit() || (!node && !link))
        return;
    // The dialog starts from the tags in memory, and cancelling it leaves them untouched.
    COpcTagDlg dialog(node ? node->opc : link->opc, node ? node->opc2 : link->opc2, opcTagEnvironment(),
                      this);
    if (dialog.exec() == QDialog::Accepted)
        StoreOpcTags(node, link, dialog.tag1(), dialog.tag2());
}

bool CPeltaView::OpcConnected() {
    return opcSession().server() != nullptr;
}

} // namespace pelta::app
