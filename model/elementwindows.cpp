// Element windows and node attachments: the window is shown through the
// ElementWindows interface; what it wrote into the row is brought back into
// the graph and the rows that follow it, under the write lock.

#include "dbaccess/dbfile.h"
#include "model/networktables.h"
#include "model/schememodel.h"
#include "model/sectionlink.h"
#include "model/tablescan.h"
#include "platform/dao/recordset.h"
#include "platform/prompt/prompter.h"

namespace pelta::model {

namespace {

// The values of every column but nomer of row `nomer`; empty when the table
// does not open or the row is missing.
std::vector<std::pair<std::string, dao::Variant>> rowValues(dbaccess::CDbFile& cursor, std::string_view table,
                                                            std::int32_t nomer) {
    std::vector<std::pair<std::string, dao::Variant>> values;
    dao::SqlText select("SELECT * FROM ");
    select.table(table).sql(" WHERE ").field("nomer").sql(" = ").value(nomer);
    // The checks run in this order because each needs the one before it: the query must open
    // before it can be counted, and records are numbered from 1. Callers take an empty list to
    // mean that there is no row to work with.
    if (!cursor.OpenRecordset(select, true, false) || cursor.GetRecordCount() < 1 || !cursor.MoveTo(1))
        return values;
    const dao::Recordset& rows = *cursor.GetRecordset();
    // Fields are numbered from 0 here. The row's own number is left out because RestoreRow writes
    // this list back as the columns to set, with nomer serving only to find the row.
    for (int n = 0; n < rows.fieldCount(); ++n)
        if (rows.field(n).name != "nomer")
            values.emplace_back(rows.field(n).name, rows.value(n));
    return values;
}

// The pointer refers into `values`, so it holds only while that list lives unchanged. Null means
// there is no such column, while a column that holds null gives a pointer to a null value.
const dao::Variant* valueNamed(const std::vector<std::pair<std::string, dao::Variant>>& values,
                               std::string_view column) {
    for (const auto& [name, value] : values)
        if (name == column)
            return &value;
    return nullptr;
}

// A missing column, a null and an empty text all come out as the empty string; callers that must
// tell them apart use valueNamed.
std::string textNamed(const std::vector<std::pair<std::string, dao::Variant>>& values,
                      std::string_view column) {
    const dao::Variant* value = valueNamed(values, column);
    return value && !value->isNullish() ? value->toText() : std::string();
}

} // namespace

// Puts row `row` of `table` back to `values` (the row as it was before the
// window, without nomer).
void CSchemeModel::RestoreRow(std::string_view table, std::int32_t row,
                              const std::vector<std::pair<std::string, dao::Variant>>& values) {
    // The restore is a write of its own, apart from the one that was refused or failed. All kept
    // columns go back in one update, so the row cannot end up half old and half new.
    RunWrite("Строка \"" + std::string(table) + "\" не восстановлена", std::nullopt, [&](SchemeWrite& write) {
        std::vector<ColumnValue> set;
        for (const auto& [name, value] : values)
            set.push_back({name, value});
        write.update(table, set, {{"nomer", dao::Variant(row)}});
    });
}

// Takes a copy of the row, shows the window, reads the row again and compares the old and new
// keys. The edit is then either put back or carried on to the dependent rows and the graph. The
// window's end code is returned also when the edit was put back, so the code alone does not tell
// that the edit was kept.
int CSchemeModel::EditNode(ElementRecord* node) {
    // nodeClass is used as an index into nodeTableList below, so it must lie inside the list.
    // Connection nodes are turned away here as well.
    if (!node || node->nodeClass < 0 || node->nodeClass >= static_cast<int>(nodeTableList().size()) ||
        node->nodeClass == ConnectionNode)
        return kWindowCancelled;
    const NodeTableEntry& entry = nodeTableList()[static_cast<std::size_t>(node->nodeClass)];
    // The supply row is preferred, and the return row serves when there is none: supplyRow -1 with
    // returnRow 7 opens row 7.
    const std::int32_t row = node->supplyRow >= 0 ? node->supplyRow : node->returnRow;
    currentKey = node->key;
    dbaccess::CDbFile cursor(schemeDb);
    // The copy has to be taken before the window opens, because the window writes the row itself
    // and the old values could not be read afterwards. Without a copy no window is shown.
    const auto kept = rowValues(cursor, entry.table, row);
    if (kept.empty())
        return kWindowCancelled;
    const bool consumer = node->nodeClass == RealConsumer || node->nodeClass == GeneralConsumer;
    ElementWindowRequest request;
    request.table = entry.table;
    request.databasePath = schemeDb ? schemeDb->GetDatabasePath() : std::string();
    request.row = row;
    request.resultTable = entry.resultTable;
    // A consumer has a single result row, so its second key stays -1; other nodes pass one head
    // row for each pipe.
    request.firstResultKey = consumer ? node->resultRow : node->headRowSupply;
    request.secondResultKey = consumer ? -1 : node->headRowReturn;
    const int result = ShowElementWindow(request);

    // Read again from the database, as the window returns only an end code and not the new values.
    // This happens before the test for cancelling, because schemeCode is taken from the row in
    // both cases.
    const auto edited = rowValues(cursor, entry.table, row);
    if (edited.empty())
        return kWindowCancelled;
    schemeCode = textNamed(edited, "kod");
    if (result == kWindowCancelled)
        return result;
    const NodeKey oldKey = node->key;
    // Built from the stored row, so schemeCode must already have been set above. *node keeps its
    // old key until the graph is rekeyed at the end.
    const NodeKey newKey = makeNodeKey(schemeCode, textNamed(edited, "uzel"), textNamed(edited, "pr"));
    // There are three outcomes: no holder means the name is free and the node is renamed; a holder
    // with the old key is the edited node itself; a holder with another key is a clash and the
    // edit is refused.
    const ElementRecord* holder = graph ? graph->FindNodeAnyPipe(newKey) : nullptr;
    // The window has written the row; what cannot follow puts it back.
    auto refuse = [&](const std::string& message) {
        RestoreRow(entry.table, row, kept);
        Refuse(message);
        return result;
    };
    if (schemeCode.empty())
        return refuse("Не задан код расчетной схемы");
    if (holder && !(holder->key == oldKey))
        return refuse("Узел с таким названием уже существует");
    const bool rename = !holder;
    const bool written =
        RunWrite("Узел " + describeNodeKey(oldKey) + " не записан", std::nullopt, [&](SchemeWrite& write) {
            // The row is stored as edited (who and when).
            dbaccess::CDbFile child(schemeDb);
            // Throwing here leaves the write before any dependent row is touched, so a row that
            // has vanished does not cause a rename elsewhere.
            if (!child.OpenRecordset(entry.table, false, false) ||
                !child.GetRecordset()->findFirst("[nomer] = ?", {dao::Variant(row)}))
                throw WriteRefused("строка " + std::to_string(row) + " таблицы \"" +
                                   std::string(entry.table) + "\" не найдена");
            // No field is set between Edit and Update, since the window has already stored the new
            // values.
            child.Edit();
            write.countRowWrite();
            child.Update();
            if (rename)
                RenameNodeRows(write, *node, oldKey, newKey);
            // The units are found by the new owner key, so this must come after RenameNodeRows. It
            // also runs without a rename, because the station's name can change while its key
            // stays the same.
            if (node->nodeClass == PumpStation) {
                // Every pump unit inside the station carries its name.
                write.update("Насосный агрегат",
                             {{"name_nas_stanzii", dao::Variant(textNamed(edited, "name_nas_stanzii"))}},
                             {{"kod_p", dao::Variant(newKey.kod)}, {"uzel_p", dao::Variant(newKey.uzel)}});
            }
        });
    // The window's own write took place before this one and outside it, so a failure here does not
    // undo it; the row has to be put back separately.
    if (!written) {
        RestoreRow(entry.table, row, kept);
        return result;
    }
    // From here on only memory changes. It waits for the write to succeed, so that currentKey and
    // the graph never run ahead of the database.
    currentKey = newKey;
    // The node's values as the loader reads them (a consumer's loads, flags
    // and scheme layout included), and its height from h where the table has it.
    RereadNodeValues(*node, entry.table, row);
    // A null height becomes 0.0, while a table without the column leaves hz as it is.
    if (const dao::Variant* height = valueNamed(edited, "h"))
        node->hz = height->isNullish() ? 0.0 : height->toDouble();
    // The rekeying stays last: the steps above still work through `node`, and nothing after it
    // does.
    if (rename && graph)
        graph->RekeyNode(oldKey, newKey);
    return result;
}

// Chooses which table row stands for the link and which pipe the edit applies to, then leaves the
// rest to EditLinkRow. A negative row number means that the pipe has no row.
int CSchemeModel::EditLink(LinkRef link) {
    if (!link)
        return kWindowCancelled;
    const std::int32_t supply = link.link->supplyRow, ret = link.link->returnRow;
    // One row serves both pipes, as with 5 and 5. The test for a negative number keeps a link with
    // -1 and -1 out of this case; it falls through to the cancelled return at the end.
    if (supply == ret && supply >= 0)
        return EditLinkRow(link, supply, kCommonPipe);
    // Each pipe has its own row, as with 5 and 6, so the user picks one. Choice 0 is the supply
    // and 1 the return, in the order of the list; closing the prompt opens no window.
    if (supply >= 1 && ret >= 1) {
        const std::optional<int> choice = Prompter().chooseItem("", {"Подача", "Обратка"}, 0);
        if (!choice)
            return kWindowCancelled;
        return *choice == 0 ? EditLinkRow(link, supply, kSupplyPipe) : EditLinkRow(link, ret, kReturnPipe);
    }
    // Only the return pipe has a row: supply -1 with return 7 edits row 7.
    if (supply < 0 && ret > 0)
        return EditLinkRow(link, ret, kReturnPipe);
    if (supply >= 1)
        return EditLinkRow(link, supply, kSupplyPipe);
    return kWindowCancelled;
}

// `row` decides what the window shows and what is stored, while `pipe` decides which side of the
// link takes the new length and diameter. The values in memory change only after the write has
// succeeded.
int CSchemeModel::EditLinkRow(LinkRef link, std::int32_t row, char32_t pipe) {
    if (!link || link.link->elementIndex < 0 ||
        link.link->elementIndex >= static_cast<int>(elementTableList().size()))
        return kWindowCancelled;
    // A reference to the link itself, not a copy, so the assignments at the end are seen at once
    // by everyone who holds this link.
    SectionLink& line = *link.link;
    const ElementTableEntry& entry = elementTableList()[static_cast<std::size_t>(line.elementIndex)];
    dbaccess::CDbFile cursor(schemeDb);
    // Kept for the case that the write below fails after the window has already changed the row.
    const auto kept = rowValues(cursor, entry.table, row);
    if (kept.empty())
        return kWindowCancelled;
    ElementWindowRequest request;
    request.table = entry.table;
    request.databasePath = schemeDb ? schemeDb->GetDatabasePath() : std::string();
    request.row = row;
    request.resultTable = entry.resultTable;
    request.firstResultKey = line.resultRowSupply;
    request.secondResultKey = line.resultRowReturn;
    const int result = ShowElementWindow(request);
    // Unlike EditNode, a cancelled window ends here before the row is read again, as nothing of
    // the link is needed then.
    if (result == kWindowCancelled)
        return result;
    const auto edited = rowValues(cursor, entry.table, row);
    if (edited.empty())
        return kWindowCancelled;
    // Declared outside the write because the flags are read from the row inside it but applied to
    // the link only once it has succeeded.
    bool closedSupply = false, closedReturn = false;
    const bool written = RunWrite(
        "Строка \"" + std::string(entry.table) + "\" не записана", std::nullopt, [&](SchemeWrite& write) {
            // The row is stored as edited (who and when).
            dbaccess::CDbFile child(schemeDb);
            if (!child.OpenRecordset(entry.table, false, false) ||
                !child.GetRecordset()->findFirst("[nomer] = ?", {dao::Variant(row)}))
                throw WriteRefused("строка " + std::to_string(row) + " не найдена");
            // Reads from the row findFirst has just stopped at, so it must follow that search.
            child.GetStateMarks(closedSupply, closedReturn);
            child.Edit();
            write.countRowWrite();
            child.Update();
        });
    // The window stored its values before this write began, so they are taken back by hand.
    if (!written) {
        RestoreRow(entry.table, row, kept);
        return result;
    }
    // Copies a number only when the column exists and is not null; otherwise the target keeps its
    // value. A null dlina, for instance, leaves the old length in place.
    auto number = [&](std::string_view column, double& target) {
        if (const dao::Variant* value = valueNamed(edited, column); value && !value->isNullish())
            target = value->toDouble();
    };
    // Both marks are set whichever pipe was edited, 1 for closed and 0 for open; `pipe` limits
    // only the length and diameter below.
    line.supplyData.stateMark = closedSupply ? 1 : 0;
    line.returnData.stateMark = closedReturn ? 1 : 0;
    // The diameter is also kept outside the link as a default, as are diametr_usl and tol further
    // down.
    number("diametr", defaultDiametr);
    // A null entry stands for the side that was not edited. kSupplyPipe gives the supply data and
    // null, kReturnPipe gives null and the return data, and kCommonPipe gives both.
    for (PipeData* data : {pipe != kReturnPipe ? &line.supplyData : nullptr,
                           pipe != kSupplyPipe ? &line.returnData : nullptr}) {
        if (!data)
            continue;
        number("dlina", data->dlina);
        number("diametr", data->diametr);
    }
    number("diametr_usl", defaultDiametrUsl);
    number("tol", defaultTol);
    // An empty or null name keeps the laying type the link had.
    if (const std::string laying = textNamed(edited, "name_typ"); !laying.empty())
        line.layingType = pipeOfText(laying);
    return result;
}

// `row` names the field of ElementRecord that holds the attachment's row number, which lets one
// method serve several attachment tables. The field is set only after the new row has been
// written.
bool CSchemeModel::AddAttachment(ElementRecord* node, std::string_view table,
                                 std::int32_t ElementRecord::*row) {
    if (!node)
        return false;
    // Lives outside the write so that the number of the new row can be carried out of it.
    std::int32_t nomer = -1;
    if (!RunWrite("Строка \"" + std::string(table) + "\" не добавлена", std::nullopt,
                  [&](SchemeWrite& write) {
                      dbaccess::CDbFile child(schemeDb);
                      if (!child.OpenRecordset(table, false, false))
                          throw WriteRefused("таблица \"" + std::string(table) + "\" не открывается");
                      child.AddNew();
                      // The last part of the key is stored as a blank and not as the node's own
                      // pipe mark.
                      child.SetNodeKey(0, node->key.kod, node->key.uzel, " ");
                      StampOwner(child);
                      write.countRowWrite();
                      child.Update();
                      // Must be read after Update, which creates the row, and before any other
                      // insert replaces the number. It is then used as the row's nomer.
                      nomer = static_cast<std::int32_t>(write.database().lastInsertRowId());
                  }))
        return false;
    // The caller's record need not be the one held by the graph, so both get the number; if they
    // are the same object, the second assignment changes nothing.
    node->*row = nomer;
    if (ElementRecord* shown = graph ? graph->FindNodeAnyPipe(node->key) : nullptr)
        shown->*row = nomer;
    return true;
}

// The counterpart of AddAttachment: -1 in the field means nothing is attached, and the method then
// returns false without starting a write.
bool CSchemeModel::DeleteAttachment(ElementRecord* node, std::string_view table,
                                    std::int32_t ElementRecord::*row) {
    if (!node || node->*row == -1)
        return false;
    if (!RunWrite("Строка \"" + std::string(table) + "\" не удалена", std::nullopt, [&](SchemeWrite& write) {
            // Checked first so that a missing table is refused with its name and not by a failing
            // statement.
            if (!write.hasTable(table))
                throw WriteRefused("нет таблицы \"" + std::string(table) + "\"");
            dao::SqlText statement("DELETE FROM ");
            statement.table(table).sql(" WHERE ").field("nomer").sql(" = ").value(node->*row);
            write.execute(statement);
        }))
        return false;
    // The fields are cleared only after the delete, since the statement reads its row number from
    // node->*row. A failed delete leaves the number in place.
    if (ElementRecord* shown = graph ? graph->FindNodeAnyPipe(node->key) : nullptr)
        shown->*row = -1;
    node->*row = -1;
    return true;
}

namespace {

constexpr std::string_view kMeterTable = "Прибор учета тепловой энергии";

// The first row of `statement`, column by column; empty when there is none.
std::vector<std::pair<std::string, dao::Variant>> firstRow(dbaccess::CDbFile& cursor,
                                                           const dao::SqlText& statement) {
    // Unlike rowValues this keeps the nomer column and takes any statement. The empty list works
    // directly with textNamed, which then gives an empty text.
    std::vector<std::pair<std::string, dao::Variant>> values;
    if (!cursor.OpenRecordset(statement, true, false) || cursor.GetRecordCount() < 1 || !cursor.MoveTo(1))
        return values;
    const dao::Recordset& rows = *cursor.GetRecordset();
    for (int n = 0; n < rows.fieldCount(); ++n)
        values.emplace_back(rows.field(n).name, rows.value(n));
    return values;
}

dao::SqlText rowByNomer(std::string_view table, std::int32_t nomer) {
    dao::SqlText select("SELECT * FROM ");
    select.table(table).sql(" WHERE ").field("nomer").sql(" = ").value(nomer);
    return select;
}

bool isConsumer(const ElementRecord& node) {
    return node.nodeClass == RealConsumer || node.nodeClass == GeneralConsumer;
}

} // namespace

// Marks the consumer and its building as metered, gathers what is known about them and adds the
// meter row, all in one write. Nodes that are not consumers get a meter too, only without the
// consumer and building values.
bool CSchemeModel::AddMeterWithBuilding(ElementRecord* node) {
    if (!node || node->nodeClass < 0 || node->nodeClass >= static_cast<int>(nodeTableList().size()))
        return false;
    const std::string_view table = nodeTableList()[static_cast<std::size_t>(node->nodeClass)].table;
    std::int32_t nomer = -1;
    if (!RunWrite("Прибор учета не добавлен", std::nullopt, [&](SchemeWrite& write) {
            dbaccess::CDbFile cursor(schemeDb);
            // Both lists stay empty when they do not apply or no row is found, and the lookups
            // below then fall back to null, -1 or an empty text.
            std::vector<std::pair<std::string, dao::Variant>> consumer, building;
            const dao::Variant mark(std::string("У"));
            if (isConsumer(*node)) {
                consumer = firstRow(cursor, rowByNomer(table, node->supplyRow));
                if (!consumer.empty())
                    write.update(table, {{"pr_uchet", mark}}, {{"nomer", dao::Variant(node->supplyRow)}});
            }
            // A building is looked for only for a real consumer. If the building number is null or
            // missing, the comparison with null matches no row, so a non-empty `building` also
            // means that `number` points to a value.
            if (node->nodeClass == RealConsumer && !consumer.empty()) {
                dao::SqlText select("SELECT * FROM ");
                const dao::Variant* number = valueNamed(consumer, "nomer_building");
                select.table("Здание")
                    .sql(" WHERE ")
                    .field("nomer_building")
                    .sql(" = ")
                    .value(number ? *number : dao::Variant::null());
                building = firstRow(cursor, select);
                // The building's mark is optional: a table without this column is left alone and
                // the meter is still added.
                if (!building.empty() && write.hasColumn("Здание", "pr_uchet"))
                    write.update("Здание", {{"pr_uchet", mark}}, {{"nomer_building", *number}});
            }
            dao::SqlText source("SELECT ");
            source.field("kod_ist")
                .sql(" FROM ")
                .table("Расчетная схема")
                .sql(" WHERE ")
                .field("kod_rs")
                .sql(" = ")
                .value(node->key.kod);
            const std::string kodIst = textNamed(firstRow(cursor, source), "kod_ist");
            // Joins the scheme to its district through nomer_rn. That column exists in both
            // tables, which is why it is written with the table name in front.
            dao::SqlText district("SELECT ");
            district.field("name_rn")
                .sql(" FROM ")
                .table("Расчетная схема")
                .sql(", ")
                .table("Район эксплуатации");
            district.sql(" WHERE ").field("kod_rs").sql(" = ").value(node->key.kod).sql(" AND ");
            district.table("Расчетная схема").sql(".").field("nomer_rn").sql(" = ");
            district.table("Район эксплуатации").sql(".").field("nomer_rn");
            const std::string nameRn = textNamed(firstRow(cursor, district), "name_rn");

            dbaccess::CDbFile meter(schemeDb);
            if (!meter.OpenRecordset(kMeterTable, false, false))
                throw WriteRefused("таблица \"" + std::string(kMeterTable) + "\" не открывается");
            meter.AddNew();
            meter.SetNodeKey(0, node->key.kod, node->key.uzel, " ");
            StampOwner(meter);
            // A consumer without an owner, or no consumer at all, gives -1. `owner` points into
            // `consumer`, which must therefore stay unchanged until the values are built.
            const dao::Variant* owner = valueNamed(consumer, "kod_owner");
            const std::pair<std::string_view, dao::Variant> values[] = {
                {"typ", dao::Variant(table)},
                {"otv", valueNamed(consumer, "otv") ? *valueNamed(consumer, "otv") : dao::Variant::null()},
                {"kod_owner", dao::Variant(owner && !owner->isNullish() ? owner->toLong() : -1)},
                {"street", dao::Variant(textNamed(building, "street"))},
                {"house_numer", dao::Variant(textNamed(building, "house_numer"))},
                {"house_korpus", dao::Variant(textNamed(building, "house_korpus"))},
                {"name_rn", dao::Variant(nameRn)},
                {"name_ist", dao::Variant(kodIst)}};
            // FindField counts from 1 and gives no positive number for a missing column, while
            // setValue counts from 0: a result of 3 is written at index 2. Columns the table does
            // not have are skipped.
            for (const auto& [column, value] : values)
                if (const int n = meter.FindField(column); n > 0)
                    meter.GetRecordset()->setValue(n - 1, value);
            write.countRowWrite();
            meter.Update();
            nomer = static_cast<std::int32_t>(write.database().lastInsertRowId());
        }))
        return false;
    node->meterRow = nomer;
    if (ElementRecord* shown = graph ? graph->FindNodeAnyPipe(node->key) : nullptr)
        shown->meterRow = nomer;
    return true;
}

// Deletes the meter row and takes back the consumer's mark in the same write, so the two cannot
// disagree if one of them fails.
bool CSchemeModel::DeleteHeatMeterRow(ElementRecord* node) {
    if (!node || node->meterRow == -1)
        return false;
    if (!RunWrite("Прибор учета не удален", std::nullopt, [&](SchemeWrite& write) {
            dao::SqlText statement("DELETE FROM ");
            statement.table(kMeterTable).sql(" WHERE ").field("nomer").sql(" = ").value(node->meterRow);
            write.execute(statement);
            // The mark is cleared to a blank, not to null. Other node classes were given no mark
            // by AddMeterWithBuilding, so they have nothing to clear.
            if (isConsumer(*node))
                write.update(nodeTableList()[static_cast<std::size_t>(node->nodeClass)].table,
                             {{"pr_uchet", dao::Variant(std::string(" "))}},
                             {{"nomer", dao::Variant(node->supplyRow)}});
        }))
        return false;
    if (ElementRecord* shown = graph ? graph->FindNodeAnyPipe(node->key) : nullptr)
        shown->meterRow = -1;
    node->meterRow = -1;
    return true;
}

// The six wrappers from here on each bind a table to the field that holds its row number. An add
// and its delete must name the same pair, or the delete would use a number that belongs to another
// table.
bool CSchemeModel::AddGivenHeadNode(ElementRecord* node) {
    return AddAttachment(node, "Узел с заданным напором", &ElementRecord::fixedHeadRow);
}
bool CSchemeModel::AddMeasuredObject(ElementRecord* node) {
    return AddAttachment(node, "Объекты с измеряемыми параметрами", &ElementRecord::measuredRow);
}
bool CSchemeModel::AddMakeupNode(ElementRecord* node) {
    return AddAttachment(node, "Узел подпитки", &ElementRecord::makeupRow);
}
bool CSchemeModel::DeleteGivenHeadRow(ElementRecord* node) {
    return DeleteAttachment(node, "Узел с заданным напором", &ElementRecord::fixedHeadRow);
}
bool CSchemeModel::DeleteMeasuredObjectRow(ElementRecord* node) {
    return DeleteAttachment(node, "Объекты с измеряемыми параметрами", &ElementRecord::measuredRow);
}
bool CSchemeModel::DeleteMakeupRow(ElementRecord* node) {
    return DeleteAttachment(node, "Узел подпитки", &ElementRecord::makeupRow);
}

} // namespace pelta::model
