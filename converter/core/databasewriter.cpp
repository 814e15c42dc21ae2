/*
 * Fills the tables of a new scheme database from the rows of an old project. writeAll runs a fixed
 * series of passes; for each, walk opens the target table, picks the rows of one kind and hands
 * each to its writer inside a transaction of its own. Later passes rely on maps left by earlier
 * ones: throttles wait for the real consumers, and direction names for their continuations. A
 * refused row takes back both its table rows and its map entries, and later passes leave it out.
 * Emptying the template's tables is a separate step that has to come first.
 */
#include "converter/core/databasewriter.h"

#include "converter/core/columngetter.h"
#include "converter/core/converterror.h"
#include "converter/core/oldproject.h"
#include "converter/core/oldtext.h"
#include "data/schemefamilies.h"
#include "platform/dao/daoexception.h"
#include "platform/dao/database.h"
#include "platform/dao/jeterrors.h"
#include "platform/dao/recordset.h"
#include "platform/dao/workspace.h"
#include "platform/text/utf8.h"

#include <algorithm>

namespace pelta::converter {

namespace {

// One entry of kPipeSizes: inner is the search key and the other two are what it yields. The
// nominal diameter alone cannot serve as a key, since 26 and 28 both give 25, with walls of 3 and
// 2.
struct PipeSize {
    double inner, nominal, wall;
};

// Inner diameter of the older product's pipes -> nominal diameter and wall.
constexpr PipeSize kPipeSizes[] = {
    {26, 25, 3},     {28, 25, 2},      {32, 32, 3},      {34, 32, 2},     {39, 40, 3},     {41, 40, 2},
    {51, 50, 3},     {70, 65, 3},      {82, 80, 3},      {100, 100, 4},   {125, 125, 4},   {150, 150, 4},
    {184, 175, 5},   {207, 200, 6},    {211, 200, 4},    {259, 250, 7},   {263, 250, 5},   {309, 300, 8},
    {315, 300, 5},   {359, 350, 9},    {367, 350, 5},    {408, 400, 9},   {414, 400, 6},   {512, 500, 9},
    {518, 500, 6},   {610, 600, 10},   {618, 600, 6},    {698, 700, 11},  {706, 700, 7},   {796, 800, 12},
    {806, 800, 7},   {892, 900, 14},   {904, 900, 8},    {990, 1000, 15}, {1004, 1000, 8}, {1188, 1200, 16},
    {1204, 1200, 8}, {1388, 1400, 16}, {1400, 1400, 10},
};

// Finds an exact match only, without rounding to the nearest size. Comparing doubles with == works
// because the table holds whole numbers and writeSection passes a diameter read as a 16-bit
// integer. The result points into the constant table, or is null when the diameter is not there.
const PipeSize* pipeSizeOf(double inner) {
    for (const PipeSize& p : kPipeSizes)
        if (p.inner == inner)
            return &p;
    return nullptr;
}

// The 866 bytes of the letters the writers compare and store.
constexpr char OemO = static_cast<char>(0x8E); // "О"
// In field 3 of a throttle row this letter turns on the elevator flag, which takes part in
// choosing the substation scheme.
constexpr char OemE = static_cast<char>(0x9D); // "Э"
// This letter and the next are stored beside a general consumer's heating load: this one when
// field 10 is not zero, the next one when it is.
constexpr char OemU = static_cast<char>(0x93); // "У"
constexpr char OemN = static_cast<char>(0x8D); // "Н"

// Errors by which the database refuses one row's values; any other error
// (a full disk, a locked or damaged file) ends the run.
bool refusesTheRow(const pelta::dao::DaoException& e) {
    // For the codes listed walk rolls the row back and goes on with the next one, so adding a code
    // here turns an error that stops the run into a row missing from the result.
    switch (e.errorCode()) {
    case pelta::dao::jet::kDuplicateKey:
    case pelta::dao::jet::kFieldTooSmall:
    case pelta::dao::jet::kFieldNotUpdatable:
    case pelta::dao::jet::kFieldRequired:
    case pelta::dao::jet::kZeroLength:
    case pelta::dao::jet::kNumericOverflow:
    case pelta::dao::jet::kConversionError:
        return true;
    default:
        return false;
    }
}

// Looks at the first character alone: a text that begins with a space counts as blank whatever
// follows it.
bool usable(const std::string& text) {
    return !text.empty() && text[0] != ' ';
}

// This test and the two after it sort the consumer rows so that each row passes exactly one of
// them. No load makes a plain node, one load a real consumer, and two or more a general consumer;
// a single load with "О" in field 2 also goes to the general ones. A change to one test must keep
// the three from overlapping or leaving a gap.
bool isConsumerNode(const OldRow& row) {
    return consumerLoadCount(row) == 0;
}
bool isRealConsumer(const OldRow& row) {
    return consumerLoadCount(row) == 1 && row.letter(2) != OemO;
}
bool isGeneralConsumer(const OldRow& row) {
    const int loads = consumerLoadCount(row);
    return loads >= 2 || (loads == 1 && row.letter(2) == OemO);
}

} // namespace

// A diameter the table does not hold is taken as its own nominal: 207 gives 200, while 205 stays
// 205.
double nominalDiameterOf(double innerDiameter) {
    const PipeSize* p = pipeSizeOf(innerDiameter);
    return p ? p->nominal : innerDiameter;
}

// Zero means that the table has no such diameter; 207 gives 6.
double wallThicknessOf(double innerDiameter) {
    const PipeSize* p = pipeSizeOf(innerDiameter);
    return p ? p->wall : 0.0;
}

// Counts loads only as finely as the consumer tests need. Fields 10 and 11 both filled settle the
// answer at 2, before the other load fields are read.
int consumerLoadCount(const OldRow& row) {
    const bool heating = row.f32(10) != 0, heatingNormal = row.f32(11) != 0;
    if (heating && heatingNormal)
        return 2;
    int count = 0;
    for (int f : {18, 19, 21, 22, 23})
        count += row.f32(f) != 0;
    // A lone heating value counts only when nothing else does. Field 10 filled by itself gives 1,
    // and field 10 with field 18 also gives 1, not 2, so such a row can still be a real consumer.
    if (count == 0 && heating != heatingNormal)
        count = 1;
    return count;
}

// The largest key a row can give is 6·n + 5 for the last n, one less than 6·(n + 1). With 20000
// rows that is 120005 against a start of 120006; up to 16665 rows the fixed 100000 is the larger
// of the two.
DatabaseWriter::DatabaseWriter(pelta::dao::Database& db, COldProject& project,
                               const SchemeStructure& structure, std::ostream& out)
    : db_(db), project_(project), structure_(structure), out_(out),
      // Inner nodes of the substation schemes take keys above every key 6·n + j
      // of the project's own rows, so the two ranges never meet.
      equipment_(db, cache_, structure, std::max<std::int32_t>(100000, 6 * (project.GetRecordCount() + 1)),
                 out) {}

DatabaseWriter::~DatabaseWriter() = default;

// Deletes the rows of every table except those named by data::keptByConverter, compared without
// regard to case. It must run before writeAll, because it would delete the newly written rows as
// well. A bracket in a table's name ends the run.
void DatabaseWriter::emptyTables() {
    for (const std::string& table : db_.tableNames()) {
        const auto kept = data::keptByConverter();
        const bool keep = std::any_of(kept.begin(), kept.end(),
                                      [&](std::string_view k) { return text::equalNoCase(k, table); });
        if (keep)
            continue;
        // The name goes into the statement as a bracketed identifier.
        if (table.find_first_of("[]") != std::string::npos)
            throw ConvertError("Недопустимое имя таблицы в шаблоне: \"" + table + "\"");
        // By now the name holds no bracket that could end the identifier early, so spaces and
        // Cyrillic letters in it need no further care.
        db_.execute("Delete From [" + table + "]");
    }
}

// The order of the passes matters where one reads what another has stored. The result holds one
// entry for each refused row, as refused_ is keyed by row number.
std::vector<RefusedRow> DatabaseWriter::writeAll() {
    // Has to come before the real consumers, which look up their throttle in the map filled here.
    writeThrottles();
    walk(KindCalcScheme, "Расчетная схема", "Расчетная схема", &DatabaseWriter::writeCalcScheme);
    walk(KindFixedHead, "Узел с заданным напором", "Узел с заданным напором",
         &DatabaseWriter::writeFixedHeadNode);
    walk(KindUnitFlow, "Удельные расходы", "Удельные расходы", &DatabaseWriter::writeUnitFlows);
    walk(KindVariation, "Коэффициенты вариации", "Коэффициенты вариации",
         &DatabaseWriter::writeVariationCoef);
    walk(KindNode, "Узел", "Узел", &DatabaseWriter::writeNode);
    walk(KindSection, "Участок теплопровода", "Участок теплопровода", &DatabaseWriter::writeSection);
    walk(KindPump, "Насосный агрегат", "Насосный агрегат", &DatabaseWriter::writePump);
    walk(KindFlowReg, "Регулятор расхода", "Регулятор расхода", &DatabaseWriter::writeFlowRegulator);
    walk(KindPressureReg, "Регулятор давления", "Регулятор давления",
         &DatabaseWriter::writePressureRegulator);
    walk(KindFeedNode, "Узел подпитки", "Узел подпитки", &DatabaseWriter::writeFeedNode);
    walk(KindBypass, "Байпас", "Байпас", &DatabaseWriter::writeBypass);
    walk(KindValve, "Задвижка", "Задвижка", &DatabaseWriter::writeValve);
    // Consumer rows are gone over three times, once for each table they can end in, and the filter
    // given last decides which pass takes a row.
    walk(KindConsumer, "Узел", "Узел", &DatabaseWriter::writeConsumerNode, isConsumerNode);
    walk(KindConsumer, "Потребитель обобщенный", "Потребитель обобщенный",
         &DatabaseWriter::writeGeneralConsumer, isGeneralConsumer);
    walk(KindConsumer, "Потребитель реальный", "Потребитель реальный", &DatabaseWriter::writeRealConsumer,
         isRealConsumer);
    walk(KindDirection, "Направления", "Направления", &DatabaseWriter::writeDirection);
    // Continuations need the names stored by the pass before, so these two cannot change places.
    // Because that pass has finished, a continuation may even stand ahead of its beginning in the
    // old project.
    walk(KindDirectionNext, "Направления", "Направления", &DatabaseWriter::writeDirectionNext);
    std::vector<RefusedRow> rows;
    for (const auto& entry : refused_)
        rows.push_back(entry.second);
    return rows;
}

// Runs one pass over the project. When it has no rows of the kind, the pass ends after its heading
// and the table is not opened, so its absence from the template does not matter then; otherwise a
// table that cannot be opened ends the run. The optional filter narrows the rows of the kind
// further.
void DatabaseWriter::walk(int kind, const std::string& heading, const std::string& table, RowWriter write,
                          bool (*wanted)(const OldRow&)) {
    out_ << heading << "\n";
    if (project_.kindRecordCount(kind) == 0)
        return;
    pelta::dao::Recordset rs(db_);
    try {
        rs.open(table, pelta::dao::RecordsetType::Table);
    } catch (const pelta::dao::DaoException& e) {
        throw ConvertError("В шаблоне нет таблицы \"" + table + "\": " + e.description());
    }
    if (!rs.canUpdate())
        return;
    ColumnSetter set(rs, table, cache_);
    // Rows are numbered from 1, and MoveTo must come before row() is read. The number goes on to
    // the writers, which build database keys from it.
    for (int n = 1; n <= project_.GetRecordCount(); ++n) {
        project_.MoveTo(n);
        const OldRow& row = project_.row();
        // A row refused in an earlier pass is passed over, so a consumer is not reported again by
        // the other two consumer passes.
        if (row.kind() != kind || refused_.count(n))
            continue;
        // Prints the reason at once and keeps it under the row's number, both for the result of
        // writeAll and for the test above.
        auto refuse = [&](const std::string& reason) {
            out_ << "Строка " << n << " (" << kindCode(kind) << ") не записана: " << reason << "\n";
            refused_.emplace(n, RefusedRow{n, kind, reason});
        };
        // A row with a known problem is refused before the filter or the writer reads its fields.
        if (const std::string problem = project_.rowProblem(n); !problem.empty()) {
            refuse(problem);
            continue;
        }
        // The filter reads fields too and can refuse the row. Nothing has been written for it at
        // this point, so there is nothing to roll back.
        try {
            if (wanted && !wanted(row))
                continue;
        } catch (const RowRefused& e) {
            refuse(e.what());
            continue;
        }
        // One old row is written whole or not at all: its rows of every table
        // and what it added to the writers' maps go back when it is refused.
        undo_.clear();
        // Begun right after the undo list is emptied, so both cover the same single row: the
        // transaction takes back its table rows, the list its map entries.
        pelta::dao::Transaction rowWrites(db_.workspace());
        try {
            (this->*write)(set, row, n);
            rowWrites.commit();
        } catch (const pelta::dao::DaoException& e) {
            if (!refusesTheRow(e))
                throw;
            dropRow(rowWrites, rs);
            refuse(e.description());
        } catch (const RowRefused& e) {
            dropRow(rowWrites, rs);
            refuse(e.what());
        }
    }
}

// Takes back all that a refused row has done. Pending edits are cancelled first, in the walked
// table and in the side tables, since these recordsets stay open for the rows that follow. After
// the rollback the undo steps run from the newest to the oldest, so a later change is reversed
// before the one it followed.
void DatabaseWriter::dropRow(pelta::dao::Transaction& rowWrites, pelta::dao::Recordset& rs) {
    if (rs.editMode() != pelta::dao::EditMode::None)
        rs.cancelUpdate();
    for (auto& [name, side] : sideTables_)
        if (side->editMode() != pelta::dao::EditMode::None)
            side->cancelUpdate();
    rowWrites.rollback();
    for (auto it = undo_.rbegin(); it != undo_.rend(); ++it)
        (*it)();
    undo_.clear();
}

// Adds one row to a table other than the one being walked. The recordset is opened on first use
// and kept in sideTables_, where later calls reuse it and dropRow can find it. The fill function
// only sets columns: addNew and update are called here around it.
void DatabaseWriter::addRow(const std::string& table, const std::function<void(ColumnSetter&)>& fill) {
    auto it = sideTables_.find(table);
    if (it == sideTables_.end()) {
        auto rs = std::make_unique<pelta::dao::Recordset>(db_);
        try {
            rs->open(table, pelta::dao::RecordsetType::Table);
        } catch (const pelta::dao::DaoException& e) {
            throw ConvertError("В шаблоне нет таблицы \"" + table + "\": " + e.description());
        }
        it = sideTables_.emplace(table, std::move(rs)).first;
    }
    pelta::dao::Recordset& rs = *it->second;
    ColumnSetter set(rs, table, cache_);
    try {
        rs.addNew();
        fill(set);
        rs.update();
    } catch (...) {
        // Whatever the failure was, a half-filled row must not stay pending in a recordset that is
        // used again. The exception then goes on, and walk decides whether it drops the row or
        // ends the run.
        if (rs.editMode() != pelta::dao::EditMode::None)
            rs.cancelUpdate();
        throw;
    }
}

// Writes nothing to the database; it keeps each throttle row in packed form for writeRealConsumer.
// The key is fields 1 and 2 joined, and the consumer must join its fields 3 and 4 the same way to
// find it. Of two throttles with one key the later stays.
void DatabaseWriter::writeThrottles() {
    out_ << "Дросселя\n";
    if (project_.kindRecordCount(KindThrottle) == 0)
        return;
    for (int n = 1; n <= project_.GetRecordCount(); ++n) {
        project_.MoveTo(n);
        const OldRow& row = project_.row();
        if (row.kind() == KindThrottle)
            throttles_[row.text(1) + row.text(2)] = row.packed();
    }
}

// Stores a node that a section or device joins to itself as two rows, one for each side letter, at
// the fixed points (40000, -39800) and (40000, -40000). The set makes this happen once for a node,
// however many sections and devices share it: emplace both tests and marks it.
void DatabaseWriter::writeConnectionNodes(const std::string& kod, const std::string& uzel, char side1,
                                          char side2) {
    if (!connectionNodes_.emplace(kod, uzel).second)
        return;
    // The node is marked before its rows are written. If the old row is refused those rows are
    // rolled back, and without this step a later device on the node would take them as present.
    // The strings are captured by value because the step runs after this call has ended.
    undo_.push_back([this, kod, uzel] { connectionNodes_.erase({kod, uzel}); });
    for (const auto& place : {std::pair{side1, -39800.0}, std::pair{side2, -40000.0}}) {
        const char side = place.first;
        const double y = place.second;
        addRow("Узел присоединения", [&](ColumnSetter& set) {
            set.setTextField("kod_p", kod);
            set.setTextField("uzel_p", uzel);
            set.setTextField("kod", kod);
            set.setTextField("uzel", uzel);
            set.setCharField("pr", side);
            set.setFieldDouble("x", 40000.0);
            set.setFieldDouble("y", y);
        });
    }
}

// Compares two ends of three fields each: code, node and side letter. From firstField 2 they are
// fields 2 to 4 and 5 to 7. Different nodes need no preparation. One node with two different sides
// gets its connection nodes written first. One node with the same side twice gives false, and the
// caller then writes nothing. The sameNode flag is set in all three cases.
bool DatabaseWriter::twoNodeOwner(const OldRow& row, int firstField, bool& sameNode) {
    const std::string kod1 = row.text(firstField), uzel1 = row.text(firstField + 1);
    const std::string kod2 = row.text(firstField + 3), uzel2 = row.text(firstField + 4);
    sameNode = kod1 == kod2 && uzel1 == uzel2;
    if (!sameNode)
        return true;
    const char side1 = row.letter(firstField + 2), side2 = row.letter(firstField + 5);
    if (side1 == side2)
        return false;
    writeConnectionNodes(kod1, uzel1, side1, side2);
    return true;
}

// Reads the same six fields as twoNodeOwner. When both ends are one node, kod_p and uzel_p also
// name it, which matches the key columns of the rows written by writeConnectionNodes; otherwise
// these two columns are not touched.
void DatabaseWriter::setTwoNodes(ColumnSetter& set, const OldRow& row, int f, bool sameNode) {
    if (sameNode) {
        set.setTextField("kod_p", row.text(f));
        set.setTextField("uzel_p", row.text(f + 1));
    }
    set.setTextField("kod1", row.text(f));
    set.setTextField("uzel1", row.text(f + 1));
    set.setCharField("pr1", row.letter(f + 2));
    set.setTextField("kod2", row.text(f + 3));
    set.setTextField("uzel2", row.text(f + 4));
    set.setCharField("pr2", row.letter(f + 5));
}

// The common start of pumps and both kinds of regulator. After true the new row is pending, and
// the caller must fill the rest and call update. After false addNew has not been called, so the
// caller must return without update.
bool DatabaseWriter::addDeviceRow(ColumnSetter& set, const OldRow& row) {
    bool sameNode = false;
    if (!twoNodeOwner(row, 2, sameNode))
        return false;
    set.recordset().addNew();
    set.setCharField("sost", row.letter(1));
    setTwoNodes(set, row, 2, sameNode);
    return true;
}

// Five columns take seven fields, because the last two values are each built from a pair. Flow
// regulators pass 9 and so use fields 9 to 15; pressure regulators pass 12 and use 12 to 18.
void DatabaseWriter::setRegulatorValve(ColumnSetter& set, const OldRow& row, int f) {
    set.setFieldDouble("delta", row.f32(f));
    set.setFieldInt("kv", row.i16(f + 1));
    set.setFieldDouble("otn_kv", row.f32(f + 2));
    set.setFieldDouble("min_sm", row.scaled(f + 3, f + 4));
    set.setFieldDouble("max_sm", row.scaled(f + 5, f + 6));
}

// The old row carries the names of its heating system and district, while the new tables refer to
// them by number. A name met for the first time gets a row and the next number, starting from 1;
// later rows with the same name reuse that number.
void DatabaseWriter::writeCalcScheme(ColumnSetter& set, const OldRow& row, int) {
    const std::string systemName = row.text(1);
    auto system = heatingSystems_.find(systemName);
    if (system == heatingSystems_.end()) {
        const int number = static_cast<int>(heatingSystems_.size()) + 1;
        addRow("Система теплоснабжения", [&](ColumnSetter& s) {
            s.setTextField("name_sys", systemName);
            s.setLongField("nomer_sys", number);
        });
        system = heatingSystems_.emplace(systemName, number).first;
        // Erasing the entry also frees its number, since the next one is the map's size plus one.
        // Without this a later row with the same name would refer to a system whose row was rolled
        // back.
        undo_.push_back([this, systemName] { heatingSystems_.erase(systemName); });
    }
    const std::string districtName = row.text(2);
    auto district = districts_.find(districtName);
    if (district == districts_.end()) {
        const int number = static_cast<int>(districts_.size()) + 1;
        addRow("Район эксплуатации", [&](ColumnSetter& s) {
            s.setTextField("name_rn", districtName);
            s.setLongField("nomer_rn", number);
            // The system's number has to be known here, which is why systems are looked up before
            // districts.
            s.setLongField("nomer_sys", system->second);
        });
        district = districts_.emplace(districtName, number).first;
        undo_.push_back([this, districtName] { districts_.erase(districtName); });
    }
    set.recordset().addNew();
    set.setLongField("nomer_rn", district->second);
    set.setTextField("kod_rs", row.text(4));
    set.setTextField("kod_ist", row.text(5));
    set.setTextField("ispoln", row.text(8));
    set.recordset().update();
}

void DatabaseWriter::writeFixedHeadNode(ColumnSetter& set, const OldRow& row, int) {
    set.recordset().addNew();
    set.setTextField("kod", row.text(1));
    set.setTextField("uzel", row.text(2));
    set.setFieldDouble("h_p", row.f32(3));
    set.setFieldDouble("h_o", row.f32(4));
    set.setTextField("file_result", row.text(5));
    set.recordset().update();
}

void DatabaseWriter::writeUnitFlows(ColumnSetter& set, const OldRow& row, int) {
    set.recordset().addNew();
    set.setTextField("kodur", row.text(1));
    // The eleven columns take fields 2 to 12 in this order, so a name added or moved in the list
    // shifts the values of those after it.
    int f = 2;
    for (const char* column :
         {"otoplz", "otopln", "ventil", "kondiz", "txz", "txo", "gvo", "rez", "gvpr", "gvsm", "gvps"})
        set.setFieldDouble(column, row.f32(f++));
    set.recordset().update();
}

void DatabaseWriter::writeVariationCoef(ColumnSetter& set, const OldRow& row, int) {
    set.recordset().addNew();
    set.setTextField("kodkv", row.text(1));
    // As with the unit flows, position alone joins column and field: fourteen columns take fields
    // 2 to 15.
    int f = 2;
    for (const char* column : {"kvpot", "otoplz", "otopln", "ventil", "kondiz", "txz", "txop", "txoo", "gvz",
                               "gvop", "gvoo", "ut", "cher", "diam"})
        set.setFieldDouble(column, row.f32(f++));
    set.recordset().update();
}

// One old row holds up to six nodes of four fields each, so node j starts at field 4·j + 1 and the
// last one takes fields 21 to 24. A place with a blank code or name is skipped and does not shift
// the numbers of the others.
void DatabaseWriter::writeNode(ColumnSetter& set, const OldRow& row, int n) {
    for (int j = 0; j < 6; ++j) {
        const std::string kod = row.text(4 * j + 1), uzel = row.text(4 * j + 2);
        if (!usable(kod) || !usable(uzel))
            continue;
        set.recordset().addNew();
        // Row 10 gives keys 60 to 65 and row 11 starts at 66, so rows never share a key. The place
        // j must stay below 6 for this to hold.
        set.setLongField("nomer", 6 * n + j);
        set.setTextField("kod", kod);
        set.setTextField("uzel", uzel);
        set.setCharField("pr", row.letter(4 * j + 3));
        // One old field fills both this column and geodz.
        set.setFieldDouble("h", row.f32(4 * j + 4));
        set.setFieldDouble("geodz", row.f32(4 * j + 4));
        set.recordset().update();
    }
}

// A section whose two ends are the same side of one node is left out without being reported as
// refused.
void DatabaseWriter::writeSection(ColumnSetter& set, const OldRow& row, int n) {
    bool sameNode = false;
    if (!twoNodeOwner(row, 3, sameNode))
        return;
    // A whole number in the old row, which is what lets the pipe table find it by exact
    // comparison.
    const double inner = row.i16(11);
    set.recordset().addNew();
    set.setLongField("nomer", n);
    set.setCharField("key_ut_p", row.letter(1));
    set.setCharField("key_ut_o", row.letter(2));
    setTwoNodes(set, row, 3, sameNode);
    // A zero or negative field is stored as 1.
    set.setLongField("truba", std::max<std::int16_t>(row.i16(9), 1));
    set.setFieldDouble("dlina", row.i16(10));
    set.setFieldDouble("diametr", inner);
    set.setFieldDouble("diametr_usl", nominalDiameterOf(inner));
    set.setFieldDouble("scher", row.f32(12));
    set.setFieldDouble("mestnoe", row.f32(14));
    set.setFieldDouble("dolja", row.f32(15));
    set.setTextField("kodkvp", row.text(16));
    set.setTextField("kodkvo", row.text(17));
    set.setFieldDouble("sopr", row.scaled(18, 19));
    set.setCharField("name_typ", row.letter(20));
    // A wall given in the old row wins; the table is asked only when the field is zero. An inner
    // diameter of 207 then gives 6, and one the table does not hold gives 0.
    set.setFieldDouble("tol", row.i16(21) != 0 ? row.i16(21) : wallThicknessOf(inner));
    set.setFieldDouble("kti", row.f32(22));
    set.recordset().update();
}

void DatabaseWriter::writePump(ColumnSetter& set, const OldRow& row, int) {
    if (!addDeviceRow(set, row))
        return;
    set.setFieldDouble("h", row.f32(9));
    set.setFieldDouble("r0", row.f32(10));
    set.setFieldDouble("r1", row.f32(11));
    set.setFieldDouble("r2", row.f32(12));
    // Fields 10 to 12 are stored a second time, so the _z columns start out equal to r0, r1 and
    // r2.
    set.setFieldDouble("r0_z", row.f32(10));
    set.setFieldDouble("r1_z", row.f32(11));
    set.setFieldDouble("r2_z", row.f32(12));
    set.setFieldDouble("hmin", row.f32(13));
    set.setFieldDouble("qmin", row.f32(14));
    set.setFieldDouble("hmax", row.f32(15));
    set.setFieldDouble("qmax", row.f32(16));
    set.setFieldDouble("k_nas", row.i16(17));
    set.setTextField("tip_nas", row.text(18));
    set.recordset().update();
}

void DatabaseWriter::writeFlowRegulator(ColumnSetter& set, const OldRow& row, int) {
    if (!addDeviceRow(set, row))
        return;
    set.setFieldDouble("q_zad", row.f32(8));
    setRegulatorValve(set, row, 9);
    set.recordset().update();
}

void DatabaseWriter::writePressureRegulator(ColumnSetter& set, const OldRow& row, int) {
    if (!addDeviceRow(set, row))
        return;
    set.setTextField("uzu_k", row.text(8));
    set.setTextField("uzu", row.text(9));
    set.setCharField("przu", row.letter(10));
    set.setFieldDouble("h_uzu", row.f32(11));
    setRegulatorValve(set, row, 12);
    set.recordset().update();
}

void DatabaseWriter::writeFeedNode(ColumnSetter& set, const OldRow& row, int) {
    set.recordset().addNew();
    set.setTextField("kod", row.text(1));
    set.setTextField("uzel", row.text(2));
    set.setCharField("pr", row.letter(3));
    // Six columns take fields 4 to 9. The list stops there because field 10 is a 16-bit integer
    // and is read differently.
    int f = 4;
    for (const char* column : {"r_p", "r_v", "diam", "urov_v", "urov_n", "urov_z"})
        set.setFieldDouble(column, row.f32(f++));
    set.setFieldInt("kol", row.i16(10));
    set.setFieldDouble("v_sum", row.f32(11));
    set.setCharField("prz_r", row.letter(12));
    set.setFieldDouble("r_z", row.f32(13));
    set.setFieldDouble("r_r", row.f32(14));
    set.setFieldInt("napor", row.i16(15));
    set.recordset().update();
}

void DatabaseWriter::writeBypass(ColumnSetter& set, const OldRow& row, int) {
    set.recordset().addNew();
    set.setCharField("sost", row.letter(1));
    setTwoNodes(set, row, 2, false);
    set.setCharField("przu", row.letter(10));
    const std::string heldNode = row.text(9);
    // Fields 11 and 12 have two uses, chosen by field 9. A leading space there sends them to q and
    // delta_q with uzu_pr 0. Any other text, an empty one included, is stored as uzu, and the same
    // two fields go to h and delta_h with uzu_pr 1.
    if (!heldNode.empty() && heldNode[0] == ' ') {
        set.setFieldDouble("q", row.f32(11));
        set.setFieldDouble("delta_q", row.f32(12));
        set.setFieldInt("uzu_pr", 0);
    } else {
        set.setTextField("uzu_k", row.text(8));
        set.setTextField("uzu", heldNode);
        set.setFieldDouble("h", row.f32(11));
        set.setFieldDouble("delta_h", row.f32(12));
        set.setFieldInt("uzu_pr", 1);
    }
    set.setFieldInt("dln", row.i16(13));
    set.setFieldDouble("diam", row.i16(14));
    set.setFieldDouble("scher", row.f32(15));
    set.setFieldDouble("sum_m_s", row.f32(16));
    set.setFieldDouble("sopr", row.scaled(17, 18));
    set.setTextField("ustanovka", row.text(19));
    set.recordset().update();
}

void DatabaseWriter::writeValve(ColumnSetter& set, const OldRow& row, int) {
    set.recordset().addNew();
    set.setCharField("sost", row.letter(1));
    setTwoNodes(set, row, 2, false);
    set.setFieldDouble("diametr", row.f32(8));
    set.setFieldDouble("otn_kv", row.f32(9));
    set.setFieldDouble("proz_kv", row.i16(10));
    set.setFieldDouble("sopr", row.scaled(11, 12));
    set.setTextField("name", row.text(13));
    set.recordset().update();
}

// A consumer row without loads becomes an ordinary node. Its key 6·n cannot meet one from
// writeNode, because a row number belongs to one kind of row only. Field 6 fills both geodz and h.
void DatabaseWriter::writeConsumerNode(ColumnSetter& set, const OldRow& row, int n) {
    set.recordset().addNew();
    set.setLongField("nomer", 6 * n);
    set.setTextField("kod", row.text(3));
    set.setTextField("uzel", row.text(4));
    set.setFieldDouble("geodz", row.f32(6));
    set.setFieldDouble("h", row.f32(6));
    set.recordset().update();
}

namespace {

// Resistances to hot-water draw-off and their marks, shared by both consumer kinds.
void setDrawOffResistances(ColumnSetter& set, const OldRow& row) {
    // Fields 30 to 38 form three groups of three: a pair that row.scaled turns into one value,
    // then its mark.
    set.setFieldDouble("gsz", row.scaled(30, 31));
    set.setCharField("gszpr", row.letter(32));
    set.setFieldDouble("gsop", row.scaled(33, 34));
    set.setCharField("gsoppr", row.letter(35));
    set.setFieldDouble("gsoo", row.scaled(36, 37));
    set.setCharField("gsoopr", row.letter(38));
}

} // namespace

void DatabaseWriter::writeGeneralConsumer(ColumnSetter& set, const OldRow& row, int n) {
    set.recordset().addNew();
    set.setLongField("nomer", 6 * n);
    set.setCharField("sost", row.letter(1));
    set.setTextField("kod", row.text(3));
    set.setTextField("uzel", row.text(4));
    set.setFieldDouble("geodz", row.f32(6));
    set.setTextField("kodur", row.text(7));
    set.setFieldDouble("h", row.i16(9));
    // The first nonzero field of 21, 23 and 22, tested in that order, chooses the columns for the
    // heating load and its letter. If both 23 and 22 are filled, the _ps pair is taken. The order
    // is not that of the field numbers, so sorting the tests would change the result.
    const char* heating = nullptr;
    const char* scheme = nullptr;
    if (row.f32(21) != 0) {
        heating = "otopl_pr";
        scheme = "cx_co_pr";
    } else if (row.f32(23) != 0) {
        heating = "otopl_ps";
        scheme = "cx_co_ps";
    } else if (row.f32(22) != 0) {
        heating = "otopl_sm";
        scheme = "cx_co_sm";
    }
    if (heating) {
        // When field 10 is zero, field 11 takes its place in the chosen column. With 0 and 0.4 the
        // column gets 0.4 and the letter "Н", and otopl_nco is not set; with 0.3 and 0.4 the
        // column gets 0.3, otopl_nco 0.4 and the letter is "У".
        if (row.f32(10) != 0) {
            set.setFieldDouble(heating, row.f32(10));
            set.setFieldDouble("otopl_nco", row.f32(11));
            set.setCharField(scheme, OemU);
        } else {
            set.setFieldDouble(heating, row.f32(11));
            set.setCharField(scheme, OemN);
        }
    } else {
        // Fields 21 to 23 are all zero here, so both heating values have columns of their own and
        // no scheme letter is stored.
        set.setFieldDouble("otopl_zco", row.f32(10));
        set.setFieldDouble("otopl_nco", row.f32(11));
    }
    set.setTextField("name_building", row.text(5));
    // Starts at 13: field 12, which a real consumer stores as otn_fs, has no column here.
    int f = 13;
    for (const char* column : {"ventil_cv", "kondiz", "txz", "txop", "txoo"})
        set.setFieldDouble(column, row.f32(f++));
    set.setFieldDouble("gv_op", row.f32(18));
    set.setFieldDouble("gv_oo", row.f32(19));
    set.setFieldDouble("rez_op", row.i16(20));
    set.setFieldDouble("gv_pr", row.f32(21));
    set.setFieldDouble("gv_sm", row.f32(22));
    set.setFieldDouble("gv_ps", row.f32(23));
    set.setFieldDouble("utechp", row.f32(24));
    set.setFieldDouble("utecho", row.f32(25));
    set.setTextField("kodkv", row.text(26));
    set.setCharField("prznz", row.letter(27));
    set.setCharField("prznp", row.letter(28));
    set.setCharField("przno", row.letter(29));
    setDrawOffResistances(set, row);
    set.recordset().update();
}

// Builds one pending row in three stages: the consumer's own fields, those of its throttle if it
// has one, and a scheme code chosen from the values gathered so far. update must wait until all
// three are done.
void DatabaseWriter::writeRealConsumer(ColumnSetter& set, const OldRow& row, int n) {
    pelta::dao::Recordset& rs = set.recordset();
    rs.addNew();
    set.setLongField("nomer", 6 * n);
    set.setCharField("sost", row.letter(1));
    set.setTextField("kod", row.text(3));
    set.setTextField("uzel", row.text(4));
    set.setTextField("name_building", row.text(5));
    set.setFieldDouble("geodz", row.f32(6));
    set.setTextField("kodur", row.text(7));
    set.setFieldDouble("h", row.i16(9));
    // Ten columns take fields 10 to 19 in this order.
    int f = 10;
    for (const char* column :
         {"otoplz", "otopln", "otn_fs", "ventil", "kondiz", "txz", "txop", "txoo", "gvop", "gvoo"})
        set.setFieldDouble(column, row.f32(f++));
    set.setFieldDouble("rez", row.i16(20));
    set.setFieldDouble("gvpr", row.f32(21));
    set.setFieldDouble("gvsm", row.f32(22));
    set.setFieldDouble("gvps", row.f32(23));
    set.setFieldDouble("utechp", row.f32(24));
    set.setFieldDouble("utecho", row.f32(25));
    set.setTextField("kodkv", row.text(26));
    set.setCharField("prznz", row.letter(27));
    set.setCharField("prznp", row.letter(28));
    set.setCharField("przno", row.letter(29));
    setDrawOffResistances(set, row);

    bool elevator = false;
    // The key is joined as in writeThrottles. A consumer without a throttle keeps elevator false
    // and skips this whole block.
    if (auto it = throttles_.find(row.text(3) + row.text(4)); it != throttles_.end()) {
        // Rebuilt from the packed copy, so the project need not move away from the consumer's row,
        // which is still being read.
        const OldRow throttle(KindThrottle, it->second);
        elevator = throttle.letter(3) == OemE;
        set.setFieldDouble("uf", elevator ? throttle.f32(5) : 0.0);
        // From here on column aK takes field K - 1: a7 comes from field 6, a12 from field 11 and
        // a25 from field 24.
        f = 6;
        for (const char* column : {"a7", "a8", "a9", "a10", "a11"})
            set.setFieldDouble(column, throttle.f32(f++));
        set.setFieldInt("a12", throttle.i16(11));
        set.setCharField("a13", throttle.letter(12));
        set.setFieldDouble("a14", throttle.f32(13));
        set.setFieldDouble("a15", throttle.f32(14));
        set.setCharField("a17", throttle.letter(16));
        set.setFieldInt("a18", throttle.i16(17));
        set.setFieldInt("a19", throttle.i16(18));
        f = 21;
        for (const char* column : {"a22", "a23", "a24", "a25"})
            set.setFieldDouble(column, throttle.f32(f++));
    }

    // The pending row read back: what the row will hold chooses the scheme.
    const ColumnGetter pendingRow(rs, "Потребитель реальный", cache_);
    auto pending = [&](const char* column) { return pendingRow.readDoubleValue(column); };
    auto pendingText = [&](const char* column) { return pendingRow.getFieldString(column); };
    // Gathered from the pending row, apart from rez, which is taken straight from the old row. The
    // columns read here must therefore have been set above.
    ConsumerLoads loads;
    loads.kod = pendingText("kod");
    loads.uzel = pendingText("uzel");
    loads.otoplz = pending("otoplz");
    loads.otopln = pending("otopln");
    loads.ventil = pending("ventil");
    loads.gvop = pending("gvop");
    loads.gvoo = pending("gvoo");
    loads.gvpr = pending("gvpr");
    loads.gvsm = pending("gvsm");
    loads.gvps = pending("gvps");
    loads.rez = row.i16(20);
    std::string code = structure_.chooseSubstationScheme(loads, elevator, out_);
    // An empty code means that no scheme was chosen. The second try assumes otopln = 1.0, in loads
    // only: the column keeps its own value, while the equipment written below gets the changed
    // loads. If that fails too, the code 1.1 is used.
    if (code.empty()) {
        loads.otopln = 1.0;
        code = structure_.chooseSubstationScheme(loads, elevator, out_);
    }
    if (code.empty())
        code = "1.1";
    set.setUtf8Text("cxema", code);
    // Zeros are replaced with 1.5 here and with 25 for a12 below. This has to follow the throttle
    // block, so that a zero copied from the throttle is replaced as well, while its nonzero values
    // stay.
    for (const char* column : {"a7", "a8", "a9", "a10", "a11", "a22", "a23"})
        if (pendingRow.has(column) && pending(column) == 0)
            set.setFieldDouble(column, 1.5);
    if (pendingRow.has("a12") && pending("a12") == 0)
        set.setFieldInt("a12", 25);
    rs.update();
    // Runs after the consumer's row is stored but still inside walk's transaction, so a refusal
    // while writing the equipment takes the consumer back too.
    equipment_.writeSchemeEquipment(code, loads);
}

// A row holds up to four points, with the code at fields 3, 8, 13 and 18 and the node in the field
// after each. Only the node decides whether a place is used. The name is passed in because a
// continuation does not carry it.
void DatabaseWriter::writeDirectionPoints(ColumnSetter& set, const OldRow& row, const std::string& name) {
    for (int f : {3, 8, 13, 18}) {
        const std::string uzel = row.text(f + 1);
        if (!usable(uzel))
            continue;
        set.recordset().addNew();
        set.setTextField("name", name);
        set.setTextField("kod", row.text(f));
        set.setTextField("uzel", uzel);
        set.recordset().update();
    }
}

void DatabaseWriter::writeDirection(ColumnSetter& set, const OldRow& row, int) {
    const std::string identifier = row.text(2);
    // The undo step depends on what the map held. A new identifier is erased again, while a
    // replaced one gets its former name back; that name is captured by value because the entry is
    // overwritten just below.
    auto before = directions_.find(identifier);
    if (before == directions_.end())
        undo_.push_back([this, identifier] { directions_.erase(identifier); });
    else
        undo_.push_back([this, identifier, name = before->second] { directions_[identifier] = name; });
    directions_[identifier] = row.text(1);
    writeDirectionPoints(set, row, row.text(1));
}

// The identifier stands in field 1 here, but in field 2 of the first part. If the first part was
// refused, its undo step has removed the name, so its continuations are skipped as well; they are
// printed but not added to the refused rows.
void DatabaseWriter::writeDirectionNext(ColumnSetter& set, const OldRow& row, int) {
    // A continuation without its first part has no name; its points are left out.
    auto it = directions_.find(row.text(1));
    if (it == directions_.end()) {
        out_ << "Продолжение направления \"" << trimRight(oemToUtf8(row.text(1)))
             << "\" без начала пропущено\n";
        return;
    }
    writeDirectionPoints(set, row, it->second);
}

} // namespace pelta::converter
