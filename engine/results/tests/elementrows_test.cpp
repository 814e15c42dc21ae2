#include "engine/calc/tests/networkfixture.h"
#include "engine/results/elementrows.h"
#include "engine/results/rowbytes.h"
#include "engine/results/tests/resultdatabase.h"
#include "engine/run/runcontext.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

using namespace pelta::engine;
using pelta::engine::testing::readRows;
using pelta::engine::testing::StoredRow;
using pelta::engine::testing::TestNetwork;

namespace {

// One element between A (head index 0) and B (head index 1) whose flow is
// unknown 2, written with a chosen solution into a fresh result table.
class ElementRowTest : public pelta::engine::testing::ResultDatabaseTest {
protected:
    void SetUp() override {
        ResultDatabaseTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        NetNode& a = net.node("A", "П", 1.0);
        NetNode& b = net.node("B", "П", 2.0);
        a.headIndex = 0;
        b.headIndex = 1;
        a.fragmentMark = b.fragmentMark = 0;
    }

    // Writes the row of a branch of `kind` at heads hA, hB and flow g; returns it.
    StoredRow write(int kind, ResultTable table, const ElementResultRecord& record, double hA, double hB,
                    double g, double resistance = 0.1, double lower = 0.0, double upper = 0.0) {
        NetBranch& branch = net.branch(kind, "A", "B", resistance);
        branch.flowIndex = 2;
        branch.setLowerLimit(lower);
        branch.setUpperLimit(upper);
        branch.recordNumber = record.nomer;
        const double x[] = {hA, hB, g};
        {
            pelta::dao::DatabaseTransaction transaction(db);
            ResultRowWriter row(db, table, run.console());
            writeElementRow(row, net.net, record, branch, RowSolution{x}, run.console());
            transaction.commit();
        }
        net.net.RemoveBranch(BranchLink(&branch, false));
        const auto rows = readRows(path, resultTableLayout(table).name);
        return rows.back();
    }

    TestNetwork net;
};

TEST_F(ElementRowTest, PumpStates) {
    struct Case {
        const char* name;
        double h, r1, r2, qmin, qmax, kNas, g;
        const char* state;
        const char* line; // start of the protocol line, or null
    };
    const Case cases[] = {
        {"fixed head is never overloaded", 40.0, 5.0, -0.1, 1.0, 10.0, 1.0, 50.0, "рабочая",
         "Расход через насос "},
        {"curve above its capacity", 0.0, 5.0, -0.1, 1.0, 10.0, 2.0, 25.0, "перегруз", "Расход через насос "},
        {"below the least flow", 0.0, 5.0, -0.1, 8.0, 10.0, 1.0, 3.0, "недогруз", nullptr},
        {"backwards", 0.0, 5.0, -0.1, 1.0, 10.0, 1.0, -2.0, "противоток",
         "Направление потока воды через насос "},
        {"standing", 0.0, 5.0, -0.1, 1.0, 10.0, 1.0, 0.0, "отключен", nullptr},
    };
    for (const Case& c : cases) {
        run.protocolText.clear();
        ElementResultRecord r;
        r.nomer = 4;
        r.h = c.h;
        r.r1 = c.r1;
        r.r2 = c.r2;
        r.qmin = c.qmin;
        r.qmax = c.qmax;
        r.k_nas = c.kNas;
        r.tip_nas = "Д320";
        const StoredRow row = write(kBranchPumpUnit, ResultTable::NsOut, r, 10.0, 40.0, c.g);
        EXPECT_EQ(row.at("a17").text, c.state) << c.name;
        EXPECT_EQ(row.at("a19").text, "Д320") << c.name;
        EXPECT_EQ(row.at("a18").number, c.kNas) << c.name;
        // p(B) − p(A) = (40 − 2) − (10 − 1)
        EXPECT_DOUBLE_EQ(row.at("a13").number, 29.0) << c.name;
        EXPECT_EQ(row.at("a14").isNull, c.g == 0.0) << c.name;
        if (c.line != nullptr)
            EXPECT_EQ(run.protocolText.rfind(c.line, 0), 0u) << c.name << ": " << run.protocolText;
        else
            EXPECT_EQ(run.protocolText, "") << c.name;
    }
}

TEST_F(ElementRowTest, RegulatorStates) {
    struct Case {
        const char* name;
        int kind;
        const char* sost;
        double hA, hB, g, resistance;
        const char* state;
    };
    // Range of the regulating resistance: 0.5 .. 5.
    const Case cases[] = {
        {"open", kBranchPressureRegulator, "", 50, 40, 10, 0.4, "открыт "},
        {"working", kBranchPressureRegulator, "", 50, 40, 10, 1.0, "рабочее"},
        {"closed", kBranchPressureRegulator, "", 50, 40, 10, 5.0, "закрыт "},
        {"switched off", kBranchDiffPressureRegulator, "*", 50, 40, 10, 1.0, "отключ."},
        {"inactive", kBranchPressureRegulator, "Н", 50, 40, 10, 1.0, "неакт. "},
        {"reverse beats the state", kBranchPressureRegulator, "*", 40, 50, -10, 1.0, "реверс."},
        // A flow regulator measures |Δp| / G²: (49 − 38) / 1 = 11 ≥ 5.
        {"flow regulator by its pressures", kBranchFlowRegulator, "", 50, 40, 1, 0.1, "закрыт "},
        {"no flow across a difference", kBranchFlowRegulator, "", 50, 40, 0, 0.1, "закрыт "},
        {"no flow, no difference", kBranchFlowRegulator, "", 41, 42, 0, 0.1, "открыт "},
    };
    for (const Case& c : cases) {
        ElementResultRecord r;
        r.nomer = 6;
        r.sost = c.sost;
        r.q_zad = 12.0;
        const StoredRow row = write(c.kind, ResultTable::RsOut, r, c.hA, c.hB, c.g, c.resistance, 0.5, 5.0);
        EXPECT_EQ(row.at("a19").text, c.state) << c.name;
        EXPECT_EQ(row.at("pr1").text, "П") << c.name;
    }
}

TEST_F(ElementRowTest, TextTooLongForItsFieldIsLeftOutWithItsLine) {
    ElementResultRecord r;
    r.nomer = 2;
    r.name = std::string(27, 'z'); // a8 of ZD_OUT holds 26 characters
    const StoredRow row = write(kBranchGateValve, ResultTable::ZdOut, r, 50.0, 40.0, 10.0);
    EXPECT_TRUE(row.at("a8").isNull);
    EXPECT_DOUBLE_EQ(row.at("a9").number, 10.0); // the row itself is written
    EXPECT_NE(run.protocolText.find("Текст поля a8 таблицы ZD_OUT для [1"), std::string::npos)
        << run.protocolText;
}

TEST(ElementRowFormulas, OrificeDiameterAndResistance) {
    // 10·sqrt(4 / sqrt(|30 − 20 − 16·0.5|)) = 10·sqrt(4 / sqrt(2))
    EXPECT_DOUBLE_EQ(bypassOrificeDiameter(4.0, 30.0, 20.0, 0.5), 10.0 * std::sqrt(4.0 / std::sqrt(2.0)));
    EXPECT_DOUBLE_EQ(bypassOrificeDiameter(-4.0, 30.0, 20.0, 0.5), 10.0 * std::sqrt(4.0 / std::sqrt(2.0)));
    EXPECT_DOUBLE_EQ(resistanceFromHeadDrop(8.0, -2.0), 2.0);
    EXPECT_EQ(resistanceFromHeadDrop(-8.0, 2.0), 0.0);
    EXPECT_EQ(resistanceFromHeadDrop(8.0, 0.0), 0.0);
}

} // namespace

// The compact table gives back every member as added, per kind and number.
TEST(ElementRowTable, GivesBackEveryMemberAsAdded) {
    ElementResultRecord full;
    full.nomer = 7;
    full.dln = -3;
    int n = 0;
    for (std::string* text :
         {&full.sost,        &full.kod1,         &full.uzel1,      &full.pr1,       &full.kod2,
          &full.uzel2,       &full.pr2,          &full.kod_p,      &full.uzel_p,    &full.pr_p,
          &full.name_typ,    &full.tip_nas,      &full.uzu_k,      &full.uzu,       &full.przu,
          &full.kod_impulsa, &full.uzel_impulsa, &full.pr_impulsa, &full.ustanovka, &full.name,
          &full.name_mesto})
        *text = "Т" + std::to_string(++n);
    full.name_mesto.assign(300, 'x'); // a length of two bytes
    for (double* number : {&full.diametr, &full.dlina, &full.truba, &full.scher, &full.mestnoe, &full.dolja,
                           &full.h, &full.k_nas, &full.r1, &full.r2, &full.hmin, &full.qmin, &full.hmax,
                           &full.qmax, &full.h_uzu, &full.h_regul, &full.delta, &full.q_zad, &full.diam})
        *number = 0.5 + ++n;
    ElementResultRecord sparse; // defaults, with a stored -0 and a truba of 0
    sparse.nomer = 3;
    sparse.dolja = -0.0;
    sparse.truba = 0.0;
    sparse.kod1 = "1";

    ElementRowTable table;
    table.add(kBranchPumpUnit, full);
    table.add(kBranchPipeSection, sparse);
    table.add(kBranchPumpUnit, sparse); // out of number order within the kind

    const auto same = [](const ElementResultRecord& a, const ElementResultRecord& b) {
        EXPECT_EQ(a.nomer, b.nomer);
        EXPECT_EQ(a.dln, b.dln);
        EXPECT_EQ(std::tie(a.sost, a.kod1, a.uzel1, a.pr1, a.kod2, a.uzel2, a.pr2, a.kod_p, a.uzel_p, a.pr_p,
                           a.name_typ, a.tip_nas, a.uzu_k, a.uzu, a.przu, a.kod_impulsa, a.uzel_impulsa,
                           a.pr_impulsa, a.ustanovka, a.name, a.name_mesto),
                  std::tie(b.sost, b.kod1, b.uzel1, b.pr1, b.kod2, b.uzel2, b.pr2, b.kod_p, b.uzel_p, b.pr_p,
                           b.name_typ, b.tip_nas, b.uzu_k, b.uzu, b.przu, b.kod_impulsa, b.uzel_impulsa,
                           b.pr_impulsa, b.ustanovka, b.name, b.name_mesto));
        EXPECT_EQ(std::tie(a.diametr, a.dlina, a.truba, a.scher, a.mestnoe, a.dolja, a.h, a.k_nas, a.r1, a.r2,
                           a.hmin, a.qmin, a.hmax, a.qmax, a.h_uzu, a.h_regul, a.delta, a.q_zad, a.diam),
                  std::tie(b.diametr, b.dlina, b.truba, b.scher, b.mestnoe, b.dolja, b.h, b.k_nas, b.r1, b.r2,
                           b.hmin, b.qmin, b.hmax, b.qmax, b.h_uzu, b.h_regul, b.delta, b.q_zad, b.diam));
        EXPECT_EQ(std::signbit(a.dolja), std::signbit(b.dolja));
    };
    const ElementResultRecord* found = table.findElementRow(kBranchPumpUnit, 7);
    ASSERT_NE(found, nullptr);
    same(*found, full);
    // The full row's values do not leak into the next row found.
    found = table.findElementRow(kBranchPipeSection, 3);
    ASSERT_NE(found, nullptr);
    same(*found, sparse);
    ASSERT_NE(table.findElementRow(kBranchPumpUnit, 3), nullptr);
    EXPECT_EQ(table.findElementRow(kBranchPipeSection, 7), nullptr);
    EXPECT_EQ(table.findElementRow(kBranchBypass, 3), nullptr);
    // The diameter alone, stored or the default.
    EXPECT_EQ(table.findElementDiameter(kBranchPumpUnit, 7), full.diametr);
    EXPECT_EQ(table.findElementDiameter(kBranchPipeSection, 3), sparse.diametr);
    EXPECT_EQ(table.findElementDiameter(kBranchPipeSection, 7), std::nullopt);
    EXPECT_EQ(table.findElementDiameter(kBranchBypass, 3), std::nullopt);

    // A row added again under its number replaces the earlier one.
    ElementResultRecord again = full;
    again.name_typ = "новый";
    again.diametr = 99.5;
    table.add(kBranchPumpUnit, again);
    table.add(kBranchPumpUnit, sparse);
    EXPECT_EQ(table.findElementDiameter(kBranchPumpUnit, 7), 99.5); // sorts the kind's rows first
    found = table.findElementRow(kBranchPumpUnit, 7);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->name_typ, "новый");
    found = table.findElementRow(kBranchPumpUnit, 3);
    ASSERT_NE(found, nullptr);
    same(*found, sparse);

    // Dropping the spare capacity keeps every row, and rows still come after.
    table.shrinkToFit();
    found = table.findElementRow(kBranchPumpUnit, 7);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->name_typ, "новый");
    EXPECT_EQ(found->name_mesto, full.name_mesto);
    table.add(kBranchPipeSection, full);
    found = table.findElementRow(kBranchPipeSection, 7);
    ASSERT_NE(found, nullptr);
    same(*found, full);
    found = table.findElementRow(kBranchPipeSection, 3);
    ASSERT_NE(found, nullptr);
    same(*found, sparse);
}

// Rows whose bytes fill several of the table's blocks, with one row larger
// than a block among them, each come back as added.
TEST(ElementRowTable, RowsAcrossManyBlocksComeBackWhole) {
    const auto rowOf = [](int i) {
        ElementResultRecord r;
        r.nomer = i;
        r.uzel1 = "У" + std::to_string(i) + std::string(static_cast<std::size_t>(150 + i % 97), 'z');
        r.name = i == 7000 ? std::string(std::size_t{3} << 19, 'q') : std::string(); // 1.5 MiB
        r.diametr = 0.25 * i;
        r.dlina = i % 3 == 0 ? 1.0 : 0.0;
        return r;
    };
    ElementRowTable table;
    constexpr int kRows = 20000; // about 4 MiB of texts
    for (int i = 1; i <= kRows; ++i)
        table.add(kBranchPipeSection, rowOf(i));
    table.shrinkToFit();
    for (int i = 1; i <= kRows; ++i) {
        const ElementResultRecord expected = rowOf(i);
        const ElementResultRecord* found = table.findElementRow(kBranchPipeSection, i);
        ASSERT_NE(found, nullptr) << i;
        ASSERT_EQ(found->uzel1, expected.uzel1) << i;
        ASSERT_EQ(found->name, expected.name) << i;
        ASSERT_EQ(found->diametr, expected.diametr) << i;
        ASSERT_EQ(found->dlina, expected.dlina) << i;
        ASSERT_EQ(table.findElementDiameter(kBranchPipeSection, i), expected.diametr) << i;
    }
}

namespace {

std::uint64_t bitsOf(double value) {
    return std::bit_cast<std::uint64_t>(value);
}

// Every member of `found` as in `added`, the numbers to their bits.
void expectSameRow(const ElementResultRecord& found, const ElementResultRecord& added, const std::string& where) {
    SCOPED_TRACE(where);
    EXPECT_EQ(found.nomer, added.nomer);
    EXPECT_EQ(found.dln, added.dln);
    const auto texts = [](const ElementResultRecord& r) {
        return std::tie(r.sost, r.kod1, r.uzel1, r.pr1, r.kod2, r.uzel2, r.pr2, r.kod_p, r.uzel_p, r.pr_p,
                        r.name_typ, r.tip_nas, r.uzu_k, r.uzu, r.przu, r.kod_impulsa, r.uzel_impulsa,
                        r.pr_impulsa, r.ustanovka, r.name, r.name_mesto);
    };
    EXPECT_EQ(texts(found), texts(added));
    const auto numbers = [](const ElementResultRecord& r) {
        return std::array{bitsOf(r.diametr), bitsOf(r.dlina), bitsOf(r.truba), bitsOf(r.scher),
                          bitsOf(r.mestnoe), bitsOf(r.dolja), bitsOf(r.h),       bitsOf(r.k_nas),
                          bitsOf(r.r1),      bitsOf(r.r2),    bitsOf(r.hmin),    bitsOf(r.qmin),
                          bitsOf(r.hmax),    bitsOf(r.qmax),  bitsOf(r.h_uzu),   bitsOf(r.h_regul),
                          bitsOf(r.delta),   bitsOf(r.q_zad), bitsOf(r.diam)};
    };
    EXPECT_EQ(numbers(found), numbers(added));
}

ElementResultRecord keyedRow(int nomer, std::string kod1, std::string uzel1, std::string pr1, std::string kod2,
                             std::string uzel2, std::string pr2) {
    ElementResultRecord r;
    r.nomer = nomer;
    r.kod1 = std::move(kod1);
    r.uzel1 = std::move(uzel1);
    r.pr1 = std::move(pr1);
    r.kod2 = std::move(kod2);
    r.uzel2 = std::move(uzel2);
    r.pr2 = std::move(pr2);
    return r;
}

} // namespace

// Rows that take each way a text, a number, dln and a row's place are kept
// come back as added, whichever of them is found first.
TEST(ElementRowTable, EachCodingGivesBackTheRowAdded) {
    const double quietNan = std::bit_cast<double>(std::uint64_t{0x7ff8000000000123});
    const double negativeNan = std::bit_cast<double>(std::uint64_t{0xfff8000000000000});
    struct Case {
        const char* what;
        int kind;
        ElementResultRecord row;
    };
    std::vector<Case> cases;
    const auto add = [&](const char* what, int kind, ElementResultRecord row) {
        cases.push_back({what, kind, std::move(row)});
    };
    {
        ElementResultRecord r = keyedRow(1, "1", "ТК1093", "П", "1", "ТК1093", "О");
        r.name_typ = "К";
        r.diametr = 0.5;
        add("texts repeating kod1 and uzel1, pr1 and pr2 apart", kBranchPipeSection, r);
    }
    {
        ElementResultRecord r = keyedRow(2, "1", std::string(200, 'u'), "П", "2", "Узел №2 «ю»", "П");
        r.pr_p = "П"; // repeats pr1, kod_p and uzel_p empty
        r.diametr = 0.5;  // a number some row had before
        r.dlina = 1234.5; // a new one
        add("a text over 127 bytes, multi-byte texts, pr_p as pr1", kBranchPipeSection, r);
    }
    {
        ElementResultRecord r = keyedRow(3, "", "", "", "", "", "");
        add("no text, no number", kBranchPipeSection, r);
    }
    {
        ElementResultRecord r = keyedRow(4, "1", "A", " ", "1", "B", " ");
        r.diametr = -0.0;
        r.dlina = quietNan;
        r.truba = 0.0; // differs from a new record's 1
        r.scher = negativeNan;
        r.mestnoe = -1e300;
        r.dolja = std::numeric_limits<double>::denorm_min();
        add("negative zero, NaNs, a truba of 0", kBranchPipeSection, r);
    }
    {
        ElementResultRecord r = keyedRow(6, "1", "A", " ", "1", "B", " ");
        r.diametr = -0.0; // as the row before: now a choice
        r.dlina = quietNan;
        r.kod_p = "1";
        r.uzel_p = "A";
        r.pr_p = " ";
        add("a gap in the numbers, the parent as the first end", kBranchPipeSection, r);
    }
    {
        ElementResultRecord r = keyedRow(5, "1", "C", " ", "1", "D", " ");
        r.name_typ = std::string(64, 'k'); // the longest text taken as a choice
        add("rows out of number order", kBranchPipeSection, r);
    }
    {
        ElementResultRecord r = keyedRow(10, "7", "Р1", "О", "7", "Р1-0", "О");
        r.uzu_k = "7";
        r.uzu = "Р1";
        r.przu = "О";
        r.h_uzu = 30.25;
        r.delta = 0.5;
        r.sost = "*";
        add("the controlled node as the first end", kBranchPressureRegulator, r);
    }
    {
        ElementResultRecord r = keyedRow(11, "7", "Р2", "П", "7", "Р2-0", "П");
        r.kod_impulsa = "7";
        r.uzel_impulsa = "Р9";
        r.pr_impulsa = "О";
        r.h_regul = 12.0;
        add("the impulse node apart", kBranchDiffPressureRegulator, r);
    }
    for (const int dln : {-5, 1, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()}) {
        ElementResultRecord r = keyedRow(100 + dln % 1000, "1", "Б", "П", "1", "Б2", "П");
        r.dln = dln;
        r.diam = 80.0;
        r.ustanovka = std::string("nul\0inside", 10);
        add("dln either side of 0", kBranchBypass, r);
    }
    for (int i = 0; i < 600; ++i) { // more texts and numbers than a column keeps as choices
        ElementResultRecord r = keyedRow(1000 + i, "1", "З" + std::to_string(i), "О", "1", "Зк" + std::to_string(i), "О");
        r.name = "Задвижка стальная " + std::to_string(i % 300);
        r.sost = i % 2 != 0 ? " " : "*";
        add("a valve", kBranchGateValve, r);
    }
    for (int i = 0; i < 5000; ++i) { // more shapes than the table keeps, numbers past the choices
        const std::string kod = "к" + std::to_string(i / 200);
        ElementResultRecord r = keyedRow(1 + 3 * i, kod, "У" + std::to_string(i), "П", kod,
                                         "У" + std::to_string(i) + "-2", "О");
        r.tip_nas = "т" + std::to_string(i % 200); // a column with room for its choices
        r.dlina = 0.5 * i;
        add("many shapes", kBranchControlValve, r);
    }
    {
        ElementResultRecord r = cases[1].row;
        r.uzel2 = "replaced";
        add("a number added again", kBranchPipeSection, r);
    }
    {
        ElementResultRecord r = cases[cases.size() - 2].row; // the last valve
        r.name = "replaced";
        add("the last number of a run added again", kBranchGateValve, r);
    }

    ElementRowTable table;
    for (const Case& c : cases)
        table.add(c.kind, c.row);
    // The last row of a kind and number is the one found.
    std::map<std::pair<int, int>, const Case*> expected;
    for (const Case& c : cases)
        expected[{c.kind, c.row.nomer}] = &c;
    for (const bool shrunk : {false, true}) {
        if (shrunk)
            table.shrinkToFit();
        // Found backwards as well, each after rows of other kinds.
        for (int pass = 0; pass < 2; ++pass) {
            std::vector<const Case*> order;
            for (const auto& [key, c] : expected)
                order.push_back(c);
            if (pass == 1)
                std::reverse(order.begin(), order.end());
            for (const Case* c : order) {
                const std::string where = std::string(c->what) + " " + std::to_string(c->row.nomer);
                const ElementResultRecord* found = table.findElementRow(c->kind, c->row.nomer);
                ASSERT_NE(found, nullptr) << where;
                expectSameRow(*found, c->row, where);
                const std::optional<double> diameter = table.findElementDiameter(c->kind, c->row.nomer);
                ASSERT_TRUE(diameter.has_value()) << where;
                EXPECT_EQ(bitsOf(*diameter), bitsOf(c->row.diametr)) << where;
            }
        }
    }
    // Numbers no row of the kind has: before, between and after them.
    const struct {
        int kind, nomer;
    } missing[] = {{kBranchPipeSection, 0},        {kBranchPipeSection, 7},
                   {kBranchPipeSection, -1},       {kBranchGateValve, 999},
                   {kBranchGateValve, 1600},       {kBranchBypass, 0},
                   {kBranchBypass, 102},           {kBranchPressureRegulator, 11},
                   {kBranchDiffPressureRegulator, 10}, {kBranchPumpUnit, 1},
                   {kBranchGateValve, std::numeric_limits<int>::min()}};
    for (const auto& m : missing) {
        EXPECT_EQ(table.findElementRow(m.kind, m.nomer), nullptr) << m.kind << " " << m.nomer;
        EXPECT_EQ(table.findElementDiameter(m.kind, m.nomer), std::nullopt) << m.kind << " " << m.nomer;
    }
}

// A spelled-out text comes back whole; one of ASCII and the letters А–я, Ё, ё
// alone keeps a byte per letter, any other text its own bytes. The sizes,
// its count included, are worked out by hand.
TEST(RowBytes, SpelledTextsComeBackWithTheirSizes) {
    const struct {
        std::string text;
        std::size_t stored;
    } cases[] = {
        {"", 1},
        {"abc", 4},
        {"ТК1093", 7},                           // 2 letters of 2 bytes each: 1 + 6
        {"АЯабяЁё", 8},                          // the ends of the letters, Ё and ё
        {"Рр пП", 6},                            // where the second byte of a letter turns over
        {"Т\xd0\x80Т", 7},                       // Ѐ is no such letter: 6 bytes as they are
        {"Т\xd1\x92", 5},                        // nor is ђ
        {"Узел «1»", 15},                        // « and » neither
        {"Т\xd0", 4},                            // a text cut inside a letter
        {std::string("a\0Б", 4), 4},             // a null inside
        {std::string(200, 'x'), 202},            // a count of two bytes
        {[] { std::string s; for (int i = 0; i < 100; ++i) s += "я"; return s; }(), 102},
    };
    std::string bytes;
    std::vector<std::size_t> ends;
    for (const auto& c : cases) {
        const std::size_t before = bytes.size();
        pelta::engine::rowbytes::putText(bytes, c.text);
        EXPECT_EQ(bytes.size() - before, c.stored) << c.text;
        ends.push_back(bytes.size());
    }
    // One after another, as in a row.
    const char* at = bytes.data();
    std::string buffer;
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(pelta::engine::rowbytes::takeText(at, buffer), cases[i].text) << i;
        EXPECT_EQ(static_cast<std::size_t>(at - bytes.data()), ends[i]) << i;
    }
}

// A full column searched on and on without a hit (every node name differs)
// stops being searched after 4096 misses in a row; a hit before that starts
// the count again. Its texts are then spelled out.
TEST(RowBytes, AFullTextColumnThatKeepsMissingIsNoLongerSearched) {
    const struct {
        int misses;
        int indexOfB; // "b" after the misses
    } cases[] = {{0, 1}, {4095, 1}, {4096, -1}, {10000, -1}};
    for (const auto& c : cases) {
        pelta::engine::rowbytes::TextChoices choices(4, 64);
        for (const char* text : {"a", "b", "c", "d"})
            ASSERT_GE(choices.indexOf(text), 0);
        EXPECT_EQ(choices.indexOf("e"), -1); // full
        EXPECT_EQ(choices.indexOf("a"), 0);  // a hit: the count starts again
        for (int i = 0; i < c.misses; ++i)
            ASSERT_EQ(choices.indexOf("узел " + std::to_string(i)), -1);
        EXPECT_EQ(choices.indexOf("b"), c.indexOfB) << c.misses;
        EXPECT_EQ(choices[1], "b");
    }
}

// Rows whose node names all differ, with kinds and pipes that repeat, come
// back as added before and after their name columns stop being searched.
TEST(ElementRowTable, RowsComeBackAfterTheirNameColumnsStopBeingSearched) {
    const auto rowOf = [](int i) {
        ElementResultRecord r = keyedRow(i, i % 7 == 0 ? "ТК" : "К" + std::to_string(i % 3),
                                         "У" + std::to_string(i), i % 2 == 0 ? "П" : "О", "ТК",
                                         i % 500 == 0 ? "У1" : "Уз" + std::to_string(i), "П");
        r.diametr = 50.0 + i % 11;
        return r;
    };
    ElementRowTable table;
    constexpr int kRows = 9000;
    for (int i = 1; i <= kRows; ++i)
        table.add(kBranchPipeSection, rowOf(i));
    table.shrinkToFit();
    for (int i = 1; i <= kRows; ++i) {
        const ElementResultRecord* found = table.findElementRow(kBranchPipeSection, i);
        ASSERT_NE(found, nullptr) << i;
        expectSameRow(*found, rowOf(i), std::to_string(i));
    }
}
