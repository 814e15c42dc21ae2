/*
 * Writes computed sizes and loads back into the scheme tables. Orifices and elevators share
 * updateRows(), which reads a whole table, asks a callback for each row's new values and then
 * applies the collected updates. General consumers go into a database opened here by path, where
 * each store is first matched to a row by kod and uzel. Both ways build RowUpdate objects, whose
 * placeholders and values must stay in the same order, and commit once at the end. Database errors
 * become protocol lines and a nullopt or false result.
 */
#include "engine/results/sizingwriteback.h"

#include "platform/dao/daoexception.h"
#include "platform/dao/recordset.h"
#include "platform/text/numtext.h"

#include <utility>
#include <vector>

namespace pelta::engine {

namespace {

constexpr const char* kOrificeTable = "Диафрагма";
constexpr const char* kElevatorTable = "Элеватор";
constexpr const char* kGeneralConsumerTable = "Потребитель обобщенный";

std::string textOf(const dao::Recordset& rs, const char* field) {
    const dao::Variant& v = rs.value(field);
    return v.isNullish() ? std::string() : v.toText();
}

// One row's update: the SET list and its values, the row addressed by nomer.
struct RowUpdate {
    std::int32_t nomer = 0;
    std::string assignments;
    dao::Params values;
    // Each call adds one placeholder and one value, so the two stay in step: setting kol_home and
    // then dru_home gives "[kol_home] = ?, [dru_home] = ?" with two values in that order. The
    // field name goes into the SQL as it is, so it has to be a fixed column name, not data.
    void set(const char* field, dao::Variant value) {
        assignments += assignments.empty() ? "[" : ", [";
        assignments += field;
        assignments += "] = ?";
        values.push_back(std::move(value));
    }
};

// Reads the rows of `table` in table order and applies the updates `compute`
// gives, in one transaction; nullopt (with a line) when the table refuses.
template <class Compute>
std::optional<int> updateRows(dao::Database& db, const char* table, Compute compute, std::ostream& protocol) {
    try {
        std::vector<RowUpdate> updates;
        {
            // The recordset lives only in this block: the reading is over and the recordset gone
            // before the first UPDATE changes the same table.
            dao::Recordset rs(db);
            rs.open(std::string("SELECT * FROM [") + table + "] ORDER BY [nomer]",
                    dao::RecordsetType::Snapshot, dao::ReadOnly);
            for (; !rs.isEOF(); rs.moveNext()) {
                RowUpdate update = compute(rs);
                // A row the callback has nothing for is left out, since an UPDATE with an empty
                // SET list would not be valid SQL.
                if (update.assignments.empty())
                    continue;
                update.nomer = rs.value("nomer").toLong();
                updates.push_back(std::move(update));
            }
        }
        if (updates.empty())
            return 0;
        dao::DatabaseTransaction transaction(db);
        for (RowUpdate& u : updates) {
            // nomer belongs to the last placeholder, the one in WHERE, so it is added only after
            // all the SET values.
            u.values.emplace_back(u.nomer);
            db.execute(std::string("UPDATE [") + table + "] SET " + u.assignments + " WHERE [nomer] = ?",
                       u.values);
        }
        transaction.commit();
        // Counts the rows an UPDATE was issued for, not the rows read. A result of 0 means there
        // was nothing to write, while nullopt means an error.
        return static_cast<int>(updates.size());
    } catch (const dao::DaoException& e) {
        protocol << "Ошибка записи таблицы " << table << ": " << e.what() << "\n";
        return std::nullopt;
    }
}

} // namespace

std::optional<int> writeBackOrifices(dao::Database& scheme, SizingWriteBack mode, const OrificeSizing& sizing,
                                     std::ostream& protocol) {
    if (mode == SizingWriteBack::Off)
        return 0;
    return updateRows(
        scheme, kOrificeTable,
        [&](const dao::Recordset& rs) {
            const OrificeRow row{textOf(rs, "kod_p"),    textOf(rs, "uzel_p"), textOf(rs, "uzel1"),
                                 textOf(rs, "pr1"),      textOf(rs, "uzel2"),  textOf(rs, "pr2"),
                                 textOf(rs, "name_home")};
            RowUpdate update;
            if (const std::optional<OrificeWriteBack> values = sizing(row)) {
                // The two values are independent: either may be missing and its column then keeps
                // what it had. With both missing the update stays empty and updateRows() skips the
                // row.
                if (values->kol_home)
                    update.set("kol_home", dao::Variant(static_cast<std::int32_t>(*values->kol_home)));
                // Rounded to seven significant digits before storing, so 12.3456789 goes in as
                // 12.34568.
                if (values->dru_home)
                    update.set("dru_home", dao::Variant(text::roundToSevenDigits(*values->dru_home)));
            }
            return update;
        },
        protocol);
}

std::optional<int> writeBackElevators(dao::Database& scheme, SizingWriteBack mode,
                                      const ElevatorSizing& sizing, std::ostream& protocol) {
    if (mode == SizingWriteBack::Off)
        return 0;
    return updateRows(
        scheme, kElevatorTable,
        [&](const dao::Recordset& rs) {
            // A Null a5 reaches the sizing as 0, so the callback cannot tell it from a stored
            // zero.
            const dao::Variant& a5 = rs.value("a5");
            const ThrottlingElevatorRow row{textOf(rs, "kod_p"), textOf(rs, "uzel_p"),
                                            textOf(rs, "pr_elevat"), a5.isNullish() ? 0.0 : a5.toDouble()};
            RowUpdate update;
            if (const std::optional<ElevatorWriteBack> values = sizing(row)) {
                if (values->du_elevat)
                    update.set("du_elevat", dao::Variant(text::roundToSevenDigits(*values->du_elevat)));
                // Written whenever the sizing returns a result, even without du_elevat, so such a
                // row always gets an update.
                update.set("a5", dao::Variant(static_cast<std::int32_t>(values->a5)));
            }
            return update;
        },
        protocol);
}

namespace {

// The UPDATE of one store: the loads, the pipe losses and the head difference.
RowUpdate generalConsumerUpdate(const GeneralConsumerStore& store, std::int32_t nomer) {
    const Itog2OutRow& l = store.loads;
    RowUpdate update;
    const std::pair<const char*, double> fields[] = {
        {"ventil_cv", l.ventil_cv},
        {"otopl_zco", l.otopl_zco},
        {"otopl_nco", l.otopl_nco},
        {"otopl_pr", l.otopl_pr},
        {"otopl_sm", l.otopl_sm},
        {"otopl_ps", l.otopl_ps},
        {"otopl_pw", l.otopl_pw},
        {"gv_op", l.gv_op},
        {"gv_oo", l.gv_oo},
        {"gv_sm", l.gv_sm},
        {"gv_pr", l.gv_pr},
        {"gv_ps", l.gv_ps},
        {"gv_pw", l.gv_pw},
        {"h", l.h},
        {"rez_op", l.rez_op},
        {"rez_sm", l.rez_sm},
        {"rez_pr", l.rez_pr},
        {"rez_ps", l.rez_ps},
        {"rez_pw", l.rez_pw},
        {"tpotepi__pod", store.tpotepi__pod},
        {"tpotepi__obr", store.tpotepi__obr},
        {"p_min", store.p_min},
    };
    // The SET list follows the order of the array above, and every field is written, zeros
    // included.
    for (const auto& [field, value] : fields)
        update.set(field, dao::Variant(text::roundToSevenDigits(value)));
    // The row number is already the last value here, and the nomer member stays unset. The caller
    // therefore executes the values as they are, whereas updateRows() adds the number itself.
    update.values.emplace_back(nomer);
    return update;
}

} // namespace

bool storeGeneralConsumers(const std::vector<GeneralConsumerStore>& stores,
                           const std::string& enclosingDatabasePath, const std::string& password,
                           std::ostream& protocol) {
    dao::Database db;
    // Opening has its own try block so that a database that cannot be opened gets a different
    // protocol line from a failed write.
    try {
        dao::OpenOptions options;
        options.password = password;
        db.open(enclosingDatabasePath, options);
    } catch (const dao::DaoException& e) {
        protocol << "Не открывается база данных " << enclosingDatabasePath << ": " << e.what()
                 << "; данные в обобщенном потребителе не сохранены\n";
        return false;
    }
    try {
        dao::DatabaseTransaction transaction(db);
        std::vector<RowUpdate> updates;
        // This first pass only looks rows up and builds the updates. Nothing is written until
        // every store has found its row, so a missing consumer ends the call with the tables
        // untouched.
        for (const GeneralConsumerStore& store : stores) {
            dao::Recordset rs(db);
            rs.open(std::string("SELECT [nomer] FROM [") + kGeneralConsumerTable +
                        "] WHERE [kod] = ? AND [uzel] = ? ORDER BY [nomer]",
                    dao::Params{dao::Variant(store.kod_m), dao::Variant(store.uzel_m)},
                    dao::RecordsetType::Snapshot, dao::ReadOnly);
            // Printed before the lookup result is checked, so the announcement also precedes the
            // line about a missing consumer.
            protocol << store.announcement();
            if (rs.isEOF()) {
                // Stores belong together: none is written without the others.
                protocol << "В схеме " << enclosingDatabasePath << " нет обобщенного потребителя "
                         << store.kod_m << " " << store.uzel_m << "; данные не сохранены\n";
                return false;
            }
            // Only the first match is updated: if kod and uzel fit rows 5 and 9, the ordering by
            // nomer picks row 5.
            updates.push_back(generalConsumerUpdate(store, rs.value(0).toLong()));
        }
        for (const RowUpdate& update : updates)
            db.execute(std::string("UPDATE [") + kGeneralConsumerTable + "] SET " + update.assignments +
                           " WHERE [nomer] = ?",
                       update.values);
        transaction.commit();
        return true;
    } catch (const dao::DaoException& e) {
        protocol << "Ошибка записи таблицы " << kGeneralConsumerTable << " в " << enclosingDatabasePath
                 << ": " << e.what() << "; данные не сохранены\n";
        return false;
    }
}

bool storeGeneralConsumer(const GeneralConsumerStore& store, const std::string& enclosingDatabasePath,
                          std::ostream& protocol) {
    // A list of one store, so the lookup, the protocol lines and the result are those of the
    // function above.
    return storeGeneralConsumers({store}, enclosingDatabasePath, std::string(), protocol);
}

} // namespace pelta::engine
