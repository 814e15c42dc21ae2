/*
 * Reads pump data from the catalogue and scheme databases into PumpDataRecord and writes fitted
 * coefficients back to the scheme. Both catalogue lookups end in readRecord, which turns the
 * current row into a record; elementRecord first finds the pump type in the scheme, looks it up in
 * the catalogue and lays the element's own values over the result. Empty cells become 0 or an
 * empty string on the way, so later steps test for those values.
 */
#include "dialogs/pumps/pumpcatalogue.h"

#include <cmath>

#include "platform/dao/database.h"
#include "platform/dao/recordset.h"
#include "platform/dao/sqltext.h"
#include "platform/text/utf8.h"

namespace pelta::dialogs::pumps {

namespace {

// The number of a cell: 0 and not given when the cell is empty.
double cellValue(const dao::Recordset& rows, const std::string& field, bool* given = nullptr) {
    // A column that is absent from the recordset counts as an empty cell. The index is tested
    // first, so value() is not called with a negative one. A caller that must tell a stored 0 from
    // an empty cell passes `given`.
    const int index = rows.fieldIndex(field);
    const bool present = index >= 0 && !rows.value(index).isNullish();
    if (given)
        *given = present;
    return present ? rows.value(index).toDouble() : 0.0;
}

std::string cellText(const dao::Recordset& rows, const std::string& field) {
    const int index = rows.fieldIndex(field);
    return index >= 0 && !rows.value(index).isNullish() ? rows.value(index).toText() : std::string();
}

} // namespace

std::vector<CataloguePump> cataloguePumps(dao::Database& catalogue) {
    dao::Recordset rows(catalogue);
    rows.open(std::string("SELECT [tip_nas], [name] FROM [") + kCatalogueTable + "] ORDER BY [tip_nas]",
              dao::RecordsetType::Snapshot);
    std::vector<CataloguePump> pumps;
    for (; !rows.isEOF(); rows.moveNext())
        pumps.push_back({cellText(rows, "tip_nas"), cellText(rows, "name")});
    return pumps;
}

namespace {

// Reads the row the recordset stands on and does not move it, so of several matching rows the
// first one counts.
std::optional<PumpDataRecord> readRecord(dao::Recordset& rows) {
    if (rows.isEOF())
        return std::nullopt;
    PumpDataRecord record;
    for (int i = 0; i < kPointCount; ++i) {
        // Columns are numbered from 1 and the arrays from 0: i = 0 reads h1, q1, n1 and k1.
        const std::string n = std::to_string(i + 1);
        record.head[i] = cellValue(rows, "h" + n, &record.headGiven[i]);
        record.flow[i] = cellValue(rows, "q" + n, &record.flowGiven[i]);
        record.power[i] = cellValue(rows, "n" + n, &record.powerGiven[i]);
        record.efficiency[i] = cellValue(rows, "k" + n, &record.efficiencyGiven[i]);
    }
    record.flowMin = cellValue(rows, "q_min");
    record.flowMax = cellValue(rows, "q_max");
    record.pumpType = cellText(rows, "tip_nas");
    record.pumpName = cellText(rows, "name");
    // A catalogue row describes a single pump; elementRecord replaces the count with the
    // element's.
    record.pumpCount = 1;
    record.nominalDiameter = cellValue(rows, "d_nomin");
    record.nominalSpeed = cellValue(rows, "rate_nomin");
    record.headMin = cellValue(rows, "h_min");
    record.headMax = cellValue(rows, "h_max");
    return record;
}

} // namespace

std::optional<PumpDataRecord> catalogueRecord(dao::Database& catalogue, const std::string& type) {
    dao::Recordset rows(catalogue);
    rows.open(std::string("SELECT * FROM [") + kCatalogueTable + "] WHERE [tip_nas] = ?", dao::Params{type},
              dao::RecordsetType::Snapshot);
    return readRecord(rows);
}

std::optional<PumpDataRecord> catalogueRecordByKey(dao::Database& catalogue, int key) {
    dao::Recordset rows(catalogue);
    rows.open(std::string("SELECT * FROM [") + kCatalogueTable + "] WHERE [nomer] = ?", dao::Params{key},
              dao::RecordsetType::Snapshot);
    return readRecord(rows);
}

std::optional<int> catalogueKey(dao::Database& catalogue, const std::string& type) {
    dao::Recordset rows(catalogue);
    rows.open(std::string("SELECT [nomer] FROM [") + kCatalogueTable + "] WHERE [tip_nas] = ?",
              dao::Params{type}, dao::RecordsetType::Snapshot);
    // The cell is tested as well as the row, since a null nomer would otherwise be turned into a
    // number.
    if (rows.isEOF() || rows.value(0).isNullish())
        return std::nullopt;
    return static_cast<int>(rows.value(0).toDouble());
}

// `message` is written on the failing paths and left as it was on success, so the caller should
// judge by the returned value.
std::optional<PumpDataRecord> elementRecord(dao::Database& scheme, int key, dao::Database& catalogue,
                                            std::string& message) {
    dao::Recordset element(scheme);
    element.open(std::string("SELECT * FROM [") + kPumpTable + "] WHERE [nomer] = ?", dao::Params{key},
                 dao::RecordsetType::Snapshot);
    if (element.isEOF()) {
        message = "Насосный агрегат " + std::to_string(key) + " не найден";
        return std::nullopt;
    }
    const std::string type = cellText(element, "tip_nas");
    if (type.empty()) {
        message = "У насосного агрегата не выбран тип насоса";
        return std::nullopt;
    }
    std::optional<PumpDataRecord> record = catalogueRecord(catalogue, type);
    if (!record) {
        message = "Насоса типа \"" + type + "\" нет в таблице \"" + kCatalogueTable + "\"";
        return std::nullopt;
    }
    const double count = cellValue(element, "k_nas");
    // An empty or zero count means one pump, and fractions are cut off: 0 gives 1, 2.7 gives 2.
    record->pumpCount = count >= 1 ? static_cast<int>(count) : 1;
    record->givenSpeed = cellValue(element, "rate_zad");
    record->givenDiameter = cellValue(element, "d_zad");
    // The catalogue leaves some nominal data empty; the element's own then stands.
    if (record->nominalDiameter == 0)
        record->nominalDiameter = cellValue(element, "d_nomin");
    if (record->nominalSpeed == 0)
        record->nominalSpeed = cellValue(element, "rate_nomin");
    // Both marks become 0 when the cell is empty or holds another text.
    record->unregulatedDrive = cellText(element, "pr_privod") == "Нерегулируемый" ? 1 : 0;
    record->nominalImpeller = text::toLower(cellText(element, "pr_diametr")) == "номинальный" ? 1 : 0;
    return record;
}

// Builds one UPDATE with 18 assignments, so the coefficients of the element change together. A key
// with no row changes nothing.
void storeApproximation(dao::Database& scheme, int key, const ApproximationFits& fits) {
    // Holder order: head, power, efficiency; nominal then given.
    const char* prefixes[] = {"r", "e", "k"};
    std::string sql = std::string("UPDATE [") + kPumpTable + "] SET ";
    dao::Params params;
    for (int kind = 0; kind < 3; ++kind) {
        for (int given = 0; given < 2; ++given) {
            // Nominal and given fits alternate: kind 1 with given 1 takes fits[3] and fills e0_z,
            // e1_z and e2_z.
            const QuadraticFit& fit = fits.fits[2 * kind + given];
            const double values[] = {fit.a0, fit.a1, fit.a2};
            for (int a = 0; a < 3; ++a) {
                // No parameter yet means no assignment yet, so the first one gets no comma.
                if (!params.empty())
                    sql += ", ";
                sql += std::string("[") + prefixes[kind] + std::to_string(a) + (given ? "_z" : "") + "] = ?";
                params.emplace_back(values[a]);
            }
        }
    }
    sql += " WHERE [nomer] = ?";
    // Parameters are matched by position, so the key has to come last, as its placeholder does.
    params.emplace_back(key);
    scheme.execute(sql, params);
}

} // namespace pelta::dialogs::pumps
