#include "engine/calc/characteristics/pipeheatloss.h"
#include "engine/calc/tests/characteristicfixture.h"
#include "engine/calc/tests/networkfixture.h"
#include "engine/lookups/tests/normrows.h"
#include "engine/results/consumerrequirements.h"
#include "engine/results/recordcolumns.h"
#include "engine/results/regimeresultwriter.h"
#include "engine/results/tests/resultdatabase.h"
#include "engine/run/engineexit.h"
#include "engine/run/runcontext.h"
#include "engine/run/workerpool.h"
#include "platform/dao/recordset.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

using namespace pelta::engine;
using pelta::engine::testing::readRows;
using pelta::engine::testing::StoredRow;
using pelta::engine::testing::StoredValue;
using pelta::engine::testing::TestNetwork;

namespace {

// Relative agreement to 6 significant digits.
void expectSixDigits(const StoredRow& row, const std::string& column, double expected) {
    const auto it = row.find(column);
    ASSERT_NE(it, row.end()) << column;
    ASSERT_FALSE(it->second.isNull) << column << " is Null, expected " << expected;
    const double actual = it->second.number;
    EXPECT_LE(std::fabs(actual - expected), 1e-6 * std::fabs(expected))
        << column << ": expected " << expected << ", stored " << actual << ", difference "
        << actual - expected;
}

const StoredRow* rowWith(const std::vector<StoredRow>& rows, const std::string& column,
                         const std::string& text) {
    for (const StoredRow& r : rows)
        if (r.at(column).text == text)
            return &r;
    return nullptr;
}

struct PipeData {
    double length, diameter, pipes, roughness, localSum, localShare;
};

// A scheme database with recreated result tables, a network and its element rows.
class WriterTest : public pelta::engine::testing::ResultDatabaseTest {
protected:
    // A branch of `kind` from `a` to `b` with its element row (record number `nomer`).
    NetBranch& element(int kind, const std::string& a, const std::string& b, double s, int nomer,
                       ElementResultRecord r = {}) {
        NetBranch& br = net.branch(kind, a, b, s);
        br.recordNumber = nomer;
        r.nomer = nomer;
        r.kod1 = r.kod2 = "1";
        r.uzel1 = a;
        r.uzel2 = b;
        rows.add(kind, r);
        return br;
    }

    NetBranch& pipe(const std::string& a, const std::string& b, double s, int nomer, const PipeData& data) {
        ElementResultRecord r;
        r.dlina = data.length;
        r.diametr = data.diameter;
        r.truba = data.pipes;
        r.scher = data.roughness;
        r.mestnoe = data.localSum;
        r.dolja = data.localShare;
        pipes[nomer] = data;
        return element(kBranchPipeSection, a, b, s, nomer, r);
    }

    // A -> B, 5 t/h drawn at B, solved.
    void solveOnePipe() {
        NetNode& a = net.node("A");
        net.node("B").extFlow = 5.0;
        net.fixHead(a, 50.0);
        pipe("A", "B", 0.01, 1, {100.0, 100.0, 1.0, 0.5, 0.0, 0.0});
        solve(a);
    }

    // N0 -> N1 -> ... -> N`sections`, 0.01 t/h drawn at each node but N0, solved.
    void solveChain(int sections) {
        NetNode& first = net.node("N0");
        net.fixHead(first, 80.0);
        for (int i = 1; i <= sections; ++i) {
            net.node("N" + std::to_string(i)).extFlow = 0.01;
            pipe("N" + std::to_string(i - 1), "N" + std::to_string(i), 1e-4, i,
                 {50.0, 150.0, 1.0, 0.5, 0.0, 0.0});
        }
        solve(first);
    }

    RegimeWriterInputs inputs() {
        RegimeWriterInputs in;
        in.network = &net.net;
        in.elementRows = &rows;
        return in;
    }

    void solve(NetNode& start) {
        HydraulicOptions tight;
        tight.eps = 1e-10;
        ASSERT_EQ(net.solve(start, tight).lastErrorCode, 0);
    }

    // Solves the fragment of `start` and writes it and the unsolved rest.
    void solveAndWrite(NetNode& start) {
        solve(start);
        RegimeResultWriter writer(run, db, inputs());
        writer.writeFragment(FragmentSolution{net.x.data()});
        writer.writeUnsolved();
        writer.commit();
    }

    TestNetwork net;
    ElementRowTable rows;
    std::map<int, PipeData> pipes;
};

// The UT_OUT values of a solved section, computed here from the formulas.
void expectPipeRow(const StoredRow& row, const PipeData& p, double s, double g, double h1, double h2,
                   const NetNode& downstream) {
    const double n = p.pipes >= 1 ? p.pipes : 1;
    const double d = p.diameter;
    expectSixDigits(row, "a7", p.length);
    expectSixDigits(row, "a8", d);
    expectSixDigits(row, "a9", n * d * d * p.length * 7.85e-7);
    const double velocity = std::fabs(g) * 353.86 / (d * d) / n;
    expectSixDigits(row, "a10", velocity);
    expectSixDigits(row, "a11", p.length / velocity / 3600.0);
    expectSixDigits(row, "a12", s);
    expectSixDigits(row, "a13", g);
    const double k = p.roughness == 0 ? 0.5 : p.roughness;
    const double lg = std::log10(3.715 * std::floor(d) / k);
    const double lambda = 0.25 / (lg * lg);
    const double perMetre = lambda * 6949880.0 / std::pow(std::floor(d), 5) / (n * n);
    const double localResistance =
        p.localShare > 0 ? perMetre * p.localShare * p.length : perMetre * d / lambda * p.localSum * 0.001;
    const double local = localResistance * g * g;
    const double total = std::fabs(h1 - h2);
    expectSixDigits(row, "a17", total);
    expectSixDigits(row, "a16", local);
    expectSixDigits(row, "a15", total - local);
    expectSixDigits(row, "a14", (total - local) / p.length * 1000.0);
    const double downHead = g >= 0 ? h2 : h1;
    expectSixDigits(row, "a19", downHead - downstream.elevation);
    expectSixDigits(row, "a21", downHead);
}

TEST_F(WriterTest, SeriesPipesAgreeWithHandComputation) {
    // Source A (head 100 m) -> B -> C, 25 t/h drawn at C.
    NetNode& a = net.node("A", "П", 10.0);
    net.node("B", "П", 12.0);
    NetNode& c = net.node("C", "П", 15.0);
    c.extFlow = 25.0;
    net.fixHead(a, 100.0);
    pipe("A", "B", 0.002, 1, {200.0, 100.0, 1.0, 0.5, 2.0, 0.0});
    pipe("B", "C", 0.003, 2, {300.0, 150.0, 2.0, 1.0, 0.0, 0.1});
    // An island no fragment reaches.
    net.node("D", "П", 3.0);
    net.node("E", "П", 4.0);
    pipe("D", "E", 0.01, 3, {50.0, 80.0, 0.0, 0.0, 0.0, 0.0});
    solveAndWrite(a);

    // By hand: G = 25, H_B = 100 − 0.002·25² = 98.75, H_C = 98.75 − 0.003·25² = 96.875.
    const auto us = readRows(path, "US_OUT");
    ASSERT_EQ(us.size(), 5u);
    expectSixDigits(*rowWith(us, "uzel", "A"), "pih", 90.0);
    expectSixDigits(*rowWith(us, "uzel", "B"), "pih", 98.75 - 12.0);
    expectSixDigits(*rowWith(us, "uzel", "C"), "pih", 96.875 - 15.0);
    EXPECT_EQ(rowWith(us, "uzel", "A")->at("pr").text, "П");
    // Unsolved nodes: key only.
    EXPECT_TRUE(rowWith(us, "uzel", "D")->at("pih").isNull);

    const auto ut = readRows(path, "UT_OUT");
    ASSERT_EQ(ut.size(), 3u);
    const NetNode& b = *net.net.FindNode(TestNetwork::key("B"));
    expectPipeRow(*rowWith(ut, "uzel1", "A"), pipes[1], 0.002, 25.0, 100.0, 98.75, b);
    expectPipeRow(*rowWith(ut, "uzel1", "B"), pipes[2], 0.003, 25.0, 98.75, 96.875, c);
    EXPECT_EQ(rowWith(ut, "uzel1", "A")->at("nomer_m").number, 1.0);
    // The unsolved section: geometry and volume only (one pipe for truba 0).
    const StoredRow& island = *rowWith(ut, "uzel1", "D");
    expectSixDigits(island, "a7", 50.0);
    expectSixDigits(island, "a9", 80.0 * 80.0 * 50.0 * 7.85e-7);
    EXPECT_TRUE(island.at("a13").isNull);
    EXPECT_TRUE(island.at("a10").isNull);
    EXPECT_EQ(island.at("kod_p").text, ""); // key texts keep their empty default

    const auto main = readRows(path, "MAIN_OUT");
    ASSERT_EQ(main.size(), 1u);
    EXPECT_EQ(main[0].at("Tn").number, run.options.outdoorTemperature);
    EXPECT_EQ(run.protocolText, "");
}

TEST_F(WriterTest, ElementRowsCarryKeysStateAndSolvedValues) {
    // A -gate valve-> B -check valve-> C, 10 t/h drawn at C; a switched-off valve D-E.
    NetNode& a = net.node("A", "П", 0.0);
    net.node("B", "П", 2.0);
    net.node("C", "П", 0.0).extFlow = 10.0;
    net.node("D");
    net.node("E");
    net.fixHead(a, 100.0);
    ElementResultRecord named;
    named.name = "Задвижка A";
    element(kBranchGateValve, "A", "B", 0.01, 11, named);
    element(kBranchCheckValve, "B", "C", 2.0, 12);
    named.name = "Задвижка D";
    element(kBranchGateValve, "D", "E", 0.01, 13, named).disconnected = 1;
    solveAndWrite(a);

    // By hand: G = 10, H_B = 100 − 0.01·100 = 99, H_C = 99 − 2·100 = −101.
    const auto zd = readRows(path, "ZD_OUT");
    ASSERT_EQ(zd.size(), 2u);
    const StoredRow& valve = *rowWith(zd, "uzel1", "A");
    expectSixDigits(valve, "a9", 10.0);
    expectSixDigits(valve, "a10", 100.0 - (99.0 - 2.0)); // p(A) − p(B)
    expectSixDigits(valve, "a11", 0.01);
    expectSixDigits(valve, "a13", 97.0);
    expectSixDigits(valve, "a15", 99.0);
    EXPECT_EQ(valve.at("a8").text, "Задвижка A");
    EXPECT_EQ(valve.at("pr1").text, "П");
    EXPECT_TRUE(valve.at("sos").isNull);
    const StoredRow& off = *rowWith(zd, "uzel1", "D");
    EXPECT_EQ(off.at("sos").text, "Закрыто");
    EXPECT_TRUE(off.at("a9").isNull);
    EXPECT_EQ(off.at("nomer_m").number, 13.0);

    const auto ok = readRows(path, "OK_OUT");
    ASSERT_EQ(ok.size(), 1u);
    EXPECT_EQ(ok[0].at("sost").text, "Закрыто"); // resistance above 1
    expectSixDigits(ok[0], "ras", 10.0);
}

TEST_F(WriterTest, LoopOfThreeSectionsAgreesWithHandComputation) {
    // A feeds B directly and through C; equal S: flows split as sqrt(2) : 1.
    NetNode& a = net.node("A", "П", 0.0);
    net.node("B", "П", 5.0).extFlow = 10.0;
    net.node("C", "П", 2.0);
    net.fixHead(a, 100.0);
    const PipeData data{100.0, 125.0, 1.0, 0.5, 1.0, 0.0};
    pipe("A", "B", 0.05, 1, data);
    pipe("A", "C", 0.05, 2, data);
    pipe("C", "B", 0.05, 3, data);
    solveAndWrite(a);

    const double r2 = std::sqrt(2.0);
    const double direct = 10.0 * r2 / (1.0 + r2), around = 10.0 / (1.0 + r2);
    const double hB = 100.0 - 0.05 * direct * direct, hC = 100.0 - 0.05 * around * around;
    const auto us = readRows(path, "US_OUT");
    expectSixDigits(*rowWith(us, "uzel", "B"), "pih", hB - 5.0);
    expectSixDigits(*rowWith(us, "uzel", "C"), "pih", hC - 2.0);
    const auto ut = readRows(path, "UT_OUT");
    ASSERT_EQ(ut.size(), 3u);
    const NetNode& b = *net.net.FindNode(TestNetwork::key("B"));
    const NetNode& c = *net.net.FindNode(TestNetwork::key("C"));
    for (const StoredRow& row : ut) {
        const std::string from = row.at("uzel1").text, to = row.at("uzel2").text;
        if (from == "A" && to == "B")
            expectPipeRow(row, data, 0.05, direct, 100.0, hB, b);
        else if (from == "A")
            expectPipeRow(row, data, 0.05, around, 100.0, hC, c);
        else
            expectPipeRow(row, data, 0.05, around, hC, hB, b);
    }
}

TEST_F(WriterTest, BranchesOfTheSharedAtmosphereNodeAreWrittenByTheirOwnFragment) {
    // Two fragments that meet only at the atmosphere node: A -> B -> atmosphere and
    // C -> D -> atmosphere, the branches there running from the atmosphere node.
    NetNode& a = net.node("A");
    net.node("B");
    NetNode& c = net.node("C");
    net.node("D");
    net.fixHead(a, 30.0);
    net.fixHead(c, 20.0);
    pipe("A", "B", 0.01, 1, {100.0, 100.0, 1.0, 0.5, 0.0, 0.0});
    pipe("C", "D", 0.01, 2, {100.0, 100.0, 1.0, 0.5, 0.0, 0.0});
    const std::string atmosphereKey(net.atmosphere().Key());
    for (const auto& [name, nomer] : {std::pair{"B", 3}, std::pair{"D", 4}}) {
        NetBranch* out = net.net.AddBranch(atmosphereKey, TestNetwork::key(name), true);
        out->kind = kBranchPipeSection;
        out->resistance = 0.02;
        out->recordNumber = nomer;
        ElementResultRecord r;
        r.nomer = nomer;
        r.uzel2 = name;
        r.dlina = 10.0;
        r.diametr = 50.0;
        rows.add(kBranchPipeSection, r);
    }
    std::map<int, double> flows; // by record number, as each fragment solved them
    {
        RegimeResultWriter writer(run, db, inputs());
        for (NetNode* start : {&a, &c}) {
            solve(*start);
            for (NetBranch* b : net.solver->flowBranches())
                flows[b->recordNumber] = net.x[static_cast<std::size_t>(b->flowIndex)];
            writer.writeFragment(FragmentSolution{net.x.data(), nullptr, nullptr, net.solver.get()});
        }
        writer.writeUnsolved();
        writer.commit();
    }
    const auto ut = readRows(path, "UT_OUT");
    ASSERT_EQ(ut.size(), 4u); // each section once
    for (const StoredRow& row : ut)
        expectSixDigits(row, "a13", flows.at(static_cast<int>(row.at("nomer_m").number)));
}

TEST_F(WriterTest, ValueWithoutFiniteNumberIsWrittenAsNullWithItsLine) {
    NetNode& a = net.node("A");
    net.node("B").extFlow = 5.0;
    net.fixHead(a, 50.0);
    pipe("A", "B", 0.01, 7, {120.0, 0.0, 1.0, 0.5, 0.0, 0.0}); // diameter 0: velocity has no value
    solveAndWrite(a);

    const auto ut = readRows(path, "UT_OUT");
    ASSERT_EQ(ut.size(), 1u);
    EXPECT_TRUE(ut[0].at("a10").isNull);
    expectSixDigits(ut[0], "a13", 5.0);
    expectSixDigits(ut[0], "a17", 0.01 * 25.0);
    const std::string name = branchDisplayName(BranchLink(net.net.FindNode(TestNetwork::key("A"))->incident));
    EXPECT_NE(run.protocolText.find("Значение поля a10 таблицы UT_OUT для " + name), std::string::npos)
        << run.protocolText;
}

TEST_F(WriterTest, DatabaseOpenedReadOnlyEndsTheRunNamingTheTable) {
    solveOnePipe();
    db.close();
    pelta::dao::OpenOptions readOnly;
    readOnly.readOnly = true;
    db.open(path, readOnly);
    try {
        RegimeResultWriter writer(run, db, inputs());
        writer.writeFragment(FragmentSolution{net.x.data()});
        writer.commit();
        FAIL() << "written into a read-only database";
    } catch (const EngineExit& e) {
        EXPECT_NE(e.exitCode, 0);
        EXPECT_NE(e.message.find("US_OUT"), std::string::npos) << e.message;
    }
    for (const char* table : {"US_OUT", "UT_OUT", "MAIN_OUT"})
        EXPECT_TRUE(readRows(path, table).empty()) << table;
}

TEST_F(WriterTest, FailingTableLeavesEveryTableAsRecreated) {
    solveOnePipe();
    // UT_OUT refuses its rows as a full disk would, after US_OUT and MAIN_OUT took theirs.
    db.close();
    pelta::engine::testing::executeRaw(path, "CREATE TRIGGER full BEFORE INSERT ON UT_OUT BEGIN SELECT "
                                             "RAISE(ABORT, 'database or disk is full'); END");
    db.open(path);
    try {
        RegimeResultWriter writer(run, db, inputs());
        writer.writeFragment(FragmentSolution{net.x.data()});
        writer.commit();
        FAIL() << "the refused row went unnoticed";
    } catch (const EngineExit& e) {
        EXPECT_EQ(e.exitCode, kResultWriteExitCode);
        EXPECT_NE(e.message.find("UT_OUT"), std::string::npos) << e.message;
    }
    db.close();
    for (const char* table : {"US_OUT", "UT_OUT", "MAIN_OUT"})
        EXPECT_TRUE(readRows(path, table).empty()) << table;
}

// A run of more than one thread writes its rows on a thread of its own: the
// tables get the rows written at once, in the same order, and a row refused
// there ends the run as at once, naming its table, with every table as recreated.
TEST_F(WriterTest, RowsWrittenBehindAreTheRowsWrittenAtOnce) {
    // A chain of 1500 sections: UT_OUT's rows fill several tapes.
    constexpr int kSections = 1500;
    solveChain(kSections);
    const std::vector<std::string> tables = {"US_OUT", "UT_OUT", "MAIN_OUT"};
    const auto writeAndRead = [&](int threads) {
        EXPECT_TRUE(recreateResultTables(db, false, run.console()));
        WorkerPool pool(threads);
        run.workers = &pool;
        {
            RegimeResultWriter writer(run, db, inputs());
            writer.writeFragment(FragmentSolution{net.x.data()});
            writer.writeUnsolved();
            writer.commit();
        }
        run.workers = nullptr;
        std::vector<std::vector<StoredRow>> rows;
        for (const std::string& table : tables)
            rows.push_back(readRows(path, table));
        return rows;
    };
    const auto atOnce = writeAndRead(1);
    const auto behind = writeAndRead(2);
    ASSERT_EQ(atOnce[1].size(), static_cast<std::size_t>(kSections));
    for (std::size_t t = 0; t < tables.size(); ++t) {
        ASSERT_EQ(atOnce[t].size(), behind[t].size()) << tables[t];
        for (std::size_t r = 0; r < atOnce[t].size(); ++r)
            for (const auto& [column, value] : atOnce[t][r]) {
                const StoredValue& other = behind[t][r].at(column);
                ASSERT_TRUE(value.isNull == other.isNull && value.text == other.text &&
                            std::bit_cast<std::uint64_t>(value.number) ==
                                std::bit_cast<std::uint64_t>(other.number))
                    << tables[t] << " row " << r << " column " << column;
            }
    }

    // The refused row in the first tape, a later one and the last.
    for (const int refused : {2, 1200, kSections}) {
        ASSERT_TRUE(recreateResultTables(db, false, run.console()));
        db.close();
        pelta::engine::testing::executeRaw(
            path,
            "CREATE TRIGGER full BEFORE INSERT ON UT_OUT WHEN NEW.nomer_m = " + std::to_string(refused) +
                " BEGIN SELECT RAISE(ABORT, 'database or disk is full'); END");
        db.open(path);
        WorkerPool pool(2);
        run.workers = &pool;
        try {
            RegimeResultWriter writer(run, db, inputs());
            writer.writeFragment(FragmentSolution{net.x.data()});
            writer.writeUnsolved();
            writer.commit();
            ADD_FAILURE() << "the refused row " << refused << " went unnoticed";
        } catch (const EngineExit& e) {
            EXPECT_EQ(e.exitCode, kResultWriteExitCode);
            EXPECT_NE(e.message.find("UT_OUT"), std::string::npos) << e.message;
        }
        run.workers = nullptr;
        db.close();
        for (const std::string& table : tables)
            EXPECT_TRUE(readRows(path, table).empty()) << table << ", refused row " << refused;
        pelta::engine::testing::executeRaw(path, "DROP TRIGGER full");
        db.open(path);
    }
}

// At a fragment's end the rows the inserters still hold are sent behind the
// run, without waiting for them: once written, every table holds what a
// waiting flush leaves in it, on one thread or two (20 sections leave rows of
// UT_OUT, US_OUT and MAIN_OUT short of a full statement).
TEST_F(WriterTest, RowsFlushedBehindAreInTheTablesAsAfterAWaitingFlush) {
    constexpr int kSections = 20;
    solveChain(kSections);
    const std::vector<std::string> tables = {"US_OUT", "UT_OUT", "MAIN_OUT"};
    const auto rowsAfter = [&](int threads, bool behind) {
        EXPECT_TRUE(recreateResultTables(db, false, run.console()));
        WorkerPool pool(threads);
        run.workers = &pool;
        std::vector<long> counts;
        {
            RegimeResultWriter writer(run, db, inputs());
            writer.writeFragment(FragmentSolution{net.x.data()});
            if (behind)
                writer.flushBehind();
            else
                writer.flush();
            // Read on this thread: after the rows written behind.
            for (const std::string& table : tables) {
                pelta::dao::Recordset rs(db);
                rs.open("SELECT COUNT(*) FROM [" + table + "]", pelta::dao::RecordsetType::Snapshot);
                counts.push_back(rs.value(0).toLong());
            }
        }
        run.workers = nullptr;
        return counts;
    };
    const std::vector<long> flushed = rowsAfter(1, false);
    EXPECT_EQ(flushed, (std::vector<long>{kSections + 1, kSections, 1}));
    EXPECT_EQ(rowsAfter(2, true), flushed);
    EXPECT_EQ(rowsAfter(1, true), flushed);
}

// On several threads the rows of the nodes and elements are computed a few
// at a time on the workers: every table gets the rows one thread writes, the
// protocol the same lines in the same order (the rows' own lines, and the
// reports of cooling walks beyond the norm and water tables, whose rows the
// run's thread writes in their turn), and the heat-loss sums the same bits.
TEST_F(WriterTest, RowsComputedInRangesOnWorkersAreTheRowsOfOneThread) {
    namespace lk = pelta::engine::lookups;
    lk::WaterCurve curve;
    for (int t = 0; t <= 100; t += 5)
        curve.push_back({static_cast<double>(t), 1.0 - 0.0004 * t - 0.000002 * t * t});
    const lk::ClampReport report = [this](std::string_view table, std::string_view what) {
        run.console() << "Таблица " << table << ": " << what << "\n";
    };
    struct Walked : WaterProperties {
        const lk::WaterCurve* points = nullptr;
        const lk::ClampReport* clamp = nullptr;
        double waterPropertyAt(double t) const override {
            return lk::interpolateWaterCurve(*points, t, *clamp);
        }
        Curve curve() const override { return {points, clamp}; }
    } water;
    water.points = &curve;
    water.clamp = &report;
    // Laying "К": two norm rows; laying "Б": one row, whose every norm is reported.
    struct Lookups : pelta::engine::testing::FakeLookups {
        std::map<double, lk::HeatLossNormRow> channel, single;
        const lk::ClampReport* clamp = nullptr;
        std::optional<ResolvedHeatLossNorm> resolveHeatLossNorm(const HeatLossNormQuery& q) const override {
            return ResolvedHeatLossNorm{lk::HeatLossNormBracket(q.laying == U'К' ? channel : single, q),
                                        clamp};
        }
    } lookups;
    lk::HeatLossNormRow large = lk::testing::channelRow();
    large.d = large.dy = 200;
    large.qp = {30, 45, 60, 75};
    large.qo = {20, 21, 22, 24};
    lookups.channel = {{100, lk::testing::channelRow()}, {200, large}};
    lookups.single = {{100, lk::testing::channelRow()}};
    lookups.clamp = &report;
    lookups.heatSystem = HeatSystemRecord{.t_or = -26.0, .tn_god = 2.0, .tg_god = 5.0};
    lookups.normValue = 40.0; // the single pipe in the air
    lookups.beta = {{U'К', 1.2}, {U'Б', 1.1}, {U'Н', 1.3}};

    // A source S feeds twelve consumers N1..N12 along a supply and a return
    // chain; each consumer is a gate valve from its supply to its return node.
    constexpr int kConsumers = 12;
    int nomer = 0;
    const auto section = [&](const std::string& a, const std::string& b, const char* pipe, int i) {
        NetBranch& br = net.branch(kBranchPipeSection, a, b, 2e-4, pipe, pipe);
        br.recordNumber = ++nomer;
        ElementResultRecord r;
        r.nomer = nomer;
        r.kod1 = r.kod2 = "1";
        r.uzel1 = a;
        r.uzel2 = b;
        r.dlina = 80.0;
        r.diametr = i % 3 == 1 ? 0.0 : 150.0; // no diameter: values that are not numbers, with their lines
        r.truba = 1.0;
        r.scher = 0.5;
        rows.add(kBranchPipeSection, r);
        br.figures().data2 = br.figures().data3 = 150.0;
        br.figures().data5 = 1.1;
        br.figures().year = 1995;
        setLayingCode(br, i % 5 == 0 ? U'Н' : i % 7 == 3 ? U'Б' : U'К');
    };
    NetNode& source = net.node("S", "П");
    NetNode& sourceReturn = net.node("S", "О");
    net.fixHead(source, 90.0);
    net.fixHead(sourceReturn, 30.0);
    for (int i = 1; i <= kConsumers; ++i) {
        const std::string here = "N" + std::to_string(i);
        const std::string before = i == 1 ? "S" : "N" + std::to_string(i - 1);
        net.node(here, "П");
        net.node(here, "О");
        section(before, here, "П", i);
        section(here, before, "О", i + kConsumers);
        NetBranch& valve = net.branch(kBranchGateValve, here, here, 0.05, "П", "О");
        valve.recordNumber = ++nomer;
        ElementResultRecord r;
        r.nomer = nomer;
        r.kod1 = r.kod2 = "1";
        r.uzel1 = r.uzel2 = here;
        rows.add(kBranchGateValve, r);
        run.registry.registerRealConsumer(formatNodeName("1", here, " "));
    }
    solve(source);
    std::vector<double> temperatures(net.x.size(), 0.0), heatLoss(net.x.size(), 0.0);
    for (NetNode* node : net.net.orderedNodes())
        if (node->headIndex >= 0)
            temperatures[static_cast<std::size_t>(node->headIndex)] =
                (node->pipe == U'П' ? 118.0 : 61.0) - 0.7 * node->headIndex;
    for (std::size_t i = 0; i < heatLoss.size(); ++i)
        heatLoss[i] = 0.0007 * static_cast<double>(i + 1);

    RegimeWriterInputs in = inputs();
    in.registry = &run.registry;
    in.lookups = &lookups;
    in.water = &water;
    const std::vector<std::string> tables = {"US_OUT", "UT_OUT", "ZD_OUT"};
    struct Written {
        std::vector<std::vector<StoredRow>> rows;
        std::string protocol;
        PipeHeatLossSums sums;
    };
    const auto writeAndRead = [&](int threads) {
        EXPECT_TRUE(recreateResultTables(db, false, run.console()));
        for (NetNode* node : net.net.orderedNodes()) {
            node->resultWritten = 0;
            for (BranchLink link = node->incident; link; link = link.next())
                link.branch()->resultWritten = 0;
        }
        run.protocolText.clear();
        WorkerPool pool(threads);
        run.workers = &pool;
        Written written;
        {
            RegimeResultWriter writer(run, db, in);
            writer.setItemsPerRange(2);
            writer.writeFragment(FragmentSolution{net.x.data(), temperatures.data(), heatLoss.data()});
            written.sums = writer.pipeHeatLossSums();
            writer.writeUnsolved();
            writer.commit();
        }
        run.workers = nullptr;
        written.protocol = run.protocolText;
        for (const std::string& table : tables)
            written.rows.push_back(readRows(path, table));
        return written;
    };
    const Written one = writeAndRead(1);
    const Written four = writeAndRead(4);
    EXPECT_EQ(one.rows[1].size(), static_cast<std::size_t>(2 * kConsumers));
    EXPECT_NE(one.protocol.find("не является числом"), std::string::npos) << one.protocol;
    EXPECT_NE(one.protocol.find("Таблица "), std::string::npos) << one.protocol;
    EXPECT_EQ(four.protocol, one.protocol);
    for (std::size_t t = 0; t < tables.size(); ++t) {
        ASSERT_EQ(four.rows[t].size(), one.rows[t].size()) << tables[t];
        for (std::size_t r = 0; r < one.rows[t].size(); ++r)
            for (const auto& [column, value] : one.rows[t][r]) {
                const StoredValue& other = four.rows[t][r].at(column);
                EXPECT_TRUE(value.isNull == other.isNull && value.text == other.text &&
                            std::bit_cast<std::uint64_t>(value.number) ==
                                std::bit_cast<std::uint64_t>(other.number))
                    << tables[t] << " row " << r << " column " << column;
            }
    }
    for (const auto& [a, b] : {std::pair{one.sums.all, four.sums.all},
                               {one.sums.supply, four.sums.supply},
                               {one.sums.returnPipe, four.sums.returnPipe}})
        EXPECT_EQ(std::bit_cast<std::uint64_t>(a), std::bit_cast<std::uint64_t>(b));
    EXPECT_GT(one.sums.all, 0.0);
}

TEST_F(WriterTest, ConsumerNodeAndPumpStationRows) {
    // A -> station NS (inner nodes named after the outer nodes they join) -> B.
    const std::string station = formatNodeName("1", "NS", "П");
    NetNode& a = net.node("A", "П", 1.0);
    net.node("B", "П", 1.0).extFlow = 10.0;
    NetNode& stationNode = net.net.FindOrAddNode(station);
    stationNode.kind = kNodePumpStation;
    stationNode.elevation = 4.0;
    net.net.FindOrAddNode(station + TestNetwork::key("A")).kind = kNodePlain;
    net.net.FindOrAddNode(station + TestNetwork::key("B")).kind = kNodePlain;
    net.net.AddBranch(TestNetwork::key("A"), station + TestNetwork::key("A"), true)->resistance = 0.001;
    NetBranch* inside =
        net.net.AddBranch(station + TestNetwork::key("A"), station + TestNetwork::key("B"), true);
    inside->kind = kBranchGateValve;
    inside->resistance = 0.02;
    net.net.AddBranch(station + TestNetwork::key("B"), TestNetwork::key("B"), true)->resistance = 0.001;
    for (NetNode* n : net.net.orderedNodes())
        for (BranchLink l = n->incident; l; l = l.next())
            if (l.branch()->kind < 0)
                l.branch()->kind = kBranchPipeSection;
    net.fixHead(a, 100.0);
    run.registry.countNodePipe(formatNodeName("1", "NS", " ")); // one pipe: on the supply pipe
    run.registry.registerRealConsumer(formatNodeName("1", "B", " "));
    solve(a);
    RegimeWriterInputs in = inputs();
    in.registry = &run.registry;
    {
        RegimeResultWriter writer(run, db, in);
        writer.writeFragment(FragmentSolution{net.x.data()});
        writer.writeUnsolved();
        writer.commit();
    }
    // Heads by hand: A 100, inner A 100 − 0.001·100 = 99.9, inner B 97.9, B 97.8.
    const auto us = readRows(path, "US_OUT");
    // A, B, B's consumer row, the two inner nodes under the station and one
    // row of the station's own key; the station node counts as written
    // through its inner nodes.
    ASSERT_EQ(us.size(), 6u);
    const StoredRow* consumer = rowWith(us, "uzel", "0");
    ASSERT_NE(consumer, nullptr);
    EXPECT_EQ(consumer->at("uzel_p").text, "B");
    expectSixDigits(*consumer, "pih", 97.8 - 1.0);
    // Without a hub node of its own name the station's row holds the head
    // where the water enters its scheme, 99.9 above the station's ground 4.
    std::vector<const StoredRow*> stationRows;
    for (const StoredRow& r : us)
        if (r.at("uzel").text == "NS")
            stationRows.push_back(&r);
    ASSERT_EQ(stationRows.size(), 1u);
    EXPECT_EQ(stationRows[0]->at("uzel_p").text, "");
    expectSixDigits(*stationRows[0], "pih", 99.9 - 4.0);
    const StoredRow* innerA = nullptr;
    for (const StoredRow& r : us)
        if (r.at("uzel").text == "A" && r.at("uzel_p").text == "NS")
            innerA = &r;
    ASSERT_NE(innerA, nullptr);
    expectSixDigits(*innerA, "pih", 99.9 - 4.0); // ground of the station node

    const auto nst = readRows(path, "NST_OUT");
    ASSERT_EQ(nst.size(), 1u);
    EXPECT_EQ(nst[0].at("uzel").text, "NS");
    expectSixDigits(nst[0], "pih1", 99.9); // where the water enters
    expectSixDigits(nst[0], "pih2", 97.9);
    expectSixDigits(nst[0], "ras", 10.0);
    expectSixDigits(nst[0], "dP", -2.0);
}

// A station whose scheme has a hub node of its own name: A -> inner A ->
// hub NS -> inner B -> B. Its own key gets one row, the hub's head; every
// inner node has its row under the station.
TEST_F(WriterTest, APumpStationsKeyHasOneRowTheHubsHead) {
    const std::string station = formatNodeName("1", "NS", "П");
    NetNode& a = net.node("A", "П", 1.0);
    net.node("B", "П", 1.0).extFlow = 10.0;
    NetNode& stationNode = net.net.FindOrAddNode(station);
    stationNode.kind = kNodePumpStation;
    stationNode.elevation = 4.0;
    for (const char* inner : {"A", "NS", "B"})
        net.net.FindOrAddNode(station + TestNetwork::key(inner)).kind = kNodePlain;
    net.net.AddBranch(TestNetwork::key("A"), station + TestNetwork::key("A"), true)->resistance = 0.001;
    NetBranch* in =
        net.net.AddBranch(station + TestNetwork::key("A"), station + TestNetwork::key("NS"), true);
    in->kind = kBranchGateValve;
    in->resistance = 0.02;
    NetBranch* out =
        net.net.AddBranch(station + TestNetwork::key("NS"), station + TestNetwork::key("B"), true);
    out->kind = kBranchGateValve;
    out->resistance = 0.01;
    net.net.AddBranch(station + TestNetwork::key("B"), TestNetwork::key("B"), true)->resistance = 0.001;
    for (NetNode* n : net.net.orderedNodes())
        for (BranchLink l = n->incident; l; l = l.next())
            if (l.branch()->kind < 0)
                l.branch()->kind = kBranchPipeSection;
    net.fixHead(a, 100.0);
    run.registry.countNodePipe(formatNodeName("1", "NS", " "));
    solve(a);
    RegimeWriterInputs inputs = this->inputs();
    inputs.registry = &run.registry;
    {
        RegimeResultWriter writer(run, db, inputs);
        writer.writeFragment(FragmentSolution{net.x.data()});
        writer.writeUnsolved();
        writer.commit();
    }
    // Heads by hand at 10 t/h: A 100, inner A 99.9, hub 99.9 − 0.02·100 = 97.9,
    // inner B 96.9, B 96.8.
    const auto us = readRows(path, "US_OUT");
    std::vector<const StoredRow*> stationRows, innerRows;
    for (const StoredRow& r : us) {
        if (r.at("uzel").text == "NS" && r.at("uzel_p").text.empty())
            stationRows.push_back(&r);
        if (r.at("uzel_p").text == "NS")
            innerRows.push_back(&r);
    }
    ASSERT_EQ(stationRows.size(), 1u);
    expectSixDigits(*stationRows[0], "pih", 97.9 - 4.0);
    ASSERT_EQ(innerRows.size(), 3u);
    std::set<std::string> keys;
    for (const StoredRow& r : us)
        keys.insert(r.at("uzel").text + "|" + r.at("uzel_p").text);
    EXPECT_EQ(keys.size(), us.size()); // every key once
}

TEST_F(WriterTest, EveryFragmentAppendsMainOutAndSourceRows) {
    NetNode& a = net.node("A");
    net.node("B").extFlow = 1.0;
    NetNode& c = net.node("C");
    net.node("D").extFlow = 2.0;
    net.fixHead(a, 80.0);
    net.fixHead(c, 70.0);
    pipe("A", "B", 0.01, 1, {100.0, 100.0, 1.0, 0.5, 0.0, 0.0});
    pipe("C", "D", 0.01, 2, {100.0, 100.0, 1.0, 0.5, 0.0, 0.0});
    pelta::engine::testing::FakeLookups lookups;
    run.options.outdoorTemperature = -12.0;
    lookups.graphs["И1"][-12.0] = GraphTemperatures{110.0, 60.0, 0.0};
    RegimeWriterInputs in = inputs();
    in.lookups = &lookups;
    in.heatSources = {HeatSourceRow{"1", "Котельная", "П", "", "", "", "И1"}};
    {
        RegimeResultWriter writer(run, db, in);
        solve(a);
        writer.writeFragment(FragmentSolution{net.x.data()});
        solve(c);
        writer.writeFragment(FragmentSolution{net.x.data()});
        writer.writeUnsolved();
        writer.commit();
    }
    const auto main = readRows(path, "MAIN_OUT");
    ASSERT_EQ(main.size(), 2u);
    EXPECT_EQ(main[1].at("Tn").number, -12.0);
    const auto ist = readRows(path, "IST_OUT");
    ASSERT_EQ(ist.size(), 2u);
    EXPECT_EQ(ist[0].at("uzel").text, "Котельная");
    EXPECT_EQ(ist[0].at("kod_ist").text, "И1");
    EXPECT_EQ(ist[1].at("t1").number, 110.0);
    EXPECT_EQ(ist[1].at("t2").number, 60.0);
    // Each section written once, with its own fragment's flow.
    const auto ut = readRows(path, "UT_OUT");
    ASSERT_EQ(ut.size(), 2u);
    expectSixDigits(*rowWith(ut, "uzel1", "A"), "a13", 1.0);
    expectSixDigits(*rowWith(ut, "uzel1", "C"), "a13", 2.0);
    EXPECT_EQ(readRows(path, "US_OUT").size(), 4u);
}

TEST_F(WriterTest, PipeHeatLossAndCoolingTime) {
    NetNode& a = net.node("A");
    net.node("B").extFlow = 4.0;
    net.fixHead(a, 50.0);
    NetBranch& section = pipe("A", "B", 0.01, 1, {100.0, 100.0, 1.0, 0.5, 0.0, 0.0});
    setLayingCode(section, U'Н');  // above ground: single-pipe cooling
    section.figures().data5 = 1.0; // kti
    section.figures().heatLoss4 = 42.0;
    solve(a);
    pelta::engine::testing::FakeLookups lookups;
    lookups.heatSystem = HeatSystemRecord{.t_or = -26.0, .tn_god = 2.0, .tg_god = 5.0};
    lookups.normValue = 50.0;
    lookups.beta[U'Н'] = 1.2;
    struct ConstantWater : WaterProperties {
        double waterPropertyAt(double) const override { return 1.0; }
    } water;
    std::vector<double> temperatures(net.x.size(), 0.0), heatLoss(net.x.size(), 0.0);
    temperatures[static_cast<std::size_t>(a.headIndex)] = 5.0;
    heatLoss[static_cast<std::size_t>(section.flowIndex)] = 0.002;
    RegimeWriterInputs in = inputs();
    in.lookups = &lookups;
    in.water = &water;
    PipeHeatLossSums sums;
    {
        RegimeResultWriter writer(run, db, in);
        writer.writeFragment(FragmentSolution{net.x.data(), temperatures.data(), heatLoss.data()});
        sums = writer.pipeHeatLossSums();
        writer.commit();
    }
    const auto ut = readRows(path, "UT_OUT");
    ASSERT_EQ(ut.size(), 1u);
    expectSixDigits(ut[0], "tpot", 0.002);
    expectSixDigits(ut[0], "t1", 5.0);
    expectSixDigits(ut[0], "t2", 0.002 * 1000.0 / 4.0);
    expectSixDigits(ut[0], "qq", 42.0);
    // Whole degrees from 5 down to 1, each taking 0.25·π·d²·1e-6 per degree
    // against the loss 50 × kti 1 × β 1.2.
    expectSixDigits(ut[0], "tzam", 4.0 * 0.0007853981633974483 * 100.0 * 100.0 / (50.0 * 1.0 * 1.2));
    EXPECT_DOUBLE_EQ(sums.all, 0.002);
    EXPECT_DOUBLE_EQ(sums.supply, 0.002);
    EXPECT_DOUBLE_EQ(sums.returnPipe, 0.0);
}

// A dead end holds still water: its loss is written in its row, but no water
// carries it, so the heat balance's sums leave it out.
TEST_F(WriterTest, StillSectionLossStaysOutOfTheBalanceSums) {
    NetNode& a = net.node("A");
    net.node("B").extFlow = 4.0;
    net.node("C");
    net.fixHead(a, 50.0);
    NetBranch& flowing = pipe("A", "B", 0.01, 1, {100.0, 100.0, 1.0, 0.5, 0.0, 0.0});
    NetBranch& still = pipe("B", "C", 0.01, 2, {50.0, 100.0, 1.0, 0.5, 0.0, 0.0});
    flowing.figures().data2 = still.figures().data2 = 100.0; // inner diameter, mm
    solve(a);
    std::vector<double> temperatures(net.x.size(), 0.0), heatLoss(net.x.size(), 0.0);
    heatLoss[static_cast<std::size_t>(flowing.flowIndex)] = 0.002;
    heatLoss[static_cast<std::size_t>(still.flowIndex)] = 0.001;
    PipeHeatLossSums sums;
    {
        RegimeResultWriter writer(run, db, inputs());
        writer.writeFragment(FragmentSolution{net.x.data(), temperatures.data(), heatLoss.data()});
        sums = writer.pipeHeatLossSums();
        writer.commit();
    }
    const auto ut = readRows(path, "UT_OUT");
    ASSERT_EQ(ut.size(), 2u);
    expectSixDigits(*rowWith(ut, "uzel1", "A"), "tpot", 0.002);
    expectSixDigits(*rowWith(ut, "uzel1", "B"), "tpot", 0.001);
    EXPECT_DOUBLE_EQ(sums.all, 0.002);
    EXPECT_DOUBLE_EQ(sums.supply, 0.002);
    EXPECT_DOUBLE_EQ(sums.returnPipe, 0.0);
}

TEST_F(WriterTest, PairCoolingRunsFromTheWarmerPipeToTheGroundTemperature) {
    NetNode& a = net.node("A");
    net.node("B").extFlow = 4.0;
    NetNode& twin = net.node("B", "О"); // downstream twin, outside the fragment
    net.fixHead(a, 50.0);
    NetBranch& section = pipe("A", "B", 0.01, 1, {100.0, 100.0, 1.0, 0.5, 0.0, 0.0});
    setLayingCode(section, U'К');
    section.figures().data5 = 1.0;
    solve(a);
    pelta::engine::testing::FakeLookups lookups;
    lookups.heatSystem =
        HeatSystemRecord{.t_or = -26.0, .tn_god = 2.0, .tg_god = 5.0}; // mean annual ground 5 °C
    lookups.normValue = 50.0;                                          // same loss on both pipes: ratio 1
    lookups.beta[U'К'] = 1.25;
    struct ConstantWater : WaterProperties {
        double waterPropertyAt(double) const override { return 1.0; }
    } water;
    std::vector<double> temperatures(net.x.size() + 1, 0.0);
    temperatures[static_cast<std::size_t>(a.headIndex)] = 10.0;
    twin.headIndex = static_cast<int>(net.x.size()); // its temperature from the vector as well
    temperatures.back() = 6.0;
    RegimeWriterInputs in = inputs();
    in.lookups = &lookups;
    in.water = &water;
    {
        RegimeResultWriter writer(run, db, in);
        writer.writeFragment(FragmentSolution{net.x.data(), temperatures.data(), nullptr});
        writer.commit();
    }
    const auto ut = readRows(path, "UT_OUT");
    ASSERT_EQ(ut.size(), 1u);
    // Supply pipe from 10 °C: steps 10→9, 9→8, 8→7, 7→6 (6 > 5, 5 is not), each
    // 0.25·π·d²·1e-6 against 50 × 1 × 1.25.
    expectSixDigits(ut[0], "tzam", 4.0 * 0.0007853981633974483 * 100.0 * 100.0 / (50.0 * 1.25));
    EXPECT_TRUE(ut[0].at("a18").isNull); // the twin is not in the fragment
}

// Cooling read along the water curve gives the bits and the clamp lines of
// reading it temperature by temperature, for both pipes laid together and
// for one pipe in the air, starting above the table.
TEST(CoolingTime, AWalkAlongTheWaterCurveReadsAsEachReadingAlone) {
    pelta::engine::lookups::WaterCurve curve;
    for (int t = 0; t <= 150; t += 5)
        curve.push_back({static_cast<double>(t), 1.0 - 0.0004 * t - 0.000002 * t * t});
    std::vector<std::string> lines;
    const pelta::engine::lookups::ClampReport report = [&](std::string_view, std::string_view what) {
        lines.emplace_back(what);
    };
    struct ByReading : WaterProperties {
        const pelta::engine::lookups::WaterCurve* points = nullptr;
        const pelta::engine::lookups::ClampReport* clamp = nullptr;
        double waterPropertyAt(double t) const override {
            return pelta::engine::lookups::interpolateWaterCurve(*points, t, *clamp);
        }
    };
    struct Walked : ByReading {
        Curve curve() const override { return {points, clamp}; }
    };
    ByReading byReading;
    byReading.points = &curve;
    byReading.clamp = &report;
    Walked walked;
    walked.points = &curve;
    walked.clamp = &report;

    pelta::engine::testing::FakeLookups lookups;
    lookups.heatSystem = HeatSystemRecord{.t_or = -26.0, .tn_god = 2.0, .tg_god = 5.0};
    lookups.norm = [](const HeatLossNormQuery& q) {
        return (q.pipe == U'П' ? 0.3 : 0.2) * (q.t1 + q.t2) + 10.0;
    };
    lookups.beta[U'К'] = 1.2;
    lookups.beta[U'Н'] = 1.15;
    for (const char32_t pipe : {U'П', U'О'}) {
        NetNode end;
        end.pipe = pipe;
        NetBranch section;
        section.end1 = &end;
        section.figures().data5 = 1.1;
        setLayingCode(section, U'К');
        auto pair = [&](const WaterProperties& water, std::vector<std::string>& out) {
            lines.clear();
            const double hours = coolingTimePair(lookups, water, section, 163.4, 71.9, 5.0, 219.0, -25.0);
            out = lines;
            return hours;
        };
        std::vector<std::string> pairLines, walkedPairLines;
        const double pairHours = pair(byReading, pairLines);
        EXPECT_EQ(std::bit_cast<std::uint64_t>(pairHours),
                  std::bit_cast<std::uint64_t>(pair(walked, walkedPairLines)))
            << static_cast<int>(pipe);
        EXPECT_EQ(pairLines, walkedPairLines);
        EXPECT_EQ(pairLines.empty(), pipe == U'О'); // the supply pipe starts above the table

        setLayingCode(section, U'Н');
        lines.clear();
        const double single = coolingTime(lookups, byReading, section, 158.2, 0.0, 219.0, -25.0);
        const std::vector<std::string> singleLines = lines;
        lines.clear();
        EXPECT_EQ(
            std::bit_cast<std::uint64_t>(single),
            std::bit_cast<std::uint64_t>(coolingTime(lookups, walked, section, 158.2, 0.0, 219.0, -25.0)));
        EXPECT_EQ(singleLines, lines);
    }
}

// The pair walks taken ahead of the rows give coolingTimePair's bits; a walk
// with anything to report (a reading above the water table, a norm of one
// row) is left to its row, and taking makes no report of its own.
TEST(CoolingTime, TimesTakenAheadAreTheRowsOwnAndLeaveEveryReportToTheRow) {
    namespace lk = pelta::engine::lookups;
    lk::WaterCurve curve;
    for (int t = 0; t <= 150; t += 5)
        curve.push_back({static_cast<double>(t), 1.0 - 0.0004 * t - 0.000002 * t * t});
    std::vector<std::string> lines;
    const lk::ClampReport report = [&](std::string_view, std::string_view what) { lines.emplace_back(what); };
    struct Walked : WaterProperties {
        const lk::WaterCurve* points = nullptr;
        const lk::ClampReport* clamp = nullptr;
        double waterPropertyAt(double t) const override {
            return lk::interpolateWaterCurve(*points, t, *clamp);
        }
        Curve curve() const override { return {points, clamp}; }
    } water;
    water.points = &curve;
    water.clamp = &report;

    const lk::HeatLossNormRow small = lk::testing::channelRow();
    lk::HeatLossNormRow large = small;
    large.d = large.dy = 200;
    large.qp = {30, 45, 60, 75};
    large.qo = {20, 21, 22, 24};
    // Laying "К": two rows; laying "Б": one row, whose every norm is reported.
    struct Lookups : pelta::engine::testing::FakeLookups {
        std::map<double, lk::HeatLossNormRow> channel, single;
        const lk::ClampReport* clamp = nullptr;
        std::optional<ResolvedHeatLossNorm> resolveHeatLossNorm(const HeatLossNormQuery& q) const override {
            return ResolvedHeatLossNorm{lk::HeatLossNormBracket(q.laying == U'К' ? channel : single, q),
                                        clamp};
        }
    } lookups;
    lookups.channel = {{100, small}, {200, large}};
    lookups.single = {{100, small}};
    lookups.clamp = &report;
    lookups.heatSystem = HeatSystemRecord{.t_or = -26.0, .tn_god = 2.0, .tg_god = 5.0};
    lookups.beta[U'К'] = 1.2;
    lookups.beta[U'Б'] = 1.1;

    // Supply sections Ni -> Ni+1 and return sections Ni+1 -> Ni, all with
    // flow from their first end; the last pair lies in laying "Б".
    const std::vector<double> supplyT{120.0, 112.5, 104.0, 158.0, 97.3, 91.0, 86.0};
    const std::vector<double> returnT{62.0, 60.5, 58.0, 57.0, 55.5, 54.0, 52.0};
    const std::size_t count = supplyT.size();
    TestNetwork net;
    std::vector<double> temperatures;
    for (std::size_t i = 0; i < count; ++i) {
        for (const char* pipe : {"П", "О"}) {
            NetNode& n = net.node("N" + std::to_string(i), pipe);
            n.headIndex = static_cast<int>(temperatures.size());
            temperatures.push_back(pipe == std::string("П") ? supplyT[i] : returnT[i]);
        }
    }
    struct Section {
        NetBranch* branch;
        double high, low;
    };
    std::vector<Section> sections;
    std::vector<PipeSectionWalk> walks;
    std::vector<double> flows;
    for (std::size_t i = 0; i + 1 < count; ++i) {
        const std::string a = "N" + std::to_string(i), b = "N" + std::to_string(i + 1);
        NetBranch& supply = net.branch(kBranchPipeSection, a, b, 0.01, "П", "П");
        NetBranch& back = net.branch(kBranchPipeSection, b, a, 0.01, "О", "О");
        // The upstream end's temperature against the downstream end's twin's.
        sections.push_back(
            {&supply, std::max(supplyT[i], returnT[i + 1]), std::min(supplyT[i], returnT[i + 1])});
        sections.push_back(
            {&back, std::max(returnT[i + 1], supplyT[i]), std::min(returnT[i + 1], supplyT[i])});
        for (NetBranch* br : {&supply, &back}) {
            br->flowIndex = static_cast<int>(flows.size());
            flows.push_back(3.0 + static_cast<double>(flows.size()));
            br->figures().data2 = br->figures().data3 = 150.0 + 5.0 * static_cast<double>(i);
            br->figures().data5 = 1.1;
            br->figures().year = 1995;
            setLayingCode(*br, i + 2 == count ? U'Б' : U'К');
            walks.push_back({br, 140.0 + static_cast<double>(i)});
        }
    }
    PipeSectionRowInputs in;
    in.solution.x = flows.data();
    in.temperatures = temperatures.data();
    in.outdoorTemperature = -25.0;
    in.lookups = &lookups;

    PipeSectionCoolingTimes times;
    lines.clear();
    times.take(net.net, walks, in, &water);
    EXPECT_TRUE(lines.empty());
    int taken = 0, left = 0;
    for (std::size_t k = 0; k < sections.size(); ++k) {
        const Section& s = sections[k];
        SCOPED_TRACE(k);
        lines.clear();
        const double walked =
            coolingTimePair(lookups, water, *s.branch, s.high, s.low, 5.0, walks[k].d, in.outdoorTemperature);
        if (const double* ahead = times.at(k)) {
            ++taken;
            EXPECT_EQ(std::bit_cast<std::uint64_t>(*ahead), std::bit_cast<std::uint64_t>(walked));
            EXPECT_TRUE(lines.empty());
        } else {
            ++left;
            EXPECT_FALSE(lines.empty()); // left only for its reports
        }
    }
    // Above the water table: the supply section from 158 °C (the return
    // section beside it walks from its own 55.5 °C); one row: the last pair.
    EXPECT_EQ(left, 3);
    EXPECT_EQ(taken, static_cast<int>(sections.size()) - 3);
}

TEST_F(WriterTest, UnsolvedConsumerAndSizedConsumerRows) {
    NetNode& k = net.node("K", "П");
    k.kind = kNodeRealConsumer;
    k.recordNumber = 5;
    struct OneConsumer : ConsumerRowSource {
        ConsumerNameRow row{"1", "K", "Школа №3"};
        const ConsumerNameRow* findConsumerRow(int kind, int nomer) const override {
            return kind == kNodeRealConsumer && nomer == 5 ? &row : nullptr;
        }
    } consumers;
    RegimeWriterInputs in = inputs();
    in.consumerRows = &consumers;
    ASSERT_TRUE(recreateTable(db, ResultTable::DrOut, run.console()));
    {
        RegimeResultWriter writer(run, db, in);
        writer.writeUnsolved();
        DrOutRecord sized;
        sized.diam_P = 4.5;
        sized.b10 = 0.0;
        writeDrOutRow(writer.table(ResultTable::DrOut), "1", "K", "Школа №3", "Диафрагма 4.5 мм ", sized);
        writer.commit();
    }
    const auto pt = readRows(path, "PT_OUT");
    ASSERT_EQ(pt.size(), 1u);
    EXPECT_EQ(pt[0].at("uzel").text, "K");
    EXPECT_EQ(pt[0].at("a3").text, "Школа №3");
    EXPECT_EQ(pt[0].at("pr").text, ""); // blank pipe: the empty default
    const auto dr = readRows(path, "DR_OUT");
    ASSERT_EQ(dr.size(), 1u);
    EXPECT_EQ(dr[0].at("b3").text, "Школа №3");
    EXPECT_EQ(dr[0].at("comment").text, "Диафрагма 4.5 мм "); // as the log gave it
    EXPECT_EQ(dr[0].at("diam_P").number, 4.5);
    EXPECT_FALSE(dr[0].at("b10").isNull); // zeros of DR_OUT are stored as 0
    EXPECT_EQ(dr[0].at("nomer").number, 1.0);
}

TEST_F(WriterTest, ConsumerRequirementsInThePtOutRow) {
    RealConsumerLoads loads;
    loads.otoplz = 1.0;
    loads.Tr_tv_co = 20.0;
    loads.ventil = 0.3;
    loads.Tr_tv_cv = -15.0; // equal to its design temperature: no scale factor
    loads.gvop = 0.2;
    loads.rez = 10.0;
    const DesignTemperatures design{-26.0, -15.0};
    RequirementSettings heating;
    heating.dhwLoadMode = kDhwNotCounted;
    RequirementSettings summer = heating;
    summer.summer = true;
    {
        RegimeResultWriter writer(run, db, inputs());
        ResultRowWriter& pt = writer.table(ResultTable::PtOut);
        for (const RequirementSettings& s : {heating, summer}) {
            pt.begin("[1     K                        ]");
            pt.setKey(KeySet::Own, "1", "K", U' ');
            writeConsumerRequirements(pt, realConsumerRequirements(loads, design, -10.0, s), s.summer);
            pt.insert();
        }
        writer.commit();
    }
    const auto pt = readRows(path, "PT_OUT");
    ASSERT_EQ(pt.size(), 2u);
    expectSixDigits(pt[0], "Qotz_treb", 30.0 / 46.0);
    EXPECT_TRUE(pt[0].at("Qvent_treb").isNull);
    EXPECT_TRUE(pt[0].at("Qtreb").isNull);     // the sum of a value without a number has none either
    EXPECT_TRUE(pt[0].at("Qgvz_treb").isNull); // no closed hot water: 0 leaves it empty
    expectSixDigits(pt[0], "Qgvop_treb", 0.2);
    expectSixDigits(pt[0], "Qrez_treb", 0.2 * 10.0 * 0.85 * 0.01);
    EXPECT_NE(run.protocolText.find("Значение поля Qvent_treb таблицы PT_OUT для [1     K"),
              std::string::npos)
        << run.protocolText;
    // Summer: heating, ventilation and the total stay empty; hot water is written.
    EXPECT_TRUE(pt[1].at("Qotz_treb").isNull);
    EXPECT_TRUE(pt[1].at("Qtreb").isNull);
    expectSixDigits(pt[1], "Qgvop_treb", 0.2);
}

} // namespace
