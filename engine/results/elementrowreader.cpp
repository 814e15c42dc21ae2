/*
 * Loads the rows the result writers look up and keeps the consumer rows packed in memory. Static
 * lists tie each table to its node or branch kind and its columns, and a table's position in the
 * joint list, element tables first and consumer tables after them, is the number used throughout.
 * Rows arrive either through readSchemeResultRows, which opens the tables itself, or through a
 * SchemeTableRows bound to a recordset that another reader walks; both end in the same private
 * read. Consumer entries are put in key order by finish before any binary search.
 */
#include "engine/results/elementrowreader.h"

#include "data/columnbinder.h"
#include "data/schemacatalogue.h"
#include "engine/driver/fieldaccess.h"
#include "platform/dao/daoexception.h"
#include "platform/dao/database.h"
#include "platform/dao/recordset.h"
#include "platform/dao/sqltext.h"
#include "platform/dao/tabledef.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <variant>

namespace pelta::engine {

namespace {

using Member = std::variant<std::string ElementResultRecord::*, double ElementResultRecord::*,
                            int ElementResultRecord::*>;

// The member pointer's type also decides how the field is read: readColumn picks the text, double
// or integer access from it.
struct Column {
    const char* name;
    Member member;
};

using R = ElementResultRecord;

// The columns every element table has.
const std::vector<Column>& keyColumns() {
    static const std::vector<Column> columns = {
        {"nomer", &R::nomer}, {"sost", &R::sost},     {"kod1", &R::kod1},   {"uzel1", &R::uzel1},
        {"pr1", &R::pr1},     {"kod2", &R::kod2},     {"uzel2", &R::uzel2}, {"pr2", &R::pr2},
        {"kod_p", &R::kod_p}, {"uzel_p", &R::uzel_p}, {"pr_p", &R::pr_p}};
    return columns;
}

struct ElementTable {
    int kind;
    const char* table;
    std::vector<Column> columns; // besides the key columns
};

// The position in this list is the table number that tableColumns, schemeTableName and
// SchemeTableRows share. An entry without columns of its own still gets the key columns.
const std::vector<ElementTable>& elementTables() {
    static const std::vector<ElementTable> tables = {
        {kBranchPipeSection,
         "Участок теплопровода",
         {{"diametr", &R::diametr},
          {"dlina", &R::dlina},
          {"truba", &R::truba},
          {"scher", &R::scher},
          {"mestnoe", &R::mestnoe},
          {"dolja", &R::dolja},
          {"name_typ", &R::name_typ}}},
        {kBranchCheckValve, "Обратный клапан", {}},
        {kBranchPumpUnit,
         "Насосный агрегат",
         {{"h", &R::h},
          {"tip_nas", &R::tip_nas},
          {"k_nas", &R::k_nas},
          {"r1", &R::r1},
          {"r2", &R::r2},
          {"hmin", &R::hmin},
          {"qmin", &R::qmin},
          {"hmax", &R::hmax},
          {"qmax", &R::qmax}}},
        {kBranchPressureRegulator,
         "Регулятор давления",
         {{"uzu_k", &R::uzu_k},
          {"uzu", &R::uzu},
          {"przu", &R::przu},
          {"h_uzu", &R::h_uzu},
          {"delta", &R::delta}}},
        {kBranchDiffPressureRegulator,
         "Регулятор перепада давления",
         {{"kod_impulsa", &R::kod_impulsa},
          {"uzel_impulsa", &R::uzel_impulsa},
          {"pr_impulsa", &R::pr_impulsa},
          {"h_regul", &R::h_regul},
          {"delta", &R::delta}}},
        {kBranchFlowRegulator, "Регулятор расхода", {{"q_zad", &R::q_zad}, {"delta", &R::delta}}},
        {kBranchBypass, "Байпас", {{"diam", &R::diam}, {"dln", &R::dln}, {"ustanovka", &R::ustanovka}}},
        {kBranchGateValve, "Задвижка", {{"name", &R::name}}},
        {kBranchControlValve, "Регулирующая арматура", {{"name", &R::name}}},
        {kBranchOrifice, "Диафрагма", {{"name_mesto", &R::name_mesto}}},
        {kBranchHeatExchanger, "Теплообменник", {}},
        {kBranchRadiators, "Радиаторы системы отопления", {}},
        {kBranchElevator, "Элеватор", {}},
        {kBranchAirHeater, "Калориферная установка", {}},
    };
    return tables;
}

// Calls `row` for every row of `table`, with the column numbers of `names`
// (-1 for a column the stored table lacks). False when the table does not
// open, or when a row cannot be read: that ends the table, the rows before
// it stay.
bool forEachRow(dao::Database& db, const char* table, const std::vector<std::string>& names,
                const std::function<void(dao::Recordset&, const std::vector<int>&)>& row) {
    dao::Recordset rs(db);
    if (!openColumnsReadOnly(db, rs, table, names))
        return false;
    data::ColumnBinder binder;
    const std::vector<int> numbers = binder.fieldNumbers(rs, table, names);
    // The callback runs inside the try as well, so a DaoException from reading a field ends the
    // table just as one from moveNext does.
    try {
        for (; !rs.isEOF(); rs.moveNext())
            row(rs, numbers);
    } catch (const dao::DaoException&) {
        return false;
    }
    return true;
}

// A negative number marks a column the stored table lacks; the member then keeps the value the new
// record was created with.
void readColumn(dao::Recordset& rs, int number, R& record, const Member& member) {
    if (number < 0)
        return;
    if (const auto* text = std::get_if<std::string R::*>(&member)) {
        getFieldText(rs, number, record.*(*text));
    } else if (const auto* real = std::get_if<double R::*>(&member)) {
        getFieldDouble(rs, number, record.*(*real));
    } else {
        // getFieldLong fills a 32-bit integer by reference, so the value passes through a local
        // before it goes into the int member.
        std::int32_t value = 0;
        getFieldLong(rs, number, value);
        record.*std::get<int R::*>(member) = value;
    }
}

// The columns of the writers' list of element tables, each table's as read:
// the key columns its model table knows (some tables have no state column),
// then its own.
const std::vector<Column>& tableColumns(std::size_t table) {
    // Built once, on first use, with the same index as elementTables. The order inside each list
    // is a contract: names_, the bound column numbers and the loop in read all go by position. A
    // table unknown to the schema model keeps all its columns.
    static const std::vector<std::vector<Column>> columns = [] {
        std::vector<std::vector<Column>> all;
        for (const ElementTable& t : elementTables()) {
            const data::TableInfo* model = data::schemeTable(t.table);
            std::vector<Column>& columns = all.emplace_back();
            for (const std::vector<Column>* list : {&keyColumns(), &t.columns})
                for (const Column& c : *list)
                    if (model == nullptr || model->column(c.name) != nullptr)
                        columns.push_back(c);
        }
        return all;
    }();
    return columns[table];
}

// The consumer tables the writers read after the element tables, with their node kinds.
struct ConsumerTable {
    int kind;
    const char* table;
};
constexpr ConsumerTable kConsumerTables[] = {{kNodeRealConsumer, "Потребитель реальный"},
                                             {kNodeGeneralConsumer, "Потребитель обобщенный"}};
// read takes these by position, 0 to 3, so the order here and the indexes there must change
// together.
const std::vector<std::string> kConsumerColumns = {"nomer", "kod", "uzel", "name_building"};

std::size_t schemeTableCount() {
    return elementTables().size() + std::size(kConsumerTables);
}

// Consumer tables are numbered on from the element tables: with 14 of those, number 14 is the
// first consumer table and 15 the second.
const char* schemeTableName(std::size_t table) {
    const std::size_t elements = elementTables().size();
    return table < elements ? elementTables()[table].table : kConsumerTables[table - elements].table;
}

} // namespace

// The heat source table is not in the list, so it yields nothing here and is read by
// readSchemeResultRows alone.
std::optional<SchemeTableRows> SchemeTableRows::of(std::string_view table) {
    for (std::size_t i = 0; i < schemeTableCount(); ++i)
        if (table == schemeTableName(i))
            return SchemeTableRows(i);
    return std::nullopt;
}

SchemeTableRows::SchemeTableRows(std::size_t table) : table_(table) {
    if (table_ >= elementTables().size()) {
        names_ = kConsumerColumns;
        return;
    }
    for (const Column& c : tableColumns(table))
        names_.emplace_back(c.name);
}

// Has to run on the recordset before the public read, which indexes numbers_ by column position.
// The numbers belong to the recordset they were bound on.
void SchemeTableRows::bind(dao::Recordset& rs) {
    data::ColumnBinder binder;
    numbers_ = binder.fieldNumbers(rs, schemeTableName(table_), names_);
}

void SchemeTableRows::read(dao::Recordset& rs, SchemeResultRows& rows) const {
    read(rs, numbers_, rows);
}

void SchemeTableRows::read(dao::Recordset& rs, const std::vector<int>& n, SchemeResultRows& rows) const {
    const std::size_t elements = elementTables().size();
    if (table_ >= elements) {
        std::string kod, uzel, nameBuilding;
        std::int32_t nomer = 0;
        if (n[0] >= 0)
            getFieldLong(rs, n[0], nomer);
        if (n[1] >= 0)
            getFieldText(rs, n[1], kod);
        if (n[2] >= 0)
            getFieldText(rs, n[2], uzel);
        if (n[3] >= 0)
            getFieldText(rs, n[3], nameBuilding);
        // The kind comes from the table, not from a column; columns that were missing arrive as 0
        // or empty texts.
        rows.consumers.add(kConsumerTables[table_ - elements].kind, nomer, kod, uzel, nameBuilding);
        return;
    }
    const std::vector<Column>& columns = tableColumns(table_);
    // A new record for each row, so that a missing column shows its default and not a value left
    // from the row before.
    R record;
    for (std::size_t i = 0; i < columns.size(); ++i)
        readColumn(rs, n[i], record, columns[i].member);
    rows.elements.add(elementTables()[table_].kind, record);
}

void readSchemeResultRows(dao::Database& db, SchemeResultRows& rows,
                          const std::vector<std::string>& handedOver) {
    for (std::size_t i = 0; i < schemeTableCount(); ++i) {
        const char* name = schemeTableName(i);
        if (std::find(handedOver.begin(), handedOver.end(), name) != handedOver.end())
            continue;
        // This object is never bound: forEachRow finds the column numbers and the private read
        // takes them as an argument.
        const SchemeTableRows table(i);
        forEachRow(db, name, table.columnNames(), [&](dao::Recordset& rs, const std::vector<int>& numbers) {
            table.read(rs, numbers, rows);
        });
    }
    // Read whatever handedOver names. The column names here and the fields array below run in the
    // same order, seven of each.
    forEachRow(db, "Источник тепла", {"kod", "uzel", "pr", "kod_p", "uzel_p", "pr_p", "kod_ist"},
               [&](dao::Recordset& rs, const std::vector<int>& n) {
                   HeatSourceRow row;
                   std::string* fields[] = {&row.kod,    &row.uzel, &row.pr,     &row.kod_p,
                                            &row.uzel_p, &row.pr_p, &row.kod_ist};
                   for (std::size_t i = 0; i < 7; ++i)
                       if (n[i] >= 0)
                           getFieldText(rs, n[i], *fields[i]);
                   rows.heatSources.push_back(std::move(row));
               });
    rows.elements.shrinkToFit();
    // Sorting now spares the first look-up that work; it does nothing if the rows came in
    // ascending order.
    rows.consumers.finish();
    rows.heatSources.shrink_to_fit();
}

void ConsumerRowTable::add(int nodeKind, int nomer, std::string_view kod, std::string_view uzel,
                           std::string_view nameBuilding) {
    // The comparison is strict, so an equal key clears ordered_ too, and finish then removes the
    // duplicate. Once cleared the flag stays so until finish; number 5 added after number 5 or 7
    // of the same kind clears it.
    if (!rows_.empty() && ordered_) {
        const Entry& last = rows_.back();
        ordered_ = std::pair(last.kind, last.nomer) < std::pair(nodeKind, nomer);
    }
    // Per text: 0 empty, 1 spelled out after it (rowbytes::putText), else 2i+2 for choice i of its column.
    scratch_.clear();
    const std::string_view texts[] = {kod, uzel, nameBuilding};
    for (std::size_t i = 0; i < std::size(texts); ++i) {
        // A text ends at its first null character.
        const std::string_view text = texts[i].substr(0, texts[i].find('\0'));
        if (text.empty()) {
            rowbytes::putCount(scratch_, 0);
        } else if (const int choice = choices_[i].indexOf(text); choice >= 0) {
            // Choice 3 becomes code 8, and findConsumerRow gets it back as 8 / 2 - 1 = 3. Codes
            // from 2 up are therefore even, which leaves 0 and 1 free for the other two cases.
            rowbytes::putCount(scratch_, 2 * static_cast<std::uint64_t>(choice) + 2);
        } else {
            rowbytes::putCount(scratch_, 1);
            rowbytes::putText(scratch_, text);
        }
    }
    rows_.push_back({nodeKind, nomer, bytes_.keep(scratch_)});
}

// Const because look-ups call it; the entries and the flag it changes are mutable. Only entries
// are dropped, while the packed bytes of replaced rows stay in bytes_.
void ConsumerRowTable::finish() const {
    if (ordered_)
        return;
    const auto byKey = [](const Entry& a, const Entry& b) {
        return std::pair(a.kind, a.nomer) < std::pair(b.kind, b.nomer);
    };
    // The sort must be stable: rows with equal keys keep the order they were added in, so the last
    // of such a run is the newest.
    std::stable_sort(rows_.begin(), rows_.end(), byKey);
    // Of the rows with one key the last added stays.
    auto kept = rows_.begin();
    // After sorting, a next entry that is not greater has the same key, so the current one is
    // skipped. Numbers 4, 4, 7 of one kind leave the second 4 and the 7.
    for (auto it = rows_.begin(); it != rows_.end(); ++it) {
        if (std::next(it) != rows_.end() && !byKey(*it, *std::next(it)))
            continue;
        *kept++ = *it;
    }
    rows_.erase(kept, rows_.end());
    rows_.shrink_to_fit();
    ordered_ = true;
}

// Changes shared state although const: it may sort, and it refills found_ and spelled_. Calls on
// one table must therefore not overlap.
const ConsumerNameRow* ConsumerRowTable::findConsumerRow(int nodeKind, int nomer) const {
    finish();
    const auto it = std::lower_bound(
        rows_.begin(), rows_.end(), std::pair(nodeKind, nomer),
        [](const Entry& e, const std::pair<int, int>& key) { return std::pair(e.kind, e.nomer) < key; });
    if (it == rows_.end() || it->kind != nodeKind || it->nomer != nomer)
        return nullptr;
    const char* at = bytes_.at(it->row);
    // The texts are taken in the order add packed them, since each take moves the read position
    // on. A spelled text has a buffer of its own per column, so one does not overwrite another.
    std::string_view* texts[] = {&found_.kod, &found_.uzel, &found_.name_building};
    for (std::size_t i = 0; i < std::size(texts); ++i) {
        const std::uint64_t code = rowbytes::takeCount(at);
        if (code == 0)
            *texts[i] = {};
        else if (code == 1)
            *texts[i] = rowbytes::takeText(at, spelled_[i]);
        else
            *texts[i] = choices_[i][code / 2 - 1];
    }
    return &found_;
}

} // namespace pelta::engine
