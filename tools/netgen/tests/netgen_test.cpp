/*
 * Generates heating-network databases, reads them back and holds them against the rules the
 * generator, the writer, the checker and the command-line program must keep. In most tests options
 * become a network, the writer puts it into a copy built on the template, and the test then looks
 * at the file through SQL, the checker's problem list or a canonical dump. Tests of failure spoil
 * the network in memory or the finished file, then expect a named problem, an exception or an exit
 * code. Files live in the fixture's scratch folder, and the reference data are loaded once and
 * shared. A connection that changed a file is closed before the checker or the program opens that
 * file.
 */
#include <gtest/gtest.h>

#include <sqlite3.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/dao/database.h"
#include "platform/dao/recordset.h"
#include "testsupport/processrun.h"
#include "tools/netgen/netgen.h"
#include "tools/netgen/tests/canonicaldump.h"
#include "tools/netgen/tests/generatedfixture.h"
#ifdef NETGEN_WITH_CONVERTER
#include "converter/core/schemeequipment.h"
#include <sstream>
#endif

namespace fs = std::filesystem;
using namespace pelta;

namespace {

using netgen::testing::reference;
using netgen::testing::templatePath;
using NetgenTest = netgen::testing::GeneratedNetworkTest;

// The base for most tests, which change single fields of the result. The 60 consumers and 2
// sources are repeated as literals in the expectations, and some tests name nodes and record
// numbers of the network that seed 3 gives, so a change here reaches well beyond this function.
netgen::Options small(std::uint64_t seed = 7) {
    netgen::Options o;
    o.consumers = 60;
    o.seed = seed;
    o.sources = 2;
    o.boosterDistance = 300; // small district, still one pumping station per source zone
    o.regulatedShare = 0.5;
    return o;
}

// Declare the database before the recordsets that read it: locals are destroyed in reverse order,
// so the recordsets go first.
void openReadOnly(dao::Database& db, const std::string& path) {
    dao::OpenOptions oo;
    oo.readOnly = true;
    db.open(path, oo);
}

// The table name must match exactly, while the text may be just a part of the message. Other
// problems in the list do not matter, because one broken row can bring several.
bool mentions(const std::vector<netgen::Problem>& problems, const std::string& table,
              const std::string& text) {
    for (const auto& p : problems)
        if (p.table == table && p.message.find(text) != std::string::npos)
            return true;
    return false;
}

} // namespace

// Guards the numbers the generator computes from: if the program folder's tables were read
// wrongly, later tests would fail in ways that are harder to trace.
TEST(NetgenReference, ShippedDataReachTheGenerator) {
    const netgen::ReferenceData& ref = reference();
    ASSERT_GT(ref.pipes.size(), 10u);
    // Strictly ascending: two pipes of equal inner diameter fail as well. The loop starts at 1
    // because each pipe is compared with the one before it.
    for (std::size_t i = 1; i < ref.pipes.size(); ++i)
        EXPECT_LT(ref.pipes[i - 1].inner, ref.pipes[i].inner);
    EXPECT_FALSE(ref.elevators.empty());
    EXPECT_FALSE(ref.schemes.empty());
    EXPECT_DOUBLE_EQ(ref.designOutdoor, -25);
    EXPECT_NEAR(ref.heatingCorrection, 1.08, 1e-9); // the table's row at -25
    EXPECT_GT(ref.normativeGraphs.size(), 0u);
    // A missing folder has to be an exception; empty tables returned in silence would only show up
    // later, as a poor network.
    EXPECT_THROW(netgen::loadReferenceData("/nonexistent"), std::runtime_error);
}

TEST_F(NetgenTest, SmallNetworkPassesTheCheckAndHoldsEveryElementKind) {
    const std::string path = make("small.mdb", small());
    // Each problem becomes a failure of its own with its formatted text, so one run shows the
    // whole list and not merely that the list was not empty.
    const auto problems = netgen::checkSchemeDatabase(path);
    for (const auto& p : problems)
        ADD_FAILURE() << netgen::formatProblem(p);
    dao::Database db;
    openReadOnly(db, path);
    // The brackets are needed because table names contain spaces.
    auto count = [&](const std::string& table) {
        long n = 0;
        dao::Recordset rs(db);
        rs.open("SELECT COUNT(*) FROM [" + table + "]", dao::RecordsetType::Snapshot);
        n = rs.value(0).toLong();
        return n;
    };
    // These kinds have to appear in a network of just 60 consumers, so the shares and the booster
    // distance in small() cannot be lowered freely.
    for (const char* t :
         {"Источник тепла", "Потребитель реальный", "Потребитель обобщенный", "Здание", "Узел",
          "Участок теплопровода", "Задвижка", "Диафрагма", "Элеватор", "Насосная станция", "Насосный агрегат",
          "Узел присоединения", "Регулятор давления", "Регулятор расхода", "Узел с заданным напором",
          "Узел подпитки", "TN_График нормативных температур", "TG_Развернутый температурный график"})
        EXPECT_GT(count(t), 0) << t;
    // The number of sources is exact. For consumers only the sum of the two kinds is fixed, since
    // the split between real and generalised ones is the generator's choice.
    EXPECT_EQ(count("Источник тепла"), 2);
    EXPECT_EQ(count("Потребитель реальный") + count("Потребитель обобщенный"), 60);
}

// A source is two nodes, supply and return, with nothing between them: each
// one needs a fixed supply head over its return head (the load's virtual
// pump) or working pumps of its own from its return to its supply, or its
// zone has no circulation at all.
TEST_F(NetgenTest, EverySourceDrivesWaterFromItsReturnToItsSupply) {
    const std::string path = make("sources.mdb", small());
    dao::Database db;
    openReadOnly(db, path);
    dao::Recordset undriven(db);
    // Selects the sources that have neither drive. A NULL h_p does not satisfy "<> 0", so such a
    // row is no fixed head. A pump counts if it belongs to no owner (empty uzel_p), is not marked
    // '*', and runs from the source's return side 'О' to its supply side 'П'; a pump placed the
    // other way round does not count.
    undriven.open("SELECT s.[uzel] FROM [Источник тепла] s WHERE NOT EXISTS (SELECT 1 FROM [Узел с заданным "
                  "напором] f WHERE f.[uzel] = s.[uzel] AND f.[h_p] <> 0) AND NOT EXISTS (SELECT 1 FROM "
                  "[Насосный агрегат] p WHERE IFNULL(p.[uzel_p], '') = '' AND IFNULL(p.[sost], '') <> '*' "
                  "AND p.[uzel1] = s.[uzel] "
                  "AND p.[pr1] = 'О' AND p.[uzel2] = s.[uzel] AND p.[pr2] = 'П')",
                  dao::RecordsetType::Snapshot);
    for (; !undriven.isEOF(); undriven.moveNext())
        ADD_FAILURE() << "nothing drives the source " << undriven.value(0).toText();
    // Without this count a network with no sources at all would pass, as the loop above would have
    // nothing to report.
    dao::Recordset sources(db);
    sources.open("SELECT COUNT(*) FROM [Источник тепла]", dao::RecordsetType::Snapshot);
    EXPECT_EQ(sources.value(0).toLong(), 2);
}

#ifdef NETGEN_WITH_CONVERTER
// Every real consumer carries the scheme its loads and its elevator choose,
// by the rule the converter applies to the shipped catalogue; the scheme has
// equipment, and its mixing ratio is set exactly when it has an elevator.
TEST_F(NetgenTest, RealConsumersCarryTheSchemeTheirLoadsChoose) {
    // The catalogue writes its complaints to the stream, so an empty stream is the sign of a
    // complete load; after any message the comparisons below would mean little.
    converter::SchemeStructure catalogue;
    std::ostringstream said;
    catalogue.load((fs::path(PELTA_PROGRAM_DIR) / "Вспомогат.mdb").string(), said);
    ASSERT_EQ(said.str(), "");
    const std::string path = make("schemes.mdb", small(3));
    dao::Database db;
    openReadOnly(db, path);
    // Owners of elevators by node name, gathered first so that the loop over consumers can ask for
    // each one whether it has an elevator.
    std::set<std::string> withElevator;
    {
        dao::Recordset rs(db);
        rs.open("SELECT uzel_p FROM [Элеватор]", dao::RecordsetType::Snapshot);
        for (; !rs.isEOF(); rs.moveNext())
            withElevator.insert(rs.value(0).toText());
    }
    dao::Recordset rs(db);
    rs.open("SELECT * FROM [Потребитель реальный]", dao::RecordsetType::Snapshot);
    std::set<std::string> used;
    for (; !rs.isEOF(); rs.moveNext()) {
        converter::ConsumerLoads r;
        r.uzel = rs.value("uzel").toText();
        SCOPED_TRACE(r.uzel);
        // The two arrays run in parallel: loads[i] receives columns[i], so an entry added or moved
        // in one must be added or moved in the other. The pointers lead into this round's r and
        // are therefore built anew for each consumer.
        double* const loads[] = {&r.otoplz, &r.otopln, &r.ventil, &r.gvop, &r.gvoo,
                                 &r.gvpr,   &r.gvsm,   &r.gvps,   &r.rez};
        const char* const columns[] = {"otoplz", "otopln", "ventil", "gvop", "gvoo",
                                       "gvpr",   "gvsm",   "gvps",   "rez"};
        // An unset load counts as zero.
        for (std::size_t i = 0; i < std::size(columns); ++i)
            *loads[i] = rs.value(columns[i]).isNullish() ? 0.0 : rs.value(columns[i]).toDouble();
        const bool elevator = withElevator.count(r.uzel) != 0;
        const std::string cxema = rs.value("cxema").toText();
        std::ostringstream out;
        // The choice is made again from the stored loads and compared with the stored scheme, so
        // the generator and the converter cannot drift apart unnoticed.
        EXPECT_EQ(catalogue.chooseSubstationScheme(r, elevator, out), cxema);
        EXPECT_EQ(out.str(), "") << "one hot-water load at most";
        EXPECT_TRUE(catalogue.schemeEquipmentMap.count(cxema));
        // Both directions are tested: an elevator without a mixing ratio fails, and so does a
        // ratio without an elevator.
        EXPECT_EQ(rs.value("uf").toDouble() != 0, elevator);
        used.insert(cxema);
    }
    // This rests on the network of seed 3 being varied enough to meet each scheme. A change in how
    // the generator draws its random numbers can fail it with no scheme being wrong.
    EXPECT_EQ(used.size(), catalogue.schemeSelectionMap.size()) << "every scheme of the catalogue is met";
}
#endif

// An elevator stands in the substation of its real consumer, between the
// scheme's supply and return connection nodes, and fits that consumer's
// heating: the heating flow G = otoplz times the specific flow of its
// "Удельные расходы" row; the nozzle's loss (9.6 / d)^4 G^2 at that flow
// is at least the head the consumer needs, 1.4 (1 + u)^2 times the heating
// system's loss a7, so the nozzle passes the design flow where the network
// gives that head; the mixing coefficient is (150 - 95) / (95 - 70) for a
// 95-degree heating system and the chamber passes the mixed flow; its mode
// lets a throttling run resize the nozzle.
TEST_F(NetgenTest, ElevatorsStandInTheirConsumersSubstationAndFitItsHeatingLoad) {
    const std::string path = make("elevators.mdb", small(3));
    dao::Database db;
    openReadOnly(db, path);
    dao::Recordset flows(db);
    // The specific flow turns a heating load into a flow: each consumer's otoplz is multiplied by
    // it below. Without the row nothing further can be computed, hence the assertion.
    flows.open("SELECT otoplz FROM [Удельные расходы] WHERE kodur = '1'", dao::RecordsetType::Snapshot);
    ASSERT_FALSE(flows.isEOF());
    const double perLoad = flows.value(0).toDouble();
    dao::Recordset rs(db);
    // A LEFT JOIN keeps an elevator whose owner is not a real consumer, with NULL in c.kod, so the
    // loop can report it; an inner join would drop the row silently. The loop reads values by
    // position in this list, from 0 for e.kod_p to 13 for e.pr_elevat, so new columns belong at
    // the end.
    rs.open("SELECT e.kod_p, e.uzel_p, e.kod1, e.uzel1, e.pr1, e.uzel2, e.pr2, e.du_elevat, e.d_chamber, "
            "c.otoplz, c.uf, c.kod, c.a7, e.pr_elevat FROM [Элеватор] e LEFT JOIN [Потребитель реальный] c "
            "ON c.kod = e.kod_p AND c.uzel = e.uzel_p",
            dao::RecordsetType::Snapshot);
    int elevators = 0;
    for (; !rs.isEOF(); rs.moveNext(), ++elevators) {
        SCOPED_TRACE(rs.value(1).toText());
        ASSERT_FALSE(rs.value(11).isNullish()) << "the owner is a real consumer";
        EXPECT_EQ(rs.value(2).toText(), rs.value(0).toText());
        // The four values joined: from node Т1 on the supply side П to node Т2 on the return side
        // О.
        EXPECT_EQ(rs.value(3).toText() + rs.value(4).toText() + rs.value(5).toText() + rs.value(6).toText(),
                  "Т1ПТ2О");
        // A mode of the elevator page: "Р" "Разрешено" (a throttling run may
        // resize the nozzle); "У" would be "Запрещено".
        EXPECT_EQ(rs.value(13).toText(), "Р");
        const double heatingFlow = rs.value(9).toDouble() * perLoad;
        const double nozzle = rs.value(7).toDouble();
        const double chamber = rs.value(8).toDouble();
        const double mixing = rs.value(10).toDouble();
        // That is 55 / 25 = 2.2.
        EXPECT_DOUBLE_EQ(mixing, (150.0 - 95) / (95 - 70));
        // With u = 2.2 the factor is 1.4 * 3.2 * 3.2 = 14.336, so the next expectation holds for a
        // system loss a7 above about 1.05.
        const double needed = 1.4 * (1 + mixing) * (1 + mixing) * rs.value(12).toDouble();
        EXPECT_GT(needed, 15) << "a heating system with a loss of its own";
        // The loss grows with the fourth power as the nozzle narrows. The two per cent of slack
        // therefore allow a nozzle about half a per cent wider than the exact one.
        EXPECT_GE(std::pow(9.6 / nozzle, 4) * heatingFlow * heatingFlow, needed * 0.98);
        EXPECT_GE(nozzle, 3);
        // The nozzle is bounded by its chamber: for a chamber of 15 it may be 9.05 at most, where
        // 0.05 is a tolerance.
        EXPECT_LE(nozzle, 0.6 * chamber + 0.05);
        const double mixedFlow = heatingFlow * (1 + mixing);
        // For a mixed flow of 4.9 this asks for a chamber of about 17: 4.9 / 1.225 is 4, its root
        // is 2, and 8.5 * 2 = 17.
        EXPECT_GE(chamber, 8.5 * std::sqrt(mixedFlow / std::sqrt(1.5)))
            << "the chamber passes the mixed flow";
    }
    // With no elevators the loop above would have checked nothing.
    EXPECT_GT(elevators, 0);
    // Each elevator's two connection nodes are rows of its consumer's scheme.
    dao::Recordset nodes(db);
    // Each elevator should match one node row for its first end and one for its second, name and
    // side together, which makes two rows per elevator. An end without a row lowers the count.
    nodes.open("SELECT COUNT(*) FROM [Узел] n INNER JOIN [Элеватор] e ON n.kod_p = e.kod_p AND "
               "n.uzel_p = e.uzel_p WHERE (n.uzel = e.uzel1 AND n.pr = e.pr1) OR (n.uzel = e.uzel2 AND n.pr "
               "= e.pr2)",
               dao::RecordsetType::Snapshot);
    EXPECT_EQ(nodes.value(0).toLong(), 2 * elevators);
}

// What the heat-loss mode and the comparison with measured values read: a
// planned month of work per source, the consumers' water volumes, hot-water
// peak ratios (not loads), and with --measured the first source's measured
// object with the telemetry of two moments near its design regime.
TEST_F(NetgenTest, NetworksCarryTheHeatLossInputsAndOnAskingMeasuredValues) {
    // The plain network at the end uses the same seed without the flag, so the measured objects
    // can come only from this option.
    netgen::Options o = small(5);
    o.measured = true;
    const std::string path = make("measured.mdb", o);
    dao::Database db;
    openReadOnly(db, path);
    const auto count = [&](const std::string& sql) {
        dao::Recordset rs(db);
        rs.open(sql, dao::RecordsetType::Snapshot);
        return rs.value(0).toLong();
    };
    EXPECT_EQ(count("SELECT COUNT(*) FROM [Источник тепла]"), 2);
    // Counts the rows that meet every condition, one for each of the two sources. A NULL in any
    // compared column keeps its row out of the count.
    EXPECT_EQ(count("SELECT COUNT(*) FROM [GO_Месячный график работы источника] WHERE [t1_1] >= [t2_1] AND "
                    "[t2_1] > 40 AND [t1_7] = 70 AND [t2_7] = 40 AND [length_2] = 28"),
              2);
    // Counts offenders, so zero is the good result. The NULL test stands apart because a
    // comparison with NULL is never true and "<= 0" would pass over an unset volume.
    EXPECT_EQ(count("SELECT COUNT(*) FROM [Потребитель реальный] WHERE [a24] IS NULL OR [a24] <= 0 OR "
                    "[gvs_max] <> 2"),
              0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM [Потребитель обобщенный] WHERE [gvs_max_pr] <> 2"), 0);
    // Channels in millimetres hold both insulated pipes side by side: a
    // 500 mm pipe (wall 8, insulation 80) needs at least 2 * 676 = 1352 mm.
    EXPECT_GT(count("SELECT COUNT(*) FROM [Участок теплопровода] WHERE [name_typ] = 'К'"), 0);
    // The width must take two insulated pipes but the height just one, so the same 500 mm pipe
    // needs a height of 676 mm. The count before this one shows that there are channels to judge.
    EXPECT_EQ(count("SELECT COUNT(*) FROM [Участок теплопровода] WHERE [name_typ] = 'К' AND "
                    "([chanwidth] < 2 * ([diametr] + 2 * [tol] + 2 * [thickizol]) OR "
                    "[chanheight] < [diametr] + 2 * [tol] + 2 * [thickizol] OR [chanheight] < 100)"),
              0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM [Объекты с измеряемыми параметрами] WHERE [typ] = 'Источник тепла' "
                    "AND [uzel] = 'ИСТ1'"),
              1);
    // Six values at each of two moments, the flow within a few per cent of the
    // source's design flow.
    EXPECT_EQ(count("SELECT COUNT(*) FROM [TAG]"), 12);
    EXPECT_EQ(count("SELECT COUNT(DISTINCT [date]) FROM [TAG]"), 2);
    // The tag is the source's node name, a dot and the parameter; both moments have to carry it.
    EXPECT_EQ(count("SELECT COUNT(*) FROM [TAG] WHERE [tag] = 'ИСТ1.T1' AND [value] > 140"), 2);
    // Without the option: no measured objects.
    const std::string plain = make("plain.mdb", small(5));
    // A second database object, as the first one still has the measured network open.
    dao::Database other;
    openReadOnly(other, plain);
    dao::Recordset rs(other);
    rs.open("SELECT COUNT(*) FROM [Объекты с измеряемыми параметрами]", dao::RecordsetType::Snapshot);
    EXPECT_EQ(rs.value(0).toLong(), 0);
}

TEST_F(NetgenTest, VariedOptionsStillGiveSoundNetworks) {
    // The cases sit at the edges: a single consumer, shares of exactly 0 and 1, and few consumers
    // for many sources, such as 7 for 3.
    struct Case {
        int consumers, sources;
        double rings, generalised, regulated;
        std::uint64_t seed;
    };
    // Values follow the order of the fields: {7, 3, 1.0, 1.0, 1.0, 2} is 7 consumers, 3 sources,
    // each share at 1 and seed 2. The consumer numbers differ from case to case, which lets the
    // trace below name the case by that number alone.
    const Case cases[] = {{1, 1, 0.0, 0.0, 0.0, 1},  {7, 3, 1.0, 1.0, 1.0, 2},   {45, 1, 0.0, 0.5, 0.0, 3},
                          {90, 4, 1.0, 0.0, 0.3, 4}, {150, 9, 0.5, 0.1, 0.1, 5}, {33, 2, 0.25, 0.08, 0.1, 6}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.consumers);
        netgen::Options o;
        o.consumers = c.consumers;
        o.sources = c.sources;
        o.ringShare = c.rings;
        o.generalisedShare = c.generalised;
        o.regulatedShare = c.regulated;
        o.seed = c.seed;
        o.boosterDistance = 200;
        // Generated here for its counters only. The file below comes from a second run with the
        // same options, which gives the same network because the seed is the same.
        const netgen::Network net = netgen::generateNetwork(o, reference());
        EXPECT_EQ(net.realConsumers + net.generalConsumers, c.consumers);
        const std::string path = make("varied.mdb", o);
        for (const auto& p : netgen::checkSchemeDatabase(path))
            ADD_FAILURE() << netgen::formatProblem(p);
        // The next case writes under the same name and should start without this one's file.
        fs::remove(path);
    }
}

// Compares dumps of the contents and not the bytes of the files.
TEST_F(NetgenTest, SameSeedSameTablesOtherSeedOtherTables) {
    const std::string a = netgen::testing::canonicalDump(make("a.mdb", small(11)));
    const std::string b = netgen::testing::canonicalDump(make("b.mdb", small(11)));
    const std::string c = netgen::testing::canonicalDump(make("c.mdb", small(12)));
    EXPECT_EQ(a, b);
    EXPECT_NE(a, c);
    // Shows that the dump really covers the pipe sections, so that the equality above says
    // something about the network.
    EXPECT_NE(a.find("table Участок теплопровода"), std::string::npos);
}

TEST_F(NetgenTest, CursorAndPreparedInsertsStoreTheSameValues) {
    netgen::Options o = small(5);
    o.consumers = 25;
    // One constant network goes to both writers, so any difference between the dumps comes from
    // the write mode.
    const netgen::Network net = netgen::generateNetwork(o, reference());
    const std::string a = (fs::path(dir_) / "cursor.mdb").string();
    const std::string b = (fs::path(dir_) / "prepared.mdb").string();
    netgen::writeSchemeDatabase(templatePath(), a, net, netgen::WriteMode::Cursor);
    netgen::writeSchemeDatabase(templatePath(), b, net, netgen::WriteMode::Prepared);
    EXPECT_EQ(netgen::testing::canonicalDump(a), netgen::testing::canonicalDump(b));
}

// Each case breaks one rule in a copy of a sound network by SQL and names the table and the
// message the checker must answer with.
TEST_F(NetgenTest, BrokenNetworksFailTheCheck) {
    struct Case {
        const char* name;
        const char* sql;
        const char* table;
        const char* message;
    };
    // A node reference in a message reads kod/uzel/pr with the column in brackets: 1/НЕТ/П
    // (uzel2). An owner or an attachment has no side, so it ends after the name, as in 1/НС99. The
    // statements rely on record numbers and node names such as ТК1 and Р1-0 that exist in the
    // network of seed 3.
    const Case cases[] = {
        {"dangling node", "UPDATE [Участок теплопровода] SET uzel2 = 'НЕТ' WHERE nomer = 5",
         "Участок теплопровода", "dangling node reference 1/НЕТ/П (uzel2)"},
        {"duplicate key", "UPDATE [Узел] SET uzel = 'ТК1' WHERE nomer = (SELECT MAX(nomer) FROM [Узел])",
         "Узел", "duplicate node key 1/ТК1/П"},
        {"coinciding ends", "UPDATE [Участок теплопровода] SET uzel2 = uzel1 WHERE nomer = 7",
         "Участок теплопровода", "line whose two nodes coincide"},
        {"island", "DELETE FROM [Задвижка] WHERE name_zd = 'О' AND uzel1 NOT LIKE 'П*' AND uzel2 = 'Р1-0'",
         "Потребитель реальный", "consumer unreachable from every heat source"},
        {"dangling owner",
         "UPDATE [Насосный агрегат] SET uzel_p = 'НС99' WHERE nomer = (SELECT MAX(nomer) FROM [Насосный "
         "агрегат] WHERE uzel_p <> '')",
         "Насосный агрегат", "dangling owner reference 1/НС99"},
        {"dangling attachment", "UPDATE [Узел с заданным напором] SET uzel = 'НЕТ'",
         "Узел с заданным напором", "dangling node reference 1/НЕТ"},
    };
    const std::string good = make("good.mdb", small(3));
    // The starting network must be free of problems, or a message found later might not come from
    // the case's own statement.
    ASSERT_TRUE(netgen::checkSchemeDatabase(good).empty());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = (fs::path(dir_) / (std::string(c.name) + ".mdb")).string();
        // Each case gets a fresh copy, so the damage of one does not carry over to the next.
        fs::copy_file(good, path);
        {
            // The block ends the connection before the checker opens the same file.
            dao::Database db;
            db.open(path);
            // A statement that matches no row would leave the network sound and the case
            // pointless. This is what fails first when the generator's names or numbering change.
            EXPECT_GT(db.execute(c.sql), 0);
        }
        const auto problems = netgen::checkSchemeDatabase(path);
        EXPECT_TRUE(mentions(problems, c.table, c.message));
        // Every problem, including those that follow from the damage, must lead to a record the
        // user can find by its number.
        for (const auto& p : problems)
            EXPECT_GT(p.nomer, 0) << netgen::formatProblem(p);
    }
}

// A write that fails must be all or nothing: the old target stays byte for byte and no helper file
// is left beside it. Both write modes are held to this.
TEST_F(NetgenTest, FailedWriteLeavesTheTargetAsItWas) {
    struct Case {
        const char* name;
        std::function<void(netgen::Network&)> spoil;
    };
    // The explicit return type matters: without it the lambda would return a copy of the table,
    // and the spoiling would never reach the network.
    auto table = [](netgen::Network& net, const char* name) -> netgen::TableRows& {
        for (auto& t : net.tables)
            if (t.name() == name)
                return t;
        // A misspelt table name ends the test with that name, and no path leaves the function
        // without a reference to return.
        throw std::runtime_error(name);
    };
    const Case cases[] = {
        {"record key given twice",
         [&](netgen::Network& n) { table(n, "Узел").add().integer("nomer", 1).text("uzel", "Повтор"); }},
        {"node name over 25 characters",
         [&](netgen::Network& n) {
             // Overwrites a cell of an existing row, whereas the first and the last case add a row
             // of their own.
             auto& t = table(n, "Узел");
             t.setText(t.size() - 1, "uzel", "ЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖ");
         }},
        {"length that is no number",
         [&](netgen::Network& n) { table(n, "Участок теплопровода").setText(0, "dlina", "двенадцать"); }},
        {"date that is no date",
         [&](netgen::Network& n) {
             // The key lies far above those of a ten-consumer network, so the row fails for its
             // date and not for a repeated key.
             table(n, "Узел").add().integer("nomer", 999999).text("date_archives", "вчера");
         }},
    };
    // The target is a scheme database (one the writer would replace), so each
    // case fails on its spoiled row and not on the refusal to overwrite.
    const std::string path = (fs::path(dir_) / "kept.mdb").string();
    // Reads the file afresh on each call, in binary so that nothing is translated. A file that has
    // gone missing gives an empty string and so differs from the kept contents.
    auto bytes = [&] {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    netgen::Options o = small();
    o.consumers = 10;
    netgen::writeSchemeDatabase(templatePath(), path, netgen::generateNetwork(o, reference()));
    const std::string kept = bytes();
    for (const Case& c : cases) {
        for (auto mode : {netgen::WriteMode::Prepared, netgen::WriteMode::Cursor}) {
            SCOPED_TRACE(c.name);
            // Built again for each round, because spoiling changes the network in place.
            netgen::Network net = netgen::generateNetwork(o, reference());
            c.spoil(net);
            try {
                // Reaching the line after this call means that the spoiled network was accepted.
                // An exception of another kind, such as a builder's logic error, is not caught
                // below and fails the test too.
                netgen::writeSchemeDatabase(templatePath(), path, net, mode);
                ADD_FAILURE() << "written";
            } catch (const std::runtime_error& e) {
                // A refusal to overwrite would also leave the target untouched, so without this
                // check the test could pass before the spoiled row was ever reached.
                EXPECT_EQ(std::string(e.what()).find("refusing"), std::string::npos) << e.what();
            }
            EXPECT_EQ(bytes(), kept);
            // Finds leftovers such as a temporary or journal file, whatever their names.
            for (const auto& e : fs::directory_iterator(dir_))
                EXPECT_EQ(e.path().filename(), "kept.mdb");
        }
    }
}

namespace {

// Runs the program; its output (both streams) and exit code.
std::pair<std::string, int> runNetgen(const std::vector<std::string>& args) {
    const auto r = pelta::testing::runProcess(NETGEN_PROGRAM, args, {}, true);
    return {r.output, r.exitStatus};
}

} // namespace

// Exit code 0 stands for success, 1 for a network with problems or a file that cannot be checked,
// and 2 for a command line that cannot be used.
TEST_F(NetgenTest, ProgramWritesChecksAndReportsByExitCode) {
    const std::string path = (fs::path(dir_) / "cli.mdb").string();
    auto [made, madeCode] = runNetgen({"--consumers", "30", "--seed", "9", "--sources", "1", "--program-dir",
                                       PELTA_PROGRAM_DIR, "--out", path});
    EXPECT_EQ(madeCode, 0) << made;
    auto [good, goodCode] = runNetgen({"--check", path});
    EXPECT_EQ(goodCode, 0) << good;
    EXPECT_NE(good.find("no problems"), std::string::npos);
    {
        dao::Database db;
        // Opened for writing this time, and closed with the block before the program reads the
        // file.
        db.open(path);
        db.execute("UPDATE [Участок теплопровода] SET uzel1 = 'НЕТ' WHERE nomer = 4");
    }
    auto [bad, badCode] = runNetgen({"--check", path});
    EXPECT_EQ(badCode, 1);
    // The program's line in full: the table, the record number, then the same message the checker
    // gives.
    EXPECT_NE(bad.find("Участок теплопровода: nomer 4: dangling node reference 1/НЕТ/П (uzel1)"),
              std::string::npos)
        << bad;
    // Zero consumers and a missing --out are both faults of the command line. The missing file
    // after them is not: its arguments are in order, so it gives 1.
    EXPECT_EQ(runNetgen({"--consumers", "0", "--out", path}).second, 2);
    EXPECT_EQ(runNetgen({"--consumers", "10"}).second, 2);
    EXPECT_EQ(runNetgen({"--check", (fs::path(dir_) / "missing.mdb").string()}).second, 1);
}

// A damaged or hostile file: values whose storage does not fit their column
// (the constraints of our tables are bypassed here as another program could).
TEST_F(NetgenTest, WrongTypedValuesFailTheCheckAndTheSummaryStaysReadable) {
    // The file is edited through SQLite directly, because the checks on the columns have to be
    // switched off for that one connection.
    const std::string path = make("hostile.mdb", small(5));
    {
        sqlite3* raw = nullptr;
        ASSERT_EQ(sqlite3_open(path.c_str(), &raw), SQLITE_OK);
        // Takes over the handle so that it is closed at the end of the block, and also when the
        // assertion below leaves the test early.
        std::unique_ptr<sqlite3, int (*)(sqlite3*)> db(raw, sqlite3_close);
        const char* edits = "PRAGMA ignore_check_constraints = ON;"
                            "UPDATE \"Участок теплопровода\" SET dlina = 'долго' WHERE nomer = 3;"
                            "UPDATE \"Участок теплопровода\" SET diametr_usl = 1e300 WHERE nomer = 4;"
                            "UPDATE \"Узел\" SET geodz = x'0102' WHERE nomer = 2;";
        ASSERT_EQ(sqlite3_exec(db.get(), edits, nullptr, nullptr, nullptr), SQLITE_OK)
            << sqlite3_errmsg(db.get());
    }
    const auto problems = netgen::checkSchemeDatabase(path);
    EXPECT_TRUE(mentions(problems, "Участок теплопровода",
                         "value of the wrong type in dlina: text in a DOUBLE column"));
    EXPECT_TRUE(mentions(problems, "Узел", "value of the wrong type in geodz: blob in a DOUBLE column"));
    // Written out in full, 1e300 has 301 digits. The compact form is what keeps each line under
    // the 160 characters asked for below.
    const std::string summary = netgen::summariseSchemeDatabase(path);
    EXPECT_NE(summary.find("DN "), std::string::npos) << summary;
    EXPECT_NE(summary.find("1e+300"), std::string::npos) << summary;
    std::istringstream lines(summary);
    for (std::string line; std::getline(lines, line);)
        EXPECT_LT(line.size(), 160u) << line;
}

TEST_F(NetgenTest, OutReplacesOnlyASchemeDatabase) {
    // Three targets that are no scheme database: a text file, a database with a foreign table, and
    // the scratch folder itself.
    const fs::path text = fs::path(dir_) / "notes.mdb";
    { std::ofstream(text) << "my notes, not a database\n"; }
    const fs::path foreign = fs::path(dir_) / "foreign.mdb";
    {
        dao::Database::createDatabase(foreign.string());
        dao::Database db;
        db.open(foreign.string());
        db.execute("CREATE TABLE [Другое] (a LONG)");
    }
    // Taken before the program runs. The databases are compared by contents and the text file by
    // its exact text.
    const std::string foreignBefore = netgen::testing::canonicalDump(foreign.string());
    for (const fs::path& target : {text, foreign, fs::path(dir_)}) {
        auto [output, code] = runNetgen({"--consumers", "10", "--seed", "1", "--program-dir",
                                         PELTA_PROGRAM_DIR, "--out", target.string()});
        EXPECT_EQ(code, 1) << target;
        EXPECT_NE(output.find("refusing to overwrite"), std::string::npos) << output;
    }
    std::ifstream in(text);
    std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(content, "my notes, not a database\n");
    EXPECT_EQ(netgen::testing::canonicalDump(foreign.string()), foreignBefore);
    // A scheme database is replaced with --force only.
    const std::string scheme = make("scheme.mdb", small(3));
    // The existing network has 60 consumers from seed 3, while the program is asked for 10 from
    // seed 1. The two dumps must therefore differ once the file has been replaced, which the last
    // expectation uses as proof.
    const std::string schemeBefore = netgen::testing::canonicalDump(scheme);
    auto [kept, keptCode] =
        runNetgen({"--consumers", "10", "--seed", "1", "--program-dir", PELTA_PROGRAM_DIR, "--out", scheme});
    EXPECT_EQ(keptCode, 1) << kept;
    // The message has to name the path and the reason, so that the user can tell this case from a
    // foreign file.
    EXPECT_NE(kept.find("refusing to overwrite " + scheme + ": it exists"), std::string::npos) << kept;
    EXPECT_EQ(netgen::testing::canonicalDump(scheme), schemeBefore);
    EXPECT_EQ(runNetgen({"--consumers", "10", "--seed", "1", "--program-dir", PELTA_PROGRAM_DIR, "--out",
                         scheme, "--force"})
                  .second,
              0);
    EXPECT_NE(netgen::testing::canonicalDump(scheme), schemeBefore);
}

// The program folder's files (the template, the demo network) are never an
// output, --force or not, nor is any new file in that folder.
TEST_F(NetgenTest, OutNeverWritesIntoTheProgramFolder) {
    // A program folder of our own, with a template and a demo network in it.
    const fs::path program = fs::path(dir_) / "program";
    fs::create_directory(program);
    const fs::path templateFile = program / "Основная.mdb";
    // Works on copies, so a failing guard would damage the scratch folder and not the real program
    // folder.
    fs::copy_file(fs::path(PELTA_PROGRAM_DIR) / "Основная.mdb", templateFile);
    const fs::path demo = program / "demo.mdb";
    fs::copy_file(make("demo.mdb", small(3)), demo);
    const std::string templateBefore = netgen::testing::canonicalDump(templateFile.string());
    const std::string demoBefore = netgen::testing::canonicalDump(demo.string());
    // The last target is new.mdb again, spelt through a subfolder and "..". It is caught only if
    // the path is resolved before its folder is compared with the program folder.
    for (const fs::path& target :
         {templateFile, demo, program / "new.mdb", program / "sub" / ".." / "new.mdb"})
        for (const bool force : {false, true}) {
            std::vector<std::string> args = {"--consumers",    "10",    "--seed",       "1", "--program-dir",
                                             program.string(), "--out", target.string()};
            if (force)
                args.push_back("--force");
            // The subfolder has to exist for "sub/.." to lead anywhere on disk. The call does
            // nothing when it is already there.
            fs::create_directories(program / "sub");
            auto [output, code] = runNetgen(args);
            EXPECT_EQ(code, 1) << target << output;
            EXPECT_NE(output.find("lies in the program folder"), std::string::npos) << output;
        }
    EXPECT_EQ(netgen::testing::canonicalDump(templateFile.string()), templateBefore);
    EXPECT_EQ(netgen::testing::canonicalDump(demo.string()), demoBefore);
    // Covers both spellings, since they name the same file.
    EXPECT_FALSE(fs::exists(program / "new.mdb"));
}

// Rows keep values as the model's column types store them; a text that is no
// number stays text (the write names it); a builder's fault is a logic error.
TEST(NetgenTableRows, ValuesTakeTheTypesOfTheModelsColumns) {
    netgen::TableRows sections("Участок теплопровода");
    // Each call sets one cell of the new row, and the cells come back in the order of the calls.
    // The expectations below address them by that position, so a call inserted here shifts the
    // indexes.
    sections.add()
        .integer("nomer", 7)
        .integer("dlina", 12)
        .number("kod_truba", 40.0)
        .text("diametr", "0.3")
        .text("scher", "")
        .text("tol", "двенадцать")
        .integer("uzel1", 15)
        .null("uzel2");
    using Kind = netgen::TableRows::Kind;
    const auto& model = sections.model();
    const auto cells = sections.row(0);
    ASSERT_EQ(cells.size(), 8u);
    auto column = [&](std::size_t i) {
        // A cell holds its column's index in the model and not the name.
        return model.columns[static_cast<std::size_t>(cells[i].column)].name;
    };
    EXPECT_EQ(column(1), "dlina");
    EXPECT_EQ(cells[0].kind, Kind::Integer);
    EXPECT_EQ(cells[0].integer, 7);
    EXPECT_EQ(cells[1].kind, Kind::Double); // a DOUBLE column
    EXPECT_EQ(cells[1].number, 12.0);
    EXPECT_EQ(cells[2].kind, Kind::Integer); // a LONG column
    EXPECT_EQ(cells[2].integer, 40);
    // The text "0.3" was parsed, because the column is a DOUBLE. Exact comparison works, as text
    // and literal give the same nearest double.
    EXPECT_EQ(cells[3].kind, Kind::Double);
    EXPECT_EQ(cells[3].number, 0.3);
    // An empty text in a column that is not text is stored as NULL.
    EXPECT_EQ(cells[4].kind, Kind::Null);
    EXPECT_EQ(cells[5].kind, Kind::Text);
    EXPECT_EQ(cells[5].text, "двенадцать");
    EXPECT_EQ(cells[6].kind, Kind::Text); // a whole number in a text column
    EXPECT_EQ(cells[6].text, "15");
    EXPECT_EQ(cells[7].kind, Kind::Null);
    // The two cells that ended up NULL count as written columns as well.
    EXPECT_EQ(sections.writtenColumns().size(), 8u);

    // 40.0 was accepted for this LONG column above because it is whole; 40.5 would lose its
    // fraction. These calls stand last because each add() may leave a started row behind.
    EXPECT_THROW(sections.add().number("kod_truba", 40.5), std::logic_error);
    // A text column takes an integer, as 15 above, but not a floating number, even a whole one.
    EXPECT_THROW(sections.add().number("uzel1", 1.0), std::logic_error);
    EXPECT_THROW(sections.setText(0, "coord", "1 2"), std::logic_error); // row 1 sets no coord
}

// Every source has consumers behind it: walking from its node over the lines
// of every two-node table (a station's inner lines join its neighbours and its
// hub, which carry the outer nodes' names) but not across closed valves, the
// walk reaches a consumer. A source whose trunk tree found no demand would
// stand alone, its pumps turning against nothing.
TEST_F(NetgenTest, EverySourceHasConsumersBehindIt) {
    struct Case {
        int consumers, sources;
        std::uint64_t seed;
    };
    // Most cases have few consumers per source, between two and five on average, where a source is
    // most easily left with none.
    for (const Case& c : {Case{7, 3, 2}, Case{20, 6, 4}, Case{150, 9, 5}, Case{60, 12, 8}}) {
        SCOPED_TRACE(c.consumers);
        netgen::Options o = small(c.seed);
        o.consumers = c.consumers;
        o.sources = c.sources;
        o.ringShare = 1.0;
        const std::string path = make("walk.mdb", o);
        // SQLite is used directly because the queries below read its own catalogue of tables and
        // columns.
        sqlite3* raw = nullptr;
        ASSERT_EQ(sqlite3_open_v2(path.c_str(), &raw, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
        std::unique_ptr<sqlite3, decltype(&sqlite3_close)> db(raw, &sqlite3_close);
        // Returns the whole result as strings, with NULL as an empty one. The statement is
        // finalised before returning, since sqlite3_close refuses to close a connection that still
        // has open statements.
        const auto texts = [&](const std::string& sql) {
            std::vector<std::vector<std::string>> rows;
            sqlite3_stmt* st = nullptr;
            EXPECT_EQ(sqlite3_prepare_v2(db.get(), sql.c_str(), -1, &st, nullptr), SQLITE_OK) << sql;
            while (st != nullptr && sqlite3_step(st) == SQLITE_ROW) {
                auto& row = rows.emplace_back();
                for (int i = 0; i < sqlite3_column_count(st); ++i) {
                    // SQLite keeps this text only until the next step or conversion, so it is
                    // copied into the row at once.
                    const unsigned char* t = sqlite3_column_text(st, i);
                    row.emplace_back(t != nullptr ? reinterpret_cast<const char*>(t) : "");
                }
            }
            sqlite3_finalize(st);
            return rows;
        };
        // Groups of connected nodes as a disjoint-set forest. A node that is missing here, or is
        // its own parent, is the root of its group. Lines A-B and B-C give parent[A] = B and
        // parent[B] = C, so A, B and C share the root C. Nodes go by name alone, which puts supply
        // and return of one node together.
        std::map<std::string, std::string> parent;
        // A std::function, because a plain lambda cannot call itself by name.
        const std::function<std::string(const std::string&)> root = [&](const std::string& n) {
            auto it = parent.find(n);
            if (it == parent.end() || it->second == n)
                return n;
            // Shortens the path for later calls by pointing the node straight at the root. The
            // iterator stays valid, as the recursion changes values but inserts nothing.
            return it->second = root(it->second);
        };
        // The tables are found by their columns, so a new kind of two-node element joins the walk
        // by itself. Names ending in _OUT are left out; the underscore is escaped because LIKE
        // takes a bare one for any character.
        for (const auto& table :
             texts("SELECT m.name FROM sqlite_master m WHERE m.type = 'table' AND "
                   "EXISTS (SELECT 1 FROM pragma_table_info(m.name) WHERE name = 'uzel1') "
                   "AND EXISTS (SELECT 1 FROM pragma_table_info(m.name) WHERE name = 'uzel2') "
                   "AND EXISTS (SELECT 1 FROM pragma_table_info(m.name) WHERE name = 'kod_p') "
                   "AND m.name NOT LIKE '%\\_OUT' ESCAPE '\\'")) {
            const bool valves = table[0] == "Задвижка";
            // Lines without an owner and those inside stations take part. Lines inside consumers
            // do not: names such as Т1 and Т2 repeat from one substation to the next and would
            // join nodes that have nothing to do with each other. Tables other than the valves
            // give an empty third value, so the same test for '*' serves them all.
            for (const auto& line :
                 texts("SELECT [uzel1], [uzel2]" + std::string(valves ? ", IFNULL([sost], '')" : ", ''") +
                       " FROM [" + table[0] + "] WHERE IFNULL([kod_p], '') = '' OR [uzel_p] LIKE 'НС%'"))
                if (line[2] != "*")
                    parent[root(line[0])] = root(line[1]);
        }
        // Roots of the groups that hold a consumer. This must wait until every line has been
        // joined, because a later join can change a group's root.
        std::set<std::string> supplied;
        for (const char* consumers : {"Потребитель реальный", "Потребитель обобщенный"})
            for (const auto& row : texts(std::string("SELECT [uzel] FROM [") + consumers + "]"))
                supplied.insert(root(row[0]));
        const auto sources = texts("SELECT [uzel] FROM [Источник тепла]");
        EXPECT_FALSE(sources.empty());
        for (const auto& source : sources)
            EXPECT_TRUE(supplied.count(root(source[0]))) << "no consumer behind " << source[0];
        // Closes the connection first, so that the file is no longer in use when it is removed and
        // the next case writes under the same name.
        db.reset();
        fs::remove(path);
    }
}
