// A pump unit of the demo, reached on its station's inner scheme: the "..."
// of its number of pumps opens its characteristic, its calculation draws the
// catalogue's curves, and the head curve accepted there is stored.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "app/gui/journeys/journey.h"

namespace pelta::journey {
namespace {

constexpr const char* kPumps = "Насосный агрегат";
constexpr const char* kStation = "НС1";

// Least squares of h = a0 + a1 q + a2 q² through the points, from the normal
// equations in q scaled to the largest flow (Gaussian elimination).
std::array<double, 3> quadraticThrough(const std::vector<double>& q, const std::vector<double>& h) {
    double top = 0;
    for (double flow : q)
        top = std::max(top, flow);
    double m[3][4] = {};
    for (std::size_t i = 0; i < q.size(); ++i) {
        const double x = q[i] / top;
        const double powers[3] = {1, x, x * x};
        for (int r = 0; r < 3; ++r) {
            for (int c = 0; c < 3; ++c)
                m[r][c] += powers[r] * powers[c];
            m[r][3] += powers[r] * h[i];
        }
    }
    for (int p = 0; p < 3; ++p)
        for (int r = p + 1; r < 3; ++r) {
            const double f = m[r][p] / m[p][p];
            for (int c = p; c < 4; ++c)
                m[r][c] -= f * m[p][c];
        }
    std::array<double, 3> b{};
    for (int r = 2; r >= 0; --r) {
        double s = m[r][3];
        for (int c = r + 1; c < 3; ++c)
            s -= m[r][c] * b[c];
        b[r] = s / m[r][r];
    }
    return {b[0], b[1] / top, b[2] / (top * top)};
}

TEST(PumpChartJourney, APumpsCharacteristicOpensAndItsHeadCurveIsStored) {
    run([](User& user) {
        const SchemeCheck scheme(user.scheme());
        const std::vector<SchemeCheck::Row> units =
            scheme.rows("SELECT nomer, tip_nas, k_nas, uzel1, pr1, uzel2 FROM [Насосный агрегат] WHERE "
                        "uzel_p = ? ORDER BY nomer",
                        {kStation});
        ASSERT_FALSE(units.empty());
        const std::string type = units.front().at("tip_nas");
        ASSERT_EQ(std::stod(units.front().at("k_nas")), 1.0) << "one pump: the curve is the catalogue's own";
        // The catalogue's points of that type, read apart.
        const SchemeCheck catalogue(user.programFolder() / "СтандОбор.mdb");
        const std::vector<SchemeCheck::Row> found =
            catalogue.rows("SELECT * FROM [NC_Насос стандартный] WHERE tip_nas = ?", {type});
        ASSERT_EQ(found.size(), 1u) << "the demo's pump type \"" << type << "\" is in the catalogue";
        const SchemeCheck::Row& pump = found.front();
        std::vector<double> flows, heads;
        for (int i = 1; i <= 10; ++i) {
            flows.push_back(std::stod(pump.at("q" + std::to_string(i))));
            heads.push_back(std::stod(pump.at("h" + std::to_string(i))));
        }
        const double ratedFlow = std::stod(pump.at("q_nomin"));
        const double ratedHead = std::stod(pump.at("h_nomin"));
        const std::array<double, 3> expected = quadraticThrough(flows, heads);

        user.startPelta();
        const SchemePoint station = scheme.nodePoint(kStation);
        user.wheelScheme(station, 5);
        user.rightClickScheme(station);
        user.chooseFromMenu({"Внутренняя схема"});
        user.grab("pump-station-inner-scheme");
        // The units' pipe between the station's inlet and its node, as the inner scheme draws it.
        const SchemeCheck::Row inlet =
            scheme
                .rows("SELECT x, y FROM [Узел присоединения] WHERE uzel = ? AND uzel_p = ? AND pr = ?",
                      {units.front().at("uzel1"), kStation, units.front().at("pr1")})
                .at(0);
        const SchemeCheck::Row node =
            scheme
                .rows("SELECT x, y FROM [Узел] WHERE uzel = ? AND uzel_p = ? AND pr = ?",
                      {units.front().at("uzel2"), kStation, units.front().at("pr1")})
                .at(0);
        const SchemePoint middle{(std::stod(inlet.at("x")) + std::stod(node.at("x"))) / 2,
                                 (std::stod(inlet.at("y")) + std::stod(node.at("y"))) / 2};
        user.doubleClickScheme(middle);
        user.waitForWindow(kPumps);
        user.grab("pump-unit-window");
        user.clickCell("Число насосов");
        user.press("...");
        user.waitForWindow("Характеристики насоса");
        user.grab("pump-characteristic");
        user.press("Расчет");
        user.waitForWindow("Пересчет характеристик насоса");
        user.grab("pump-chart");
        user.press("Отчет");
        user.grab("pump-chart-report");
        user.press("График");
        user.press("Принять");
        user.waitForWindow("Характеристики насоса");
        user.press("Сохранить");
        user.waitForWindow(kPumps);
        user.press("OK");
        user.backToScheme();

        // The unit opened is the one whose head curve now is the catalogue's.
        int stored = 0;
        for (const SchemeCheck::Row& unit : units) {
            const SchemeCheck::Row after = scheme.row(kPumps, "nomer", std::stol(unit.at("nomer")));
            const double a0 = std::stod(after.at("r0")), a1 = std::stod(after.at("r1")),
                         a2 = std::stod(after.at("r2"));
            if (std::fabs(a0 - expected[0]) > 1e-6 * std::fabs(expected[0]))
                continue;
            ++stored;
            EXPECT_NEAR(a1, expected[1], 1e-6 * std::fabs(expected[1]));
            EXPECT_NEAR(a2, expected[2], 1e-6 * std::fabs(expected[2]));
            // At the rated flow the curve gives the catalogue's rated head.
            EXPECT_NEAR(a0 + a1 * ratedFlow + a2 * ratedFlow * ratedFlow, ratedHead, 0.1);
            EXPECT_EQ(std::stod(after.at("k_nas")), 1.0);
            // Unregulated, with its nominal impeller: the unit works on its nominal curve.
            EXPECT_EQ(after.at("pr_privod"), "Нерегулируемый");
            EXPECT_EQ(after.at("pr_diametr"), "Номинальный");
            EXPECT_EQ(std::stod(after.at("rate_zad")), std::stod(pump.at("rate_nomin")));
            EXPECT_EQ(std::stod(after.at("d_zad")), std::stod(pump.at("d_nomin")));
            EXPECT_NEAR(std::stod(after.at("r0_z")), expected[0], 1e-6 * std::fabs(expected[0]));
            EXPECT_NEAR(std::stod(after.at("r1_z")), expected[1], 1e-6 * std::fabs(expected[1]));
            EXPECT_NEAR(std::stod(after.at("r2_z")), expected[2], 1e-6 * std::fabs(expected[2]));
        }
        EXPECT_EQ(stored, 1) << "one unit of the station carries the accepted curve";
    });
}

} // namespace
} // namespace pelta::journey
