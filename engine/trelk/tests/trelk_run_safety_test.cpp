// trelk as a process on a generated network, where a run goes wrong: a run
// that computes nothing, a throttling run that does not converge, a second
// run on the same scheme and a write the disk refuses. The last results and
// the input tables stay as they were unless a run computes and commits.

#include "engine/trelk/tests/trelkrun.h"
#include "model/schemelockfile.h"
#include "platform/dao/recordset.h"
#include "tools/netgen/netgen.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace pelta::engine::testing {
namespace {

constexpr int kConsumers = 40;

// Every row of `sql` as text, one line per row.
std::string rowsText(const std::string& path, const std::string& sql) {
    dao::Database db;
    db.open(path);
    dao::Recordset rs(db);
    rs.open(sql, dao::RecordsetType::Snapshot);
    std::string text;
    for (; !rs.isEOF(); rs.moveNext()) {
        for (int i = 0; i < rs.fieldCount(); ++i)
            text += (rs.value(i).isNullish() ? std::string("NULL") : rs.value(i).toText()) + "|";
        text += "\n";
    }
    return text;
}

// The result tables a regime run writes and the input tables a throttling
// run writes back into, as text.
std::string resultsText(const std::string& path) {
    std::string text;
    for (const char* table : {"PT_OUT", "US_OUT", "UT_OUT", "ITOG_OUT"}) {
        bool exists = false;
        {
            dao::Database db;
            db.open(path);
            exists = db.tableExists(table);
        }
        text += exists ? rowsText(path, std::string("SELECT * FROM [") + table + "] ORDER BY [nomer]")
                       : std::string("no ") + table + "\n";
    }
    return text;
}
std::string inputsText(const std::string& path) {
    std::string text;
    for (const char* table :
         {"Потребитель реальный", "Потребитель обобщенный", "Диафрагма", "Элеватор", "Байпас"})
        text += rowsText(path, std::string("SELECT * FROM [") + table + "] ORDER BY [nomer]");
    return text;
}

std::size_t occurrences(const std::string& text, const std::string& part) {
    std::size_t n = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++n;
    return n;
}

class RunSafety : public ::testing::Test {
protected:
    void SetUp() override { generate(kConsumers); }
    void generate(int consumers) {
        scheme_.db().close();
        std::filesystem::remove(scheme_.path());
        netgen::Options options;
        options.consumers = consumers;
        options.sources = 1;
        options.seed = 3;
        const std::string programDir = PELTA_PROGRAM_DIR;
        netgen::writeSchemeDatabase(programDir + "/Основная.mdb", scheme_.path(),
                                    netgen::generateNetwork(options, netgen::loadReferenceData(programDir)));
    }

    TrelkRun run(const std::vector<std::string>& options) { return runTrelk(scheme_, options); }
    double value(const std::string& sql) { return resultValue(scheme_.path(), sql); }
    bool hasTable(const std::string& table) {
        dao::Database db;
        db.open(scheme_.path());
        return db.tableExists(table);
    }
    void execute(const std::string& sql) {
        dao::Database db;
        db.open(scheme_.path());
        db.execute(sql);
    }

    // Runs `sql` past the column checks, as another program could write the file.
    void executeUnchecked(const std::string& sql) {
        sqlite3* raw = nullptr;
        ASSERT_EQ(sqlite3_open(scheme_.path().c_str(), &raw), SQLITE_OK);
        const std::string edit = "PRAGMA ignore_check_constraints = ON;" + sql;
        EXPECT_EQ(sqlite3_exec(raw, edit.c_str(), nullptr, nullptr, nullptr), SQLITE_OK)
            << sqlite3_errmsg(raw);
        sqlite3_close(raw);
    }

    SchemeFixture scheme_;
};

TEST_F(RunSafety, ARunThatComputesNothingKeepsTheLastResultsAndFails) {
    struct Case {
        const char* what;
        const char* edit; // SQL run on the scheme before the second run; none: nullptr
        std::vector<std::string> options;
        const char* line;
    };
    const Case cases[] = {
        {"outdoor temperature below the system's",
         nullptr,
         {"-Tn", "-60"},
         "Расчет режима не производится\n"},
        {"outdoor temperature above the system's", nullptr, {"-Tn", "30"}, "Расчет режима не производится\n"},
        {"no fixed-head node",
         "DELETE FROM [Узел с заданным напором]",
         {"-Tn", "-25"},
         "Нет узлов связанных с узлом с заданным напором\n"},
        {"no heat-supply system",
         "DELETE FROM [Система теплоснабжения]",
         {"-Tn", "-25"},
         "Не задана Система теплоснабжения\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        // A throttling run: a regime run needs the resistances one stores.
        const TrelkRun first = run({"-Tn", "-25", "-dross"});
        ASSERT_EQ(first.exitStatus, 0) << first.output;
        ASSERT_EQ(value("SELECT COUNT(*) FROM [PT_OUT]"), kConsumers);
        const std::string results = resultsText(scheme_.path());
        if (c.edit != nullptr)
            execute(c.edit);
        const TrelkRun r = run(c.options);
        EXPECT_EQ(r.exitStatus, 1) << r.output;
        EXPECT_TRUE(contains(r.output, c.line)) << r.output;
        EXPECT_TRUE(resultsText(scheme_.path()) == results);
    }
}

// -eps far below what the solve reaches: Newton's method stops without
// convergence and the run says so by its exit code.
TEST_F(RunSafety, AThrottlingRunThatDoesNotConvergeWritesNothingBack) {
    const std::string inputs = inputsText(scheme_.path());
    const TrelkRun r = run({"-Tn", "-25", "-dross", "-dross_yes", "-eps", "1e-300"});
    EXPECT_TRUE(r.exitStatus & 4) << r.output;
    EXPECT_TRUE(contains(r.output, "нет сходимости итераций Ньютона (ошибка 65)")) << r.output;
    EXPECT_TRUE(contains(r.output, "Входной файл не изменен: нет сходимости расчета\n")) << r.output;
    EXPECT_FALSE(contains(r.output, "Входной файл модифицирован")) << r.output;
    EXPECT_TRUE(inputsText(scheme_.path()) == inputs);
    // The result tables are written all the same.
    EXPECT_EQ(value("SELECT COUNT(*) FROM [PT_OUT]"), kConsumers);

    // Converged, the consumers take their resistances, and the line that says
    // so comes once, after everything else the run wrote.
    const TrelkRun converged = run({"-Tn", "-25", "-dross", "-dross_yes"});
    ASSERT_EQ(converged.exitStatus, 0) << converged.output;
    EXPECT_TRUE(inputsText(scheme_.path()) != inputs);
    EXPECT_EQ(
        occurrences(converged.output, "Входной файл модифицирован (записаны сопротивления потребителей)\n"),
        1u)
        << converged.output;
    EXPECT_TRUE(
        converged.output.ends_with("Входной файл модифицирован (записаны сопротивления потребителей)\n"))
        << converged.output;
}

TEST_F(RunSafety, ARunWaitsForTheSchemesLockAndGivesUpNamingItsHolder) {
    model::SchemeLockFile lockFile;
    ASSERT_TRUE(lockFile.Open(scheme_.path()));
    {
        const fs::RangeLock held = lockFile.Lock({}, "пользователь тест (процесс 1)");
        ASSERT_TRUE(held);
        const TrelkRun r = run({"-Tn", "-25", "-dross"});
        EXPECT_EQ(r.exitStatus, 255) << r.output;
        EXPECT_TRUE(
            contains(r.output, "сейчас изменяет пользователь тест (процесс 1). Расчет не производится"))
            << r.output;
        EXPECT_FALSE(hasTable("PT_OUT"));
    }
    // Two runs at once: the second waits for the first, and each consumer
    // has one row.
    auto second = std::async(std::launch::async, [&] { return run({"-Tn", "-25", "-dross"}); });
    const TrelkRun first = run({"-Tn", "-25", "-dross"});
    const TrelkRun other = second.get();
    EXPECT_EQ(first.exitStatus, 0) << first.output;
    EXPECT_EQ(other.exitStatus, 0) << other.output;
    EXPECT_EQ(value("SELECT COUNT(*) FROM [PT_OUT]"), kConsumers);
    EXPECT_EQ(value("SELECT COUNT(DISTINCT [kod] || '/' || [uzel]) FROM [PT_OUT]"), kConsumers);
}

// A number column that holds text or a blob is no number: the row is left
// out with a line naming table, row and column; a fixed head that is no
// number stops the run before anything is written.
TEST_F(RunSafety, ANumberColumnHoldingTextOrABlobRefusesItsRow) {
    struct Case {
        const char* table;
        const char* column;
        const char* value; // SQL literal
        int exitStatus;    // -1: not checked
        const char* stop;  // the line that stops the run, with exitStatus 1
        const char* row;   // how the row is named: nomer, else the row id
    };
    const char* fixedHeads = "Узлы с заданным напором не прочитаны: расчет не производится\n";
    const Case cases[] = {
        {"Узел с заданным напором", "h_p", "'high'", 1, fixedHeads, "nomer"},
        {"Узел с заданным напором", "h_o", "x'0102'", 1, fixedHeads, "nomer"},
        {"Узел", "geodz", "x'0102'", -1, nullptr, "nomer"},
        {"Участок теплопровода", "dlina", "'12abc'", -1, nullptr, "nomer"},
        // Columns the reference rows of the scheme are read with.
        {"Потребитель реальный", "gsop", "'x'", -1, nullptr, "nomer"},
        // A column the model load reads in the same pass over the table.
        {"Потребитель реальный", "geodz", "x'0102'", -1, nullptr, "nomer"},
        {"Система теплоснабжения", "t_or", "'cold'", 1, "Не задана Система теплоснабжения\n", "rowid"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.table) + "." + c.column);
        SetUp();
        const std::string inputs = inputsText(scheme_.path());
        const std::string table = std::string("\"") + c.table + "\"";
        const std::string key = c.row;
        const double id = value("SELECT MIN([" + key + "]) FROM [" + c.table + "]");
        executeUnchecked("UPDATE " + table + " SET " + c.column + " = " + c.value + " WHERE [" + key +
                         "] = " + std::to_string(static_cast<int>(id)));
        const TrelkRun r = run({"-Tn", "-25", "-dross", "-dross_yes"});
        EXPECT_TRUE(contains(r.output, std::string("Таблица ") + c.table + ", запись " + key + " " +
                                           std::to_string(static_cast<int>(id)) + ": в поле " + c.column +
                                           " не число, запись не читается\n"))
            << r.output;
        if (c.exitStatus >= 0) {
            EXPECT_EQ(r.exitStatus, c.exitStatus) << r.output;
            EXPECT_TRUE(contains(r.output, c.stop)) << r.output;
            EXPECT_TRUE(inputsText(scheme_.path()) == inputs);
            EXPECT_FALSE(hasTable("PT_OUT"));
        }
    }
}

// Refused rows are found in the pass that reads the table: one line per row,
// however many of its number columns hold text, in the order of the rows.
TEST_F(RunSafety, RowsWithTextInNumberColumnsAreReportedOncePerRowInRowOrder) {
    const std::string table = "Участок теплопровода";
    const double first = value("SELECT MIN(rowid) FROM [" + table + "]");
    const double last = value("SELECT MAX(rowid) FROM [" + table + "]");
    const double middle = value("SELECT rowid FROM [" + table + "] ORDER BY rowid LIMIT 1 OFFSET 10");
    auto nomerOf = [&](double rowid) {
        return static_cast<int>(value("SELECT nomer FROM [" + table +
                                      "] WHERE rowid = " + std::to_string(static_cast<int>(rowid))));
    };
    const int nomers[] = {nomerOf(first), nomerOf(middle), nomerOf(last)};
    auto where = [](double rowid) {
        return " WHERE rowid = " + std::to_string(static_cast<int>(rowid)) + ";";
    };
    executeUnchecked("UPDATE [" + table + "] SET dlina = 'long', scher = x'01', mestnoe = 'x'" +
                     where(first) + "UPDATE [" + table + "] SET scher = 'rough'" + where(middle) +
                     "UPDATE [" + table + "] SET dlina = x'0102'" + where(last));
    const TrelkRun r = run({"-Tn", "-25", "-dross", "-dross_yes"});
    std::size_t before = 0;
    for (const int nomer : nomers) {
        SCOPED_TRACE(nomer);
        const std::string row = "Таблица " + table + ", запись nomer " + std::to_string(nomer) + ": в поле ";
        EXPECT_EQ(occurrences(r.output, row), 1u) << r.output;
        const std::size_t at = r.output.find(row);
        EXPECT_TRUE(at != std::string::npos && at >= before) << r.output;
        before = at == std::string::npos ? before : at;
    }
    EXPECT_TRUE(contains(r.output, ": в поле scher не число, запись не читается\n")) << r.output;
    EXPECT_TRUE(contains(r.output, ": в поле dlina не число, запись не читается\n")) << r.output;
}

// Supply and return heads swapped at a fixed-head node: the run says so.
TEST_F(RunSafety, SwappedHeadsAtAFixedHeadNodeAreReported) {
    const TrelkRun plain = run({"-Tn", "-25"});
    EXPECT_FALSE(contains(plain.output, "Предупреждение: узел с заданным напором")) << plain.output;
    execute("UPDATE [Узел с заданным напором] SET [h_p] = [h_o], [h_o] = [h_p]");
    const TrelkRun r = run({"-Tn", "-25"});
    EXPECT_TRUE(contains(r.output, "Предупреждение: узел с заданным напором [1     ИСТ1")) << r.output;
    EXPECT_TRUE(contains(r.output, "напор в подающем трубопроводе")) << r.output;
}

// Consumers in service that no open top-level element joins to a heat
// source or a fixed-head node, apart from section `brokenNomer`: a walk over
// the node names of the tables, and their load (Gcal/h) summed from the
// load columns.
struct Unsupplied {
    int count = 0;
    double load = 0.0;
};
Unsupplied unsuppliedConsumers(const std::string& path, int brokenNomer) {
    dao::Database db;
    db.open(path);
    auto rows = [&](const std::string& sql) {
        std::vector<std::vector<std::string>> result;
        dao::Recordset rs(db);
        rs.open(sql, dao::RecordsetType::Snapshot);
        for (; !rs.isEOF(); rs.moveNext()) {
            std::vector<std::string>& row = result.emplace_back();
            for (int i = 0; i < rs.fieldCount(); ++i)
                row.push_back(rs.value(i).isNullish() ? std::string() : rs.value(i).toText());
        }
        return result;
    };
    std::multimap<std::string, std::string> links;
    const std::pair<const char*, const char*> tables[] = {{"Участок теплопровода", "[key_ut_p]"},
                                                          {"Задвижка", "[sost]"},
                                                          {"Регулирующая арматура", "[sost]"},
                                                          {"Обратный клапан", "[sost]"},
                                                          {"Байпас", "[sost]"},
                                                          {"Диафрагма", "[sost]"},
                                                          {"Насосный агрегат", "[sost]"},
                                                          {"Регулятор давления", "[sost]"},
                                                          {"Регулятор расхода", "[sost]"},
                                                          {"Регулятор перепада давления", "[sost]"},
                                                          {"Элеватор", "''"},
                                                          {"Теплообменник", "''"}};
    for (const auto& [table, state] : tables)
        for (const auto& row : rows(std::string("SELECT [uzel1], [uzel2], ") + state + ", [nomer] FROM [" +
                                    table + "] WHERE ifnull([uzel_p], '') = ''"))
            if (!row[2].starts_with("*") && !(std::string_view(table) == "Участок теплопровода" &&
                                              row[3] == std::to_string(brokenNomer))) {
                links.emplace(row[0], row[1]);
                links.emplace(row[1], row[0]);
            }
    std::set<std::string> reached;
    std::vector<std::string> queue;
    for (const char* sql :
         {"SELECT [uzel] FROM [Источник тепла]", "SELECT [uzel] FROM [Узел с заданным напором]"})
        for (const auto& row : rows(sql))
            if (reached.insert(row[0]).second)
                queue.push_back(row[0]);
    while (!queue.empty()) {
        const std::string node = queue.back();
        queue.pop_back();
        for (auto [it, end] = links.equal_range(node); it != end; ++it)
            if (reached.insert(it->second).second)
                queue.push_back(it->second);
    }
    // The heat the supply node carries and what the draw-offs take.
    const char* realLoad = "ifnull(otopln,0)+ifnull(otoplz,0)+ifnull(ventil,0)+ifnull(gvpw,0)+ifnull(gvps,0)+"
                           "ifnull(gvsm,0)+ifnull(gvpr,0)+ifnull(txz,0)+ifnull(kondiz,0)+ifnull(utechp,0)+"
                           "ifnull(utecho,0)+ifnull(txop,0)+ifnull(txoo,0)+"
                           "(ifnull(gvop,0)+ifnull(gvoo,0))*(1+ifnull(rez,0)*0.01)";
    const char* generalLoad =
        "ifnull(otopl_nco,0)+ifnull(otopl_zco,0)+ifnull(ventil_cv,0)+ifnull(gv_pw,0)+ifnull(gv_ps,0)+"
        "ifnull(gv_sm,0)+ifnull(gv_pr,0)+ifnull(txz,0)+ifnull(kondiz,0)+ifnull(utechp,0)+ifnull(utecho,0)+"
        "ifnull(txop,0)+ifnull(txoo,0)+(ifnull(gv_op,0)+ifnull(gv_oo,0))*(1+ifnull(rez_op,0)*0.01)";
    Unsupplied result;
    for (const auto& [table, load] :
         {std::pair{"Потребитель реальный", realLoad}, std::pair{"Потребитель обобщенный", generalLoad}})
        for (const auto& row : rows(std::string("SELECT [uzel], ") + load + " FROM [" + table +
                                    "] WHERE ifnull([sost], '') NOT LIKE '*%'"))
            if (!reached.contains(row[0])) {
                ++result.count;
                result.load += std::stod(row[1]);
            }
    return result;
}

// A section that cannot be built is left out with its line; the consumers
// it cuts off are counted once for the fragment with their load, and the
// exit code says that part of the network was not computed.
TEST_F(RunSafety, ASectionLeftOutCountsTheConsumersItCutsOff) {
    struct Case {
        const char* what;
        const char* set; // SQL assignments to the section's row
        const char* line;
        // The row no longer names the node behind it: no fragment is known.
        bool outsideFragments;
    };
    const Case cases[] = {
        {"length 0", "[dlina] = 0", "Нет данных для расчета сопротивления Участок теплопровода", false},
        {"no length", "[dlina] = NULL", "Нет данных для расчета сопротивления Участок теплопровода", false},
        {"a missing end node", "[uzel2] = 'НЕТ-ТАКОГО'", "Не могу обработать Участок теплопровода", true},
        {"both ends on one node", "[uzel2] = [uzel1]", "Не могу обработать Участок теплопровода", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        ASSERT_EQ(run({"-Tn", "-25", "-dross", "-dross_yes"}).exitStatus, 0);
        const TrelkRun whole = run({"-Tn", "-25"});
        ASSERT_EQ(whole.exitStatus, 0) << whole.output;
        EXPECT_FALSE(contains(whole.output, "Без питания")) << whole.output;
        // The second section of the mains: a part of the network lies behind it.
        constexpr int kBroken = 2;
        const Unsupplied expected = unsuppliedConsumers(scheme_.path(), kBroken);
        ASSERT_GT(expected.count, 0);
        ASSERT_LT(expected.count, kConsumers);
        execute(std::string("UPDATE [Участок теплопровода] SET ") + c.set +
                " WHERE [nomer] = " + std::to_string(kBroken));
        const TrelkRun r = run({"-Tn", "-25"});
        EXPECT_EQ(r.exitStatus, 8) << r.output;
        EXPECT_TRUE(contains(r.output, c.line)) << r.output;
        char load[32];
        std::snprintf(load, sizeof load, "%.2f", expected.load);
        EXPECT_EQ(occurrences(r.output, "Без питания"), 1u) << r.output;
        const std::string where =
            c.outsideFragments ? " вне фрагментов (не связанные с узлами с заданным напором)" : "";
        EXPECT_TRUE(contains(r.output, "Без питания остались потребители" + where + ": " +
                                           std::to_string(expected.count) + ", нагрузка " + load +
                                           " Гкал/ч\n"))
            << r.output;
    }
}

// A throttling run that leaves part of the network out (a section that
// cannot be built cuts consumers off) stores the values of the consumers it
// computed; those it left out keep the values an earlier run stored.
TEST_F(RunSafety, AThrottlingRunKeepsTheStoredValuesOfTheConsumersItLeavesOut) {
    ASSERT_EQ(run({"-Tn", "-25", "-dross", "-dross_yes"}).exitStatus, 0);
    // Per consumer: its computed values, and whether the last run computed it
    // (a consumer cut off has a result row without values).
    auto consumers = [&] {
        std::map<std::string, std::pair<std::string, bool>> rows;
        for (const char* table : {"Потребитель реальный", "Потребитель обобщенный"}) {
            dao::Database db;
            db.open(scheme_.path());
            dao::Recordset rs(db);
            rs.open(
                std::string("SELECT c.[nomer], c.[gsop], c.[gsoo], c.[gsz], c.[pP], c.[pO], EXISTS(SELECT 1 "
                            "FROM [PT_OUT] p WHERE p.[kod] = c.[kod] AND p.[uzel] = c.[uzel] AND p.[t1] IS "
                            "NOT NULL) FROM [") +
                    table + "] c",
                dao::RecordsetType::Snapshot);
            for (; !rs.isEOF(); rs.moveNext()) {
                std::string values;
                for (int i = 1; i <= 5; ++i)
                    values += (rs.value(i).isNullish() ? std::string("NULL") : rs.value(i).toText()) + "|";
                rows[std::string(table) + " " + rs.value(0).toText()] = {values, rs.value(6).toInt64() != 0};
            }
        }
        return rows;
    };
    const auto before = consumers();
    execute("UPDATE [Участок теплопровода] SET [dlina] = 0 WHERE [nomer] = 2");
    const TrelkRun r = run({"-Tn", "-25", "-dross", "-dross_yes"});
    EXPECT_EQ(r.exitStatus, 8) << r.output;
    EXPECT_TRUE(contains(r.output, "Входной файл модифицирован")) << r.output;
    const auto after = consumers();
    ASSERT_EQ(after.size(), before.size());
    int leftOut = 0, computed = 0;
    for (const auto& [consumer, row] : after) {
        SCOPED_TRACE(consumer);
        const auto& [values, written] = row;
        ASSERT_TRUE(before.at(consumer).second);
        if (written) {
            ++computed;
            continue;
        }
        ++leftOut;
        EXPECT_EQ(values, before.at(consumer).first);
    }
    // The values kept are those a run stored (heads at the inlet), not cleared ones.
    for (const auto& [consumer, row] : before)
        if (!after.at(consumer).second)
            EXPECT_FALSE(row.first.ends_with("|0|0|")) << consumer << " " << row.first;
    EXPECT_GT(leftOut, 0);
    EXPECT_GT(computed, 0);

    // Without a supply head every consumer is left out: nothing is written
    // back, and the run does not say the input file was modified.
    const std::string inputs = inputsText(scheme_.path());
    execute("UPDATE [Узел с заданным напором] SET [h_p] = NULL");
    const TrelkRun none = run({"-Tn", "-25", "-dross", "-dross_yes"});
    EXPECT_EQ(none.exitStatus, 8) << none.output;
    EXPECT_TRUE(contains(none.output, "Без питания остались потребители")) << none.output;
    EXPECT_FALSE(contains(none.output, "Входной файл модифицирован")) << none.output;
    EXPECT_TRUE(contains(none.output, "Входной файл не изменен: ни один потребитель не рассчитан\n"))
        << none.output;
    EXPECT_TRUE(inputsText(scheme_.path()) == inputs);
}

// The values a throttling run writes back into each consumer in service,
// by table and nomer, with the available head (m) of its PT_OUT row.
struct StoredConsumer {
    std::string values;
    std::optional<double> availableHead;
};
std::map<std::string, StoredConsumer> storedConsumers(const std::string& path) {
    std::map<std::string, StoredConsumer> rows;
    dao::Database db;
    db.open(path);
    for (const char* table : {"Потребитель реальный", "Потребитель обобщенный"}) {
        dao::Recordset rs(db);
        rs.open(
            std::string("SELECT c.[nomer], c.[gsz], c.[gszl], c.[gsop], c.[gsoo], c.[pP], c.[pO], (SELECT "
                        "p.[a21] - p.[a22] FROM [PT_OUT] p WHERE p.[kod] = c.[kod] AND p.[uzel] = c.[uzel]) "
                        "FROM [") +
                table + "] c WHERE ifnull(c.[sost], '') NOT LIKE '*%'",
            dao::RecordsetType::Snapshot);
        for (; !rs.isEOF(); rs.moveNext()) {
            StoredConsumer& row = rows[std::string(table) + " " + rs.value(0).toText()];
            for (int i = 1; i <= 6; ++i)
                row.values += (rs.value(i).isNullish() ? std::string("NULL") : rs.value(i).toText()) + "|";
            if (!rs.value(7).isNullish())
                row.availableHead = rs.value(7).toDouble();
        }
    }
    return rows;
}

// A throttling run writes back no consumer it could not size: one whose
// supply head lies below its return head would get zero resistances, which
// erase those an earlier run stored. Those keep their values, the run says
// how many and why, and its exit code says part of the network was not
// computed, as for consumers cut off.
TEST_F(RunSafety, AThrottlingRunWritesBackNoConsumerItCouldNotSize) {
    struct Case {
        const char* what;
        const char* edit;
    };
    const Case cases[] = {
        // A section of a ring: the network stays whole, far consumers lose their head.
        {"a section dropped inside the network",
         "UPDATE [Участок теплопровода] SET [dlina] = 0 WHERE [nomer] = 6"},
        {"swapped heads at the fixed-head node",
         "UPDATE [Узел с заданным напором] SET [h_p] = [h_o], [h_o] = [h_p]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        generate(300);
        ASSERT_EQ(run({"-Tn", "-25", "-dross", "-dross_yes"}).exitStatus, 0);
        ASSERT_EQ(run({"-Tn", "-25"}).exitStatus, 0);
        const auto before = storedConsumers(scheme_.path());
        execute(c.edit);
        const TrelkRun r = run({"-Tn", "-25", "-dross", "-dross_yes"});
        EXPECT_EQ(r.exitStatus, 8) << r.output;
        const auto after = storedConsumers(scheme_.path());
        ASSERT_EQ(after.size(), before.size());
        int negative = 0, written = 0;
        for (const auto& [consumer, row] : after) {
            SCOPED_TRACE(consumer);
            ASSERT_TRUE(row.availableHead.has_value());
            if (*row.availableHead < 0.0) {
                ++negative;
                EXPECT_EQ(row.values, before.at(consumer).values);
            } else if (row.values != before.at(consumer).values) {
                ++written;
                EXPECT_FALSE(row.values.starts_with("0|0|")) << row.values;
            }
        }
        ASSERT_GT(negative, 0);
        EXPECT_TRUE(contains(r.output, "Не записаны сопротивления потребителей: " + std::to_string(negative) +
                                           " (отрицательный располагаемый напор: " +
                                           std::to_string(negative) + "), у них остались прежние значения\n"))
            << r.output;
        if (negative == static_cast<int>(after.size())) {
            EXPECT_TRUE(contains(r.output, "Входной файл не изменен")) << r.output;
        } else {
            EXPECT_GT(written, 0);
            EXPECT_TRUE(contains(r.output, "Входной файл модифицирован")) << r.output;
        }
    }
}

// The collation of the scheme's text columns as another program stands in
// for it (byte order): enough to read and change the file without this layer.
void standInCollation(sqlite3* db) {
    sqlite3_create_collation(db, "JETNOCASE", SQLITE_UTF8, nullptr,
                             [](void*, int n1, const void* a, int n2, const void* b) {
                                 const int c = std::memcmp(a, b, static_cast<std::size_t>(std::min(n1, n2)));
                                 return c != 0 ? c : n1 - n2;
                             });
}

std::string fileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A file of another program whose writer died mid-transaction: its journal
// is hot (synced, part of its pages already in the file).
void fileWithHotJournal(const std::string& path) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db,
                           "CREATE TABLE t(id INTEGER PRIMARY KEY, v BLOB); WITH RECURSIVE n(i) AS (SELECT 1 "
                           "UNION ALL SELECT i + 1 FROM n WHERE i < 900) INSERT INTO t SELECT i, "
                           "randomblob(1000) FROM n",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(db);
    const pid_t child = ::fork();
    if (child == 0) {
        sqlite3* writer = nullptr;
        if (sqlite3_open(path.c_str(), &writer) != SQLITE_OK)
            ::_exit(2);
        const int rc =
            sqlite3_exec(writer,
                         "PRAGMA cache_size = 4; BEGIN; UPDATE t SET v = zeroblob(1000); INSERT INTO "
                         "t(v) SELECT v FROM t;",
                         nullptr, nullptr, nullptr);
        ::_exit(rc == SQLITE_OK ? 0 : 3); // dies before it commits
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    ASSERT_TRUE(std::filesystem::exists(path + "-journal"));
}

// The journal of another file's killed run copied beside a scheme would be
// rolled back into the scheme (SQLite cannot tell whose it is) and destroy
// it. The run keeps copies of both, rolls back, finds the scheme damaged,
// puts it back as it was and says so; the journal is kept aside, so the next
// run works on the scheme as it was.
TEST_F(RunSafety, AForeignHotJournalNeverDestroysTheScheme) {
    ASSERT_EQ(run({"-Tn", "-25", "-dross", "-dross_yes"}).exitStatus, 0);
    const std::string other = scheme_.file("other.db");
    fileWithHotJournal(other);
    const std::string journal = scheme_.path() + "-journal";
    std::filesystem::copy_file(other + "-journal", journal);
    const std::string found = fileBytes(scheme_.path());

    const TrelkRun r = run({"-Tn", "-25"});
    EXPECT_GT(r.exitStatus, 0) << r.output; // 255: the file was not opened
    EXPECT_NE(r.exitStatus, -1000) << r.output;
    EXPECT_TRUE(contains(r.output, "возвращён в прежний вид")) << r.output;
    EXPECT_TRUE(contains(r.output, journal + ".before-rollback")) << r.output;
    EXPECT_TRUE(fileBytes(scheme_.path()) == found);
    EXPECT_FALSE(std::filesystem::exists(journal));
    EXPECT_TRUE(fileBytes(journal + ".before-rollback") == fileBytes(other + "-journal"));
    {
        // The scheme is whole: every page and every index of it.
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(scheme_.path().c_str(), &db), SQLITE_OK);
        standInCollation(db);
        sqlite3_stmt* check = nullptr;
        ASSERT_EQ(sqlite3_prepare_v2(db, "PRAGMA quick_check", -1, &check, nullptr), SQLITE_OK)
            << sqlite3_errmsg(db);
        ASSERT_EQ(sqlite3_step(check), SQLITE_ROW);
        EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(check, 0)), "ok");
        sqlite3_finalize(check);
        sqlite3_close(db);
    }
    const TrelkRun next = run({"-Tn", "-25"});
    EXPECT_EQ(next.exitStatus, 0) << next.output;
}

// A trigger of the scheme file cannot call the Jet functions the programs
// register: SQLite refuses the write that would run it, the run says why and
// writes nothing (Space(1e18) in a trigger used to throw a C++ exception
// through SQLite's frames; one that works would run unseen).
TEST_F(RunSafety, TheSchemesTriggersCannotCallTheJetFunctions) {
    struct Case {
        const char* what;
        const char* sql;
    };
    const Case cases[] = {
        {"a trigger that builds 10^18 blanks",
         "CREATE TRIGGER grow BEFORE UPDATE ON \"Потребитель реальный\" BEGIN SELECT jet_space(1e18); END"},
        {"a trigger that notes each write",
         "CREATE TRIGGER note BEFORE UPDATE ON \"Потребитель реальный\" BEGIN INSERT INTO log "
         "VALUES (jet_len(jet_space(5))); END"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        ASSERT_EQ(run({"-Tn", "-25", "-dross", "-dross_yes"}).exitStatus, 0);
        {
            // As another program could change the file: it knows no Jet
            // function, and a stand-in for the collation of the text columns.
            sqlite3* raw = nullptr;
            ASSERT_EQ(sqlite3_open(scheme_.path().c_str(), &raw), SQLITE_OK);
            standInCollation(raw);
            const std::string sql = std::string("CREATE TABLE log(n INTEGER);") + c.sql;
            EXPECT_EQ(sqlite3_exec(raw, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK)
                << sqlite3_errmsg(raw);
            sqlite3_close(raw);
        }
        const std::string inputs = inputsText(scheme_.path());
        const TrelkRun r = run({"-Tn", "-25", "-dross", "-dross_yes"});
        EXPECT_GT(r.exitStatus, 0) << r.output;
        EXPECT_NE(r.exitStatus, -1000) << r.output; // not ended by a signal
        EXPECT_TRUE(contains(r.output, "unsafe use of jet_")) << r.output;
        EXPECT_EQ(value("SELECT COUNT(*) FROM [log]"), 0.0);
        EXPECT_TRUE(inputsText(scheme_.path()) == inputs);
    }
}

// A section of length 1e308 has a finite resistance, so it is built, and
// the solve cannot carry the loads through it: the run says so by its exit
// code, and a throttling run writes nothing back.
TEST_F(RunSafety, ARunWhoseSystemIsIncompatibleFails) {
    ASSERT_EQ(run({"-Tn", "-25", "-dross", "-dross_yes"}).exitStatus, 0);
    const std::string inputs = inputsText(scheme_.path());
    execute("UPDATE [Участок теплопровода] SET [dlina] = 1e308 WHERE [nomer] = 2");

    const TrelkRun throttling = run({"-Tn", "-25", "-dross", "-dross_yes"});
    EXPECT_EQ(throttling.exitStatus, 4) << throttling.output;
    // Newton's method gives up there before the system is tested.
    EXPECT_TRUE(contains(throttling.output, "нет сходимости итераций Ньютона (ошибка 65)"))
        << throttling.output;
    EXPECT_TRUE(contains(throttling.output, "Входной файл не изменен: нет сходимости расчета\n"))
        << throttling.output;
    EXPECT_TRUE(inputsText(scheme_.path()) == inputs);

    // The regime run tests the system and says it is incompatible; its
    // fragment's last line names the incompatibility, or Newton's failure
    // when the iterations did not converge before the test (which of the two
    // depends on where the section lies in the generated network).
    const TrelkRun regime = run({"-Tn", "-25"});
    EXPECT_EQ(regime.exitStatus, 4) << regime.output;
    EXPECT_TRUE(contains(regime.output, "параметрически несовместна по физической сущности"))
        << regime.output;
    EXPECT_TRUE(contains(regime.output, "система несовместна, результаты записаны без решения\n") ||
                contains(regime.output,
                         "нет сходимости итераций Ньютона (ошибка 65), результаты записаны без "
                         "сходимости\n"))
        << regime.output;
}

// The first section of the mains cut into 1000 pieces of a thousandth of its
// length: each piece loses less than a millimetre of head, which the solve
// takes with a zero flow slope. The chain has the resistance of the whole
// section (S grows with the length), so a throttling run converges and
// stores the resistances and heads of the network left whole.
TEST_F(RunSafety, AChainOfVeryShortSectionsSolvesLikeTheWholeSection) {
    // Large enough for the mains to carry a flow whose pieces lose head.
    generate(300);
    const std::string whole = scheme_.file("whole.mdb");
    std::filesystem::copy_file(scheme_.path(), whole);
    constexpr int kPieces = 1000;
    const double length = value("SELECT [dlina] FROM [Участок теплопровода] WHERE [nomer] = 1");
    ASSERT_GT(length / kPieces, 0.0);
    {
        dao::Database db;
        db.open(scheme_.path());
        dao::DatabaseTransaction transaction(db);
        db.execute("CREATE TEMP TABLE [node] AS SELECT * FROM [Узел] WHERE [nomer] = (SELECT MIN(u.[nomer]) "
                   "FROM [Узел] u, [Участок теплопровода] s WHERE s.[nomer] = 1 AND u.[kod] = s.[kod2] AND "
                   "u.[uzel] = s.[uzel2])");
        db.execute("CREATE TEMP TABLE [piece] AS SELECT * FROM [Участок теплопровода] WHERE [nomer] = 1");
        db.execute("UPDATE [Участок теплопровода] SET [uzel2] = 'ЦП1', [dlina] = [dlina] / 1000 "
                   "WHERE [nomer] = 1");
        db.execute("UPDATE [piece] SET [dlina] = [dlina] / 1000");
        // From the far end, so the last piece keeps the section's own end node.
        for (int i = kPieces - 1; i >= 1; --i) {
            const std::string name = "'ЦП" + std::to_string(i) + "'";
            db.execute("UPDATE [node] SET [nomer] = (SELECT MAX([nomer]) + 1 FROM [Узел]), [uzel] = " + name);
            db.execute("INSERT INTO [Узел] SELECT * FROM [node]");
            db.execute("UPDATE [piece] SET [nomer] = (SELECT MAX([nomer]) + 1 FROM [Участок теплопровода]), "
                       "[uzel1] = " +
                       name + (i + 1 < kPieces ? ", [uzel2] = 'ЦП" + std::to_string(i + 1) + "'" : ""));
            db.execute("INSERT INTO [Участок теплопровода] SELECT * FROM [piece]");
        }
        transaction.commit();
    }
    ASSERT_EQ(value("SELECT COUNT(*) FROM [Участок теплопровода] WHERE substr([uzel1], 1, 2) = 'ЦП'"),
              kPieces - 1);

    const TrelkRun chain = run({"-Tn", "-25", "-dross", "-dross_yes"});
    EXPECT_EQ(chain.exitStatus, 0) << chain.output;
    EXPECT_FALSE(contains(chain.output, "нет сходимости")) << chain.output;
    const auto r =
        pelta::testing::runProcess(TRELK_PROGRAM, {whole, "-Tn", "-25", "-dross", "-dross_yes"},
                                   {"LC_ALL=ru_RU.UTF-8", "XDG_CONFIG_HOME=" + scheme_.file("config"),
                                    "XDG_DATA_HOME=" + scheme_.file("data")});
    ASSERT_EQ(r.exitStatus, 0) << r.output;
    // Per consumer: the heads at its inlet (m) and its resistances.
    const std::string columns =
        "SELECT [nomer], [pP], [pO], [gsop], [gsoo] FROM [Потребитель реальный] ORDER BY [nomer]";
    dao::Database a, b;
    a.open(scheme_.path());
    b.open(whole);
    dao::Recordset rsA(a), rsB(b);
    rsA.open(columns, dao::RecordsetType::Snapshot);
    rsB.open(columns, dao::RecordsetType::Snapshot);
    int compared = 0;
    for (; !rsA.isEOF() && !rsB.isEOF(); rsA.moveNext(), rsB.moveNext(), ++compared) {
        SCOPED_TRACE(rsA.value(0).toText());
        EXPECT_NEAR(rsA.value(1).toDouble(), rsB.value(1).toDouble(), 0.01);
        EXPECT_NEAR(rsA.value(2).toDouble(), rsB.value(2).toDouble(), 0.01);
        for (int column : {3, 4})
            EXPECT_NEAR(rsA.value(column).toDouble(), rsB.value(column).toDouble(),
                        1e-3 * std::fabs(rsB.value(column).toDouble()));
    }
    EXPECT_TRUE(rsA.isEOF() && rsB.isEOF());
    EXPECT_GT(compared, 0);
}

// Input the engine cannot take as it stands gets a line naming its row; the
// physically impossible (a graph whose supply is not above its return, a
// negative length, an infinite load, a node key given twice) refuse their
// fragment, and a run that computes no fragment keeps the last results.
TEST_F(RunSafety, ImpossibleInputIsNamedAndRefusesItsFragment) {
    const std::string graph = "[TN_График нормативных температур]";
    const std::string rows = "[TG_Развернутый температурный график]";
    const std::string firstNode = "(SELECT MIN([nomer]) FROM [Узел] WHERE ifnull([uzel_p], '') = '')";
    const std::string firstConsumer = "(SELECT MIN([nomer]) FROM [Потребитель реальный])";
    struct Case {
        const char* what;
        std::vector<std::string> edits;
        std::string line;
        int exitStatus; // -1: not checked
    };
    const Case cases[] = {
        {"graph supply not above its return",
         {"UPDATE " + graph + " SET [t2_r] = [t1_r]"},
         "Таблица TN_График нормативных температур, запись kod_ist 1: расчетная температура в подающем "
         "трубопроводе",
         1},
        {"graph row supply not above its return",
         {"UPDATE " + rows + " SET [t2] = [t1] WHERE [kod_tg] = 1 AND [tn] = -25"},
         "Таблица TG_Развернутый температурный график, запись kod_tg 1 tn -25: температура в подающем "
         "трубопроводе",
         1},
        {"graph row supply below the outdoor temperature",
         {"UPDATE " + rows + " SET [t1] = 5, [t2] = 0 WHERE [kod_tg] = 1 AND [tn] = 8"},
         "запись kod_tg 1 tn 8: температура в подающем трубопроводе 5 ниже температуры наружного воздуха\n",
         0},
        {"graph given twice",
         {"CREATE TEMP TABLE [copy] AS SELECT * FROM " + graph,
          "INSERT INTO " + graph + " SELECT * FROM [copy]"},
         "Таблица TN_График нормативных температур, запись kod_ist 1: второй график источника, берется "
         "последний\n",
         0},
        {"graph row given twice",
         {"CREATE TEMP TABLE [copy] AS SELECT * FROM " + rows + " WHERE [kod_tg] = 1 AND [tn] = -25",
          "INSERT INTO " + rows + " SELECT * FROM [copy]"},
         "запись kod_tg 1 tn -25: вторая запись для той же температуры, берется последняя\n",
         0},
        {"node key given twice",
         {"CREATE TEMP TABLE [copy] AS SELECT * FROM [Узел] WHERE [nomer] = " + firstNode,
          "UPDATE [copy] SET [nomer] = (SELECT MAX([nomer]) + 1 FROM [Узел])",
          "INSERT INTO [Узел] SELECT * FROM [copy]"},
         "уже задан записью nomer",
         1},
        {"consumer given twice",
         {"CREATE TEMP TABLE [copy] AS SELECT * FROM [Потребитель реальный] WHERE [nomer] = " + firstConsumer,
          "UPDATE [copy] SET [nomer] = (SELECT MAX([nomer]) + 1 FROM [Потребитель реальный])",
          "INSERT INTO [Потребитель реальный] SELECT * FROM [copy]"},
         "уже задан записью nomer",
         1},
        {"negative length",
         {"UPDATE [Участок теплопровода] SET [dlina] = -5 WHERE [nomer] = 2"},
         "Таблица Участок теплопровода, запись nomer 2: длина -5 отрицательна, участок не строится, фрагмент "
         "не рассчитывается\n",
         1},
        {"negative local resistance",
         {"UPDATE [Участок теплопровода] SET [mestnoe] = -1 WHERE [nomer] = 2"},
         "Таблица Участок теплопровода, запись nomer 2: местное сопротивление -1 отрицательно\n",
         0},
        {"negative load",
         {"UPDATE [Потребитель реальный] SET [otopln] = -1 WHERE [nomer] = " + firstConsumer},
         ": нагрузка otopln отрицательна\n",
         -1},
        {"infinite load",
         {"UPDATE [Потребитель реальный] SET [otopln] = 9e999 WHERE [nomer] = " + firstConsumer},
         ": нагрузка otopln не конечна, фрагмент не рассчитывается\n",
         1},
        {"impossibly large load",
         {"UPDATE [Потребитель реальный] SET [otoplz] = 1e300 WHERE [nomer] = " + firstConsumer},
         ": нагрузка otoplz 1e+300 больше 10000 Гкал/ч, фрагмент не рассчитывается\n",
         1},
        {"roughness above the diameter",
         {"UPDATE [Участок теплопровода] SET [scher] = 1e300 WHERE [nomer] = 2"},
         "Таблица Участок теплопровода, запись nomer 2: шероховатость 1e+300 больше внутреннего диаметра ",
         1},
        {"negative roughness",
         {"UPDATE [Участок теплопровода] SET [scher] = -0.5 WHERE [nomer] = 2"},
         "Таблица Участок теплопровода, запись nomer 2: шероховатость -0.5 отрицательна, участок не "
         "строится, "
         "фрагмент не рассчитывается\n",
         1},
        {"negative pipe count",
         {"UPDATE [Участок теплопровода] SET [truba] = -3 WHERE [nomer] = 2"},
         "Таблица Участок теплопровода, запись nomer 2: число труб -3 отрицательно, участок не строится, "
         "фрагмент не рассчитывается\n",
         1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        ASSERT_EQ(run({"-Tn", "-25", "-dross", "-dross_yes"}).exitStatus, 0);
        const TrelkRun plain = run({"-Tn", "-25"});
        ASSERT_EQ(plain.exitStatus, 0) << plain.output;
        EXPECT_FALSE(contains(plain.output, c.line)) << plain.output;
        const std::string results = resultsText(scheme_.path());
        {
            dao::Database db;
            db.open(scheme_.path());
            for (const std::string& edit : c.edits)
                db.execute(edit);
        }
        const TrelkRun r = run({"-Tn", "-25"});
        EXPECT_TRUE(contains(r.output, c.line)) << r.output;
        if (c.exitStatus >= 0)
            EXPECT_EQ(r.exitStatus, c.exitStatus) << r.output;
        if (c.exitStatus == 1) {
            EXPECT_TRUE(contains(r.output, "Ни один фрагмент сети не рассчитывается")) << r.output;
            EXPECT_TRUE(resultsText(scheme_.path()) == results);
        }
        // The throttling run reads the same input and checks it the same way.
        const std::string inputs = inputsText(scheme_.path());
        const TrelkRun throttling = run({"-Tn", "-25", "-dross", "-dross_yes"});
        EXPECT_TRUE(contains(throttling.output, c.line)) << throttling.output;
        if (c.exitStatus == 1) {
            EXPECT_EQ(throttling.exitStatus, 1) << throttling.output;
            EXPECT_TRUE(inputsText(scheme_.path()) == inputs);
        }
    }
}

// A run killed at any moment leaves the last results or, killed after its
// commit, its own whole results: the recreation of the tables and every row
// are one transaction, which the next open rolls back.
TEST(RunSafetyWhenKilled, TheLastResultsStay) {
    SchemeFixture scheme;
    scheme.db().close();
    std::filesystem::remove(scheme.path());
    netgen::Options options;
    options.consumers = 3000;
    options.seed = 3;
    const std::string programDir = PELTA_PROGRAM_DIR;
    netgen::writeSchemeDatabase(programDir + "/Основная.mdb", scheme.path(),
                                netgen::generateNetwork(options, netgen::loadReferenceData(programDir)));
    const std::vector<std::string> env = {"LC_ALL=ru_RU.UTF-8", "XDG_CONFIG_HOME=" + scheme.file("config")};
    ASSERT_EQ(
        pelta::testing::runProcess(TRELK_PROGRAM, {scheme.path(), "-Tn", "-25", "-dross"}, env).exitStatus,
        0);
    std::string before = resultsText(scheme.path());
    // What a run that is not killed leaves: a kill that lands after the commit,
    // while the process closes, finds these.
    const std::string finished = scheme.file("finished.mdb");
    std::filesystem::copy_file(scheme.path(), finished);
    ASSERT_EQ(pelta::testing::runProcess(TRELK_PROGRAM, {finished, "-Tn", "-20", "-dross"}, env).exitStatus,
              0);
    const std::string completed = resultsText(finished);
    int killed = 0;
    for (const char* after : {"0.3", "1", "2"}) {
        SCOPED_TRACE(after);
        const auto r = pelta::testing::runProcess("/bin/sh",
                                                  {"-c",
                                                   std::string("\"$0\" \"$@\" >/dev/null & sleep ") + after +
                                                       "; kill -9 $! 2>/dev/null; wait $!; echo status $?",
                                                   TRELK_PROGRAM, scheme.path(), "-Tn", "-20", "-dross"},
                                                  env);
        // 137: the signal ended it; a run that had ended first gives its own code.
        if (!contains(r.output, "status 137")) {
            before = resultsText(scheme.path()); // the run ended first
            continue;
        }
        ++killed;
        const std::string now = resultsText(scheme.path());
        EXPECT_TRUE(now == before || now == completed);
        before = now;
    }
    EXPECT_GT(killed, 0);
}

// A disk that fills while the results are written (here the process's file
// size limit, which fails the writes alike): the run fails with a line, rolls
// back, and the file alone, without a journal, is whole and as it was.
TEST(RunSafetyOnAFullDisk, AFailedWriteRollsBackAndLeavesNoJournal) {
    SchemeFixture scheme;
    scheme.db().close();
    std::filesystem::remove(scheme.path());
    netgen::Options options;
    options.consumers = 3000; // results well past SQLite's page cache: pages spill before the commit
    options.seed = 3;
    const std::string programDir = PELTA_PROGRAM_DIR;
    netgen::writeSchemeDatabase(programDir + "/Основная.mdb", scheme.path(),
                                netgen::generateNetwork(options, netgen::loadReferenceData(programDir)));
    const std::string before = inputsText(scheme.path()) + resultsText(scheme.path());
    // 512-byte blocks: room for the recreated tables and part of the rows.
    const auto limit = std::filesystem::file_size(scheme.path()) / 512 + 3000;
    const auto r = pelta::testing::runProcess(
        "/bin/sh",
        {"-c", "trap '' XFSZ; ulimit -f " + std::to_string(limit) + "; exec \"$0\" \"$@\"", TRELK_PROGRAM,
         scheme.path(), "-Tn", "-25"},
        {"LC_ALL=ru_RU.UTF-8", "XDG_CONFIG_HOME=" + scheme.file("config")});
    EXPECT_EQ(r.exitStatus, 1) << r.output;
    EXPECT_TRUE(contains(r.output, "Ошибка записи")) << r.output;
    EXPECT_FALSE(std::filesystem::exists(scheme.path() + "-journal"));
    // The file alone, as a copy without its journal would be.
    const std::string copy = scheme.file("copy.mdb");
    std::filesystem::copy_file(scheme.path(), copy);
    EXPECT_TRUE(inputsText(copy) + resultsText(copy) == before);
    sqlite3* raw = nullptr;
    ASSERT_EQ(sqlite3_open_v2(copy.c_str(), &raw, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    // The pages alone: the text columns' collation only has to exist.
    standInCollation(raw);
    sqlite3_stmt* check = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(raw, "PRAGMA quick_check", -1, &check, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_step(check), SQLITE_ROW);
    EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(check, 0)), "ok");
    sqlite3_finalize(check);
    sqlite3_close(raw);
}

} // namespace
} // namespace pelta::engine::testing
