/*
 * Sizes the throttling devices from the tables of the scheme database, writes the outcome to
 * DR_OUT and, when asked, stores it back in the orifice and elevator rows. The result, elevator
 * and building tables are read first, and one that does not open ends the step before anything is
 * written. The consumers are read and all writes made inside one transaction. A refused write-back
 * leaves as an `EngineExit` before the commit, so the rows already written are undone with it.
 */
#include "engine/entry/throttlingstep.h"

#include "engine/calc/characteristics/runcontextlog.h"
#include "engine/calc/sizing/throttlingpass.h"
#include "engine/input/nodekey.h"
#include "engine/load/rowreader.h"
#include "engine/lookups/modellookups.h"
#include "engine/lookups/tablereader.h"
#include "engine/results/computedrows.h"
#include "engine/results/sizingwriteback.h"
#include "engine/run/engineexit.h"
#include "engine/run/runcontext.h"
#include "platform/dao/daoexception.h"
#include "platform/dao/database.h"

#include <optional>
#include <vector>

namespace pelta::engine {

namespace {

// Every row of the reader's table in table order; nullopt when the table does not open.
template <class Record>
std::optional<std::vector<Record>> readTable(RunContext& run, const RowReader<Record>& reader) {
    // An empty table gives an empty list, which callers treat as a normal result; only a table
    // that did not open gives nullopt.
    std::vector<Record> rows;
    std::vector<int> columns;
    const bool opened = lookups::forEachRow(run.schemeDatabase(), run.console(), reader.tableName(),
                                            [&](EngineRecordset& rs) {
                                                // The recordset exists only inside the callback, so
                                                // the columns are bound on the first row and reused
                                                // for the rest.
                                                if (columns.empty())
                                                    columns = reader.bind(rs);
                                                reader.read(rs, columns, rows.emplace_back());
                                                return true;
                                            });
    if (!opened)
        return std::nullopt;
    return rows;
}

// The PT_OUT columns the sizing reads, flat for the row reader.
struct PtOutColumns {
    std::string kod, uzel;
    double a4 = 0.0, a5 = 0.0, a6 = 0.0, a11 = 0.0, a12 = 0.0, a13 = 0.0, a14 = 0.0, a21 = 0.0, a22 = 0.0;
};

// Reads into the flat record first, because the row reader is given one member per column while
// the sizing's row nests the nine figures.
std::optional<std::vector<ThrottlingPtOutRow>> readPtOut(RunContext& run) {
    static const RowReader<PtOutColumns> reader("PT_OUT", {{"kod", &PtOutColumns::kod},
                                                           {"uzel", &PtOutColumns::uzel},
                                                           {"a4", &PtOutColumns::a4},
                                                           {"a5", &PtOutColumns::a5},
                                                           {"a6", &PtOutColumns::a6},
                                                           {"a11", &PtOutColumns::a11},
                                                           {"a12", &PtOutColumns::a12},
                                                           {"a13", &PtOutColumns::a13},
                                                           {"a14", &PtOutColumns::a14},
                                                           {"a21", &PtOutColumns::a21},
                                                           {"a22", &PtOutColumns::a22}});
    const std::optional<std::vector<PtOutColumns>> rows = readTable(run, reader);
    if (!rows)
        return std::nullopt;
    std::vector<ThrottlingPtOutRow> ptOut;
    ptOut.reserve(rows->size());
    // The values are matched by position. The nine figures are all doubles, so a swapped pair
    // would compile and silently feed the wrong column to the sizing.
    for (const PtOutColumns& r : *rows)
        ptOut.push_back({r.kod, r.uzel, {r.a4, r.a5, r.a6, r.a11, r.a12, r.a13, r.a14, r.a21, r.a22}});
    return ptOut;
}

std::optional<std::vector<ThrottlingElevatorRow>> readElevators(RunContext& run) {
    static const RowReader<ThrottlingElevatorRow> reader("Элеватор",
                                                         {{"kod_p", &ThrottlingElevatorRow::kod_p},
                                                          {"uzel_p", &ThrottlingElevatorRow::uzel_p},
                                                          {"pr_elevat", &ThrottlingElevatorRow::pr_elevat},
                                                          {"a5", &ThrottlingElevatorRow::a5}});
    return readTable(run, reader);
}

std::optional<std::vector<ThrottlingBuildingRow>> readBuildings(RunContext& run) {
    static const RowReader<ThrottlingBuildingRow> reader(
        "Здание",
        {{"nomer_building", &ThrottlingBuildingRow::nomer_building}, {"h", &ThrottlingBuildingRow::h}});
    return readTable(run, reader);
}

// Joins the two records kept for a consumer with its `otv`, which comes separately, into the row
// the pass works on.
ThrottlingPassConsumer passConsumer(const lookups::RealConsumerRecord& r,
                                    const lookups::RealConsumerThrottlingRecord& t, std::string otv) {
    ThrottlingPassConsumer row;
    ThrottlingConsumer& c = row.consumer;
    c.nomer = r.nomer;
    c.kod = r.kod;
    c.uzel = r.uzel;
    c.cxema = r.cxema;
    c.name_building = r.name_building;
    c.kodtr = r.kodtr;
    c.h = r.h;
    c.otoplz = r.otoplz, c.otopln = r.otopln, c.ventil = r.ventil, c.kondiz = r.kondiz;
    c.gvop = r.gvop, c.gvoo = r.gvoo, c.gvpr = r.gvpr, c.gvsm = r.gvsm, c.gvps = r.gvps, c.gvpw = r.gvpw;
    c.otn_fs = r.otn_fs;
    c.uf = r.uf;
    // The numbered columns are split between the two records: a7 and a8 come from `r`, for
    // instance, but a9 from `t`. A new column has to be taken from the record that holds it.
    c.a7 = r.a7, c.a8 = r.a8, c.a9 = t.a9, c.a18 = t.a18, c.a19 = t.a19;
    c.a10 = r.a10, c.a11 = r.a11, c.a12 = t.a12;
    c.a13 = t.a13;
    c.a14 = t.a14, c.a15 = t.a15;
    c.a17 = r.a17;
    c.a22 = r.a22, c.a23 = r.a23, c.a24 = t.a24, c.a25 = t.a25;
    c.otv = std::move(otv);
    row.pr_shaibi = t.pr_shaibi;
    row.pr_avar_TP = r.pr_avar_TP;
    row.nomer_building = r.nomer_building;
    return row;
}

// The real consumers in table order with the -is_dop substitution made: the
// load's rows when it kept them all and the run has not rewritten a column
// the pass reads since (-save_uf_new stores uf), else the table read again.
std::optional<std::vector<ThrottlingPassConsumer>> readConsumers(RunContext& run,
                                                                 const lookups::ModelLookups& model) {
    // A false answer means the load did not keep all rows; whatever `kept` has gathered is then
    // dropped and the table is read from the start.
    if (run.options.saveMixingCoefficients == 0) {
        std::vector<ThrottlingPassConsumer> kept;
        kept.reserve(model.realConsumers().size());
        if (model.forEachRealConsumerRow(
                [&](const lookups::RealConsumerRecord& r, const lookups::RealConsumerThrottlingRecord& t,
                    lookups::CompactText otv) { kept.push_back(passConsumer(r, t, otv.str())); }))
            return kept;
    }
    // `otv` is read by a small reader of its own, from the same recordset row as the rest.
    struct Responsible {
        std::string otv;
    };
    static const RowReader<Responsible> responsible(lookups::RealConsumerRowTable::name,
                                                    {{"otv", &Responsible::otv}});
    std::vector<ThrottlingPassConsumer> consumers;
    std::vector<int> otvColumn;
    lookups::TextArena texts; // one row's texts at a time
    const bool opened = lookups::forEachRow(
        run.schemeDatabase(), run.console(), lookups::RealConsumerRowTable::name, [&](EngineRecordset& rs) {
            lookups::RealConsumerRowRecord row;
            lookups::readRealConsumerRowRecord(rs, row);
            // The substitution must come before both conversions below, or the records would carry
            // the values from before it.
            model.useDopLoadsRealConsumer(row);
            texts.reuse();
            // Has to precede the next statement, which moves `row` away.
            const lookups::RealConsumerThrottlingRecord throttling =
                lookups::keptRealConsumerThrottling(row, texts);
            const lookups::RealConsumerRecord record = lookups::keptRealConsumer(std::move(row), texts);
            if (otvColumn.empty())
                otvColumn = responsible.bind(rs);
            Responsible extra;
            responsible.read(rs, otvColumn, extra);
            // The finished row must not refer to `texts`, since the next row reuses it.
            consumers.push_back(passConsumer(record, throttling, std::move(extra.otv)));
            return true;
        });
    if (!opened)
        return std::nullopt;
    return consumers;
}

// Equipment code of the branch an orifice row names in the consumer's heat-substation scheme.
std::optional<std::optional<int>> schemeBranchCode(const lookups::ModelLookups& model, std::string_view cxema,
                                                   const OrificeRow& row) {
    CHeatNetwork* scheme = model.findNetworkByName(cxema);
    // Two levels keep two cases apart: an empty outer value means the scheme was not found, an
    // empty inner one that the scheme exists but gave no code for a branch between the two nodes.
    std::optional<std::optional<int>> code;
    if (scheme == nullptr)
        return code;
    // From here on the outer value is set, with an empty code inside until a branch is found.
    std::optional<int>& branchCode = code.emplace();
    // The first part of the name is passed empty, so within a scheme the ends are looked up by
    // `uzel` and `pr` alone.
    const NetNode* first = scheme->FindNode(formatNodeName("", row.uzel1, row.pr1));
    const NetNode* second = scheme->FindNode(formatNodeName("", row.uzel2, row.pr2));
    if (first != nullptr && second != nullptr)
        if (const BranchLink link = CHeatNetwork::FindBranchBetween(first, second))
            branchCode = link.branch()->elementCode();
    return code;
}

// A write-back the database refused (its line is printed): the run ends and
// its transaction rolls back.
void requireWritten(const std::optional<int>& written) {
    // Only nullopt ends the run; any number, zero included, counts as written. The exit is not a
    // `std::exception`, so handlers for ordinary failures let it pass.
    if (!written)
        throw EngineExit{kResultWriteExitCode, ""};
}

} // namespace

// Needs the network in the run's registry and a filled PT_OUT. `writeBack` decides only about the
// orifice and elevator tables; DR_OUT is written either way.
void sizeThrottlingDevices(RunContext& run, const lookups::ModelLookups& model, bool writeBack) {
    dao::Database& db = run.schemeDatabase();
    ThrottlingPassInputs inputs;
    {
        // All three tables must be read before any is moved into the inputs, and the block drops
        // the emptied holders.
        std::optional<std::vector<ThrottlingPtOutRow>> ptOut = readPtOut(run);
        if (!ptOut)
            return;
        std::optional<std::vector<ThrottlingElevatorRow>> elevators = readElevators(run);
        if (!elevators)
            return;
        std::optional<std::vector<ThrottlingBuildingRow>> buildings = readBuildings(run);
        if (!buildings)
            return;
        inputs.ptOut = std::move(*ptOut);
        inputs.elevators = std::move(*elevators);
        inputs.buildings = std::move(*buildings);
    }
    // Holds `model` by reference, so the inputs must not outlive this call.
    inputs.designTemps = [&](std::string_view kodtr) { return model.findDesignTemps(kodtr); };
    inputs.network = run.registry.network;
    // A pipe section keeps its diameter (mm) on its branch.
    inputs.pipeDiameter = [](const NetBranch& section) { return section.figures().data2; };

    // Inside the results transaction this is a savepoint released into it;
    // a refused write unwinds through it.
    std::optional<dao::DatabaseTransaction> transaction;
    // The optional lets the transaction begin inside the try and still live to the end of the
    // function. A failure to begin becomes an exit with the write error's code.
    try {
        transaction.emplace(db);
    } catch (const dao::DaoException& e) {
        throw EngineExit{kResultWriteExitCode,
                         std::string("Ошибка записи таблицы DR_OUT: ") + e.what() + "\n"};
    }

    std::optional<std::vector<ThrottlingPassConsumer>> consumers = readConsumers(run, model);
    // Nothing has been written yet, so the commit closes an empty transaction and the step ends
    // without the closing message.
    if (!consumers) {
        transaction->commit();
        return;
    }
    inputs.consumers = std::move(*consumers);
    RunContextLog errors(run);
    const ThrottlingPassResult result = runThrottlingPass(inputs, run.messageLog(), errors);
    {
        // The block destroys the row writer while the transaction is still open, before any of the
        // commits below.
        ResultRowWriter drOut(db, ResultTable::DrOut, run.console());
        writeDrOutRecords(drOut, result.drOut);
    }

    // Shared by the three ways out below, so a failing commit ends the run with the same code and
    // message on each of them.
    const auto commit = [&] {
        try {
            transaction->commit();
        } catch (const dao::DaoException& e) {
            throw EngineExit{kResultWriteExitCode,
                             std::string("Ошибка записи результатов: ") + e.what() + "\n"};
        }
    };
    static constexpr const char* kOrificeTable = "Диафрагма";
    // Without write-back the sizing is only reported: DR_OUT is kept and the device tables stay as
    // they were.
    if (!writeBack) {
        commit();
        run.console() << kThrottlingPassDone;
        return;
    }
    // Without the orifice table the elevators are not written back either; DR_OUT is committed and
    // the closing message is not printed.
    if (!db.tableExists(kOrificeTable)) {
        commit();
        return;
    }
    // Built on `inputs.consumers`, because the rows have been moved out of the local `consumers`.
    const ThrottlingConsumerIndex owners(inputs.consumers);
    // The callback settles the new values row by row. It gets the scheme lookup as a function, so
    // the write-back rules need not know the model.
    requireWritten(writeBackOrifices(
        db, SizingWriteBack::On,
        [&](const OrificeRow& row) {
            return orificeWriteBack(row, result, owners,
                                    [&](std::string_view cxema, const OrificeRow& orifice) {
                                        return schemeBranchCode(model, cxema, orifice);
                                    });
        },
        run.console()));
    requireWritten(writeBackElevators(
        db, SizingWriteBack::On,
        [&](const ThrottlingElevatorRow& row) { return elevatorWriteBack(row, result, owners); },
        run.console()));
    // Reached only when both write-backs succeeded, so DR_OUT, orifices and elevators are stored
    // together or not at all. The closing message follows the commit and cannot appear after a
    // failed one.
    commit();
    run.console() << kThrottlingPassDone;
}

} // namespace pelta::engine
