// Changing the kind of a node or line: its row moves from the old kind's
// table to the new kind's with its references and the values both share; a
// real consumer turned into a generalised one takes its loads into the load
// groups. The old row goes and the new one comes in one SchemeWrite, so a
// failure (a table that does not open included) loses nothing.

#include <cstdio>
#include <map>

#include "dbaccess/dbfile.h"
#include "model/networktables.h"
#include "model/schememodel.h"
#include "model/sectionlink.h"
#include "platform/dao/recordset.h"
#include "platform/prompt/prompter.h"

namespace pelta::model {

namespace {

using Values = std::map<std::string, dao::Variant>;

// Columns of a real consumer's row the conversion reads.
constexpr std::string_view kRealConsumerSource[] = {
    "name_building", "h",      "cxema",    "geodz",    "kodur",      "kodtr",   "kodkv",
    "otoplz",        "otopln", "otopl_tp", "ventil",   "dolja_vent", "gvop",    "gvoo",
    "gvpr",          "gvsm",   "gvps",     "gvpw",     "uf",         "gvs_max", "rez",
    "utechp",        "utecho", "Tr_tv_co", "Tr_tv_cv", "Tr_gvs"};

// Load-group suffix of the generalised consumer by the first number of cxema.
std::string_view loadGroupSuffix(long n) {
    // Any other number gives an empty suffix, and realToGeneral then writes no group columns:
    // "15.4" selects "_pw", "7.4" selects nothing.
    switch (n) {
    case 3:
        return "_pr";
    case 4:
        return "_sm";
    case 5:
        return "_ps";
    case 15:
        return "_pw";
    default:
        return {};
    }
}

// Throws instead of returning a flag, so that a table that does not open ends the whole write from
// inside the RunWrite callback.
void openTable(dbaccess::CDbFile& child, std::string_view table) {
    if (!child.OpenRecordset(table, false, false))
        throw WriteRefused("таблица \"" + std::string(table) + "\" не открывается");
}

// Moves to row `nomer`; false when it is not there.
bool findRow(dbaccess::CDbFile& child, std::int32_t nomer) {
    // Absent rows are marked with -1, so numbers below 1 are not searched for. On success the
    // recordset stands on the row, which is what valueOf reads from.
    return nomer > 0 && child.GetRecordset()->findFirst("[nomer] = ?", {dao::Variant(nomer)});
}

// FindField counts from 1 and the recordset from 0, hence the minus one. A column the table lacks
// reads as null.
dao::Variant valueOf(dbaccess::CDbFile& child, std::string_view column) {
    const int number = child.FindField(column);
    return number > 0 ? child.GetRecordset()->value(number - 1) : dao::Variant::null();
}

// Goes through the SchemeWrite so that the deletion stands or falls with the insertion of the new
// row.
void deleteRow(SchemeWrite& write, std::string_view table, std::int32_t nomer) {
    dao::SqlText statement("DELETE FROM ");
    statement.table(table).sql(" WHERE ").field("nomer").sql(" = ").value(nomer);
    write.execute(statement);
}

// An absent or null load counts as 0, so the comparisons in realToGeneral treat "not filled in"
// and "zero" alike.
double number(const Values& values, const std::string& column) {
    const auto it = values.find(column);
    return it == values.end() || it->second.isNullish() ? 0.0 : it->second.toDouble();
}

// Gives null for an absent column, and callers store that null in the target row.
dao::Variant valueIn(const Values& values, const std::string& column) {
    const auto it = values.find(column);
    return it == values.end() ? dao::Variant::null() : it->second;
}

// What a real consumer's values give a generalised consumer's row.
void realToGeneral(const Values& source, Values& target) {
    for (const char* column :
         {"name_building", "h", "geodz", "kodur", "kodtr", "kodkv", "utechp", "utecho", "Tr_tv_cv"})
        target[column] = valueIn(source, column);
    // Each pair is the new column first, then the real consumer's column it is taken from.
    const std::pair<const char*, const char*> renamed[] = {
        {"ventil_cv", "ventil"}, {"dolja_vent_cv", "dolja_vent"},
        {"gv_op", "gvop"},       {"gv_oo", "gvoo"},
        {"gv_pr", "gvpr"},       {"gv_sm", "gvsm"},
        {"gv_ps", "gvps"},       {"gv_pw", "gvpw"}};
    for (const auto& [to, from] : renamed)
        target[to] = valueIn(source, from);

    // "3.4" gives n = 3 and m = 4, and "3" gives n = 3 with m left at 0. Empty or unreadable text
    // makes sscanf return less than 1, so n is -1 and matches no load group.
    long n = -1, m = 0;
    const dao::Variant cxema = valueIn(source, "cxema");
    const std::string cxemaText = cxema.isNullish() ? std::string() : cxema.toText();
    if (std::sscanf(cxemaText.c_str(), "%ld.%ld", &n, &m) < 1)
        n = -1;
    const double otoplz = number(source, "otoplz");
    const double otopln = number(source, "otopln");
    const auto text = [](const char* value) { return dao::Variant(std::string(value)); };

    // The two loads go directly into otopl_zco and otopl_nco only when all four gv loads are zero
    // or null. With gvpr = 5 this block is skipped and both columns stay unset.
    if (number(source, "gvpr") == 0 && number(source, "gvsm") == 0 && number(source, "gvps") == 0 &&
        number(source, "gvpw") == 0) {
        target["otopl_zco"] = dao::Variant(otoplz);
        target["otopl_nco"] = dao::Variant(otopln);
        if (otoplz != 0) {
            target["otopl_tp_zco"] = valueIn(source, "otopl_tp");
            target["Tr_tv_co_ps_zco"] = valueIn(source, "Tr_tv_co");
            target["uf_zco"] = valueIn(source, "uf");
            target["cx_zco"] = text(m == 3 || m == 4 ? "У" : " ");
        }
        if (otopln != 0) {
            target["otopl_tp_nco"] = valueIn(source, "otopl_tp");
            target["Tr_tv_co_ps_nco"] = valueIn(source, "Tr_tv_co");
            target["uf_nco"] = valueIn(source, "uf");
        }
    }
    if (number(source, "gvop") != 0 || number(source, "gvoo") != 0)
        target["rez_op"] = valueIn(source, "rez");
    // The load group is filled whatever the gv loads are, and takes both loads together: cxema
    // "3.4" with otoplz 10 and otopln 0 writes 10 to otopl_pr.
    if (const std::string suffix(loadGroupSuffix(n)); !suffix.empty()) {
        target["otopl" + suffix] = dao::Variant(otoplz + otopln);
        target["uf_zco" + suffix] = valueIn(source, "uf");
        target["gvs_max" + suffix] = valueIn(source, "gvs_max");
        target["rez" + suffix] = valueIn(source, "rez");
        target["Tr_gvs" + suffix] = valueIn(source, "Tr_gvs");
        target["otopl_tp" + suffix] = valueIn(source, "otopl_tp");
        target["Tr_tv_co" + suffix] = valueIn(source, "Tr_tv_co");
        // A nonzero otopln wins over m. Otherwise "3.4" gives "У" and "3.7" a space; a cxema
        // without a second number has m = 0 and so gives "У".
        target["cx_co" + suffix] = text(otopln != 0 ? "Н" : m < 5 ? "У" : " ");
    }
    // Stands outside the gv check, so these two are written even when a gv load is present. The
    // earlier block fills Tr_tv_co_ps_zco, a different column from Tr_tv_co_zco.
    if (otoplz > 0) {
        target["otopl_tp_zco"] = valueIn(source, "otopl_tp");
        target["Tr_tv_co_zco"] = valueIn(source, "Tr_tv_co");
    }
    if (otopln > 0) {
        target["otopl_tp_nco"] = valueIn(source, "otopl_tp");
        target["Tr_tv_co_nco"] = valueIn(source, "Tr_tv_co");
    }
}

bool isConsumerKind(int kind) {
    return kind == RealConsumer || kind == GeneralConsumer;
}

} // namespace

// Deletes the old row or rows, adds one of the new kind and returns its number. Call it only
// inside a RunWrite callback and with both kinds in range, as they index the table list unchecked.
// The record itself is not changed: the caller applies takeNewKind once the write has succeeded.
std::int32_t CSchemeModel::MoveNodeRow(SchemeWrite& write, const ElementRecord& node, int newKind) {
    const int oldKind = node.nodeClass;
    const std::string_view oldTable = nodeTableList()[static_cast<std::size_t>(oldKind)].table;
    const std::string_view newTable = nodeTableList()[static_cast<std::size_t>(newKind)].table;
    // Both rows present means the common pipe, no supply row the return pipe, otherwise the supply
    // pipe: rows 12 and -1 give kSupplyPipe.
    const char32_t letter = node.supplyRow > 0 && node.returnRow > 0 ? kCommonPipe
                            : node.supplyRow <= 0                    ? kReturnPipe
                                                                     : kSupplyPipe;
    Values source;
    {
        dbaccess::CDbFile old(schemeDb);
        openTable(old, oldTable);
        // The values are read before the row is deleted, while the recordset stands on it. A row
        // that is not found adds nothing, and its columns become null in the new one.
        if (findRow(old, node.supplyRow)) {
            for (const char* column : {"geodz", "diametr", "kodur"})
                source[column] = valueOf(old, column);
            if (oldKind == RealConsumer)
                for (const std::string_view column : kRealConsumerSource)
                    source[std::string(column)] = valueOf(old, column);
            deleteRow(write, oldTable, node.supplyRow);
        }
        // Equal numbers mean one shared row, already dealt with above. A separate return row is
        // deleted as well, and its geodz replaces the one read from the supply row.
        if (node.returnRow != node.supplyRow && findRow(old, node.returnRow)) {
            source["geodz"] = valueOf(old, "geodz");
            deleteRow(write, oldTable, node.returnRow);
        }
    }
    Values target;
    target["geodz"] = valueIn(source, "geodz");
    if (newKind == PlainNode)
        target["h"] = valueIn(source, "geodz");
    target["diametr"] = valueIn(source, "diametr");
    // Only a real consumer is tied to a building; other kinds, or a model without the callback,
    // store 0.
    target["nomer_building"] = dao::Variant(
        newKind == RealConsumer && buildingAtPoint ? buildingAtPoint(node.position.x, node.position.y) : 0);
    if (isConsumerKind(newKind))
        target["kodur"] = valueIn(source, "kodur");
    if (oldKind == RealConsumer && newKind == GeneralConsumer)
        realToGeneral(source, target);

    dbaccess::CDbFile added(schemeDb);
    // A failure from here on comes after the old row's deletion, so it must leave by an exception
    // for the write to be undone.
    openTable(added, newTable);
    added.AddNew();
    // Index 0 is the key of the node itself; ChangeLineType uses 1 and 2 for the ends of a line.
    added.SetNodeKey(0, node.key.kod, node.key.uzel, pipeText(letter));
    StampOwner(added);
    // The target may name columns the new table does not have. Skipping those lets the code above
    // fill the shared values without knowing each table's columns.
    for (const auto& [column, value] : target)
        if (const int n = added.FindField(column); n > 0)
            added.GetRecordset()->setValue(n - 1, value);
    added.SetPoint(node.position.x, node.position.y, rotation);
    // Update stores the row through the recordset and not through write.execute, so it is counted
    // by hand, just before it happens.
    write.countRowWrite();
    added.Update();
    // Read straight after Update, before DeleteConnectedObjects runs further statements on the
    // same database.
    const auto nomer = static_cast<std::int32_t>(write.database().lastInsertRowId());
    // An inner scheme belongs to a consumer of one kind, so it goes when a consumer is left or
    // entered, even between the two consumer kinds.
    if (isConsumerKind(oldKind) || isConsumerKind(newKind))
        DeleteConnectedObjects(write, node.key);
    return nomer;
}

namespace {

// The record after its row moved to kind `newKind` as row `nomer`.
void takeNewKind(ElementRecord& node, int newKind, std::int32_t nomer) {
    // These are worked out first because the assignments below overwrite the class and rows they
    // depend on. The pipe rule must match the one in MoveNodeRow: rows 12 and -1 with new row 40
    // become 40 and -1, while 12 and 12 become 40 and 40.
    const bool consumer = isConsumerKind(node.nodeClass) || isConsumerKind(newKind);
    const bool supply = node.supplyRow > 0, ret = node.returnRow > 0;
    const char32_t letter = supply && ret ? kCommonPipe : !supply ? kReturnPipe : kSupplyPipe;
    node.nodeClass = newKind;
    node.supplyRow = letter != kReturnPipe ? nomer : -1;
    node.returnRow = letter != kSupplyPipe ? nomer : -1;
    if (consumer)
        node.hasInnerScheme = 0;
}

bool validNodeKind(int kind) {
    return kind >= 0 && kind < static_cast<int>(nodeTableList().size());
}

} // namespace

// The graph record changes only after RunWrite has reported success, so a failed write leaves it
// agreeing with the stored row.
bool CSchemeModel::ChangeNodeKind(ElementRecord* node, int newKind) {
    if (!node || !validNodeKind(node->nodeClass) || !validNodeKind(newKind))
        return false;
    std::int32_t nomer = -1;
    if (!RunWrite("Тип узла " + describeNodeKey(node->key) + " не изменен", std::nullopt,
                  [&](SchemeWrite& write) { nomer = MoveNodeRow(write, *node, newKind); }))
        return false;
    takeNewKind(*node, newKind, nomer);
    return true;
}

bool CSchemeModel::ChangeNodeType(ElementRecord* node) {
    if (!node)
        return false;
    std::vector<std::string> kinds;
    // Only the first six kinds are offered. They are listed in table order, so the chosen index is
    // itself the kind number.
    for (std::size_t i = 0; i < 6; ++i)
        kinds.emplace_back(nodeTableList()[i].typeName);
    const std::optional<int> choice = Prompter().chooseItem("Установка типа узла", kinds, 0);
    // Cancelling or choosing the present kind counts as success with nothing done; false is left
    // for a missing node or a failed change.
    if (!choice || *choice < 0 || *choice >= static_cast<int>(kinds.size()) || *choice == node->nodeClass)
        return true;
    if (!ChangeNodeKind(node, *choice))
        return false;
    // takeNewKind leaves these two fields alone, so they are cleared here.
    node->headRowSupply = node->headRowReturn = -1;
    return true;
}

bool CSchemeModel::RealToGeneralConsumers() {
    if (!graph)
        return true;
    // Pairs each record with its future row number; -1 stands until the write fills it in.
    std::vector<std::pair<ElementRecord*, std::int32_t>> converted;
    for (auto& [key, node] : graph->nodes())
        if (node.nodeClass == RealConsumer)
            converted.emplace_back(&node, -1);
    if (converted.empty())
        return true;
    // One write covers all consumers, so a failure on the last also undoes the earlier ones.
    if (!RunWrite("Реальные потребители не преобразованы", std::nullopt, [&](SchemeWrite& write) {
            for (std::size_t i = 0; i < converted.size(); ++i) {
                converted[i].second = MoveNodeRow(write, *converted[i].first, GeneralConsumer);
                // Reported after the row has moved, yet computed from the index before it: two
                // consumers give 0 and 50.
                if (conversionProgress)
                    conversionProgress(static_cast<int>(i * 100 / converted.size()));
            }
        }))
        return false;
    // Waits for the whole write to succeed, since records changed inside the callback would not be
    // rolled back with the rows.
    for (auto& [node, nomer] : converted)
        takeNewKind(*node, GeneralConsumer, nomer);
    return true;
}

bool CSchemeModel::ChangeLineType(LinkRef ref) {
    if (!ref)
        return true;
    SectionLink* link = ref.link;
    std::vector<std::string> kinds;
    for (const ElementTableEntry& entry : elementTableList())
        kinds.emplace_back(entry.longLabel);
    const std::optional<int> choice = Prompter().chooseItem("Установка типа линии", kinds, 0);
    if (!choice || *choice < 0 || *choice >= static_cast<int>(kinds.size()) || *choice == link->elementIndex)
        return true;
    // The present kind indexes the table list below, so a line whose kind is outside it is
    // refused.
    if (link->elementIndex < 0 || link->elementIndex >= static_cast<int>(kinds.size()))
        return false;
    const int newKind = *choice;
    const std::string_view oldTable = elementTableList()[static_cast<std::size_t>(link->elementIndex)].table;
    const std::string_view newTable = elementTableList()[static_cast<std::size_t>(newKind)].table;
    const bool supplyRowKept = link->supplyRow >= 1;
    // The supply row is moved when there is one, otherwise the return row: rows -1 and 7 move row
    // 7.
    const std::int32_t row = supplyRowKept ? link->supplyRow : link->returnRow;
    std::int32_t nomer = -1;
    if (!RunWrite("Тип линии не изменен", ChangeKind::ChangeLineType, [&](SchemeWrite& write) {
            std::array<std::string, 3> end1, end2;
            {
                dbaccess::CDbFile old(schemeDb);
                openTable(old, oldTable);
                // Both end keys come from the stored row, so without it there is nothing to build
                // the new line from.
                if (!findRow(old, row))
                    throw WriteRefused("в таблице \"" + std::string(oldTable) + "\" нет строки " +
                                       std::to_string(row));
                old.GetNodeKey(1, end1[0], end1[1], end1[2]);
                old.GetNodeKey(2, end2[0], end2[1], end2[2]);
                deleteRow(write, oldTable, row);
            }
            dbaccess::CDbFile added(schemeDb);
            openTable(added, newTable);
            added.AddNew();
            added.SetNodeKey(1, end1[0], end1[1], end1[2]);
            added.SetNodeKey(2, end2[0], end2[1], end2[2]);
            StampOwner(added);
            if (newKind == PressureRegulator) {
                // The regulated node: where the flow goes.
                const bool towardEnd2 =
                    (link->supplyRow >= 0 && link->supplyData.flow >= 0) ||
                    (link->supplyRow < 0 && link->returnRow >= 0 && link->returnData.flow < 0);
                // With a supply row the sign of its flow decides, zero counting as toward end 2.
                // With only a return row the sense is reversed: a negative return flow selects end
                // 2. A supply flow of -3 selects end 1.
                const std::array<std::string, 3>& regulated = towardEnd2 ? end2 : end1;
                const std::array<std::string_view, 3> columns{"uzu_k", "uzu", "przu"};
                for (std::size_t i = 0; i < 3; ++i)
                    if (const int n = added.FindField(columns[i]); n > 0)
                        added.SetFieldText(n, regulated[i]);
            }
            // The points come from the shape held in the graph, not from the old row.
            if (const int coord = added.FindField("coord"); coord > 0)
                added.SetFieldText(coord, link->shape.FormatPoints(rotation));
            write.countRowWrite();
            added.Update();
            nomer = static_cast<std::int32_t>(write.database().lastInsertRowId());
        }))
        return false;
    link->elementIndex = newKind;
    (supplyRowKept ? link->supplyRow : link->returnRow) = nomer;
    // `row` still holds the old number, although supplyRow may have just been overwritten. A line
    // with rows 12 and 12 thus gets the new number on both sides, while a return row of -1 stays
    // -1.
    if (link->returnRow == row)
        link->returnRow = nomer;
    // The result rows are dropped together with the old kind.
    link->resultRowSupply = link->resultRowReturn = -1;
    return true;
}

} // namespace pelta::model
