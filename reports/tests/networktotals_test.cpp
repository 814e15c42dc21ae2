/*
 * Checks the network totals against sums worked out by hand from the small network and result
 * tables that ReportNetwork builds. The volume, loss, length and consumption tests read the
 * graph's selection marks together with the database rows, so a test selects nodes or rewrites
 * tables first and then calls the total again. Nothing is cached between those calls as far as the
 * expectations go: a later call must show the new marks and the new tables. Message and list texts
 * are compared whole, down to their padding and tabs.
 */
#include <gtest/gtest.h>

#include "reportfixture.h"
#include "reports/networktotals.h"

namespace pelta::reports {
namespace {

using testing::ReportNetwork;

class NetworkTotals : public ::testing::Test {
protected:
    // GoogleTest makes a new fixture object for each test, so a table dropped or a link selected
    // in one test does not reach the next.
    ReportNetwork net;
};

TEST_F(NetworkTotals, VolumeAndLossesCountEachPipeRowOnce) {
    // Marks A, B and the link L1 between them, which is the whole fragment here.
    net.select({net.a, net.b});
    // Volume: L1 3 + 3 (two pipes), L2 0.5 (one pipe), L3 only the open
    // return 0.6, L4 0.01 + 0.01; the fragment is L1.
    const auto volume = resultTotal(net.scheme, net.graph, ResultTotal::Volume);
    ASSERT_TRUE(volume);
    EXPECT_NEAR(volume->system, 7.12, 1e-12);
    EXPECT_NEAR(volume->fragment, 6.0, 1e-12);
    // Losses take the closed pipe too: 0.1 + 0.2 + 0.05 + 0.03 + 0.04.
    const auto losses = resultTotal(net.scheme, net.graph, ResultTotal::HeatLosses);
    ASSERT_TRUE(losses);
    EXPECT_NEAR(losses->system, 0.42, 1e-12);
    EXPECT_NEAR(losses->fragment, 0.3, 1e-12);
    EXPECT_EQ(totalMessage(kVolumeHeading, *volume),
              "Объем сети, м3\nПо системе в целом. : 7.12\nПо выделенному фрагменту : 6");
}

TEST_F(NetworkTotals, PipeVolumeFromTheDiameterAsTheEngineGivesIt) {
    // A result a9 worked out from the pipe: π d²/4 · L for d = 0.2 m, L = 100 m.
    const double a9 = 3.141592653589793 * 0.2 * 0.2 / 4 * 100;
    // std::to_string keeps six decimals, so each row stores 3.141593 and the two add up to
    // 6.283186. That is why the tolerance below is 1e-5 and not 1e-12.
    net.execute("UPDATE UT_OUT SET a9 = " + std::to_string(a9) + " WHERE nomer IN (11, 12)");
    // Leaves just the two rows of L1; the result rows of the other links then match no record and
    // add nothing.
    net.execute("DELETE FROM UT_OUT WHERE nomer > 12");
    const auto volume = resultTotal(net.scheme, net.graph, ResultTotal::Volume);
    ASSERT_TRUE(volume);
    EXPECT_NEAR(volume->system, 6.283185, 1e-5);
    EXPECT_EQ(volume->fragment, 0.0);
    // With nothing selected the fragment is 0 and its line is left out. The number is shown with
    // six significant digits.
    EXPECT_EQ(totalMessage(kVolumeHeading, *volume), "Объем сети, м3\nПо системе в целом. : 6.28319");
}

TEST_F(NetworkTotals, MissingResultTablesAndColumns) {
    std::string problem;
    net.execute("DROP TABLE UT_OUT");
    const auto absent = resultTotal(net.scheme, net.graph, ResultTotal::Volume, &problem);
    ASSERT_TRUE(absent);
    EXPECT_EQ(absent->system, 0.0);
    EXPECT_NE(problem.find("UT_OUT"), std::string::npos);
    // The table now opens but has no a9, which must give no total at all, unlike the zero total of
    // an absent table.
    net.execute("CREATE TABLE UT_OUT (nomer LONG, tpot DOUBLE)");
    EXPECT_FALSE(resultTotal(net.scheme, net.graph, ResultTotal::Volume, &problem));
    EXPECT_NE(problem.find("a9"), std::string::npos);
    // tpot is there, so an empty table still gives a total. This call also leaves out the optional
    // problem text.
    EXPECT_TRUE(resultTotal(net.scheme, net.graph, ResultTotal::HeatLosses));
}

TEST_F(NetworkTotals, PipeLengthOfTheTopLevelRows) {
    // L1 2 × 100, L2 50, L3 30 + 30 (a row per pipe), L4 2 × 1; the inner-scheme row is left out.
    auto length = pipeLengthTotal(net.scheme, net.graph);
    ASSERT_TRUE(length);
    EXPECT_DOUBLE_EQ(length->system, 312.0);
    EXPECT_EQ(length->fragment, 0.0);
    EXPECT_EQ(totalMessage(kLengthHeading, *length), "Длина теплопроводов, м\nПо системе в целом. : 312");
    // L3 has a row for each pipe, so its fragment is 30 + 30, where a common row would count its
    // one length twice.
    net.select({net.c, net.d});
    length = pipeLengthTotal(net.scheme, net.graph);
    EXPECT_DOUBLE_EQ(length->fragment, 60.0);
    // The new table keeps the columns that tell top-level rows apart and lacks just dlina, so the
    // message must name that one.
    net.execute("DROP TABLE [Участок теплопровода]");
    net.execute("CREATE TABLE [Участок теплопровода] (nomer LONG, kod_p TEXT(5), uzel_p TEXT(25))");
    std::string problem;
    EXPECT_FALSE(pipeLengthTotal(net.scheme, net.graph, &problem));
    EXPECT_EQ(problem, "В таблице Участок теплопровода нет поля dlina");
}

TEST_F(NetworkTotals, LengthsByDiameterLeaveOutThePlaceholderSize) {
    // Rows with a blank pr1 count twice: diameter 200 gives 2 × 100 and the inner-scheme row of
    // diameter 300 gives 2 × 7. With 30 and 50 + 30 for the single-pipe rows the sum is 324.
    auto table = lengthsByDiameter(net.scheme, net.graph, false);
    ASSERT_TRUE(table);
    EXPECT_FALSE(table->contains(1000.0));
    EXPECT_EQ(diameterLines(*table),
              (std::vector<std::string>{"   80 \t\t    30", "  100 \t\t    80", "  200 \t\t   200",
                                        "  300 \t\t    14", "Всего\t\t   324\t\t     0"}));
    // The inner-scheme row also joins A and B, so selecting L1 brings in its 14 as well: 200 + 14
    // = 214.
    net.select({net.a, net.b});
    table = lengthsByDiameter(net.scheme, net.graph, true);
    ASSERT_TRUE(table);
    EXPECT_EQ(diameterLines(*table),
              (std::vector<std::string>{"   80 \t\t    30", "  100 \t\t    80", "  200 \t\t   200\t\t   200",
                                        "  300 \t\t    14\t\t    14", "Всего\t\t   324\t\t   214"}));
    // The cell of a laying kind with no length at that diameter: eight blanks and a tab, which
    // keeps the later columns in place.
    const std::string none = "        \t";
    EXPECT_EQ(diameterLayingLines(*table),
              (std::vector<std::string>{"   80 \t\t" + none + none + "      30\t" + none,
                                        "  100 \t\t      50\t      30\t" + none + none,
                                        "  200 \t\t" + none + none + "     200\t" + none,
                                        "  300 \t\t" + none + none + none + "      14\t"}));
    // A table without the laying column is read whole: the same lengths, no laying.
    net.execute(
        "SELECT nomer, kod_p, uzel_p, kod1, uzel1, pr1, kod2, uzel2, pr2, dlina, diametr_usl INTO [T] "
        "FROM [Участок теплопровода]");
    // The copy without name_typ takes the place of the original under the same name. The marks on
    // A, B and L1 still stand, so the selected column must come out as before.
    net.execute("DROP TABLE [Участок теплопровода]");
    net.execute("SELECT * INTO [Участок теплопровода] FROM [T]");
    table = lengthsByDiameter(net.scheme, net.graph, false);
    ASSERT_TRUE(table);
    EXPECT_EQ(diameterLines(*table),
              (std::vector<std::string>{"   80 \t\t    30", "  100 \t\t    80", "  200 \t\t   200\t\t   200",
                                        "  300 \t\t    14\t\t    14", "Всего\t\t   324\t\t   214"}));
}

TEST_F(NetworkTotals, ConsumptionByKind) {
    net.select({net.a, net.b});
    // B closed (a12 + a13 = 0), C open (3), D neither (-2).
    const ConsumptionReport all = consumptionTotals(net.scheme, net.graph, ConsumerKind::All);
    // Qotz of the three consumers: 1.5 + 0.5 + 0.25. D belongs to neither the closed nor the open
    // kind, yet All includes it.
    EXPECT_DOUBLE_EQ(all.all[1], 2.25);
    EXPECT_DOUBLE_EQ(all.all[12], 70.0);
    EXPECT_DOUBLE_EQ(all.all[19], 3.0);
    // a13 is summed with its sign: 0 + 1 - 3.
    EXPECT_DOUBLE_EQ(all.all[20], -2.0);
    EXPECT_DOUBLE_EQ(all.all[8], 0.3);
    EXPECT_DOUBLE_EQ(all.all[11], 0.125);
    // Only B has a selected link.
    EXPECT_DOUBLE_EQ(all.selected[1], 1.5);
    EXPECT_DOUBLE_EQ(all.selected[22], 4.0);
    EXPECT_DOUBLE_EQ(all.selected[2], 0.5);
    EXPECT_DOUBLE_EQ(all.selected[3], 0.25);
    const ConsumptionReport closed = consumptionTotals(net.scheme, net.graph, ConsumerKind::Closed);
    EXPECT_DOUBLE_EQ(closed.all[1], 1.5);
    EXPECT_DOUBLE_EQ(closed.all[12], 10.0);
    const ConsumptionReport open = consumptionTotals(net.scheme, net.graph, ConsumerKind::Open);
    EXPECT_DOUBLE_EQ(open.all[1], 0.5);
    EXPECT_DOUBLE_EQ(open.all[10], 0.1);
    // C is the one open consumer and neither of its links, L2 and L3, is selected.
    EXPECT_DOUBLE_EQ(open.selected[1], 0.0);
    for (int unused : {0, 4, 5, 6, 7, 15, 16, 17, 18})
        EXPECT_EQ(all.all[unused], 0.0) << unused;
    // The table stays but has no rows, which must give zeros just as an absent table does.
    net.execute("DELETE FROM PT_OUT");
    EXPECT_EQ(consumptionTotals(net.scheme, net.graph, ConsumerKind::All).all[1], 0.0);
}

} // namespace
} // namespace pelta::reports
