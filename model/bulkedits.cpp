// Edits of many rows at once: node-name prefixes, one value into the rows of
// the selected nodes or links, the renaming of a calculation-scheme code, and
// the structure check against the schema model of the template. Each write is
// one SchemeWrite: all of it or nothing.

#include <algorithm>
#include <map>

#include "dbaccess/appservices.h"
#include "dbaccess/dbfile.h"
#include "model/networktables.h"
#include "model/schememodel.h"
#include "model/structurecheck.h"
#include "model/tablescan.h"
#include "platform/dao/oledate.h"
#include "platform/dao/recordset.h"
#include "platform/dao/tabledef.h"
#include "platform/text/utf8.h"

namespace pelta::model {

namespace {

// The limit applies to the joined name, so a longer prefix pushes out the tail of the old one:
// "AB" before "123456789" gives "AB12345678".
constexpr std::size_t kPrefixedNameChars = 10;

// Tables whose rows name their node in uzel, and tables whose rows name two
// ends in uzel1 and uzel2; both name their owner in uzel_p.
std::vector<std::string_view> ownNameTables() {
    std::vector<std::string_view> tables;
    for (const NodeTableEntry& entry : nodeTableList())
        tables.push_back(entry.table);
    for (const std::string_view table :
         {"Узел с заданным напором", "Объекты с измеряемыми параметрами", "Прибор учета тепловой энергии"})
        tables.push_back(table);
    return tables;
}

std::vector<std::string_view> endNameTables() {
    std::vector<std::string_view> tables;
    for (const ElementTableEntry& entry : elementTableList())
        tables.push_back(entry.table);
    tables.push_back("Местные сопротивления участка трубопровода");
    return tables;
}

// An index with no entry gives an empty name. ForSelectedRows answers an empty name with false
// before any write begins, so callers pass the result on unchecked.
std::string_view listedTable(int index, bool elementTable) {
    if (elementTable) {
        const ElementTableEntry* entry = elementTableEntry(index);
        return entry ? entry->table : std::string_view();
    }
    const NodeTableEntry* entry = nodeTableEntry(index);
    return entry ? entry->table : std::string_view();
}

// The edit stamp of a row the program writes: who and on which day, in the
// columns the table has (the user's name cut to the column's width).
std::vector<ColumnValue> editStamp(SchemeWrite& write, std::string_view table) {
    std::vector<ColumnValue> stamp;
    if (write.hasColumn(table, "operator")) {
        std::string name = dbaccess::currentUserName();
        const dao::TableDef def = write.database().tableDef(table);
        const dao::FieldDef* field = def.field("operator");
        if (field && field->type == dao::DataType::Text && field->size > 0)
            name = text::cutChars(name, static_cast<std::size_t>(field->size));
        stamp.push_back({"operator", dao::Variant(name)});
    }
    if (write.hasColumn(table, "date_archives"))
        stamp.push_back({"date_archives", dao::Variant::date(dao::oleDateToday())});
    return stamp;
}

// One planned change of a row: its nomer and the names it gets.
struct RowRename {
    std::int32_t nomer = 0;
    std::vector<ColumnValue> set;
};

} // namespace

// A leading '#' stays in front and the prefix goes behind it: with prefix "A", "12" becomes "A12"
// and "#12" becomes "#A12". The '#' counts toward the ten characters. An empty name would yield
// the bare prefix, so PrefixNodeNames keeps empty names away from here.
std::string prefixNodeName(const std::string& prefix, const std::string& name) {
    const std::string joined =
        !name.empty() && name.front() == '#' ? "#" + prefix + name.substr(1) : prefix + name;
    return text::cutChars(joined, kPrefixedNameChars);
}

// Works in two passes: the first reads the listed tables and plans the new names, the second
// writes the plan. A clash of names is thus found before the first row is written, and the scans
// and graph lookups work with the old names throughout.
bool CSchemeModel::PrefixNodeNames(const std::string& prefix) {
    return RunWrite("Префикс \"" + prefix + "\" не добавлен", std::nullopt, [&](SchemeWrite& write) {
        // Old name → new name per code, to find names the cut makes equal.
        std::map<std::pair<std::string, std::string>, std::string> renamed;
        std::map<std::pair<std::string, std::string>, std::string> sources; // (code, new) → old
        auto prefixed = [&](const std::string& kod, const std::string& name) {
            if (name.empty())
                return name;
            const std::string result = prefixNodeName(prefix, name);
            renamed[{kod, name}] = result;
            // emplace keeps the old name that reached this result first. The same old name coming
            // back from another row or table is fine; a different one means that two nodes would
            // merge. With prefix "AB", "123456789" and "123456780" both become "AB12345678", and
            // the edit is refused. The key holds the code too, so equal names under different
            // codes do not clash.
            const auto [it, inserted] = sources.emplace(std::make_pair(kod, result), name);
            if (!inserted && it->second != name)
                throw WriteRefused("имена узлов \"" + it->second + "\" и \"" + name + "\" станут одним: \"" +
                                   result + "\"");
            return result;
        };

        std::vector<std::pair<std::string_view, RowRename>> plan;
        auto planTable = [&](std::string_view table, bool twoEnds) {
            if (!write.hasTable(table))
                return;
            dbaccess::CDbFile child(schemeDb);
            TableScan scan(child);
            if (!scan.OpenTable(table))
                return;
            const int nomer = scan.Column("nomer");
            // Each pair is the code column and the name column of one end. The code is needed
            // because the clash check works per code, and the two ends of a row may lie under
            // different codes.
            const std::vector<std::array<int, 2>> ownColumns =
                twoEnds ? std::vector<std::array<int, 2>>{{scan.Column("kod1"), scan.Column("uzel1")},
                                                          {scan.Column("kod2"), scan.Column("uzel2")}}
                        : std::vector<std::array<int, 2>>{{scan.Column("kod"), scan.Column("uzel")}};
            const std::array<std::string_view, 2> ownNames = {twoEnds ? "uzel1" : "uzel", "uzel2"};
            const int kodP = scan.Column("kod_p");
            const int uzelP = scan.Column("uzel_p");
            const int prP = scan.Column("pr_p");
            for (; !scan.AtEnd(); scan.Next()) {
                RowRename row;
                row.nomer = scan.Integer(nomer);
                bool ownPrefixed = true;
                const std::string owner = scan.Text(uzelP);
                if (!owner.empty()) {
                    const std::string ownerKod = scan.Text(kodP);
                    row.set.push_back({"uzel_p", dao::Variant(prefixed(ownerKod, owner))});
                    // Names inside a consumer's scheme (or of an owner not shown) stay.
                    const ElementRecord* found =
                        graph ? graph->FindNodeAnyPipe(makeNodeKey(ownerKod, owner, scan.Text(prP)))
                              : nullptr;
                    // Without a graph, or with an owner the graph does not hold, `found` is null
                    // and only uzel_p of the row changes.
                    ownPrefixed =
                        found && found->nodeClass != RealConsumer && found->nodeClass != GeneralConsumer;
                }
                if (ownPrefixed)
                    for (std::size_t end = 0; end < ownColumns.size(); ++end) {
                        const std::string name = scan.Text(ownColumns[end][1]);
                        // A negative number means that the table lacks the column; a value for it
                        // would make the update name a column that is not there.
                        if (ownColumns[end][1] >= 0 && !name.empty())
                            row.set.push_back(
                                {ownNames[end], dao::Variant(prefixed(scan.Text(ownColumns[end][0]), name))});
                    }
                // A row that names neither an owner nor a node is left out, so it gets no edit
                // stamp either.
                if (!row.set.empty())
                    plan.emplace_back(table, std::move(row));
            }
        };
        for (const std::string_view table : ownNameTables())
            planTable(table, false);
        for (const std::string_view table : endNameTables())
            planTable(table, true);
        // The stamp depends on the table's columns and not on the row, so it is worked out at the
        // first planned row of a table and reused for the rest.
        std::map<std::string_view, std::vector<ColumnValue>> stamps;
        for (auto& [table, row] : plan) {
            auto stamp = stamps.find(table);
            if (stamp == stamps.end())
                stamp = stamps.emplace(table, editStamp(write, table)).first;
            row.set.insert(row.set.end(), stamp->second.begin(), stamp->second.end());
            // The row is found by nomer because its names are the very values being replaced.
            write.update(table, row.set, {{"nomer", dao::Variant(row.nomer)}});
        }
    });
}

// Walks the rows of each table and asks the graph whether the row's node or link is selected,
// since the selection lives in the graph and not in the database. For a chosen row, writeRow gets
// the cursor, already in edit, and the column's number. True means that the write went through,
// not that a row was changed: a table without the column is passed over.
template <typename WriteRow>
bool CSchemeModel::ForSelectedRows(const std::string& what, const std::vector<std::string_view>& tables,
                                   SelectedRowMatch match, const std::string& column, bool setLabel,
                                   bool labelValue, WriteRow writeRow) {
    if (!graph || std::any_of(tables.begin(), tables.end(), [](std::string_view t) { return t.empty(); }))
        return false;
    // The labels wait in these lists until the write has succeeded, so that a refused edit leaves
    // the graph as it was.
    std::vector<ElementRecord*> labelledNodes;
    std::vector<SectionLink*> labelledLinks;
    const bool written = RunWrite(what, std::nullopt, [&](SchemeWrite& write) {
        for (const std::string_view table : tables) {
            if (!write.hasColumn(table, column))
                continue;
            dbaccess::CDbFile child(schemeDb);
            if (!child.OpenRecordset(std::string(table), false, false))
                continue;
            const int columnNumber = child.FindField(column);
            // Rows and columns of the cursor count from 1. A column that is not found gives a
            // number that fails the first test, and MoveTo ends the loop after the last row.
            for (int row = 1; columnNumber > 0 && child.MoveTo(row); ++row) {
                std::string kod, uzel, pr;
                child.GetNodeKey(0, kod, uzel, pr);
                const NodeKey ownKey = makeNodeKey(kod, uzel, pr);
                // OwnNode looks the node up by its whole key, pipe included. OwnNodeOrLink goes
                // through FindNodeAnyPipe, and there a row with an empty uzel has no own node.
                ElementRecord* own = match == SelectedRowMatch::OwnNode ? graph->FindNode(ownKey)
                                     : uzel.empty()                     ? nullptr
                                                                        : graph->FindNodeAnyPipe(ownKey);
                SectionLink* link = nullptr;
                if (match == SelectedRowMatch::OwnNodeOrLink &&
                    child.WellKnownColumn(dbaccess::WellKnown::Uzel1) > 0) {
                    std::string kod1, uzel1, pr1, kod2, uzel2, pr2;
                    child.GetNodeKey(1, kod1, uzel1, pr1);
                    child.GetNodeKey(2, kod2, uzel2, pr2);
                    const ElementRecord* first = graph->FindNodeAnyPipe(makeNodeKey(kod1, uzel1, pr1));
                    const ElementRecord* second = graph->FindNodeAnyPipe(makeNodeKey(kod2, uzel2, pr2));
                    link = CNetworkGraph::findLink(first, second).link;
                }
                const bool ownSelected = own && own->selected;
                const bool linkSelected = link && link->selected;
                if (!ownSelected && !linkSelected)
                    continue;
                child.Edit();
                writeRow(child, columnNumber);
                // The row is written by the cursor and not through write.update, so the write has
                // to be told of it here.
                write.countRowWrite();
                child.Update();
                if (setLabel) {
                    if (ownSelected)
                        labelledNodes.push_back(own);
                    if (link)
                        labelledLinks.push_back(link);
                }
            }
        }
    });
    if (written) {
        for (ElementRecord* node : labelledNodes)
            node->labelShown = labelValue ? 1 : 0;
        for (SectionLink* link : labelledLinks)
            link->labelShown = labelValue ? 1 : 0;
    }
    return written;
}

namespace {

// Writes text into a column; a text the column's type refuses stops the edit.
void writeText(dbaccess::CDbFile& cursor, int column, const std::string& value) {
    // The exception leaves the loop over the rows, so one unsuitable value ends the edit for all
    // tables and not just for its own row.
    if (!cursor.SetFieldText(column, value))
        throw WriteRefused("значение \"" + value + "\" не подходит для поля " + cursor.GetFieldName(column));
}

} // namespace

// nodeClass serves as the index into the list of node tables. The match is by own node only, so a
// selected link brings no row in.
bool CSchemeModel::SetFieldOfSelectedNodes(int nodeClass, const std::string& column,
                                           const std::string& value) {
    return ForSelectedRows("Поле " + column + " не записано", {listedTable(nodeClass, false)},
                           SelectedRowMatch::OwnNode, column, false, false,
                           [&](dbaccess::CDbFile& cursor, int number) { writeText(cursor, number, value); });
}

bool CSchemeModel::SetFieldOfSelectedLinks(int tableIndex, const std::string& column, int value,
                                           bool elementTable) {
    return ForSelectedRows(
        "Поле " + column + " не записано", {listedTable(tableIndex, elementTable)},
        SelectedRowMatch::OwnNodeOrLink, column, false, false,
        [&](dbaccess::CDbFile& cursor, int number) { writeText(cursor, number, std::to_string(value)); });
}

bool CSchemeModel::SetFieldOfSelectedRows(int tableIndex, const std::string& column, const std::string& value,
                                          bool elementTable, bool setLabel, bool labelValue) {
    return ForSelectedRows("Поле " + column + " не записано", {listedTable(tableIndex, elementTable)},
                           SelectedRowMatch::OwnNodeOrLink, column, setLabel, labelValue,
                           [&](dbaccess::CDbFile& cursor, int number) { writeText(cursor, number, value); });
}

bool CSchemeModel::SetFieldByDescriptor(const FieldDescriptor& descriptor) {
    return ForSelectedRows("Поле " + descriptor.column + " не записано",
                           {listedTable(descriptor.tableIndex, descriptor.elementTable)},
                           SelectedRowMatch::OwnNodeOrLink, descriptor.column, descriptor.setLabel,
                           descriptor.labelValue, [&](dbaccess::CDbFile& cursor, int number) {
                               // The recordset counts columns from 0 and the cursor from 1, so
                               // cursor column 3 is recordset column 2. The value goes in as the
                               // variant it is, past the text conversion of writeText.
                               cursor.GetRecordset()->setValue(number - 1, descriptor.value);
                           });
}

namespace {

// An unknown index stays in the list as an empty name instead of being dropped; ForSelectedRows
// then refuses the whole edit rather than writing only some of the tables.
std::vector<std::string_view> listedTables(const std::vector<SelectedRowsTable>& tables) {
    std::vector<std::string_view> names;
    for (const SelectedRowsTable& table : tables)
        names.push_back(listedTable(table.tableIndex, table.elementTable));
    return names;
}

} // namespace

bool CSchemeModel::SetFieldOfSelectedObjects(const std::vector<SelectedRowsTable>& tables,
                                             const std::string& column, const std::string& text,
                                             bool setLabel, bool labelValue) {
    return ForSelectedRows("Поле " + column + " не записано", listedTables(tables),
                           SelectedRowMatch::OwnNodeOrLink, column, setLabel, labelValue,
                           [&](dbaccess::CDbFile& cursor, int number) { writeText(cursor, number, text); });
}

bool CSchemeModel::SetFieldOfSelectedObjects(const std::vector<SelectedRowsTable>& tables,
                                             const std::string& column, const dao::Variant& value) {
    return ForSelectedRows(
        "Поле " + column + " не записано", listedTables(tables), SelectedRowMatch::OwnNodeOrLink, column,
        false, false,
        [&](dbaccess::CDbFile& cursor, int number) { cursor.GetRecordset()->setValue(number - 1, value); });
}

// Matches the whole value of the column, not a part of it. Where the table lacks the column it
// returns 0 without running a statement, so a caller can offer table and column names without
// checking them first.
long updateColumnValue(SchemeWrite& write, std::string_view table, std::string_view column,
                       const std::string& oldText, const std::string& newText) {
    if (!write.hasColumn(table, column))
        return 0;
    return write.update(table, {{column, dao::Variant(newText)}}, {{column, dao::Variant(oldText)}});
}

bool CSchemeModel::RenameSchemeCode(const std::string& oldCode, const std::string& newCode) {
    // Without this the search for a taken code would find the scheme's own row and refuse.
    if (oldCode == newCode)
        return true;
    return RunWrite("Код схемы \"" + oldCode + "\" не заменён", std::nullopt, [&](SchemeWrite& write) {
        // Two schemes under one code would merge their node keys.
        dbaccess::CDbFile child(schemeDb);
        dao::SqlText taken("SELECT [kod_rs] FROM ");
        taken.table("Расчетная схема").sql(" WHERE ").field("kod_rs").sql(" = ").value(newCode);
        if (TableScan scan(child); scan.Open(taken) && scan.HasRows())
            throw WriteRefused("код \"" + newCode + "\" уже есть в таблице \"Расчетная схема\"");
        // Goes over the tables the database reports rather than a fixed list. Each column gets a
        // statement of its own, because one row can hold the old code in kod1 and another code in
        // kod2: with A renamed to B, a link from A to C becomes one from B to C.
        for (const std::string& table : write.database().tableNames())
            for (const std::string_view column : {"kod_rs", "kod_p", "kod", "kod1", "kod2"})
                updateColumnValue(write, table, column, oldCode, newCode);
    });
}

// False means either that the structure differs or that there is no database to compare; in the
// second case `differing` is left untouched.
bool CSchemeModel::checkSchemeIntegrity(std::vector<std::string>* differing) {
    dao::Database* database = schemeDb ? schemeDb->GetDatabase() : nullptr;
    if (!database)
        return false;
    std::string text;
    std::vector<std::string> tables;
    const bool same = compareWithTemplate(*database, text, tables);
    if (differing)
        *differing = std::move(tables);
    return same;
}

} // namespace pelta::model
