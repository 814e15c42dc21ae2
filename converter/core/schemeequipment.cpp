/*
 * Reads a catalogue of substation schemes into maps keyed by scheme code, picks a scheme for a
 * consumer's loads, and writes that scheme's equipment and inner nodes into the output database.
 * SchemeStructure::load must run first, since both the choice and the writing only look into its
 * maps. SchemeEquipmentWriter serves many consumers: its open recordsets and its counter of inner
 * node numbers carry over from one to the next.
 */
#include "converter/core/schemeequipment.h"

#include "converter/core/columnsetter.h"
#include "platform/dao/daoexception.h"
#include "platform/dao/database.h"
#include "platform/dao/recordset.h"
#include "platform/text/utf8.h"

namespace pelta::converter {

namespace {

// The load reads these columns by position, 0 to 11, so their order here must match the indexes
// there. The joins are by equality: an item without a matching row in both other tables does not
// appear.
const char* const kCatalogueQuery =
    "SELECT  [nomer_cx], [uzel1], [pr1], [uzel2], [pr2], [name_tabl], [x], [y], [x2], [y2], "
    "[B5_Структура оборудования схемы].[nomer_mesto], [destination] FROM [B5_Структура оборудования схемы], "
    "[B4_Место установки оборудования], [B3_Перечень оборудования схем] WHERE "
    "[B5_Структура оборудования схемы].[nomer_mesto]=[B4_Место установки оборудования].[nomer_mesto]  AND "
    "[B3_Перечень оборудования схем].[name_enginery] = [B4_Место установки оборудования].[name_enginery]";

// Null turns into an empty text, which is what the test for a missing second node relies on.
std::string textOf(const pelta::dao::Recordset& rs, int i) {
    const auto& v = rs.value(i);
    return v.isNullish() ? std::string() : v.toText();
}

double doubleOf(const pelta::dao::Recordset& rs, int i) {
    return rs.value(i).toDouble();
}

// A column the table does not have counts as false, so a catalogue without one of the flags still
// loads.
bool flagOf(const pelta::dao::Recordset& rs, std::string_view name) {
    const int i = rs.fieldIndex(name);
    return i >= 0 && rs.value(i).toInt64() != 0;
}

} // namespace

// A database error is written to `out` and not passed on. Whatever reached the maps before it
// stays there, so a caller sees a partly filled structure and no exception.
void SchemeStructure::load(const std::string& path, std::ostream& out) {
    try {
        pelta::dao::Database db;
        pelta::dao::OpenOptions options;
        options.readOnly = true;
        db.open(path, options);
        {
            pelta::dao::Recordset rs(db);
            rs.open(kCatalogueQuery, pelta::dao::RecordsetType::Snapshot);
            for (; !rs.isEOF(); rs.moveNext()) {
                const std::string scheme = textOf(rs, 0);
                const std::string tableName = textOf(rs, 5);
                EquipmentItem item;
                item.node1 = textOf(rs, 1);
                item.side1 = textOf(rs, 2);
                item.node2 = textOf(rs, 3);
                item.side2 = textOf(rs, 4);
                item.x = doubleOf(rs, 6);
                item.y = doubleOf(rs, 7);
                item.x2 = doubleOf(rs, 8);
                item.y2 = doubleOf(rs, 9);
                item.place = static_cast<int>(rs.value(10).toInt64());
                item.destination = textOf(rs, 11);
                // An item without a second node joins nothing, so it gives neither an equipment
                // row nor inner nodes. It can still set the draw-off point below, which is tested
                // outside this condition.
                if (!item.node2.empty()) {
                    schemeEquipmentMap[scheme][tableName].push_back(item);
                    auto& nodes = schemeNodeMap[scheme];
                    // The key pairs name and side, so the two sides of one node keep separate
                    // positions.
                    nodes.emplace(std::make_pair(item.node1, item.side1),
                                  InnerNode{item.node1, item.side1, item.x, item.y});
                    nodes.emplace(std::make_pair(item.node2, item.side2),
                                  InnerNode{item.node2, item.side2, item.x2, item.y2});
                }
                // The table name is compared without regard to case. If a scheme has several such
                // items, the last one read stays.
                if (text::equalNoCase(tableName, "Узел подпитки"))
                    schemeDrawOffMap[scheme] = InnerNode{item.node1, item.side1, item.x, item.y};
            }
        }
        {
            pelta::dao::Recordset rs(db);
            rs.open("Исходные данные реального потребителя по вкладкам", pelta::dao::RecordsetType::Table);
            for (; !rs.isEOF(); rs.moveNext()) {
                SchemeSelection s;
                s.otoplz = flagOf(rs, "otoplz");
                s.otopln = flagOf(rs, "otopln");
                s.ventil = flagOf(rs, "ventil");
                s.gvop = flagOf(rs, "gvop");
                s.gvoo = flagOf(rs, "gvoo");
                s.gvpr = flagOf(rs, "gvpr");
                s.gvsm = flagOf(rs, "gvsm");
                s.gvps = flagOf(rs, "gvps");
                s.uf = flagOf(rs, "uf");
                s.rez = flagOf(rs, "rez");
                // The scheme code column is required, unlike the flags. A code that occurs twice
                // keeps the flags of its last row.
                schemeSelectionMap[textOf(rs, rs.requireField("cxema"))] = s;
            }
        }
    } catch (const pelta::dao::DaoException& e) {
        out << e.description() << "\n";
    }
}

// Turns the loads into yes/no flags and returns the first scheme in map order that serves them, or
// an empty code when none does.
std::string SchemeStructure::chooseSubstationScheme(const ConsumerLoads& r, bool elevator,
                                                    std::ostream& out) const {
    // Counts the non-zero values among the five: 0.5 in `gvop` and 1.2 in `gvsm` give 2. More than
    // one brings a message only; the search still runs with all the flags set.
    const int hotWater = (r.gvop != 0) + (r.gvoo != 0) + (r.gvpr != 0) + (r.gvsm != 0) + (r.gvps != 0);
    if (hotWater > 1)
        out << "Неправильно\n";
    pelta::data::SchemeLoadFlags loads;
    loads.otoplz = r.otoplz != 0;
    loads.otopln = r.otopln != 0;
    loads.ventil = r.ventil != 0;
    loads.gvop = r.gvop != 0;
    loads.gvoo = r.gvoo != 0;
    loads.gvpr = r.gvpr != 0;
    loads.gvsm = r.gvsm != 0;
    loads.gvps = r.gvps != 0;
    loads.rez = r.rez != 0;
    for (const auto& [code, s] : schemeSelectionMap)
        if (pelta::data::schemeServes(s, loads, elevator))
            return code;
    return {};
}

SchemeEquipmentWriter::SchemeEquipmentWriter(pelta::dao::Database& db, ColumnCache& cache,
                                             const SchemeStructure& structure, std::int32_t firstInnerKey,
                                             std::ostream& out)
    : db_(db), cache_(cache), structure_(structure), nextInnerKey_(firstInnerKey), out_(out) {}

// Defined here because std::unique_ptr can delete a Recordset only where its type is complete.
SchemeEquipmentWriter::~SchemeEquipmentWriter() = default;

// Opens each table once and keeps it in `open_`, which owns the recordset; callers must not delete
// the pointer. A table that fails to open is remembered as null, so its name is reported once and
// later calls return null without another try.
pelta::dao::Recordset* SchemeEquipmentWriter::table(const std::string& name) {
    auto it = open_.find(name);
    if (it != open_.end())
        return it->second.get();
    auto rs = std::make_unique<pelta::dao::Recordset>(db_);
    try {
        rs->open(name, pelta::dao::RecordsetType::Table);
    } catch (const pelta::dao::DaoException&) {
        out_ << name << "\n";
        rs.reset();
    }
    return open_.emplace(name, std::move(rs)).first->second.get();
}

void SchemeEquipmentWriter::writeSchemeEquipment(const std::string& code, const ConsumerLoads& r) {
    try {
        writeRows(code, r);
    } catch (...) {
        // A failed row must not stay pending in a recordset kept for the next consumer.
        for (auto& [name, rs] : open_)
            if (rs && rs->editMode() != pelta::dao::EditMode::None)
                rs->cancelUpdate();
        throw;
    }
}

// The three parts are independent: a code missing from one map, or a table that did not open,
// skips that part or that table's items and leaves the others to be written.
void SchemeEquipmentWriter::writeRows(const std::string& code, const ConsumerLoads& r) {
    if (auto eq = structure_.schemeEquipmentMap.find(code); eq != structure_.schemeEquipmentMap.end()) {
        for (const auto& [tableName, items] : eq->second) {
            pelta::dao::Recordset* rs = table(tableName);
            if (!rs)
                continue;
            ColumnSetter set(*rs, tableName, cache_);
            for (const EquipmentItem& item : items) {
                // Values set between addNew and update belong to the new row. Both ends carry the
                // consumer's own code, because the equipment lies inside its substation; `uzel_p`
                // ties the row to the consumer's node.
                rs->addNew();
                set.setUtf8Text("kod1", r.kod);
                set.setUtf8Text("uzel1", item.node1);
                set.setUtf8Text("pr1", item.side1);
                set.setUtf8Text("kod2", r.kod);
                set.setUtf8Text("uzel2", item.node2);
                set.setUtf8Text("pr2", item.side2);
                set.setUtf8Text("kod_p", r.kod);
                set.setUtf8Text("uzel_p", r.uzel);
                set.setUtf8Text("pr_p", " ");
                if (tableName == "Задвижка") {
                    set.setUtf8Text("name_zd", item.destination);
                    if (item.place == 39 || item.place == 50)
                        set.setUtf8Text("sost", "*");
                }
                if (tableName == "Диафрагма")
                    set.setUtf8Text("name_mesto", item.destination);
                rs->update();
            }
        }
    }
    // Fills the columns the two node tables share. The caller must have called addNew and must
    // call update afterwards. A coordinate of exactly 0 is not written, x and y each on its own,
    // so a node at (0, 15) gets only `y`.
    auto placeNode = [&](ColumnSetter& set, const InnerNode& node) {
        set.setUtf8Text("kod", r.kod);
        set.setUtf8Text("uzel", node.name);
        set.setUtf8Text("pr", node.side);
        set.setUtf8Text("kod_p", r.kod);
        set.setUtf8Text("uzel_p", r.uzel);
        set.setUtf8Text("pr_p", " ");
        if (node.x != 0)
            set.setFieldDouble("x", node.x);
        if (node.y != 0)
            set.setFieldDouble("y", node.y);
    };
    if (auto nodes = structure_.schemeNodeMap.find(code); nodes != structure_.schemeNodeMap.end()) {
        if (pelta::dao::Recordset* rs = table("Узел")) {
            ColumnSetter set(*rs, "Узел", cache_);
            for (const auto& [key, node] : nodes->second) {
                rs->addNew();
                // The counter runs on across consumers, so no number is given twice by one writer.
                // It moves only when the table is open.
                set.setLongField("nomer", nextInnerKey_++);
                placeNode(set, node);
                rs->update();
            }
        }
    }
    // The draw-off point is one row per consumer at most, and it takes no number from the counter.
    if (auto drawOff = structure_.schemeDrawOffMap.find(code); drawOff != structure_.schemeDrawOffMap.end()) {
        if (pelta::dao::Recordset* rs = table("Водоразборный прибор")) {
            ColumnSetter set(*rs, "Водоразборный прибор", cache_);
            rs->addNew();
            placeNode(set, drawOff->second);
            rs->update();
        }
    }
}

} // namespace pelta::converter
