// Reading the reference tables ("Справочная.mdb", "Вспомогат.mdb") into the
// lookups: small fixture databases made from the schema model, and a few
// real lookups on the shipped databases.

#include "engine/input/nodekey.h"
#include "engine/lookups/modellookups.h"
#include "engine/lookups/referencefields.h"
#include "engine/lookups/tests/lookupfixture.h"
#include "engine/run/runcontext.h"

#include <gtest/gtest.h>

namespace pelta::engine::lookups {
namespace {

using testing::FixtureDatabase;
using testing::FixtureFolder;

// These names serve twice: as the file name a fixture database gets and as the key under which the
// schema model finds that database's tables.
constexpr const char* kReference = "Справочная.mdb";
constexpr const char* kAuxiliary = "Вспомогат.mdb";

// The six tables of the reference database that the tests fill. A table missing from this list
// would not exist in the fixture file, and loading would then end with the fatal flag and a "Нет
// таблицы" line.
const std::initializer_list<std::string_view> kAllReferenceTables = {
    "18_Физические свойства воды",
    "07_Теплоизоляционный материал",
    "30_Коэффициенты местных тепловых потерь",
    "28_Коэффициенты расчета балансовой нагрузки ГВ",
    "39_Нормы тепловых потерь",
    "44_Темп падения температуры внутри зданий",
};

// Gives each test empty tables with the model's columns. A test inserts its rows first, calls
// load(), then asks lookups and reads the flags and protocol text from run. The order of the
// members matters: the databases are built inside folder and lookups is built on run, so folder
// and run must be declared before them and, being destroyed in reverse order, outlive them.
struct ReferenceFixture : ::testing::Test {
    FixtureFolder folder;
    FixtureDatabase reference{folder, "Справочная.mdb", kReference, kAllReferenceTables};
    FixtureDatabase auxiliary{folder, "Вспомогат.mdb", kAuxiliary, {"B5_Структура оборудования схемы"}};
    CapturedRun run;
    ModelLookups lookups{run};

    // Reads the rows inserted up to this moment, so rows added later need another call. A repeated
    // call on the same lookups replaces the earlier values, which the balance coefficient test
    // relies on.
    void load() { lookups.loadReferenceData(reference.db(), auxiliary.db()); }
    void localLoss(const char* pr, double diametr, double mag, double rasp) {
        reference.insert("30_Коэффициенты местных тепловых потерь",
                         {{"pr", pr}, {"diametr", diametr}, {"beta_mag", mag}, {"beta_rasp", rasp}});
    }
    // Adds one row of a scheme: an equipment code and up to two ends, each a node name with its
    // pipe letter. Empty strings in the second pair make it a row about one node instead of a link
    // between two.
    void structure(const char* scheme, int code, const char* uzel1, const char* pr1, const char* uzel2,
                   const char* pr2) {
        auxiliary.insert("B5_Структура оборудования схемы", {{"nomer_cx", scheme},
                                                             {"kod_enginery", code},
                                                             {"uzel1", uzel1},
                                                             {"pr1", pr1},
                                                             {"uzel2", uzel2},
                                                             {"pr2", pr2}});
    }
};

// Checks the hand-written field lists against the schema model, so that a renamed or mistyped
// column shows up here by table and column name and not as a fatal load later.
TEST(ReferenceFields, NameColumnsOfTheSchemaModel) {
    std::size_t count = 0;
    const FieldList* const* lists = referenceFieldLists(count);
    for (std::size_t i = 0; i < count; ++i) {
        const std::string& table = lists[i]->tableName();
        const data::TableInfo* info = data::findTable(kReference, table);
        // A list does not say which database its table belongs to, so the auxiliary one is tried
        // when the reference one has no such table.
        if (info == nullptr)
            info = data::findTable(kAuxiliary, table);
        // This has to be an ASSERT: the loop below dereferences info, and a null would crash the
        // test program instead of failing the test.
        ASSERT_NE(info, nullptr) << table;
        for (const std::string& column : lists[i]->fieldNames())
            EXPECT_NE(info->column(column), nullptr) << table << "." << column;
    }
}

// The row number decides the laying: row 1 is Б, row 2 is К, row 3 is Н. Within a row a diameter
// below diametr takes beta_rasp, and one equal to it or above takes beta_mag. For К the threshold
// is 200, so 199 gives 1.4 and 200 gives 1.3.
TEST_F(ReferenceFixture, LocalLossRowsAreKeyedByPositionWithPReadAsK) {
    // Rows in another order than their pr column says: the position holds.
    localLoss("Н", 100, 1.1, 1.2);
    localLoss("Б", 200, 1.3, 1.4);
    localLoss("К", 300, 1.5, 1.6);
    // The 9.0 values would surface for Б if rows were matched by their pr text with the last one
    // winning.
    localLoss("Б", 400, 9.0, 9.0); // a fourth row is never looked up
    load();
    struct Case {
        char32_t laying;
        double diameter;
        double expected;
    };
    const Case cases[] = {
        {U'Б', 50, 1.2},  {U'Б', 100, 1.1}, {U'Б', 150, 1.1}, // row 1: rasp below 100, mag from 100
        {U'К', 199, 1.4}, {U'К', 200, 1.3},                   // row 2
        {U'П', 199, 1.4}, {U'П', 250, 1.3},                   // П reads the К row
        {U'Н', 299, 1.6}, {U'Н', 300, 1.5},                   // row 3
        {U'X', 100, 0.0},                                     // unknown code
    };
    // The laying is printed as a number because C++20 deletes stream output of char32_t to a
    // narrow stream. Exact comparison is right here, since the coefficients are passed on without
    // arithmetic.
    for (const Case& c : cases)
        EXPECT_EQ(lookups.lookupByCodeAndThreshold(c.laying, c.diameter), c.expected)
            << static_cast<int>(c.laying) << " " << c.diameter;
    // The unknown code in the table of cases returned 0 without raising either flag.
    EXPECT_FALSE(run.isFatalError());
    EXPECT_FALSE(run.hasThermalError());
}

// A short table is a thermal error but does not spoil the rows that are there. Row 3 is missing,
// so Н yields 0, while К still reads row 2: 200 is not below 159, which selects 1.15 and not 1.2.
TEST_F(ReferenceFixture, TooFewLocalLossRowsAreReportedByTableAndRow) {
    localLoss("Б", 159, 1.15, 1.15);
    localLoss("К", 159, 1.15, 1.2);
    load();
    EXPECT_NE(run.protocolText.find(
                  "Таблица \"30_Коэффициенты местных тепловых потерь\": нет строки 3 (прокладка Н)"),
              std::string::npos)
        << run.protocolText;
    EXPECT_TRUE(run.hasThermalError());
    EXPECT_EQ(lookups.lookupByCodeAndThreshold(U'Н', 200), 0.0);
    EXPECT_EQ(lookups.lookupByCodeAndThreshold(U'К', 200), 1.15);
}

// The first load finds no row and leaves the built-in defaults. The second finds two rows and must
// take the first, so any 7.0 in the result would mean that a later row had overwritten it.
TEST_F(ReferenceFixture, BalanceCoefficientsDefaultWhenEmptyAndComeFromTheFirstRow) {
    load();
    EXPECT_EQ(lookups.getDhwBalanceCoefs().pr, 1.15);
    EXPECT_EQ(lookups.getDhwBalanceCoefs().sm, 1.1);
    EXPECT_EQ(lookups.getDhwBalanceCoefs().ps, 1.25);
    EXPECT_EQ(lookups.getDhwBalanceCoefs().pw, 0.0);
    EXPECT_EQ(lookups.getDhwBalanceCoefs().o, 1.0);

    reference.insert("28_Коэффициенты расчета балансовой нагрузки ГВ",
                     {{"pr", 1.2}, {"sm", 1.3}, {"ps", 1.4}, {"pw", 1.5}, {"o", 0.9}});
    reference.insert("28_Коэффициенты расчета балансовой нагрузки ГВ",
                     {{"pr", 7.0}, {"sm", 7.0}, {"ps", 7.0}, {"pw", 7.0}, {"o", 7.0}});
    // The same lookups object is loaded again, so this also shows that the defaults from the first
    // load give way to table values.
    load();
    EXPECT_EQ(lookups.getDhwBalanceCoefs().pr, 1.2);
    EXPECT_EQ(lookups.getDhwBalanceCoefs().pw, 1.5);
    EXPECT_EQ(lookups.getDhwBalanceCoefs().o, 0.9);
}

// Covers four tables in one load. The lookups that must stay silent come first and the one that
// raises the thermal error comes last, because nothing in the test clears the flag in between.
TEST_F(ReferenceFixture, WaterCurveInsulationCoolingAndNormsAsLoaded) {
    reference.insert("18_Физические свойства воды", {{"t", 10.0}, {"ro", 0.9997}});
    reference.insert("18_Физические свойства воды", {{"t", 20.0}, {"ro", 0.5}});
    // With the later row winning, the value at 15 is (0.9997 + 0.9982) / 2 = 0.99895. Had the 0.5
    // row been kept, it would be 0.74985.
    reference.insert("18_Физические свойства воды", {{"t", 20.0}, {"ro", 0.9982}}); // a later row wins
    reference.insert("07_Теплоизоляционный материал", {{"kod_izol", 3}, {"L", 0.05}, {"K", 0.0002}});
    reference.insert("44_Темп падения температуры внутри зданий",
                     {{"k_akkuml", 20}, {"t_0", 18.0}, {"t_10", 1.1}, {"t_20", -9.2}, {"t_30", -15.4}});
    reference.insert("44_Темп падения температуры внутри зданий",
                     {{"k_akkuml", 40}, {"t_0", 18.0}, {"t_10", 8.5}, {"t_20", 1.1}, {"t_30", -4.7}});
    // Adds a norm row with the same q in all four temperature columns, so the supply temperature
    // cannot affect the result and only the choice of row and the diameter are tested. The columns
    // marked ">5000" get half of q, which tells long operation apart from the ordinary norm.
    auto norm = [&](double d, double dy, int date, const char* proklad, double q) {
        std::vector<std::pair<std::string, dao::Variant>> row{
            {"d", d},       {"dy", dy},      {"date", date},  {"proklad", proklad}, {"t2", 50.0},
            {"t1_1", 50.0}, {"t1_2", 100.0}, {"t1_3", 150.0}, {"t1_4", 150.0}};
        for (int k = 1; k <= 4; ++k) {
            row.emplace_back("qp_" + std::to_string(k), q);
            row.emplace_back("qo_" + std::to_string(k), q);
            row.emplace_back("qp_" + std::to_string(k) + ">5000", q / 2);
            row.emplace_back("qo_" + std::to_string(k) + ">5000", q / 2);
        }
        reference.insert("39_Нормы тепловых потерь", row);
    };
    norm(57, 50, 2, "Надземная", 10);
    // The nominal diameter 100 is smaller than the outer 108. If it were used as the key, 82.5
    // would no longer lie halfway and the expected 15 would not come out.
    norm(108, 100, 2, "Надземная", 20); // key max(d, dy) = 108
    norm(108, 100, 3, "Надземная", 99); // another band
    load();

    EXPECT_NEAR(lookups.waterPropertyAt(15), (0.9997 + 0.9982) / 2, 1e-12);
    ASSERT_TRUE(lookups.findInsulationMaterial(3));
    EXPECT_EQ(lookups.findInsulationMaterial(3)->L, 0.05);
    EXPECT_EQ(lookups.findInsulationMaterial(3)->K, 0.0002);
    EXPECT_FALSE(lookups.findInsulationMaterial(4));
    // Ten degrees below zero selects column t_10, which holds 1.1 for k 20 and 8.5 for k 40. At k
    // 30 the result lies halfway: (1.1 + 8.5) / 2 = 4.8.
    EXPECT_NEAR(lookups.interpolateCurve(30, 10), 4.8, 1e-12);

    HeatLossNormQuery q;
    q.band = 2;
    // The rows store the word "Надземная", while the query uses the letter code Н; loading has to
    // bring the two together.
    q.laying = U'Н';
    q.nominalDiameter = 82.5; // halfway between the keys 57 and 108
    q.t1 = 100;
    q.t2 = 50;
    // The weight is (82.5 − 57) / (108 − 57) = 0.5, so 10 and 20 give 15. Since qp and qo hold the
    // same number, adding the two by mistake would give 30.
    EXPECT_NEAR(lookups.interpolateReferenceTable(q), 15.0, 1e-12);
    // Switches to the ">5000" columns, where the two rows hold 5 and 10, hence 7.5.
    q.longOperation = true;
    EXPECT_NEAR(lookups.interpolateReferenceTable(q), 7.5, 1e-12);
    q.laying = U'Б';
    EXPECT_EQ(lookups.interpolateReferenceTable(q), 0.0); // no rows of that laying
    q.laying = U'Н';
    q.band = 4;
    EXPECT_EQ(lookups.interpolateReferenceTable(q), 0.0); // no rows of that band
    // Finding no row for a laying or band is a plain 0 without an error. This check must stay
    // before the band 3 query, which does set the flag.
    EXPECT_FALSE(run.hasThermalError());

    // Band 3 has one row: its norm, a protocol line and the error flag.
    q.band = 3;
    // Set back to the ordinary norm; with long operation still on, the single row would give 49.5
    // instead of 99.
    q.longOperation = false;
    // With one row there is nothing to interpolate between, so its norm is returned although 82.5
    // differs from its key 108.
    EXPECT_EQ(lookups.interpolateReferenceTable(q), 99.0);
    EXPECT_NE(run.protocolText.find("Таблица \"39_Нормы тепловых потерь\": диаметр 82.5: одна строка"),
              std::string::npos)
        << run.protocolText;
    EXPECT_TRUE(run.hasThermalError());
    EXPECT_FALSE(run.isFatalError());
}

// The limit itself belongs to the table: 200 is answered without an error, and 250 gets the same
// 0.8647 but raises the flag. The order of the two queries lets the test tell which of them raised
// it.
TEST_F(ReferenceFixture, WaterAboveTheLastRowClampsWithAProtocolLineAndTheErrorFlag) {
    reference.insert("18_Физические свойства воды", {{"t", 10.0}, {"ro", 0.9997}});
    reference.insert("18_Физические свойства воды", {{"t", 200.0}, {"ro", 0.8647}});
    load();
    EXPECT_EQ(lookups.waterPropertyAt(200), 0.8647); // the last row itself
    EXPECT_FALSE(run.hasThermalError());
    EXPECT_EQ(lookups.waterPropertyAt(250), 0.8647);
    EXPECT_TRUE(run.hasThermalError());
    EXPECT_NE(run.protocolText.find(
                  "Таблица \"18_Физические свойства воды\": температура 250 выше последней строки 200"),
              std::string::npos)
        << run.protocolText;
}

// Each row tests one rule of graph building. A row with one end sets the node's code, and a row
// with two different ends makes a branch. Code 18 and a row that names the same node twice must
// not make one, so branchCount is 1 in the end.
TEST_F(ReferenceFixture, StructureGraphsFromTheSchemeRows) {
    structure("1", 85, "Т1", "П", "", "");   // a node row: the node's element code
    structure("1", 7, "Т1", "П", "1", "П");  // a branch
    // This is the only row that names node 2 О, so finding n2 below proves that the row still adds
    // its nodes even though it makes no branch.
    structure("1", 18, "1", "П", "2", "О");  // the consumer's own load: no branch
    structure("1", 3, "Т1", "П", "Т1", "П"); // one node twice: no branch
    structure("2", 40, "", "", "", "");      // adds nothing but the graph
    // A code a branch cannot keep: 65543 would read back as 7.
    structure("1", 65543, "Т2", "П", "1", "П");
    // Lies below the range of a signed 16-bit number, as 65543 lies above it: 65543 − 65536 = 7.
    structure("1", -40000, "Т3", "П", "", "");
    load();
    CHeatNetwork* graph = lookups.findNetworkByName("1");
    ASSERT_NE(graph, nullptr);
    NetNode* t1 = graph->FindNode(formatNodeName("", "Т1", "П"));
    NetNode* n1 = graph->FindNode(formatNodeName("", "1", "П"));
    NetNode* n2 = graph->FindNode(formatNodeName("", "2", "О"));
    ASSERT_TRUE(t1 && n1 && n2);
    EXPECT_EQ(graph->elementCode(*t1), 85);
    const BranchLink link = CHeatNetwork::FindBranchBetween(t1, n1);
    ASSERT_TRUE(link);
    EXPECT_EQ(link.branch()->elementCode(), 7);
    EXPECT_FALSE(CHeatNetwork::FindBranchBetween(n1, n2));
    EXPECT_EQ(graph->branchCount(), 1u);
    // A rejected row is dropped whole: the nodes named only in it must not appear in the graph
    // either.
    EXPECT_EQ(graph->FindNode(formatNodeName("", "Т2", "П")), nullptr);
    EXPECT_EQ(graph->FindNode(formatNodeName("", "Т3", "П")), nullptr);
    for (const char* code : {"65543", "-40000"})
        EXPECT_NE(
            run.protocolText.find(std::string("Таблица \"B5_Структура оборудования схемы\", схема 1: код "
                                              "оборудования ") +
                                  code + " вне допустимых пределов, строка не учитывается\n"),
            std::string::npos)
            << run.protocolText;
    // A scheme whose rows have empty node names gives an existing but empty graph, whereas a
    // scheme number that occurs in no row gives null.
    ASSERT_NE(lookups.findNetworkByName("2"), nullptr);
    EXPECT_TRUE(lookups.findNetworkByName("2")->nodes().empty());
    EXPECT_EQ(lookups.findNetworkByName("3"), nullptr);
}

// Both faults are built into one load, which also proves that loading goes on after the first
// problem and reports each by name.
TEST(ReferenceData, AMissingTableOrColumnIsFatalAndNamed) {
    FixtureFolder folder;
    // No 44_ table; 07_ without its column K.
    FixtureDatabase reference{folder,
                              "Справочная.mdb",
                              kReference,
                              {"18_Физические свойства воды", "30_Коэффициенты местных тепловых потерь",
                               "28_Коэффициенты расчета балансовой нагрузки ГВ", "39_Нормы тепловых потерь"}};
    dao::TableDef insulation = testing::modelTableDef(kReference, "07_Теплоизоляционный материал");
    // The definition comes from the schema model and loses one field, so the table differs from a
    // valid one in nothing but K.
    std::erase_if(insulation.fields, [](const dao::FieldDef& f) { return f.name == "K"; });
    reference.createTable(insulation);
    // Without a row the failed lookup of code 1 would prove nothing, since an empty table gives
    // the same answer.
    reference.insert("07_Теплоизоляционный материал", {{"kod_izol", 1}, {"L", 0.05}});
    FixtureDatabase auxiliary{folder, "Вспомогат.mdb", kAuxiliary, {"B5_Структура оборудования схемы"}};

    CapturedRun run;
    ModelLookups lookups(run);
    lookups.loadReferenceData(reference.db(), auxiliary.db());
    EXPECT_NE(run.protocolText.find("Нет таблицы 44_Темп падения температуры внутри зданий\n"),
              std::string::npos)
        << run.protocolText;
    EXPECT_NE(run.protocolText.find("Нет поля K в таблице 07_Теплоизоляционный материал\n"),
              std::string::npos);
    EXPECT_TRUE(run.isFatalError());
    EXPECT_FALSE(lookups.findInsulationMaterial(1)); // nothing read from a table without its columns
    EXPECT_EQ(lookups.interpolateCurve(20, 0), 0.0);
}

// The folder is left empty, so neither file can be opened. One table from each database is looked
// for in the protocol, which shows that the lack of the first file does not stop the report on the
// second.
TEST(ReferenceData, AMissingDatabaseReportsEveryTable) {
    FixtureFolder folder;
    CapturedRun run;
    ModelLookups lookups(run);
    lookups.loadReferenceData(folder.path());
    EXPECT_TRUE(run.isFatalError());
    EXPECT_NE(run.protocolText.find("Нет таблицы 18_Физические свойства воды\n"), std::string::npos);
    EXPECT_NE(run.protocolText.find("Нет таблицы B5_Структура оборудования схемы\n"), std::string::npos);
}

// Runs on the shipped databases in the folder that the build passes as PELTA_PROGRAM_DIR. The
// expected numbers are taken from their rows, so a change to those tables can require a change
// here.
TEST(ShippedReferenceData, RealLookups) {
    CapturedRun run;
    ModelLookups lookups(run);
    lookups.loadReferenceData(PELTA_PROGRAM_DIR);
    EXPECT_FALSE(run.isFatalError()) << run.protocolText;
    EXPECT_FALSE(run.hasThermalError()) << run.protocolText;

    // 18_: rows 10 → 0.99970 and 15 → 0.99910.
    EXPECT_NEAR(lookups.waterPropertyAt(12.5), 0.9994, 1e-12);
    // 30_: "К" is 159, 1.15, 1.2.
    EXPECT_EQ(lookups.lookupByCodeAndThreshold(U'К', 100), 1.2);
    // П reads the К row, and 159 equals its threshold, so the value is 1.15 and not 1.2.
    EXPECT_EQ(lookups.lookupByCodeAndThreshold(U'П', 159), 1.15);
    // 44_: cooling rates (18 + 10) / k at k 20 and 40 and 10 °C below zero: 1.4 and 0.7.
    EXPECT_NEAR(lookups.interpolateCurve(30, 10), 1.05, 1e-12);
    // 07_: code 1 is 0.045, 0.00021.
    ASSERT_TRUE(lookups.findInsulationMaterial(1));
    EXPECT_EQ(lookups.findInsulationMaterial(1)->L, 0.045);
    // 39_, band 1, channelless, outer diameters 32 and 38 (t2 50; t1 65, 90, 110, 110; qo 12.1 and 13.3):
    // at t1 90, t2 50 and ground 5, τ = 65 is the second column, so each row gives its qp_2 (22.9, 25.1);
    // halfway: 24.0.
    HeatLossNormQuery q;
    q.band = 1;
    q.laying = U'Б';
    q.nominalDiameter = 25;
    // The outer diameter decides here: 35 is midway between 32 and 38, giving (22.9 + 25.1) / 2 =
    // 24.0. The nominal 25 lies outside that pair.
    q.outerDiameter = 35;
    q.t1 = 90;
    q.t2 = 50;
    q.groundTemperature = 5;
    EXPECT_NEAR(lookups.interpolateReferenceTable(q), 24.0, 1e-9);
    // B5, scheme 1: Т1 П is a connection node (85), the inlet valve (7) runs from it to 1 П.
    CHeatNetwork* scheme = lookups.findNetworkByName("1");
    ASSERT_NE(scheme, nullptr);
    NetNode* inlet = scheme->FindNode(formatNodeName("", "Т1", "П"));
    ASSERT_NE(inlet, nullptr);
    EXPECT_EQ(scheme->elementCode(*inlet), 85);
    const BranchLink valve =
        CHeatNetwork::FindBranchBetween(inlet, scheme->FindNode(formatNodeName("", "1", "П")));
    ASSERT_TRUE(valve);
    EXPECT_EQ(valve.branch()->elementCode(), 7);
}

} // namespace
} // namespace pelta::engine::lookups
