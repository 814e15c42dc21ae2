/*
 * Carries the results of a run from the scheme's database into a separate analysis database, which
 * is created from the schema catalogue when it does not exist yet. writeAnalysisBase prepares the
 * folder and the file, then copies the pump units and after them the RASPAR_OUT rows, each copy in
 * a transaction of its own. The file is kept between runs, so each copy first deletes the rows it
 * is about to replace. A DaoException ends as a console line and does not reach the caller.
 */
#include "engine/measured/measuredcomparison.h"

#include "data/schemacatalogue.h"
#include "engine/run/runcontext.h"
#include "platform/dao/daoexception.h"
#include "platform/dao/database.h"
#include "platform/dao/recordset.h"
#include "platform/dao/workspace.h"
#include "platform/fs/folders.h"

#include <system_error>

namespace pelta::engine {

namespace {

// Creates the analysis database with every table of its layout; a partly
// made file is removed.
void createAnalysisBase(const std::filesystem::path& path) {
    const data::DatabaseInfo* layout = data::database(kAnalysisBaseFileName);
    // Thrown before the try block, while nothing is on disk yet, so there is nothing to remove.
    if (layout == nullptr)
        throw dao::DaoException(3078, "Нет описания базы анализа работы");
    try {
        dao::Database::createDatabase(path.string());
        dao::Database db;
        db.open(path.string());
        // Declared after db and therefore destroyed before it. If a step throws, both are gone by
        // the time the handler below deletes the file.
        dao::DatabaseTransaction transaction(db);
        for (const data::TableInfo& table : layout->tables) {
            dao::TableDef def{std::string(table.name)};
            for (const data::ColumnInfo& column : table.columns) {
                dao::FieldDef field = column.autoIncrement ? dao::FieldDef::counter(std::string(column.name))
                                                           : dao::FieldDef::of(std::string(column.name),
                                                                               column.type, column.size);
                // No column is required, because the copying code leaves out values that a column
                // refuses and a row must still be storable without them.
                field.required = false;
                field.allowZeroLength =
                    column.type == dao::DataType::Text || column.type == dao::DataType::Memo;
                def.addField(std::move(field));
            }
            db.createTable(def);
        }
        transaction.commit();
    } catch (...) {
        // The error_code form of remove does not throw on a file system error, so the first
        // exception is the one passed on. Were a half-made file left behind, the next run would
        // find it existing and skip creation.
        std::error_code ignored;
        std::filesystem::remove(path, ignored);
        throw;
    }
}

// The scheme's pump units replace those of the analysis database.
void copyPumpUnits(dao::Database& scheme, dao::Database& analysis) {
    // Deletion and refill share one transaction, so an error while writing leaves before the
    // commit and the emptied table is not made final.
    dao::DatabaseTransaction transaction(analysis);
    analysis.execute("DELETE FROM [Насосный агрегат]");
    dao::Recordset units(scheme);
    try {
        units.open("SELECT [nomer],[name_nas_stanzii],[nomer_nas_agregata],[pr1],[sost],[pr_otkl] "
                   "FROM [Насосный агрегат]",
                   dao::RecordsetType::Snapshot);
    } catch (const dao::DaoException&) {
        // If the scheme's table cannot be read, the deletion is still committed: the analysis
        // database then holds no pump units rather than those of an earlier run.
        transaction.commit();
        return;
    }
    dao::Recordset target(analysis);
    target.open("SELECT * FROM [Насосный агрегат]", dao::RecordsetType::Dynaset);
    for (; !units.isEOF(); units.moveNext()) {
        target.addNew();
        for (int column = 0; column < units.fieldCount(); ++column) {
            // Columns are matched by name, not position, and one that the target lacks (-1) is
            // skipped, so the two tables may differ in layout.
            const int to = target.fieldIndex(units.field(column).name);
            if (to != -1)
                target.setValue(to, units.value(column));
        }
        target.update();
    }
    transaction.commit();
}

// RASPAR_OUT's rows replace the rows of the moment and of the latest run in Base.
void copyRasparRows(RunContext& run, dao::Database& analysis, std::optional<dao::Variant> moment,
                    double outdoorTemperature) {
    // Removing the rows of the same moment keeps a repeated calculation from doubling them. The
    // rows marked current go as well, whatever noCurrent says, so rows of other moments stay only
    // if they do not carry that mark.
    dao::DatabaseTransaction transaction(analysis);
    if (moment)
        analysis.execute("DELETE FROM [Base] WHERE ([Дата] = ?)", dao::Params{*moment});
    analysis.execute("DELETE FROM [Base] WHERE ([current] = 1)");
    dao::Recordset raspar(run.schemeDatabase());
    dao::Recordset base(analysis);
    try {
        raspar.open("SELECT * FROM [RASPAR_OUT]", dao::RecordsetType::Snapshot);
        base.open("SELECT * FROM [Base]", dao::RecordsetType::Dynaset);
    } catch (const dao::DaoException&) {
        // When either table fails to open, the deletions above are kept and no rows are added.
        transaction.commit();
        return;
    }
    const int kodStroki = raspar.fieldIndex("kod_stroki");
    const int date = raspar.fieldIndex("date");
    // Without a kod_stroki column the loop does not run at all. Rows with an empty code are passed
    // over inside it.
    for (; kodStroki != -1 && !raspar.isEOF(); raspar.moveNext()) {
        const dao::Variant& code = raspar.value(kodStroki);
        if (code.isNullish() || code.toText().empty())
            continue;
        // Errors are caught row by row, so one bad row does not stop the rest.
        try {
            base.addNew();
            auto setColumn = [&](int column, const dao::Variant& value) {
                try {
                    base.setValue(column, value);
                } catch (const dao::DaoException&) {
                    // A column Base refuses is left out of the row.
                }
            };
            if (!run.options.noCurrent)
                setColumn(base.fieldIndex("current"), dao::Variant(std::int32_t{1}));
            // The date goes to Base's first column by position. The name loop below cannot carry
            // it there, since it accepts only target indexes above 0.
            if (date != -1)
                setColumn(0, raspar.value(date));
            // Regime flag 0 is stored as 1, and any other value as 0.
            setColumn(
                base.fieldIndex("planov"),
                dao::Variant::shortValue(run.options.regimeFlag == 0 ? std::int16_t{1} : std::int16_t{0}));
            setColumn(base.fieldIndex("Темпер_воздуха"), dao::Variant(outdoorTemperature));
            if (run.options.useWind)
                setColumn(base.fieldIndex("Скор_ветра"), dao::Variant(run.options.windSpeed));
            // Starts at 1, so the first column of RASPAR_OUT is not copied by name. It runs after
            // the fixed values, so a source column with the same name as one of them overwrites
            // it.
            for (int column = 1; column < raspar.fieldCount(); ++column) {
                const int to = base.fieldIndex(raspar.field(column).name);
                if (to > 0)
                    setColumn(to, raspar.value(column));
            }
            base.update();
        } catch (const dao::DaoException&) {
            // addNew itself may have failed, in which case no edit is open; cancelling is needed
            // only when one is pending.
            if (base.editMode() != dao::EditMode::None)
                base.cancelUpdate();
        }
    }
    transaction.commit();
}

} // namespace

std::filesystem::path defaultAnalysisFolder() {
    return fs::userDataFolder("trelk");
}

// Failures are reported on the run's console, so the calculation does not depend on this database
// being writable.
void writeAnalysisBase(RunContext& run, double outdoorTemperature,
                       const std::filesystem::path& analysisFolder) {
    const std::filesystem::path path = analysisFolder / kAnalysisBaseFileName;
    try {
        std::error_code error;
        if (!std::filesystem::is_directory(analysisFolder, error)) {
            // A user data folder is private to the user.
            std::filesystem::create_directories(analysisFolder, error);
            // Only a folder created here gets its permissions replaced by owner-only access; one
            // that already exists keeps its own. Errors become a DaoException so that the handler
            // at the end reports them too.
            if (!error)
                std::filesystem::permissions(analysisFolder, std::filesystem::perms::owner_all, error);
            if (error)
                throw dao::DaoException(3044, analysisFolder.string() + ": " + error.message());
        }
        if (!std::filesystem::exists(path, error))
            createAnalysisBase(path);
        dao::Database analysis;
        analysis.open(path.string());
        // Has its own handler so that a failed pump copy does not prevent the RASPAR_OUT copy
        // below.
        try {
            copyPumpUnits(run.schemeDatabase(), analysis);
        } catch (const dao::DaoException& e) {
            // A database of an older layout still takes the regime rows.
            run.console() << "Насосные агрегаты в базу анализа работы не записаны: " << e.description()
                          << "\n";
        }
        // Stays empty without a measured time or when that time has no OLE date; then only the
        // rows marked current are replaced.
        std::optional<dao::Variant> moment;
        if (run.options.measuredTime)
            if (const std::optional<double> date = oleDateOfCalendarTime(*run.options.measuredTime))
                moment = dao::Variant::date(*date);
        copyRasparRows(run, analysis, moment, outdoorTemperature);
    } catch (const dao::DaoException& e) {
        run.console() << "База анализа работы " << path.string() << " не записана: " << e.description()
                      << "\n";
    }
}

} // namespace pelta::engine
