/*
 * Turns records that are already computed into rows of the result tables. Each writer function
 * opens a row with begin, sets the columns and closes it with insert, so a row's values must be
 * set between those two calls. Columns are addressed by layout position: some come from table
 * constants, others are looked up by name once and kept for later calls. The caller supplies the
 * writer, which must belong to the table whose positions the function uses.
 */
#include "engine/results/computedrows.h"

#include "engine/input/nodekey.h"

#include <span>
#include <string>
#include <vector>

namespace pelta::engine {

namespace {

// Layout positions of `names`, looked up once per table.
template <class Names> std::vector<int> positionsOf(ResultTable table, const Names& names) {
    // The result keeps one entry per name in the order of `names`, even for a negative position,
    // because callers pair it with their values by index.
    std::vector<int> positions;
    for (const auto& name : names)
        positions.push_back(resultColumnPosition(table, name));
    return positions;
}

// Filled on the first call and kept for the life of the process. Entry i belongs to entry i of
// ptOutNumericColumns(), so both must keep the same order.
const std::vector<int>& ptOutNumericPositions() {
    static const std::vector<int> positions = [] {
        std::vector<const char*> names;
        for (const PtOutColumn& column : ptOutNumericColumns())
            names.push_back(column.name);
        return positionsOf(ResultTable::PtOut, names);
    }();
    return positions;
}

// Entry i is the position for kItogOutColumnNames[i], the order in which the sums of a row must
// arrive.
const std::vector<int>& itogOutSumPositions() {
    static const std::vector<int> positions = positionsOf(ResultTable::ItogOut, kItogOutColumnNames);
    return positions;
}

} // namespace

void writePtOutRow(ResultRowWriter& ptOut, const PtOutRow& row) {
    ptOut.begin("Потребитель ", row.kod, row.uzel);
    ptOut.setKeyColumnText(KeyColumn::Kod, row.kod);
    ptOut.setKeyColumnText(KeyColumn::Uzel, row.uzel);
    ptOut.setKeyColumnText(KeyColumn::Pr, row.pr);
    // An empty optional leaves the column unset for this row.
    if (row.a3)
        ptOut.setText(PtOutTable::a3, *row.a3);
    const std::span<const PtOutColumn> columns = ptOutNumericColumns();
    const std::vector<int>& positions = ptOutNumericPositions();
    // The test is for presence, not for size: a field holding 0.0 is written, an empty one is
    // skipped. A negative position skips the column too.
    for (std::size_t i = 0; i < columns.size(); ++i)
        if (const std::optional<double>& value = row.*columns[i].field; value && positions[i] >= 0)
            ptOut.setDouble(positions[i], *value);
    ptOut.insert();
}

void writeRppOutRow(ResultRowWriter& rppOut, const RppOutRow& row) {
    rppOut.begin("Регулятор перепада давления ", row.kod, row.uzel);
    rppOut.setKeyColumnText(KeyColumn::Kod, row.kod);
    rppOut.setKeyColumnText(KeyColumn::Uzel, row.uzel);
    if (row.polozhenie)
        rppOut.setText(RppOutTable::polozhenie, *row.polozhenie);
    rppOut.insert();
}

// One row per element, in the order of the vector; an empty vector inserts nothing.
void writeItogOutRows(ResultRowWriter& itogOut, const std::vector<ItogOutRow>& rows) {
    for (const ItogOutRow& row : rows) {
        itogOut.begin("Расчетная схема " + row.kodrs);
        itogOut.setText(ItogOutTable::kodrs, row.kodrs);
        const std::vector<int>& positions = itogOutSumPositions();
        // `sums` must not be longer than kItogOutColumnNames, since the same index reads
        // `positions` without a bounds check.
        for (std::size_t i = 0; i < row.sums.size(); ++i)
            if (positions[i] >= 0)
                itogOut.setDouble(positions[i], row.sums[i]);
        itogOut.insert();
    }
}

void writeItog2OutRow(ResultRowWriter& itog2Out, const Itog2OutRow& row) {
    itog2Out.begin("Итоги фрагмента ", row.kod, row.uzel);
    itog2Out.setText(Itog2OutTable::kod, row.kod);
    itog2Out.setText(Itog2OutTable::uzel, row.uzel);
    itog2Out.setKeyText(Itog2OutTable::pr, row.pr);
    // Pairs each column with its value, so the order here is free. A new numeric column needs only
    // its own line.
    const std::pair<int, double> values[] = {
        {Itog2OutTable::kn, row.kn},
        {Itog2OutTable::txz, row.txz},
        {Itog2OutTable::txop, row.txop},
        {Itog2OutTable::txoo, row.txoo},
        {Itog2OutTable::ventil_cv, row.ventil_cv},
        {Itog2OutTable::otopl_zco, row.otopl_zco},
        {Itog2OutTable::otopl_nco, row.otopl_nco},
        {Itog2OutTable::otopl_pr, row.otopl_pr},
        {Itog2OutTable::otopl_sm, row.otopl_sm},
        {Itog2OutTable::otopl_ps, row.otopl_ps},
        {Itog2OutTable::otopl_pw, row.otopl_pw},
        {Itog2OutTable::gv_op, row.gv_op},
        {Itog2OutTable::gv_oo, row.gv_oo},
        {Itog2OutTable::gv_sm, row.gv_sm},
        {Itog2OutTable::gv_pr, row.gv_pr},
        {Itog2OutTable::gv_ps, row.gv_ps},
        {Itog2OutTable::gv_pw, row.gv_pw},
        {Itog2OutTable::h, row.h},
        {Itog2OutTable::rez_op, row.rez_op},
        {Itog2OutTable::rez_sm, row.rez_sm},
        {Itog2OutTable::rez_pr, row.rez_pr},
        {Itog2OutTable::rez_ps, row.rez_ps},
        {Itog2OutTable::rez_pw, row.rez_pw},
    };
    // Unlike the optional columns of PT_OUT, these are plain numbers, so zeros are written as
    // well.
    for (const auto& [position, value] : values)
        itog2Out.setDouble(position, value);
    itog2Out.insert();
}

// Inserts one row per record, so records that repeat the same kod and uzel each get their own.
void writeDrOutRecords(ResultRowWriter& drOut, const std::vector<ThrottlingDrOutRow>& records) {
    for (const ThrottlingDrOutRow& r : records) {
        drOut.begin("Потребитель ", r.kod, r.uzel);
        drOut.setText(DrOutTable::kod, r.kod);
        drOut.setText(DrOutTable::uzel, r.uzel);
        drOut.setText(DrOutTable::b3, r.b3);
        drOut.setText(DrOutTable::cxema, r.cxema);
        const std::pair<int, double> loads[] = {
            {DrOutTable::otoplz, r.otoplz}, {DrOutTable::otopln, r.otopln}, {DrOutTable::ventil, r.ventil},
            {DrOutTable::kondiz, r.kondiz}, {DrOutTable::gvop, r.gvop},     {DrOutTable::gvoo, r.gvoo},
            {DrOutTable::gvpr, r.gvpr},     {DrOutTable::gvsm, r.gvsm},     {DrOutTable::gvps, r.gvps},
            {DrOutTable::gvpw, r.gvpw},     {DrOutTable::diam_P, r.diam_P}, {DrOutTable::diam_O, r.diam_O},
        };
        for (const auto& [position, value] : loads)
            drOut.setDouble(position, value);
        // The loop below steps from b4 by offset; a column put in between would shift b43 and stop
        // the build here.
        static_assert(DrOutTable::b43 == DrOutTable::b4 + 39, "b4..b43 follow one another");
        // The array is indexed by column number, so it needs at least 44 elements and 0 to 3 are
        // not read here. For example, b = 10 writes r.b[10] to position b4 + 6.
        for (int b = 4; b <= 43; ++b)
            drOut.setDouble(DrOutTable::b4 + (b - 4), r.b[static_cast<std::size_t>(b)]);
        drOut.setText(DrOutTable::balans, r.balans);
        drOut.setText(DrOutTable::comment, r.comment);
        drOut.setLong(DrOutTable::pr_videlen, r.pr_videlen);
        drOut.insert();
    }
}

} // namespace pelta::engine
