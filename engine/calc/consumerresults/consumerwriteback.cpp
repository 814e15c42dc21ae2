#include "engine/calc/consumerresults/consumerwriteback.h"

#include "platform/dao/database.h"
#include "platform/dao/recordset.h"
#include "platform/dao/rowupdater.h"
#include "platform/dao/sqltext.h"
#include "platform/dao/tabledef.h"
#include "platform/dao/workspace.h"
#include "platform/text/numtext.h"

#include <array>
#include <map>
#include <optional>
#include <string>

namespace pelta::engine {

namespace {

const std::array<const char*, 11> designFlowFields = {"G_otoplz", "G_otopln", "G_ventil", "G_kondiz",
                                                      "G_gvop",   "G_gvoo",   "G_rez",    "G_gvpr",
                                                      "G_gvsm",   "G_gvps",   "G_gvpw"};
const std::array<const char*, 6> generalMixingFields = {"uf_zco",    "uf_nco",    "uf_zco_pr",
                                                        "uf_zco_sm", "uf_zco_ps", "uf_zco_pw"};

std::array<double, 11> designFlowValues(const ConsumerDesignFlows& f) {
    return {f.G_otoplz, f.G_otopln, f.G_ventil, f.G_kondiz, f.G_gvop, f.G_gvoo,
            f.G_rez,    f.G_gvpr,   f.G_gvsm,   f.G_gvps,   f.G_gvpw};
}

bool isFixed(const dao::Recordset& row, const char* mark) {
    const int index = row.fieldIndex(mark);
    return index >= 0 && !row.value(index).isNullish() && row.value(index).toText() == "С";
}

// A field the table lacks is skipped, so older databases keep working.
void store(dao::Recordset& row, const char* field, double value) {
    const int index = row.fieldIndex(field);
    if (index >= 0)
        row.setValue(index, text::roundToSevenDigits(value));
}

// `values` null: the row is off (cleared) and nothing but zeros is stored.
void writeRow(dao::Recordset& row, ConsumerKind kind, const ConsumerWriteBackValues* values,
              const ConsumerDesignFlows& flows, const ConsumerWriteBackOptions& options) {
    const bool circulationFixed = isFixed(row, "gszpr");
    if (options.computeResistances) {
        if (!circulationFixed) {
            store(row, "gsz", values ? values->gsz : 0.0);
            store(row, "gszl", values ? values->gszl : 0.0);
        }
        if (!isFixed(row, "gsoppr"))
            store(row, "gsop", values ? values->gsop : 0.0);
        if (!isFixed(row, "gsoopr"))
            store(row, "gsoo", values ? values->gsoo : 0.0);
        if (!circulationFixed) {
            store(row, "pP", values ? values->pP : 0.0);
            store(row, "pO", values ? values->pO : 0.0);
            const auto flowValues = designFlowValues(flows);
            for (std::size_t i = 0; i < designFlowFields.size(); ++i)
                store(row, designFlowFields[i], values ? flowValues[i] : 0.0);
        }
    }
    if (values && options.saveMixing && values->uf) {
        if (kind == ConsumerKind::Real)
            store(row, "uf", *values->uf);
        else
            for (const char* field : generalMixingFields)
                store(row, field, *values->uf);
    }
}

} // namespace

const char* consumerTableName(ConsumerKind kind) {
    return kind == ConsumerKind::Real ? "Потребитель реальный" : "Потребитель обобщенный";
}

namespace {

// What one row holds before the write-back: its state, its origin marks and
// the current value of each written field (none for Null).
struct StoredConsumerRow {
    bool off = false;
    bool circulationFixed = false, supplyDrawOffFixed = false, returnDrawOffFixed = false;
    std::vector<std::optional<double>> values;
};

bool markIsFixed(const dao::Variant& mark) {
    return !mark.isNullish() && mark.toText() == "С";
}

} // namespace

int writeBackConsumers(dao::Database& db, ConsumerKind kind,
                       const std::vector<ConsumerWriteBackEntry>& entries,
                       const ConsumerWriteBackOptions& options, bool fragmentFatal) {
    if (fragmentFatal || (!options.computeResistances && !options.saveMixing) || entries.empty())
        return 0;
    const std::string table = consumerTableName(kind);
    // The fields written, those of the table only, so older databases keep working.
    const dao::TableDef def = db.tableDef(table);
    std::vector<std::string> fields;
    const auto want = [&](const char* name) {
        if (def.field(name) != nullptr)
            fields.emplace_back(name);
    };
    if (options.computeResistances) {
        for (const char* name : {"gsz", "gszl", "gsop", "gsoo", "pP", "pO"})
            want(name);
        for (const char* name : designFlowFields)
            want(name);
    }
    if (options.saveMixing) {
        if (kind == ConsumerKind::Real)
            want("uf");
        else
            for (const char* name : generalMixingFields)
                want(name);
    }
    if (fields.empty())
        return 0;

    // One pass over the table for the rows' states, marks and current values.
    std::map<long, StoredConsumerRow> stored;
    for (const ConsumerWriteBackEntry& entry : entries)
        stored.emplace(entry.nomer, StoredConsumerRow{});
    {
        dao::Recordset rs(db);
        std::string columns = "[nomer]";
        for (const char* name : {"sost", "gszpr", "gsoppr", "gsoopr"})
            if (def.field(name) != nullptr)
                columns += std::string(", [") + name + "]";
        for (const std::string& field : fields)
            columns += ", [" + field + "]";
        rs.open("SELECT " + columns + " FROM [" + table + "]", dao::RecordsetType::Snapshot, dao::ReadOnly);
        const int nomerColumn = rs.fieldIndex("nomer");
        const int sostColumn = rs.fieldIndex("sost");
        const int marks[] = {rs.fieldIndex("gszpr"), rs.fieldIndex("gsoppr"), rs.fieldIndex("gsoopr")};
        std::vector<int> valueColumns;
        for (const std::string& field : fields)
            valueColumns.push_back(rs.fieldIndex(field));
        for (; !rs.isEOF(); rs.moveNext()) {
            const auto it = stored.find(rs.value(nomerColumn).toLong());
            if (it == stored.end())
                continue;
            StoredConsumerRow& row = it->second;
            row.off = sostColumn >= 0 && rs.value(sostColumn).toText() == "*";
            const auto fixed = [&](int column) { return column >= 0 && markIsFixed(rs.value(column)); };
            row.circulationFixed = fixed(marks[0]);
            row.supplyDrawOffFixed = fixed(marks[1]);
            row.returnDrawOffFixed = fixed(marks[2]);
            for (const int column : valueColumns) {
                const dao::Variant v = rs.value(column);
                row.values.push_back(v.isNullish() ? std::nullopt : std::optional(v.toDouble()));
            }
        }
    }

    int changed = 0;
    dao::DatabaseTransaction transaction(db);
    {
        dao::RowUpdater updater(db, table, fields, "nomer");
        for (const ConsumerWriteBackEntry& entry : entries) {
            const StoredConsumerRow& row = stored.at(entry.nomer);
            if (row.values.empty())
                continue; // no such row
            const bool off = !entry.connected || row.off;
            if (off && !options.computeResistances)
                continue;
            const ConsumerWriteBackValues* values = off ? nullptr : &entry.values;
            const auto flowValues = designFlowValues(entry.flows);
            for (std::size_t i = 0; i < fields.size(); ++i) {
                const std::string& field = fields[i];
                std::optional<double> value = row.values[i];
                const auto computed = [&](double v) { value = text::roundToSevenDigits(values ? v : 0.0); };
                if (field == "gsz" || field == "gszl" || field == "pP" || field == "pO") {
                    if (!row.circulationFixed)
                        computed(field == "gsz"    ? (values ? values->gsz : 0.0)
                                 : field == "gszl" ? (values ? values->gszl : 0.0)
                                 : field == "pP"   ? (values ? values->pP : 0.0)
                                                   : (values ? values->pO : 0.0));
                } else if (field == "gsop") {
                    if (!row.supplyDrawOffFixed)
                        computed(values ? values->gsop : 0.0);
                } else if (field == "gsoo") {
                    if (!row.returnDrawOffFixed)
                        computed(values ? values->gsoo : 0.0);
                } else if (field.starts_with("G_")) {
                    if (!row.circulationFixed)
                        for (std::size_t k = 0; k < designFlowFields.size(); ++k)
                            if (field == designFlowFields[k])
                                computed(flowValues[k]);
                } else if (values && values->uf) {
                    value = text::roundToSevenDigits(*values->uf); // a mixing field
                }
                if (value)
                    updater.setDouble(i, *value);
                else
                    updater.setNull(i);
            }
            changed += updater.update(entry.nomer) > 0 ? 1 : 0;
        }
    }
    transaction.commit();
    return changed;
}

bool clearConsumerResults(dao::Database& db) {
    for (ConsumerKind kind : {ConsumerKind::Real, ConsumerKind::General})
        if (!db.tableExists(consumerTableName(kind)))
            return false;
    dao::DatabaseTransaction transaction(db);
    for (ConsumerKind kind : {ConsumerKind::Real, ConsumerKind::General}) {
        const std::string table = consumerTableName(kind);
        const dao::TableDef def = db.tableDef(table);
        // One statement per origin mark: the fields it guards are set to 0
        // where the mark is not "С" (a table without the mark clears them all).
        const auto clear = [&](const char* mark, const std::vector<std::string>& fields) {
            std::string assignments;
            for (const std::string& field : fields)
                if (def.field(field) != nullptr)
                    assignments += (assignments.empty() ? "[" : ", [") + field + "] = 0";
            if (assignments.empty())
                return;
            const std::string where = def.field(mark) != nullptr ? std::string(" WHERE [") + mark +
                                                                      "] IS NULL OR [" + mark + "] <> ?"
                                                                : std::string();
            const std::string sql = "UPDATE [" + table + "] SET " + assignments + where;
            if (where.empty())
                db.execute(sql);
            else
                db.execute(sql, dao::Params{std::string("С")});
        };
        std::vector<std::string> circulation = {"gsz", "gszl", "pP", "pO"};
        circulation.insert(circulation.end(), designFlowFields.begin(), designFlowFields.end());
        clear("gszpr", circulation);
        clear("gsoppr", {"gsop"});
        clear("gsoopr", {"gsoo"});
    }
    transaction.commit();
    return true;
}

} // namespace pelta::engine
