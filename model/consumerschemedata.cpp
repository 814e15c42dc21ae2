/*
 * Keeps in memory what the auxiliary database says about the inner schemes of consumers, and
 * writes such a scheme out as rows for one consumer. Two loads work apart from each other: one
 * reads the tab flags per scheme type, the other the connections and nodes per scheme number. The
 * second has to run before unfoldConsumerScheme and getInternalValveState, which look only at the
 * loaded maps; with nothing loaded the first adds no rows and the other answers 0. The loads
 * swallow DAO errors and report nothing, so a failed load shows only in lookups that find nothing
 * or too little.
 */
#include "model/consumerschemedata.h"

#include <cstdint>
#include <filesystem>

#include "dbaccess/dbfile.h"
#include "dbaccess/valuetext.h"
#include "model/networktables.h"
#include "model/nodekey.h"
#include "platform/dao/daoexception.h"
#include "platform/dao/database.h"
#include "platform/dao/recordset.h"
#include "platform/dao/workspace.h"
#include "platform/text/numtext.h"
#include "platform/text/utf8.h"

namespace pelta::model {

namespace {

// Ranks up to 255 are read as a signed byte, so those from 128 up turn negative and sort ahead of
// the rest: 200 becomes -56 and comes before 32. Higher ranks stay as they are.
int sideRank(char32_t side) {
    const unsigned rank = text::cp1251Rank(side);
    return rank > 255 ? static_cast<int>(rank) : static_cast<std::int8_t>(static_cast<std::uint8_t>(rank));
}

bool openAuxiliary(dao::Database& db, const std::string& path) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec))
        return false;
    dao::OpenOptions options;
    options.readOnly = true;
    try {
        db.open(path, options);
        return true;
    } catch (const dao::DaoException&) {
        return false;
    }
}

std::string textOf(const dao::Variant& value) {
    return value.isNullish() ? std::string() : dbaccess::variantToText(value);
}

// A flag column: a text beginning with T is 1, with F is 0, else its number
// (kept in one byte).
std::uint8_t flagOf(const dao::Variant& value) {
    if (value.kind() == dao::Variant::Kind::Text) {
        const std::string& t = value.textRef();
        if (!t.empty() && (t[0] == 'T' || t[0] == 't'))
            return 1;
        if (!t.empty() && (t[0] == 'F' || t[0] == 'f'))
            return 0;
        return static_cast<std::uint8_t>(text::parseLong(t));
    }
    // The cast keeps the low byte only: 256 becomes 0, while -1 becomes 255 and so still counts as
    // set.
    return static_cast<std::uint8_t>(value.toInt64());
}

// Names that agree in their first 24 characters come out equal, so in a node set they fall
// together when their sides are equal too.
SchemeNodeRecord nodeRecord(const std::string& name, const std::string& side, double x, double y) {
    return SchemeNodeRecord{text::cutChars(name, 24), pipeOfText(side), x, y};
}

bool isElementTable(std::string_view table) {
    for (const ElementTableEntry& entry : elementTableList())
        if (text::equalNoCase(entry.table, table))
            return true;
    return false;
}

// Opens `table` for appending; false, with a message naming it, when the
// scheme database lacks it.
bool openForAppending(dbaccess::CDbFile& rows, dao::Database& database, std::string_view table,
                      std::vector<std::string>& messages) {
    if (!database.tableExists(table)) {
        messages.push_back("Таблица \"" + std::string(table) + "\" не открыта");
        return false;
    }
    dao::SqlText statement("SELECT * FROM ");
    statement.table(database.resolveTableName(table));
    // A table that is there but does not open is a failure and not a gap: the exception leaves
    // unfoldConsumerScheme before its commit.
    if (!rows.OpenRecordset(statement, false, false))
        throw dao::DaoException(rows.GetLastDaoError(), "Таблица \"" + std::string(table) + "\" не открыта");
    return true;
}

} // namespace

void setFieldRounded(dbaccess::CDbFile& rows, std::string_view column, double value) {
    // A zero is not written; the new row keeps the value AddNew gave the field.
    if (value != 0.0)
        rows.SetFieldDouble(rows.FindField(column), text::roundToSevenDigits(value));
}

// False covers a refused value as well as a DAO error. unfoldConsumerScheme ignores the result, so
// a device whose label or state does not go in is still added.
bool setFieldTextOrNull(dbaccess::CDbFile& rows, std::string_view column, const std::string& value) {
    try {
        return rows.SetFieldText(rows.FindField(column), value) != 0;
    } catch (const dao::DaoException&) {
        return false;
    }
}

// The position takes no part in the order. A node that several connections name is therefore kept
// once in a set, with the x and y of the first one inserted.
bool SchemeNodeLess::operator()(const SchemeNodeRecord& a, const SchemeNodeRecord& b) const {
    if (const int c = text::compareCp1251(a.name, b.name); c != 0)
        return c < 0;
    return sideRank(a.side) < sideRank(b.side);
}

void CConsumerSchemeData::loadConsumerTabLayout(const std::string& path) {
    dao::Database db;
    if (!openAuxiliary(db, path))
        return;
    loadConsumerTabLayout(db);
}

void CConsumerSchemeData::loadConsumerTabLayout(dao::Database& db) {
    try {
        dao::Recordset rs(db);
        rs.open("SELECT  * FROM [Исходные данные реального потребителя по вкладкам]",
                dao::RecordsetType::Snapshot);
        if (rs.isEOF())
            return;
        // The flags begin at the third column, while fieldIndex counts from 0: a field at index 5
        // is the sixth column and flag 3. For a missing field the sum means nothing, so the tests
        // below replace it with -1.
        a14FlagIndex_ = rs.fieldIndex("a14") + 1 - 3;
        otoplnFlagIndex_ = rs.fieldIndex("otopln") + 1 - 3;
        if (rs.fieldIndex("a14") < 0)
            a14FlagIndex_ = -1;
        if (rs.fieldIndex("otopln") < 0)
            otoplnFlagIndex_ = -1;
        const int columns = rs.fieldCount();
        tabColumns_.clear();
        // The size of TabFlags sets the limit here and in the row loop below, so a column's name
        // and its flag share one index and consumerTabEntries stays in range.
        for (int column = 3; column <= columns && column - 3 < static_cast<int>(TabFlags().size()); ++column)
            tabColumns_.push_back(rs.field(column - 1).name);
        for (; !rs.isEOF(); rs.moveNext()) {
            if (columns < 2)
                break;
            TabFlags flags{};
            for (int column = 3; column <= columns && column - 3 < static_cast<int>(flags.size()); ++column)
                flags[static_cast<std::size_t>(column - 3)] = flagOf(rs.value(column - 1));
            // The second column is the key. If a scheme type occurs twice, the later row wins.
            tabLayout_[textOf(rs.value(1))] = flags;
        }
    } catch (const dao::DaoException&) {
    }
}

bool CConsumerSchemeData::consumerTabEntries(std::string_view schemeType,
                                             std::vector<std::pair<std::string, int>>& entries) const {
    const TabFlags* flags = findConsumerTabFlags(schemeType);
    if (!flags)
        return false;
    entries.clear();
    for (std::size_t i = 0; i < tabColumns_.size(); ++i)
        entries.emplace_back(tabColumns_[i], (*flags)[i]);
    return true;
}

const CConsumerSchemeData::TabFlags*
CConsumerSchemeData::findConsumerTabFlags(std::string_view schemeType) const {
    auto it = tabLayout_.find(schemeType);
    return it == tabLayout_.end() ? nullptr : &it->second;
}

void CConsumerSchemeData::loadConsumerSchemeStructure(const std::string& path) {
    // Cleared before the file is opened, so a file that cannot be read leaves no schemes rather
    // than those of an earlier load.
    schemeConnections_.clear();
    schemeNodes_.clear();
    schemeMakeupNodes_.clear();
    dao::Database db;
    if (openAuxiliary(db, path))
        loadConsumerSchemeStructure(db);
}

void CConsumerSchemeData::loadConsumerSchemeStructure(dao::Database& db) {
    schemeConnections_.clear();
    schemeNodes_.clear();
    schemeMakeupNodes_.clear();
    try {
        dao::Recordset rs(db);
        // The loop reads the fields by position, so the column order here and the indices 0 to 11
        // below must change together.
        rs.open(
            "SELECT  [nomer_cx], [uzel1], [pr1], [uzel2], [pr2], [name_tabl], [x], [y], [x2], [y2], "
            "[B5_Структура оборудования схемы].[nomer_mesto], [destination] FROM [B5_Структура оборудования "
            "схемы], [B4_Место установки оборудования], [B3_Перечень оборудования схем] WHERE [B5_Структура "
            "оборудования схемы].[nomer_mesto]=[B4_Место установки оборудования].[nomer_mesto]  AND "
            "[B3_Перечень оборудования схем].[name_enginery] = [B4_Место установки "
            "оборудования].[name_enginery]",
            dao::RecordsetType::Snapshot);
        for (; !rs.isEOF(); rs.moveNext()) {
            const std::string scheme = textOf(rs.value(0));
            const std::string firstName = textOf(rs.value(1));
            const std::string firstSide = textOf(rs.value(2));
            const std::string secondName = textOf(rs.value(3));
            const std::string secondSide = textOf(rs.value(4));
            const std::string table = textOf(rs.value(5));
            SchemeConnection connection;
            connection.first =
                nodeRecord(firstName, firstSide, rs.value(6).toDouble(), rs.value(7).toDouble());
            connection.second =
                nodeRecord(secondName, secondSide, rs.value(8).toDouble(), rs.value(9).toDouble());
            connection.nomer_mesto = rs.value(10).toLong();
            connection.destination = textOf(rs.value(11));
            // A row without a second name connects nothing: it adds no connection and no nodes,
            // though its first end can still go into schemeMakeupNodes_ below.
            if (!secondName.empty()) {
                auto store = [&](const SchemeConnection& c) {
                    schemeConnections_[scheme][table].push_back(c);
                    NodeSet& nodes = schemeNodes_[scheme];
                    nodes.insert(c.first);
                    nodes.insert(c.second);
                };
                // A connection whose first end is on the common pipe is stored once for supply and
                // once for return, with both ends moved to that pipe: one row joining A and B
                // gives two connections and four nodes.
                if (connection.first.side == kCommonPipe) {
                    for (char32_t side : {kSupplyPipe, kReturnPipe}) {
                        SchemeConnection onPipe = connection;
                        onPipe.first.side = side;
                        onPipe.second.side = side;
                        store(onPipe);
                    }
                } else {
                    store(connection);
                }
            }
            // `connection` is still as it was read, because the split above changes copies; a
            // common first end goes in once, with the common side.
            if (text::equalNoCase(table, "Узел подпитки"))
                schemeMakeupNodes_[scheme].insert(connection.first);
        }
    } catch (const dao::DaoException&) {
    }
}

// Only appends, so an earlier inner scheme of the consumer has to be deleted first, as
// RepairSchemeFile does. Connections go into the tables the template names, then the nodes follow.
// A missing table is reported in `messages` and skipped, while a DAO error that gets out ends the
// call before the commit. A number with no template adds nothing.
void CConsumerSchemeData::unfoldConsumerScheme(dbaccess::CDbFile& scheme, const std::string& kod,
                                               const std::string& consumerName,
                                               const std::string& schemeNumber,
                                               std::vector<std::string>& messages) const {
    dao::Database* database = scheme.GetDatabase();
    if (!database)
        return;
    dbaccess::CDbFile rows(&scheme);
    // Inside a write that is already running, a savepoint of it.
    dao::DatabaseTransaction transaction(*database);
    auto ownedByConsumer = [&] { rows.SetNodeKey(3, kod, consumerName, " "); };
    if (auto byScheme = schemeConnections_.find(schemeNumber); byScheme != schemeConnections_.end()) {
        for (const auto& [table, connections] : byScheme->second) {
            if (!isElementTable(table)) {
                messages.push_back("Схема " + schemeNumber + ": таблица \"" + table +
                                   "\" не относится к элементам сети");
                continue;
            }
            if (!openForAppending(rows, *database, table, messages))
                continue;
            for (const SchemeConnection& c : connections) {
                rows.AddNew();
                rows.SetNodeKey(1, kod, c.first.name, pipeText(c.first.side));
                rows.SetNodeKey(2, kod, c.second.name, pipeText(c.second.side));
                ownedByConsumer();
                if (text::equalNoCase(table, "Задвижка")) {
                    setFieldTextOrNull(rows, "name_zd", c.destination);
                    // These are the places getInternalValveState puts in class 2, so a fresh
                    // scheme starts with that class closed, as ApplyConsumerValveStates(true)
                    // would leave it. The two lists have to change together.
                    if (c.nomer_mesto == 39 || c.nomer_mesto == 50)
                        setFieldTextOrNull(rows, "sost", "*");
                } else if (text::equalNoCase(table, "Диафрагма")) {
                    setFieldTextOrNull(rows, "name_mesto", c.destination);
                }
                rows.Update();
            }
        }
    }
    auto appendNodes = [&](const std::map<std::string, NodeSet, text::Cp1251Less>& map,
                           std::string_view table) {
        auto nodes = map.find(schemeNumber);
        if (nodes == map.end())
            return;
        if (!openForAppending(rows, *database, table, messages))
            return;
        for (const SchemeNodeRecord& node : nodes->second) {
            rows.AddNew();
            rows.SetNodeKey(0, kod, node.name, pipeText(node.side));
            ownedByConsumer();
            setFieldRounded(rows, "x", node.x);
            setFieldRounded(rows, "y", node.y);
            rows.Update();
        }
    };
    appendNodes(schemeNodes_, "Узел");
    appendNodes(schemeMakeupNodes_, "Водоразборный прибор");
    rows.CloseRecordset();
    transaction.commit();
}

// Gives the class of a valve by the place the template assigns to it. 0 stands alike for an
// unknown scheme, a scheme without valves, no matching valve and a place in neither class;
// ApplyConsumerValveStates leaves such valves alone.
int CConsumerSchemeData::getInternalValveState(std::string_view scheme, std::string_view firstName,
                                               char32_t firstSide, std::string_view secondName,
                                               char32_t secondSide) const {
    auto byScheme = schemeConnections_.find(scheme);
    if (byScheme == schemeConnections_.end())
        return 0;
    auto valves = byScheme->second.find(std::string_view("Задвижка"));
    if (valves == byScheme->second.end())
        return 0;
    for (const SchemeConnection& c : valves->second) {
        const bool forward = c.first.name == firstName && c.second.name == secondName &&
                             c.first.side == firstSide && c.second.side == secondSide;
        const bool reverse = c.first.name == secondName && c.second.name == firstName &&
                             c.first.side == firstSide && c.second.side == firstSide;
        if (!forward && !reverse)
            continue;
        // The first matching connection decides. If its place belongs to neither class, the answer
        // is 0 and later matches are not looked at.
        switch (c.nomer_mesto) {
        case 27:
        case 49:
            return 1;
        case 39:
        case 50:
            return 2;
        default:
            return 0;
        }
    }
    return 0;
}

} // namespace pelta::model
