/*
 * Stores the calculated resistances, design flows and mixing coefficients of consumers back into
 * their database table. The options and the table's own columns first settle the list of fields;
 * one read pass then collects the state, origin marks and current values of the rows named by the
 * entries, and a second pass writes them in a transaction. Reading must come first, because each
 * updated row gets a value for every listed field, so a protected field is written again with what
 * it held. The order of the field list ties together the columns read, the stored values and the
 * updater's parameters.
 */
#include "engine/calc/consumerresults/consumerwriteback.h"

#include "platform/dao/database.h"
#include "platform/dao/recordset.h"
#include "platform/dao/rowupdater.h"
#include "platform/dao/tabledef.h"
#include "platform/dao/workspace.h"
#include "platform/text/numtext.h"

#include <algorithm>
#include <array>
#include <optional>
#include <string>

namespace pelta::engine {

namespace {

// Paired by position with designFlowValues(): index 4 is "G_gvop" here and f.G_gvop there. A
// change of order or length in one must be made in the other, or flows land in the wrong columns.
const std::array<const char*, 11> designFlowFields = {"G_otoplz", "G_otopln", "G_ventil", "G_kondiz",
                                                      "G_gvop",   "G_gvoo",   "G_rez",    "G_gvpr",
                                                      "G_gvsm",   "G_gvps",   "G_gvpw"};
const std::array<const char*, 6> generalMixingFields = {"uf_zco",    "uf_nco",    "uf_zco_pr",
                                                        "uf_zco_sm", "uf_zco_ps", "uf_zco_pw"};

std::array<double, 11> designFlowValues(const ConsumerDesignFlows& f) {
    return {f.G_otoplz, f.G_otopln, f.G_ventil, f.G_kondiz, f.G_gvop, f.G_gvoo,
            f.G_rez,    f.G_gvpr,   f.G_gvsm,   f.G_gvps,   f.G_gvpw};
}

} // namespace

// The bare table name; the SELECT adds the square brackets that a name with a space needs.
const char* consumerTableName(ConsumerKind kind) {
    return kind == ConsumerKind::Real ? "Потребитель реальный" : "Потребитель обобщенный";
}

namespace {

// The origin mark that keeps a written field as it is ("С").
enum class Guard { Circulation, SupplyDrawOff, ReturnDrawOff, MixingOnly };

// A field the write-back stores, with its mark and its computed value.
struct WrittenField {
    std::string name;
    Guard guard;
    // A plain function pointer, so the lambdas given to it can't capture anything; whatever varies
    // between fields has to come through the index argument.
    double (*value)(const ConsumerWriteBackValues&, const ConsumerDesignFlows&, std::size_t);
    std::size_t index = 0; // of the design flow for a G_ field
};

// What the rows to write hold before the write-back, flat: per row its
// state and origin marks, and the current value of each written field (none
// for Null), found by the row's nomer.
class StoredConsumerRows {
public:
    StoredConsumerRows(const std::vector<ConsumerWriteBackEntry>& entries, std::size_t fieldCount)
        : fieldCount_(fieldCount) {
        nomers_.reserve(entries.size());
        for (const ConsumerWriteBackEntry& entry : entries)
            nomers_.push_back(entry.nomer);
        std::sort(nomers_.begin(), nomers_.end());
        // Entries may repeat a nomer. Duplicates go before the rows and values are sized, so a
        // nomer has one slot, shared by its entries.
        nomers_.erase(std::unique(nomers_.begin(), nomers_.end()), nomers_.end());
        rows_.resize(nomers_.size());
        values_.resize(nomers_.size() * fieldCount);
    }

    struct Row {
        bool read = false; // the table holds a row of this nomer
        bool off = false;
        // Indexed by the numeric value of Guard, so the first three enumerators must keep their
        // order. MixingOnly would be index 3, past the end, and has to be handled before any
        // lookup here.
        bool fixed[3] = {false, false, false}; // by Guard: circulation, supply and return draw-off
    };

    // The slot of `nomer`; npos for a nomer no entry names.
    std::size_t slotOf(long nomer) const {
        // lower_bound gives the first nomer not less than the one sought, hence the equality test:
        // with 3, 7, 9 stored, 7 gives slot 1, while 5 also stops at 7 and gives npos.
        const auto it = std::lower_bound(nomers_.begin(), nomers_.end(), nomer);
        return it == nomers_.end() || *it != nomer ? npos : static_cast<std::size_t>(it - nomers_.begin());
    }
    Row& row(std::size_t slot) { return rows_[slot]; }
    // Start of the row's run of fieldCount_ values in field-list order: with 18 fields, slot 2
    // begins at element 36.
    std::optional<double>* values(std::size_t slot) { return &values_[slot * fieldCount_]; }

    static constexpr std::size_t npos = static_cast<std::size_t>(-1);

private:
    std::size_t fieldCount_;
    std::vector<long> nomers_; // sorted, each once
    std::vector<Row> rows_;
    std::vector<std::optional<double>> values_; // fieldCount_ per row
};

// A Null mark or any other text leaves the field open to writing.
bool markIsFixed(const dao::Variant& mark) {
    return !mark.isNullish() && mark.toText() == "С";
}

// The fields the options ask for, those of the table only, so older databases keep working.
std::vector<WrittenField> writtenFields(const dao::TableDef& def, ConsumerKind kind,
                                        const ConsumerWriteBackOptions& options) {
    using V = const ConsumerWriteBackValues&;
    using F = const ConsumerDesignFlows&;
    std::vector<WrittenField> fields;
    const auto want = [&](const char* name, Guard guard, double (*value)(V, F, std::size_t),
                          std::size_t index = 0) {
        // A column the table lacks is dropped here, so the later SELECT and update never name it.
        if (def.field(name) != nullptr)
            fields.push_back({name, guard, value, index});
    };
    if (options.computeResistances) {
        want("gsz", Guard::Circulation, [](V v, F, std::size_t) { return v.gsz; });
        want("gszl", Guard::Circulation, [](V v, F, std::size_t) { return v.gszl; });
        want("gsop", Guard::SupplyDrawOff, [](V v, F, std::size_t) { return v.gsop; });
        want("gsoo", Guard::ReturnDrawOff, [](V v, F, std::size_t) { return v.gsoo; });
        // The two pressures and the design flows below have no mark of their own: they follow the
        // circulation mark, and fixing that one keeps them all.
        want("pP", Guard::Circulation, [](V v, F, std::size_t) { return v.pP; });
        want("pO", Guard::Circulation, [](V v, F, std::size_t) { return v.pO; });
        for (std::size_t i = 0; i < designFlowFields.size(); ++i)
            want(
                designFlowFields[i], Guard::Circulation,
                [](V, F f, std::size_t at) { return designFlowValues(f)[at]; }, i);
    }
    if (options.saveMixing) {
        // Dereferences uf unchecked, so the write loop must test that it is present before calling
        // this.
        const auto mixing = [](V v, F, std::size_t) { return *v.uf; };
        if (kind == ConsumerKind::Real)
            want("uf", Guard::MixingOnly, mixing);
        else
            for (const char* name : generalMixingFields)
                want(name, Guard::MixingOnly, mixing);
    }
    return fields;
}

} // namespace

int writeBackConsumers(dao::Database& db, ConsumerKind kind,
                       const std::vector<ConsumerWriteBackEntry>& entries,
                       const ConsumerWriteBackOptions& options, bool fragmentFatal) {
    // A fatal fragment leaves the table untouched, as do missing options or entries; all these
    // exits come before the transaction opens.
    if (fragmentFatal || (!options.computeResistances && !options.saveMixing) || entries.empty())
        return 0;
    const std::string table = consumerTableName(kind);
    const dao::TableDef def = db.tableDef(table);
    const std::vector<WrittenField> fields = writtenFields(def, kind, options);
    if (fields.empty())
        return 0;

    // One pass over the table for the rows' states, marks and current values.
    StoredConsumerRows stored(entries, fields.size());
    {
        std::string columns = "[nomer]";
        // State and mark columns are optional: one absent from the table is left out of the
        // SELECT, and its negative index below then reads as "not off" or "not fixed".
        for (const char* name : {"sost", "gszpr", "gsoppr", "gsoopr"})
            if (def.field(name) != nullptr)
                columns += std::string(", [") + name + "]";
        for (const WrittenField& field : fields)
            columns += ", [" + field.name + "]";
        dao::Recordset rs(db);
        rs.open("SELECT " + columns + " FROM [" + table + "]", dao::RecordsetType::Snapshot, dao::ReadOnly);
        const int nomerColumn = rs.fieldIndex("nomer");
        const int sostColumn = rs.fieldIndex("sost");
        // Same order as Guard, since position m fills fixed[m]: gszpr guards circulation, gsoppr
        // the supply draw-off, gsoopr the return draw-off.
        const int marks[] = {rs.fieldIndex("gszpr"), rs.fieldIndex("gsoppr"), rs.fieldIndex("gsoopr")};
        std::vector<int> valueColumns;
        for (const WrittenField& field : fields)
            valueColumns.push_back(rs.fieldIndex(field.name));
        for (; !rs.isEOF(); rs.moveNext()) {
            const std::size_t slot = stored.slotOf(rs.value(nomerColumn).toLong());
            if (slot == StoredConsumerRows::npos)
                continue;
            StoredConsumerRows::Row& row = stored.row(slot);
            row.off = sostColumn >= 0 && rs.value(sostColumn).toText() == "*";
            for (int m = 0; m < 3; ++m)
                row.fixed[m] = marks[m] >= 0 && markIsFixed(rs.value(marks[m]));
            // A nomer held twice keeps the values of its first row.
            if (row.read)
                continue;
            row.read = true;
            std::optional<double>* values = stored.values(slot);
            for (const int column : valueColumns) {
                const dao::Variant& v = rs.value(column);
                *values++ = v.isNullish() ? std::nullopt : std::optional(v.toDouble());
            }
        }
    }

    int changed = 0;
    dao::DatabaseTransaction transaction(db);
    {
        std::vector<std::string> names;
        for (const WrittenField& field : fields)
            names.push_back(field.name);
        dao::RowBatchUpdater updater(db, table, names, "nomer");
        static const ConsumerWriteBackValues cleared;
        for (const ConsumerWriteBackEntry& entry : entries) {
            // Always a valid slot, because the nomers were gathered from these same entries;
            // whether the table has the row is told by `read`.
            const std::size_t slot = stored.slotOf(entry.nomer);
            const StoredConsumerRows::Row& row = stored.row(slot);
            if (!row.read)
                continue; // no such row
            const std::optional<double>* storedValues = stored.values(slot);
            const bool off = !entry.connected || row.off;
            // With only the mixing coefficients to save, an off row has nothing to store, so it is
            // neither written nor counted.
            if (off && !options.computeResistances)
                continue;
            // An off row stores nothing but zeros (and keeps its mixing coefficients).
            const ConsumerWriteBackValues& values = off ? cleared : entry.values;
            static const ConsumerDesignFlows noFlows;
            const ConsumerDesignFlows& flows = off ? noFlows : entry.flows;
            for (std::size_t i = 0; i < fields.size(); ++i) {
                const WrittenField& field = fields[i];
                // Starts from the stored value, which stands unless a branch below replaces it; a
                // stored Null goes back as Null.
                std::optional<double> value = storedValues[i];
                if (field.guard == Guard::MixingOnly) {
                    if (!off && values.uf)
                        value = text::roundToSevenDigits(field.value(values, flows, field.index));
                } else if (!row.fixed[static_cast<int>(field.guard)]) {
                    // Applies to off rows too: their unmarked fields become zero, while a field
                    // with a fixed mark keeps its value even when the consumer is off.
                    value = text::roundToSevenDigits(field.value(values, flows, field.index));
                }
                if (value)
                    updater.setDouble(i, *value);
                else
                    updater.setNull(i);
            }
            // The row was read above: it is there to change.
            updater.add(entry.nomer);
            // Counts entries written, not values that differ: a row whose fields are all kept
            // still adds one.
            ++changed;
        }
        // Rows are handed over in batches, so the remainder has to be flushed before the commit
        // for it to belong to this transaction.
        updater.flush();
    }
    transaction.commit();
    return changed;
}

} // namespace pelta::engine
