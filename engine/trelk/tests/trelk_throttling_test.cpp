// trelk's throttling-device sizing as a process: a -dross -dross_yes run sizes
// the orifices and elevator nozzles of the consumers marked for it from the
// heads the run wrote into PT_OUT, writes DR_OUT and stores the sizes in the
// "Диафрагма" and "Элеватор" rows; without -dross_yes, or when the database
// refuses a write, nothing of it stays.

#include "engine/entry/tests/schemenetworks.h"
#include "engine/trelk/tests/trelkrun.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cmath>
#include <string>
#include <vector>

namespace pelta::engine::testing {
namespace {

constexpr const char* kPassDone = "\n\n Произведен расчет дроссельных органов\n";
constexpr double kOrificeHeatingLoss = 4.0;  // a7 of the orifice consumer, m
constexpr double kElevatorHeatingLoss = 1.5; // a7 of the elevator consumer, m
constexpr double kMixing = 2.2;              // uf of the elevator consumer

std::string textOf(const std::string& path, const std::string& sql) {
    dao::Database db;
    db.open(path);
    dao::Recordset rs(db);
    rs.open(sql, dao::RecordsetType::Snapshot);
    return rs.isEOF() || rs.value(0).isNullish() ? std::string() : rs.value(0).toText();
}

// A consumer of 1 Gcal/h of dependent heating at node `uzel` on heat-substation
// scheme "1", marked for the sizing (pr_avar_TP "Ш") at stage "1".
void addSizedConsumer(SchemeFixture& scheme, const std::string& uzel, double heatingLoss, double mixing) {
    scheme.section("A", uzel);
    addRealConsumer(scheme, uzel);
    scheme.db().execute("UPDATE [Потребитель реальный] SET [cxema] = '1', [h] = 10, [pr_shaibi] = ' ', "
                        "[pr_avar_TP] = 'Ш', [a13] = '1', [a7] = ?, [uf] = ?, [a14] = 3, [a15] = 3 "
                        "WHERE [uzel] = ?",
                        dao::Params{heatingLoss, mixing, uzel});
}

// Source И (heads 60 and 20 m above its ground) and node A; consumers К (an
// orifice on the heating inlet of its substation), Э (an elevator) and Р
// (marked, but without the heating system's loss), each 1 Gcal/h.
void buildSizingNetwork(SchemeFixture& scheme) {
    scheme.source("И", 100.0).node("A", 100.0).fixedHead("И", 60.0, 20.0);
    scheme.section("И", "A");
    addSizedConsumer(scheme, "К", kOrificeHeatingLoss, 0.0);
    addSizedConsumer(scheme, "Э", kElevatorHeatingLoss, kMixing);
    addSizedConsumer(scheme, "Р", 0.0, 0.0);
    // The heating orifice of К: between nodes 1 and 3 on the supply pipe of
    // scheme 1, where the scheme places equipment 1 (the heating inlet).
    scheme.row("Диафрагма", {{"kod_p", "1"},
                             {"uzel_p", "К"},
                             {"pr_p", " "},
                             {"kod1", "1"},
                             {"uzel1", "1"},
                             {"pr1", "П"},
                             {"kod2", "1"},
                             {"uzel2", "3"},
                             {"pr2", "П"},
                             {"name_home", "Д"},
                             {"dru_home", 99.0},
                             {"kol_home", 2}});
    scheme.row("Элеватор", {{"kod_p", "1"},
                            {"uzel_p", "Э"},
                            {"pr_p", " "},
                            {"kod1", "1"},
                            {"uzel1", "4"},
                            {"pr1", "П"},
                            {"kod2", "1"},
                            {"uzel2", "2"},
                            {"pr2", "О"},
                            {"pr_elevat", "Р"}, // "Разрешено"
                            {"du_elevat", 99.0},
                            {"a5", 1}});
}

// A trigger that makes the database refuse every change of `table`'s rows.
void refuseUpdates(SchemeFixture& scheme, const std::string& table) {
    scheme.db().close();
    sqlite3* handle = nullptr;
    ASSERT_EQ(sqlite3_open(scheme.path().c_str(), &handle), SQLITE_OK);
    const std::string sql = "CREATE TRIGGER refuse BEFORE UPDATE ON \"" + table +
                            "\" BEGIN SELECT RAISE(ABORT, 'database or disk is full'); END";
    EXPECT_EQ(sqlite3_exec(handle, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK)
        << sqlite3_errmsg(handle);
    sqlite3_close(handle);
}

struct ElementRows {
    double dru_home, kol_home, du_elevat, a5;
};

ElementRows elementRows(const std::string& path) {
    return {resultValue(path, "SELECT [dru_home] FROM [Диафрагма] WHERE [uzel_p] = 'К'"),
            resultValue(path, "SELECT [kol_home] FROM [Диафрагма] WHERE [uzel_p] = 'К'"),
            resultValue(path, "SELECT [du_elevat] FROM [Элеватор] WHERE [uzel_p] = 'Э'"),
            resultValue(path, "SELECT [a5] FROM [Элеватор] WHERE [uzel_p] = 'Э'")};
}

void expectElementRowsAsBuilt(const std::string& path) {
    const ElementRows rows = elementRows(path);
    EXPECT_EQ(rows.dru_home, 99.0);
    EXPECT_EQ(rows.kol_home, 2.0);
    EXPECT_EQ(rows.du_elevat, 99.0);
    EXPECT_EQ(rows.a5, 1.0);
}

// A PT_OUT value of consumer `uzel`.
double consumerHead(const std::string& path, const char* column, const char* uzel) {
    return resultValue(path, std::string("SELECT [") + column +
                                 "] FROM [PT_OUT] WHERE [kod] = '1' AND [uzel] = '" + uzel + "'");
}

double drOut(const std::string& path, const char* column, const char* uzel) {
    return resultValue(path, std::string("SELECT [") + column +
                                 "] FROM [DR_OUT] WHERE [kod] = '1' AND [uzel] = '" + uzel + "'");
}

// Equal to the 7 significant digits the tables keep.
void expectStored(double stored, double computed) {
    EXPECT_NEAR(stored, computed, std::fabs(computed) * 1e-6) << "computed " << computed;
}

TEST(TrelkThrottling, OrificeAndNozzleAgreeWithTheHandComputationAndAreStoredBack) {
    SchemeFixture scheme;
    buildSizingNetwork(scheme);
    const TrelkRun r = runTrelk(scheme, {"-Tn", "-20", "-dross", "-dross_yes"});
    EXPECT_EQ(r.exitStatus, 0) << r.output;
    EXPECT_TRUE(r.output.find(kPassDone) != std::string::npos) << r.output;
    const std::string& path = scheme.path();

    // Р is refused for its missing heating loss, with its kod in a field of 5
    // and its node in a field of 25 characters, and gets no DR_OUT row.
    EXPECT_NE(
        r.output.find("\n Не заданы потери напора в отопительной системе или отопительном подогревателе "
                      "потребителя [1     Р                        ]. Расчет не выдолняется"),
        std::string::npos)
        << r.output;
    EXPECT_EQ(resultValue(path, "SELECT COUNT(*) FROM [DR_OUT]"), 2.0);
    EXPECT_EQ(resultValue(path, "SELECT COUNT(*) FROM [DR_OUT] WHERE [uzel] = 'Р'"), 0.0);

    // К: the heads the throttling run left in PT_OUT. Its return head is above
    // the building (10 m) plus 5 m, so no back-pressure orifice; it has no
    // elevator, so its heating orifice takes what the heating system leaves of
    // the available head: E = (a21 - a22) - a7, and one orifice of
    // d = 10 * sqrt(G / sqrt(E)) mm at the heating flow G.
    const double g = consumerHead(path, "a4", "К");
    const double a21 = consumerHead(path, "a21", "К");
    const double a22 = consumerHead(path, "a22", "К");
    EXPECT_NEAR(g, 12.5, 1e-6);
    ASSERT_GT(a22, 15.0);
    const double e = a21 - a22 - kOrificeHeatingLoss;
    const double orifice = 10.0 * std::sqrt(g / std::sqrt(e));
    EXPECT_GT(orifice, 3.0); // above the smallest orifice: not limited
    expectStored(drOut(path, "b4", "К"), a21);
    expectStored(drOut(path, "b5", "К"), a22);
    expectStored(drOut(path, "b21", "К"), orifice);
    expectStored(drOut(path, "b22", "К"), e);
    expectStored(drOut(path, "b23", "К"), g);
    EXPECT_EQ(textOf(path, "SELECT [cxema] FROM [DR_OUT] WHERE [uzel] = 'К'"), "Зав.СО");
    // The largest pipe section at the consumer's supply and return nodes.
    EXPECT_EQ(drOut(path, "diam_P", "К"), 200.0);
    EXPECT_EQ(drOut(path, "diam_O", "К"), 200.0);

    // Э: its elevator nozzle takes the whole available head Y = a21 - a22:
    // dn = 9.6 * sqrt(G / sqrt(Y)) mm; the throat 8.5 * sqrt(G (1 + u) / sqrt(a7))
    // mm selects the elevator number (over 47 and up to 59 mm: number 7).
    const double ge = consumerHead(path, "a4", "Э");
    const double y = consumerHead(path, "a21", "Э") - consumerHead(path, "a22", "Э");
    const double nozzle = 9.6 * std::sqrt(ge / std::sqrt(y));
    const double throat = 8.5 * std::sqrt(ge * (1.0 + kMixing) / std::sqrt(kElevatorHeatingLoss));
    ASSERT_GT(throat, 47.0);
    ASSERT_LE(throat, 59.0);
    // The heating system's loss through the elevator, 1.4 (u + 1)^2 a7, fits in the available head.
    ASSERT_GT(y, 1.4 * (kMixing + 1.0) * (kMixing + 1.0) * kElevatorHeatingLoss);
    expectStored(drOut(path, "b7", "Э"), nozzle);
    expectStored(drOut(path, "b8", "Э"), y);
    expectStored(drOut(path, "b9", "Э"), ge);
    EXPECT_EQ(drOut(path, "b10", "Э"), 1.0); // the number on record
    EXPECT_EQ(drOut(path, "b11", "Э"), 7.0);

    // The sizes went back into the element rows: one orifice of the heating
    // orifice's diameter, the nozzle and the elevator number.
    const ElementRows rows = elementRows(path);
    expectStored(rows.dru_home, orifice);
    EXPECT_EQ(rows.kol_home, 1.0);
    expectStored(rows.du_elevat, nozzle);
    EXPECT_EQ(rows.a5, 7.0);
}

// The elevator's mode: "Разрешено" lets the run store the nozzle it sized,
// "Запрещено" keeps the nozzle and the number on record, stored as the page
// stores it ("У") or as older files hold it ("З"). DR_OUT reports the sizing
// either way, and the orifice of К is stored whatever the elevator's mode.
TEST(TrelkThrottling, AForbiddenNozzleKeepsItsDiameterInEitherAlphabet) {
    struct Case {
        const char* mode;
        bool resized;
    };
    for (const Case& c : {Case{"Р", true}, Case{"У", false}, Case{"З", false}}) {
        SCOPED_TRACE(c.mode);
        SchemeFixture scheme;
        buildSizingNetwork(scheme);
        scheme.db().execute("UPDATE [Элеватор] SET [pr_elevat] = ?", dao::Params{std::string(c.mode)});
        const TrelkRun r = runTrelk(scheme, {"-Tn", "-20", "-dross", "-dross_yes"});
        EXPECT_EQ(r.exitStatus, 0) << r.output;
        const std::string& path = scheme.path();
        // dn = 9.6 * sqrt(G / sqrt(Y)) mm at the heating flow G and the available head Y.
        const double g = consumerHead(path, "a4", "Э");
        const double y = consumerHead(path, "a21", "Э") - consumerHead(path, "a22", "Э");
        const double nozzle = 9.6 * std::sqrt(g / std::sqrt(y));
        expectStored(drOut(path, "b7", "Э"), nozzle);
        const ElementRows rows = elementRows(path);
        if (c.resized) {
            expectStored(rows.du_elevat, nozzle);
            EXPECT_EQ(rows.a5, 7.0);
        } else {
            EXPECT_EQ(rows.du_elevat, 99.0);
            EXPECT_EQ(rows.a5, 1.0);
        }
        EXPECT_EQ(rows.kol_home, 1.0);
        EXPECT_EQ(textOf(path, "SELECT [pr_elevat] FROM [Элеватор] WHERE [uzel_p] = 'Э'"), c.mode);
    }
}

// Each DR_OUT row carries its own consumer's otv (as "balans") and loads,
// the contractual ones with -is_dop, whether the pass takes the rows the run
// loaded or reads the table again (after -save_uf_new stored uf). The two
// consumers stand in the table in the other order than their keys.
TEST(TrelkThrottling, DrOutRowsCarryTheirOwnConsumersOtvAndLoads) {
    struct Case {
        std::vector<std::string> extra;
        bool contractual;
    };
    const Case cases[] = {{{}, false}, {{"-is_dop"}, true}, {{"-is_dop", "-save_uf_new"}, true}};
    const std::pair<const char*, double> consumers[] = {{"Э", 0.5}, {"К", 0.25}}; // uzel, f_kondiz
    for (const Case& c : cases) {
        SCOPED_TRACE(c.extra.empty() ? "base loads" : c.extra.back());
        SchemeFixture scheme;
        scheme.source("И", 100.0).node("A", 100.0).fixedHead("И", 60.0, 20.0);
        scheme.section("И", "A");
        for (const auto& [uzel, f_kondiz] : consumers) {
            addSizedConsumer(scheme, uzel, kOrificeHeatingLoss, 0.0);
            scheme.db().execute("UPDATE [Потребитель реальный] SET [otv] = ?, [f_otoplz] = 1, [f_kondiz] = ? "
                                "WHERE [uzel] = ?",
                                dao::Params{std::string("Служба ") + uzel, f_kondiz, uzel});
        }
        std::vector<std::string> options = {"-Tn", "-20", "-dross", "-dross_yes"};
        options.insert(options.end(), c.extra.begin(), c.extra.end());
        const TrelkRun r = runTrelk(scheme, options);
        EXPECT_EQ(r.exitStatus, 0) << r.output;
        EXPECT_EQ(resultValue(scheme.path(), "SELECT COUNT(*) FROM [DR_OUT]"), 2.0);
        for (const auto& [uzel, f_kondiz] : consumers) {
            SCOPED_TRACE(uzel);
            EXPECT_EQ(textOf(scheme.path(),
                             std::string("SELECT [balans] FROM [DR_OUT] WHERE [uzel] = '") + uzel + "'"),
                      std::string("Служба ") + uzel);
            EXPECT_EQ(drOut(scheme.path(), "otoplz", uzel), 1.0);
            EXPECT_EQ(drOut(scheme.path(), "kondiz", uzel), c.contractual ? f_kondiz : 0.0);
        }
    }
}

TEST(TrelkThrottling, WithoutStoringNothingIsSized) {
    SchemeFixture scheme;
    buildSizingNetwork(scheme);
    const TrelkRun r = runTrelk(scheme, {"-Tn", "-20", "-dross"});
    EXPECT_EQ(r.exitStatus, 0) << r.output;
    EXPECT_EQ(r.output.find(kPassDone), std::string::npos) << r.output;
    EXPECT_EQ(resultValue(scheme.path(), "SELECT COUNT(*) FROM [DR_OUT]"), 0.0);
    EXPECT_EQ(resultValue(scheme.path(), "SELECT COUNT(*) FROM [PT_OUT]"), 3.0);
    expectElementRowsAsBuilt(scheme.path());
}

TEST(TrelkThrottling, OnlyAThrottlingRunRecreatesDrOut) {
    SchemeFixture scheme;
    buildSizingNetwork(scheme);
    const auto drOutRows = [&] { return resultValue(scheme.path(), "SELECT COUNT(*) FROM [DR_OUT]"); };
    runTrelk(scheme, {"-Tn", "-20", "-dross", "-dross_yes"});
    EXPECT_EQ(drOutRows(), 2.0);
    // A regime run keeps the rows of the last throttling run; a throttling run
    // without -dross_yes starts them anew and sizes nothing.
    runTrelk(scheme, {"-Tn", "-20"});
    EXPECT_EQ(drOutRows(), 2.0);
    runTrelk(scheme, {"-Tn", "-20", "-dross"});
    EXPECT_EQ(drOutRows(), 0.0);
}

TEST(TrelkThrottling, WithoutAnOrificeTableTheDrOutRowsStayAndThePassEndsSilently) {
    SchemeFixture scheme;
    buildSizingNetwork(scheme);
    scheme.db().execute("DROP TABLE [Диафрагма]");
    const TrelkRun r = runTrelk(scheme, {"-Tn", "-20", "-dross", "-dross_yes"});
    EXPECT_EQ(r.exitStatus, 0) << r.output;
    EXPECT_EQ(r.output.find(kPassDone), std::string::npos) << r.output;
    EXPECT_EQ(resultValue(scheme.path(), "SELECT COUNT(*) FROM [DR_OUT]"), 2.0);
    // Nor are the elevators, which come after the orifices, stored.
    EXPECT_EQ(resultValue(scheme.path(), "SELECT [du_elevat] FROM [Элеватор] WHERE [uzel_p] = 'Э'"), 99.0);
}

TEST(TrelkThrottling, TheDemoNetworkHasConsumersSized) {
    const std::string demo = demoNetworkPath();
    if (demo.empty())
        GTEST_SKIP() << "no demo network";
    SchemeFixture scheme;
    copyNetworkInto(scheme, demo);
    const TrelkRun r = runTrelk(scheme, {"-Tn", "-25", "-dross", "-dross_yes"});
    EXPECT_EQ(r.exitStatus, 0) << r.output;
    EXPECT_NE(r.output.find(kPassDone), std::string::npos) << r.output;
    const std::string& path = scheme.path();
    // Rows only for consumers marked for the sizing, and some of them.
    EXPECT_GT(resultValue(path, "SELECT COUNT(*) FROM [DR_OUT]"), 0.0);
    EXPECT_EQ(
        resultValue(path,
                    "SELECT COUNT(*) FROM [DR_OUT] d WHERE NOT EXISTS (SELECT 1 FROM [Потребитель "
                    "реальный] c WHERE c.[kod] = d.[kod] AND c.[uzel] = d.[uzel] AND c.[pr_avar_TP] = 'Ш')"),
        0.0);
    // Each sized elevator's row holds its nozzle.
    EXPECT_EQ(resultValue(path,
                          "SELECT COUNT(*) FROM [Элеватор] e JOIN [DR_OUT] d ON d.[kod] = e.[kod_p] AND "
                          "d.[uzel] = e.[uzel_p] WHERE ABS(e.[du_elevat] - d.[b7]) > 1e-6 * d.[b7]"),
              0.0);
}

TEST(TrelkThrottling, ARefusedWriteLeavesEveryTableAsItWas) {
    for (const char* table : {"Диафрагма", "Элеватор"}) {
        SCOPED_TRACE(table);
        SchemeFixture scheme;
        buildSizingNetwork(scheme);
        // The database refuses to change the element table, as a full disk would.
        refuseUpdates(scheme, table);
        const TrelkRun r = runTrelk(scheme, {"-Tn", "-20", "-dross", "-dross_yes"});
        EXPECT_NE(r.exitStatus, 0) << r.output;
        EXPECT_NE(r.output.find(std::string("Ошибка записи таблицы ") + table), std::string::npos)
            << r.output;
        EXPECT_EQ(r.output.find(kPassDone), std::string::npos) << r.output;
        // The result tables stay as they were (the template has none), the
        // consumers keep no computed resistance, the element rows keep their values.
        dao::Database db;
        db.open(scheme.path());
        for (const char* result : {"DR_OUT", "PT_OUT", "US_OUT"})
            EXPECT_FALSE(db.tableExists(result)) << result;
        db.close();
        EXPECT_FALSE(contains(r.output, "Входной файл модифицирован")) << r.output;
        EXPECT_EQ(resultValue(scheme.path(), "SELECT COUNT(*) FROM [Потребитель реальный] WHERE [gsz] > 0"),
                  0.0);
        expectElementRowsAsBuilt(scheme.path());
    }
}

} // namespace
} // namespace pelta::engine::testing
