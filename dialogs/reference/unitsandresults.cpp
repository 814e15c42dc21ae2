/*
 * Turns stored calculation results into what a result page shows, and sums consumer loads. A page
 * is built by reading one or two records by key, pairing their columns with help rows by
 * upper-cased name, and converting numbers to the user's unit through UnitTables. Missing tables,
 * records, help or factors lead to less output or to the stored value and unit, not to an error
 * for the caller. The load sums are independent of the pages and use only the scheme database.
 */
#include "dialogs/reference/unitsandresults.h"

#include <cmath>
#include <map>
#include <utility>

#include "data/columnbinder.h"
#include "dialogs/framework/valuetexts.h"
#include "dialogs/reference/helptables.h"
#include "dialogs/reference/referencedata.h"
#include "platform/dao/daoexception.h"
#include "platform/dao/database.h"
#include "platform/dao/recordset.h"
#include "platform/dao/sqltext.h"
#include "platform/text/utf8.h"

namespace pelta::dialogs {

namespace {

// The first table gives the user's unit for a quantity, the second the factors of its units; the
// text in Velichina links the two.
constexpr std::string_view kUserUnitsTable = "ЕдиницыПользователя";
constexpr std::string_view kUnitsTable = "Единицы_Измерения";

// Trailing blanks are cut so that padded text still matches as a map key or in a comparison.
std::string trimmedText(const dao::Variant& value) {
    return std::string(text::trimRight(readFieldText(value)));
}

// The values of the record whose first column is `key`; empty when none.
std::vector<dao::Variant> readRecord(dao::Database& db, std::string_view table, const std::string& keyField,
                                     int key) {
    std::vector<dao::Variant> values;
    try {
        dao::SqlText q("SELECT * FROM ");
        q.table(table).sql(" WHERE ").field(keyField).sql("=").value(key);
        dao::Recordset rs(db);
        rs.open(q, dao::RecordsetType::Snapshot);
        // Values are stored in table order, so an index into this vector is also an index into the
        // column list of readResultPage.
        if (!rs.isEOF())
            for (int i = 0; i < rs.fieldCount(); ++i)
                values.push_back(rs.value(i));
    } catch (const dao::DaoException&) {
        // A failure halfway through would leave a short record; clearing makes it all or nothing.
        values.clear();
    }
    return values;
}

} // namespace

// The finite test turns away NaN and infinity; the lower bound also turns away zero and negative
// factors, so the result can be used as a divisor.
bool usableUnitFactor(double factor) {
    return std::isfinite(factor) && factor > kUnitFactorGuard;
}

// Goes through the base unit: 2.5 with factor 1 is 2.5 base units, and divided by 0.01 gives 250.
// Only the divisor needs the full guard; the source factor just has to be finite.
std::optional<double> convertUnitValue(double value, double from, double to) {
    if (!usableUnitFactor(to) || !std::isfinite(from))
        return std::nullopt;
    return from * value / to;
}

// A file that can't be opened leaves both maps empty, after which userConversion finds nothing and
// values stay as stored. When a key occurs twice, the later row wins.
UnitTables::UnitTables(const std::string& path) {
    dao::Database db;
    if (!openForReading(db, path))
        return;
    forEachRow(db, kUserUnitsTable, [&](const dao::Recordset& rs) {
        // The unit column may be absent; its index is then negative and the row is passed over.
        const int unit = rs.fieldIndex("Stand_Razmer");
        if (unit >= 0)
            userUnit[trimmedText(rs.value("Velichina"))] = trimmedText(rs.value(unit));
    });
    forEachRow(db, kUnitsTable, [&](const dao::Recordset& rs) {
        factor[{trimmedText(rs.value("Velichina")), trimmedText(rs.value("Razmer"))}] =
            rs.value("K_Razmer").toDouble();
    });
}

// The map keeps factors as read; one that fails the guard is treated here as if the unit were not
// listed. Names must match exactly, case included.
std::optional<double> UnitTables::factorOf(const std::string& quantity, const std::string& unit) const {
    auto found = factor.find({quantity, unit});
    if (found == factor.end() || !usableUnitFactor(found->second))
        return std::nullopt;
    return found->second;
}

// Needs a user unit for the quantity and usable factors for both units. For 'Длина' stored in "м"
// with "см" chosen it gives "см", 1 and 0.01; if either factor is missing there is no conversion.
std::optional<UserUnitConversion> UnitTables::userConversion(const std::string& quantity,
                                                             const std::string& storedUnit) const {
    auto user = userUnit.find(quantity);
    // A table row with a blank quantity would sit under the empty key, so an empty quantity is
    // refused even when the map has it.
    if (quantity.empty() || user == userUnit.end())
        return std::nullopt;
    const auto storedFactor = factorOf(quantity, storedUnit);
    const auto userFactor = factorOf(quantity, user->second);
    if (!storedFactor || !userFactor)
        return std::nullopt;
    return UserUnitConversion{user->second, *storedFactor, *userFactor};
}

// Takes two queries: the first finds the code of the user's unit, the second lists the units of
// the quantity and marks the one with that code. Without a code the list stays empty, even if the
// quantity has units.
UnitChoices readUnitChoices(dao::Database& units, std::string_view quantity) {
    UnitChoices choices;
    try {
        dao::SqlText user("SELECT ");
        user.field("KodVelichini").sql(" FROM ").table(kUserUnitsTable).sql(" WHERE ").field("Velichina");
        user.sql("=").value(std::string(quantity));
        dao::Recordset userRs(units);
        userRs.open(user, dao::RecordsetType::Snapshot);
        if (userRs.isEOF() || userRs.value(0).isNullish() || trimmedText(userRs.value(0)).empty())
            return choices;
        const std::string userCode = trimmedText(userRs.value(0));
        dao::SqlText all("SELECT ");
        all.field("Razmer").sql(",").field("K_Razmer").sql(",").field("KodVelichini").sql(" FROM ");
        all.table(kUnitsTable).sql(" WHERE  ").field("Velichina").sql(" = ").value(std::string(quantity));
        dao::Recordset rs(units);
        rs.open(all, dao::RecordsetType::Snapshot);
        for (; !rs.isEOF(); rs.moveNext()) {
            choices.units.push_back({trimmedText(rs.value(0)), rs.value(1).toDouble()});
            // Codes are compared as trimmed text. The index is that of the unit just added; if
            // none matches, userIndex keeps its initial value.
            if (trimmedText(rs.value(2)) == userCode)
                choices.userIndex = static_cast<int>(choices.units.size()) - 1;
        }
    } catch (const dao::DaoException&) {
        // Drops units already collected, so the caller never gets a partial list.
        choices = UnitChoices{};
    }
    return choices;
}

ResultPageData readResultPage(dao::Database& results, std::string_view table, std::string_view helpBase,
                              int firstKey, int secondKey, const ResultHelpFiles& files) {
    ResultPageData data;
    // -1 stands for a key that was not given. A lone second key moves to the first place, so the
    // code below can treat the first record as the main one.
    if (firstKey == -1)
        std::swap(firstKey, secondKey);
    // Tells what was asked for, not what was found: a second key without a record still gives two
    // columns.
    data.twoRecords = secondKey != -1;
    std::vector<std::string> columns;
    try {
        for (const dao::FieldDef& field : results.tableDef(table).fields)
            columns.push_back(field.name);
    } catch (const dao::DaoException&) {
        return data;
    }
    data.resultColumns = static_cast<int>(columns.size());
    if (columns.empty())
        return data;
    // The first column of the table serves as its key. Keys below 1 are not looked up, and the
    // record stays empty.
    const std::vector<dao::Variant> first =
        firstKey >= 1 ? readRecord(results, table, columns[0], firstKey) : std::vector<dao::Variant>{};
    const std::vector<dao::Variant> second =
        secondKey > 0 ? readRecord(results, table, columns[0], secondKey) : std::vector<dao::Variant>{};

    std::vector<ElementHelpRow> helpRows;
    readHelpRows(files.helpDatabase, "Help_" + std::string(helpBase), helpRows);
    // Holds pointers into helpRows, which must not change from here on. Upper case makes the match
    // ignore case, and the last of several rows with the same name wins.
    std::map<std::string, const ElementHelpRow*> help;
    for (const ElementHelpRow& row : helpRows)
        help[text::toUpper(row.English)] = &row;
    const UnitTables units(files.unitsDatabase);

    // A record that was not found is an empty vector, so each of its columns reads as an empty
    // string.
    auto valueText = [](const std::vector<dao::Variant>& record, std::size_t column) {
        return column < record.size() ? variantToDisplayText(record[column]) : std::string();
    };
    // Starts at 1 because column 0 is the key. The index goes into the row as its position and
    // keeps counting over skipped columns.
    for (std::size_t column = 1; column < columns.size(); ++column) {
        const std::string upper = text::toUpper(columns[column]);
        if (upper == "KOD_P" || upper == "UZEL_P" || upper == "PR_P")
            continue;
        ResultRow row{static_cast<int>(column),
                      columns[column],
                      valueText(first, column),
                      valueText(second, column),
                      {}};
        if (row.first.empty() && row.second.empty())
            continue;
        auto found = help.find(upper);
        if (found != help.end()) {
            const ElementHelpRow& h = *found->second;
            row.caption = h.Help;
            row.unit = h.Stand_Razmer;
            // Without a conversion the stored text and the help row's unit stand. With one,
            // numbers and unit change together, so a value is not shown beside the wrong unit.
            if (const auto conversion = units.userConversion(h.Velichina, h.Stand_Razmer)) {
                auto convert = [&](const std::vector<dao::Variant>& record, std::string& text) {
                    // Works from the stored number, not from its display text, so rounding for
                    // display does not enter the conversion. Nulls and text keep what they had.
                    if (column < record.size() && record[column].isNumeric())
                        text = realToDisplayText(conversion->toUser(record[column].toDouble()));
                };
                convert(first, row.first);
                convert(second, row.second);
                row.unit = conversion->unit;
            }
        }
        data.rows.push_back(std::move(row));
    }

    // Reads the first record only. A missing column or record gives an empty string, which lets
    // the title choice below work for tables of either layout.
    auto field = [&](const char* name) {
        for (std::size_t i = 0; i < columns.size() && i < first.size(); ++i)
            if (text::toUpper(columns[i]) == text::toUpper(name))
                return trimmedText(first[i]);
        return std::string();
    };
    const std::string tableName(table);
    // A filled uzel gives a title like "PT_OUT 1 A"; otherwise a filled uzel1 gives both ends
    // joined by a dash. With neither, the title is left alone.
    if (!field("uzel").empty())
        data.title = tableName + " " + field("kod") + " " + field("uzel");
    else if (!field("uzel1").empty())
        data.title = tableName + " " + field("kod1") + " " + field("uzel1") + " - " + field("kod2") + " " +
                     field("uzel2");
    return data;
}

// Help starts as the column name and is replaced by the long text of a matching help row. The
// topic is written only when a row is found, so the caller's earlier value survives otherwise.
void readResultRowHelp(const ResultHelpFiles& files, std::string_view helpBase, const std::string& column,
                       std::string& help, std::string& topic) {
    help = column;
    std::vector<ElementHelpRow> rows;
    readHelpRows(files.helpDatabase, "Help_" + std::string(helpBase), rows);
    for (const ElementHelpRow& row : rows)
        if (text::toUpper(row.English) == text::toUpper(column))
            help = row.HelpShiftF1;
    dao::Database db;
    if (!openForReading(db, files.unitsDatabase))
        return;
    forEachRow(db, "ПереченьСтрок", [&](const dao::Recordset& rs) {
        // Unlike the column name above, this comparison minds case.
        if (trimmedText(rs.value("stroka")) == helpBase)
            topic = trimmedText(rs.value("Help"));
    });
}

// Adds both consumer tables into one array indexed by load kind. It starts at zero, so a scheme
// that can't be opened gives five zeros.
std::array<double, 5> consumerLoadSums(const std::string& schemePath) {
    std::array<double, 5> sums{};
    dao::Database db;
    if (!openForReading(db, schemePath))
        return sums;
    data::ColumnBinder binder(data::BindMode::Model, &db);
    forEachRow(db, kRealConsumerTable, [&](const dao::Recordset& rs) {
        RealConsumerRow r;
        bindRealConsumerRow(binder, rs, r);
        // Leaves only this callback, so the marked row is skipped and the walk goes on. The test
        // must come before the sums.
        if (r.sost == U'*')
            return;
        sums[HeatingLoad] += r.otoplz + r.otopln;
        sums[VentilationLoad] += r.ventil;
        sums[ClosedHotWaterLoad] += r.gvpr + r.gvsm + r.gvps + r.gvpw;
        sums[OpenSupplyLoad] += r.gvop;
        sums[OpenReturnLoad] += r.gvoo;
    });
    forEachRow(db, kGeneralizedConsumerTable, [&](const dao::Recordset& rs) {
        GeneralizedConsumerRow r;
        bindGeneralizedConsumerRow(binder, rs, r);
        if (r.sost == U'*')
            return;
        // This table splits heating into six parts where the first has two, but they go into the
        // same total: 10 + 1 + 0.5 here joins 1 + 2 from there to make 14.5.
        sums[HeatingLoad] += r.otopl_zco + r.otopl_nco + r.otopl_pr + r.otopl_sm + r.otopl_ps + r.otopl_pw;
        sums[VentilationLoad] += r.ventil_cv;
        sums[ClosedHotWaterLoad] += r.gv_pr + r.gv_sm + r.gv_ps + r.gv_pw;
        sums[OpenSupplyLoad] += r.gv_op;
        sums[OpenReturnLoad] += r.gv_oo;
    });
    return sums;
}

} // namespace pelta::dialogs
