/*
 * Checks how rows of a scheme database are read into tables searched by kind and number, how a
 * solved bypass resistance goes back into the scheme, and how the consumer table behaves by
 * itself. The database tests insert rows into a copy of the template and read them with
 * readSchemeResultRows. The bypass test then hands those rows and a solved network to the regime
 * writer, which must commit before the file is read back. The consumer table tests need no
 * database and work on rows added directly.
 */
#include "engine/calc/tests/networkfixture.h"
#include "engine/results/elementrowreader.h"
#include "engine/results/tests/resultdatabase.h"
#include "engine/run/runcontext.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

using namespace pelta::engine;

namespace {

// A scheme database made from the template, open.
class TemplateScheme : public ::testing::Test {
protected:
    void SetUp() override {
        path = folder.file("scheme.mdb");
        const std::filesystem::path templatePath = std::filesystem::path(PELTA_PROGRAM_DIR) / "Основная.mdb";
        // A skip in SetUp also keeps the test body from running, so without the template the tests
        // count as skipped, and db is never used unopened.
        if (!std::filesystem::exists(templatePath))
            GTEST_SKIP() << "no template database built";
        std::filesystem::copy_file(templatePath, path);
        db.open(path);
    }

    // folder comes before db so that the database object is destroyed first, while the folder
    // object still exists.
    pelta::testing::TestFolder folder;
    std::string path;
    pelta::dao::Database db;
};

TEST_F(TemplateScheme, ReaderGivesTheRowsOfTheSchemeTables) {
    db.execute("INSERT INTO [Задвижка] (nomer, kod1, uzel1, pr1, kod2, uzel2, pr2, sost, name) "
               "VALUES (4, '1', 'У1', 'П', '1', 'У2', 'П', '*', 'ЗД-4')");
    db.execute("INSERT INTO [Участок теплопровода] (nomer, kod1, uzel1, kod2, uzel2, diametr, dlina, "
               "truba, scher, mestnoe, dolja, name_typ) VALUES (9, '1', 'У1', '1', 'У3', 207, 150.5, 2, "
               "0.5, 3.5, 0, 'Н')");
    db.execute("INSERT INTO [Радиаторы системы отопления] (nomer, kod1, uzel1) VALUES (2, '1', 'Р')");
    db.execute("INSERT INTO [Потребитель реальный] (nomer, kod, uzel, name_building) "
               "VALUES (5, '1', 'К1', 'Школа')");
    db.execute("INSERT INTO [Источник тепла] (nomer, kod, uzel, pr, kod_ist) "
               "VALUES (1, '1', 'ТЭЦ', 'П', 'И7')");
    SchemeResultRows rows;
    readSchemeResultRows(db, rows);

    // The look-up key is the element kind, given by the table the row came from, together with its
    // nomer. Number 9 exists only as a pipe section, so asking for gate valve 9 further down must
    // give null.
    const ElementResultRecord* valve = rows.elements.findElementRow(kBranchGateValve, 4);
    ASSERT_NE(valve, nullptr);
    EXPECT_EQ(valve->uzel2, "У2");
    EXPECT_EQ(valve->sost, "*");
    EXPECT_EQ(valve->name, "ЗД-4");
    const ElementResultRecord* section = rows.elements.findElementRow(kBranchPipeSection, 9);
    ASSERT_NE(section, nullptr);
    EXPECT_EQ(section->diametr, 207.0);
    EXPECT_EQ(section->dlina, 150.5);
    EXPECT_EQ(section->truba, 2.0);
    EXPECT_EQ(section->mestnoe, 3.5);
    EXPECT_EQ(section->name_typ, "Н");
    // A table without a state column still gives its rows.
    ASSERT_NE(rows.elements.findElementRow(kBranchRadiators, 2), nullptr);
    EXPECT_EQ(rows.elements.findElementRow(kBranchGateValve, 9), nullptr);

    const ConsumerNameRow* consumer = rows.consumers.findConsumerRow(kNodeRealConsumer, 5);
    ASSERT_NE(consumer, nullptr);
    EXPECT_EQ(consumer->name_building, "Школа");
    ASSERT_EQ(rows.heatSources.size(), 1u);
    EXPECT_EQ(rows.heatSources[0].uzel, "ТЭЦ");
    EXPECT_EQ(rows.heatSources[0].kod_ist, "И7");
}

TEST_F(TemplateScheme, RegulatingBypassGetsItsResistanceWithDrossYes) {
    CapturedRun run;
    // Set before the writer is built, since the write-back of resistances belongs to runs with
    // this option.
    run.options.drossYes = 1;
    ASSERT_TRUE(recreateResultTables(db, false, run.console()));
    // The resistance starts at 0, so the 0.5 found at the end can only come from the write-back.
    db.execute("INSERT INTO [Байпас] (nomer, kod1, uzel1, pr1, kod2, uzel2, pr2, sopr) "
               "VALUES (3, '1', 'A', 'П', '1', 'B', 'П', 0)");
    SchemeResultRows rows;
    readSchemeResultRows(db, rows);
    pelta::engine::testing::TestNetwork net;
    NetNode& a = net.node("A");
    net.node("B").extFlow = 4.0;
    net.fixHead(a, 60.0);
    NetBranch& bypass = net.branch(kBranchPipeSection, "A", "B", 0.5);
    // The record number ties the branch to the row with nomer 3 in "Байпас", for reading its texts
    // and for writing its resistance.
    bypass.recordNumber = 3;
    HydraulicOptions tight;
    // The stored resistance is later compared with 0.5 to within 1e-9, so the solution has to be
    // tighter than that.
    tight.eps = 1e-10;
    ASSERT_EQ(net.solve(a, tight).lastErrorCode, 0);
    const double g = net.flow(bypass);
    bypass.kind = kBranchBypass; // solved as a plain resistance, written as a regulating bypass
    // The limits 0.1 and 10 lie well to either side of both the resistance 0.5 and the flow 4, so
    // neither is reached and the state is written as "Активен".
    bypass.setLowerLimit(0.1);
    bypass.setUpperLimit(10.0);
    RegimeWriterInputs inputs;
    // The inputs hold plain pointers, so net and rows must outlive the writer. The inner scope
    // ends the writer before db is closed.
    inputs.network = &net.net;
    inputs.elementRows = &rows.elements;
    {
        RegimeResultWriter writer(run, db, inputs);
        // The order matters: the fragment's solution is handed over first, the resistances follow
        // from it, and commit makes both lasting.
        writer.writeFragment(FragmentSolution{net.x.data()});
        writer.writeBackBypassResistances();
        writer.commit();
    }
    db.close();
    // |H_A − H_B| / G² (0.5 by construction), stored with all its digits.
    const auto stored = pelta::engine::testing::readRows(path, "Байпас");
    ASSERT_EQ(stored.size(), 1u);
    // A flow of 4 through 0.5 drops the head by 0.5·4² = 8, and 8/16 gives 0.5 again. The
    // comparison is to full double precision, whereas a13 in BP_OUT is only held to 4e-6.
    EXPECT_DOUBLE_EQ(stored[0].at("sopr").number, std::fabs(net.head("A") - net.head("B")) / (g * g));
    EXPECT_NEAR(stored[0].at("sopr").number, 0.5, 1e-9);
    const auto bp = pelta::engine::testing::readRows(path, "BP_OUT");
    ASSERT_EQ(bp.size(), 1u);
    EXPECT_EQ(bp[0].at("sos").text, "Активен");
    EXPECT_NEAR(bp[0].at("a13").number, 4.0, 4e-6);
    // The line that the input file changed comes from the run once it commits.
    EXPECT_NE(run.protocolText.find("Рассчитываются сопротивления потребителей\n"), std::string::npos);
    EXPECT_EQ(run.protocolText.find("Входной файл модифицирован"), std::string::npos);
}

} // namespace

// Rows found by kind and number whatever order they came in; a row added
// again replaces the one before; the texts stay readable after many rows.
TEST(ConsumerRowTable, FindsRowsByKindAndNumber) {
    ConsumerRowTable table;
    // Numbers come down, then up, with repeats: the table orders them itself.
    for (int nomer = 3000; nomer >= 1; --nomer)
        table.add(kNodeRealConsumer, nomer, "1", "П" + std::to_string(nomer),
                  "Жилой дом ул. Квартальная " + std::to_string(nomer));
    // Number 7 now exists under both kinds, so a table that ignored the kind would mix up the two
    // rows.
    table.add(kNodeGeneralConsumer, 7, "2", "О7", "Школа №7");
    table.add(kNodeRealConsumer, 10, "1", "П10", "replaced once");
    table.add(kNodeRealConsumer, 10, "1", "П10", "replaced twice");
    // A row whose texts are all empty is still a row: the look-up must return it with empty texts
    // and not null, which is kept for numbers never added.
    table.add(kNodeRealConsumer, 5000, "", "", "");
    const struct {
        int kind, nomer;
        const char *kod, *uzel, *name; // null: no row
    } cases[] = {
        {kNodeRealConsumer, 1, "1", "П1", "Жилой дом ул. Квартальная 1"},
        {kNodeRealConsumer, 3000, "1", "П3000", "Жилой дом ул. Квартальная 3000"},
        {kNodeRealConsumer, 10, "1", "П10", "replaced twice"},
        {kNodeRealConsumer, 5000, "", "", ""},
        {kNodeGeneralConsumer, 7, "2", "О7", "Школа №7"},
        {kNodeGeneralConsumer, 8, nullptr, nullptr, nullptr},
        {kNodeRealConsumer, 0, nullptr, nullptr, nullptr},
        {kNodeRealConsumer, 3001, nullptr, nullptr, nullptr},
    };
    for (const auto& c : cases) {
        const ConsumerNameRow* row = table.findConsumerRow(c.kind, c.nomer);
        if (c.kod == nullptr) {
            EXPECT_EQ(row, nullptr) << c.kind << " " << c.nomer;
            continue;
        }
        ASSERT_NE(row, nullptr) << c.kind << " " << c.nomer;
        EXPECT_EQ(row->kod, c.kod);
        EXPECT_EQ(row->uzel, c.uzel);
        EXPECT_EQ(row->name_building, c.name);
    }
    // A row added after the look-ups is found too.
    table.add(kNodeRealConsumer, 2, "3", "П2", "later");
    // Row 2 already exists and look-ups have been made, so the table must take in the replacement
    // and not answer from an order fixed earlier. The row is fetched anew, without using a pointer
    // from before the add.
    ASSERT_NE(table.findConsumerRow(kNodeRealConsumer, 2), nullptr);
    EXPECT_EQ(table.findConsumerRow(kNodeRealConsumer, 2)->kod, "3");
}

// Each text as added, whether kept once for many rows or spelled per row: a
// long one, multi-byte ones, empty ones; a text ends at its first null.
TEST(ConsumerRowTable, TextsComeBackAsAdded) {
    const std::string longName(300, 'n');
    // The fifth case passes lengths explicitly so that the null lies inside the view: three bytes
    // of "2\0x" come back as "2", and the four bytes starting with a null as an empty text.
    const struct {
        int nomer;
        std::string_view kod, uzel, name;      // as added
        std::string_view wantKod, wantUzel, wantName;
    } cases[] = {
        {1, "1", "П1", "Жилой дом", "1", "П1", "Жилой дом"},
        {2, "1", "П1", "Жилой дом", "1", "П1", "Жилой дом"},
        {3, "", "П3", longName, "", "П3", longName},
        {4, "1", "", "", "1", "", ""},
        {5, std::string_view("2\0x", 3), std::string_view("\0П5", 4), "Школа «№5»", "2", "", "Школа «№5»"},
    };
    ConsumerRowTable table;
    for (const auto& c : cases)
        table.add(kNodeRealConsumer, c.nomer, c.kod, c.uzel, c.name);
    for (int i = 0; i < 400; ++i) // more texts than a column keeps once
        table.add(kNodeGeneralConsumer, i, "к" + std::to_string(i), "О" + std::to_string(i), longName);
    // The first rows are checked only after 400 more have been added, so texts stored early must
    // survive the growth of the table.
    for (const auto& c : cases) {
        const ConsumerNameRow* row = table.findConsumerRow(kNodeRealConsumer, c.nomer);
        ASSERT_NE(row, nullptr) << c.nomer;
        EXPECT_EQ(row->kod, c.wantKod) << c.nomer;
        EXPECT_EQ(row->uzel, c.wantUzel) << c.nomer;
        EXPECT_EQ(row->name_building, c.wantName) << c.nomer;
    }
    // Each of the 400 rows has its own kod and uzel but shares one long name, and they are read in
    // reverse, so a text taken from a neighbouring row would show.
    for (int i = 399; i >= 0; --i) {
        const ConsumerNameRow* row = table.findConsumerRow(kNodeGeneralConsumer, i);
        ASSERT_NE(row, nullptr) << i;
        EXPECT_EQ(row->kod, "к" + std::to_string(i));
        EXPECT_EQ(row->uzel, "О" + std::to_string(i));
        EXPECT_EQ(row->name_building, longName);
    }
}
