#include "engine/calc/consumerresults/consumerwriteback.h"

#include "platform/dao/database.h"
#include "platform/dao/recordset.h"
#include "platform/dao/workspace.h"
#include "platform/text/numtext.h"

#include <array>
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

int writeBackConsumers(dao::Database& db, ConsumerKind kind,
                       const std::vector<ConsumerWriteBackEntry>& entries,
                       const ConsumerWriteBackOptions& options, bool fragmentFatal) {
    if (fragmentFatal || (!options.computeResistances && !options.saveMixing) || entries.empty())
        return 0;
    const std::string table = consumerTableName(kind);
    int changed = 0;
    dao::DatabaseTransaction transaction(db);
    {
        dao::Recordset row(db);
        for (const ConsumerWriteBackEntry& entry : entries) {
            if (row.isOpen())
                row.close();
            row.open("SELECT * FROM [" + table + "] WHERE [nomer] = ?",
                     dao::Params{dao::Variant(entry.nomer)});
            if (row.isEOF())
                continue;
            const bool off = !entry.connected || row.value("sost").toText() == "*";
            if (off && !options.computeResistances)
                continue;
            row.edit();
            writeRow(row, kind, off ? nullptr : &entry.values, entry.flows, options);
            row.update();
            ++changed;
        }
    }
    transaction.commit();
    return changed;
}

bool clearConsumerResults(dao::Database& db) {
    const ConsumerWriteBackOptions clearing{true, false};
    for (ConsumerKind kind : {ConsumerKind::Real, ConsumerKind::General}) {
        const std::string table = consumerTableName(kind);
        if (!db.tableExists(table))
            return false;
        dao::DatabaseTransaction transaction(db);
        {
            dao::Recordset row(db);
            row.open(table);
            for (; !row.isEOF(); row.moveNext()) {
                row.edit();
                writeRow(row, kind, nullptr, {}, clearing);
                row.update();
            }
        }
        transaction.commit();
    }
    return true;
}

} // namespace pelta::engine
