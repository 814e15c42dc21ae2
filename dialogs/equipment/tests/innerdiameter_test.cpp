// The inner-diameter search against the formulas evaluated here apart from
// the code, and the water table against the IAPWS-IF97 rows of the shipped
// water-properties table.

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "dialogs/equipment/innerdiameter.h"
#include "platform/dao/database.h"
#include "platform/dao/recordset.h"

namespace pelta::dialogs {
namespace {

// The computed drop at d (m): v = 4G/(π d² ρ), Re = d v / ν,
// λ = 0.11 (k/d + 68/Re)^0.25, Rc = λ v² ρ / (2d).
double handDrop(double d, double G, double rho, double nu, double k) {
    const double v = 4 * G / (std::numbers::pi * d * d * rho);
    const double re = d * v / nu;
    const double lambda = 0.11 * std::pow(k / d + 68 / re, 0.25);
    return lambda * v * v * rho / (2 * d);
}

double handVelocity(double d, double G, double rho) {
    return 4 * G / (std::numbers::pi * d * d * rho);
}

TEST(InnerDiameter, SearchAsATableCheckedAgainstTheFormulasAtDAndOneMillimetreLess) {
    struct Case {
        const char* name;
        const char* flow;
        int flowUnit;
        const char* drop;
        int dropUnit;
        int item;
        const char* k;
        const char* diameterText; // nullptr: "Ошибка данных"
        const char* velocityText;
        double stored;
        double d; // the accepted candidate, m
    };
    const Case cases[] = {
        {"10 kg/s, 100 Pa/m, 60 °C", "10", 0, "100", 0, 0, "0.0005", "117", "0.946", 117, 0.117},
        {"10 t/h", "10", 1, "100", 0, 0, "0.0005", "72", "0.694", 72, 0.072},
        {"0.01 m/m = 98.04 Pa/m", "10", 0, "0.01", 1, 0, "0.0005", "117", "0.946", 117, 0.117},
        {"140 °C at 926.1 kg/m³", "10", 0, "100", 0, 6, "0.0005", "118", "0.987", 118, 0.118},
        {"1248 mm shown with three digits", "500", 0, "1", 0, 0, "0.0005", "1.25e+03", "0.416", 1250, 1.248},
        {"nothing within 10 % up to 1.392 m", "5000", 0, "1", 0, 0, "0.0005", nullptr, nullptr, 0, 0},
        {"empty flow", "", 0, "100", 0, 0, "0.0005", nullptr, nullptr, 0, 0},
        {"zero drop", "10", 0, "0", 0, 0, "0.0005", nullptr, nullptr, 0, 0},
        {"a text that begins with no number", "x10", 0, "100", 0, 0, "0.0005", nullptr, nullptr, 0, 0},
        {"an item outside the table", "10", 0, "100", 0, 9, "0.0005", nullptr, nullptr, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto found = searchInnerDiameter(c.flow, c.flowUnit, c.drop, c.dropUnit, c.item, c.k);
        if (!c.diameterText) {
            EXPECT_FALSE(found);
            continue;
        }
        ASSERT_TRUE(found);
        EXPECT_EQ(found->diameterText, c.diameterText);
        EXPECT_EQ(found->velocityText, c.velocityText);
        EXPECT_EQ(found->diameter, c.stored);
        // Apart from the code: d − 1 mm misses the 10 % band, d lies in it.
        const double G = std::atof(c.flow) * (c.flowUnit == 1 ? 1 / 3.6 : 1.0);
        const double R = std::atof(c.drop) * (c.dropUnit == 1 ? 1 / 0.000102 : 1.0);
        const double rho = kWaterTable[c.item].density;
        const double nu = kWaterTable[c.item].viscosity * 1e-6;
        const double k = std::atof(c.k);
        EXPECT_LT(std::fabs(R - handDrop(c.d, G, rho, nu, k)) / R, 0.1);
        EXPECT_GE(std::fabs(R - handDrop(c.d - 0.001, G, rho, nu, k)) / R, 0.1);
        char velocity[32];
        std::snprintf(velocity, sizeof velocity, "%.3g", handVelocity(c.d, G, rho));
        EXPECT_STREQ(velocity, c.velocityText);
    }
    // The Part's figure for the 117 mm case: Rc ≈ 107.5 Pa/m, 7.5 % above R.
    EXPECT_NEAR(handDrop(0.117, 10, 983.2, 0.478e-6, 0.0005), 107.5, 0.05);
}

TEST(InnerDiameter, UnitFactors) {
    EXPECT_DOUBLE_EQ(flowUnitFactor(FlowUnit::TonnesPerHour) * 3.6, 1.0);
    EXPECT_DOUBLE_EQ(dropUnitFactor(DropUnit::MetresPerMetre) * 0.000102, 1.0);
    EXPECT_EQ(flowUnitFactor(FlowUnit::KilogramsPerSecond), 1.0);
    EXPECT_EQ(dropUnitFactor(DropUnit::PascalsPerMetre), 1.0);
}

// The shipped "18_Физические свойства воды" holds IAPWS-IF97 values
// (density in t/m³, viscosity in mm²/s = 10⁻⁶ m²/s) at the same temperatures.
TEST(InnerDiameter, WaterTableAgreesWithTheShippedIapwsRows) {
    dao::Database db;
    db.open(std::string(PELTA_PROGRAM_DIR) + "/Справочная.mdb", false, true, "");
    for (const WaterProperties& water : kWaterTable) {
        SCOPED_TRACE(water.temperature);
        dao::Recordset rs(db);
        rs.open("SELECT ro, nu FROM [18_Физические свойства воды] WHERE t = " +
                    std::to_string(static_cast<int>(water.temperature)),
                dao::RecordsetType::Snapshot);
        ASSERT_FALSE(rs.isEOF());
        const double density = rs.value(0).toDouble() * 1000;
        const double viscosity = rs.value(1).toDouble();
        EXPECT_LT(std::fabs(water.density - density) / density, 0.001) << water.density << " vs " << density;
        EXPECT_LT(std::fabs(water.viscosity - viscosity) / viscosity, 0.04)
            << water.viscosity << " vs " << viscosity;
        // The list texts name the table's own numbers.
        char number[16];
        std::snprintf(number, sizeof number, "%.1f", water.density);
        EXPECT_EQ(std::string(water.densityText).rfind(number, 0), 0u) << water.densityText;
        std::snprintf(number, sizeof number, "%.3f", water.viscosity);
        EXPECT_EQ(std::string(water.viscosityText), std::string(number) + "*10^(-6) м^2/с (при " +
                                                        std::to_string(static_cast<int>(water.temperature)) +
                                                        " °С)");
    }
}

} // namespace
} // namespace pelta::dialogs
