// The design load, the characteristic look-up and the correction coefficient
// against values worked out by hand; the coefficient over the shipped rows.

#include "dialogs/consumers/designload.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace pelta::consumers {
namespace {

// The rows of the shipped correction table, read from its row file.
std::vector<CorrectionRow> shippedCorrectionRows() {
    std::ifstream file(SHIPPED_ROWS_DIR "/40_heating_char_corr.csv");
    std::vector<CorrectionRow> rows;
    std::string line;
    bool header = true;
    while (std::getline(file, line)) {
        if (line.empty() || line[0] == '#')
            continue;
        if (header) {
            header = false;
            continue;
        }
        std::istringstream in(line);
        CorrectionRow row;
        char comma = 0;
        in >> row.temperature >> comma >> row.coefficient;
        rows.push_back(row);
    }
    return rows;
}

TEST(DesignLoad, FormulaByHand) {
    // (18 - (-30)) * 0.4 * 10000 * 1 * 1e-6 = 48 * 4000e-6 = 0.192
    EXPECT_NEAR(designLoad(1, 0.4, 10000, 18, -30), 0.192, 1e-12);
    // a = 1.04: 20 * 0.5 * 2000 * 1.04 * 1e-6 = 0.0208
    EXPECT_NEAR(designLoad(1.04, 0.5, 2000, 20, 0), 0.0208, 1e-12);
    EXPECT_EQ(designLoad(1, 0.4, 0, 18, -30), 0);
}

TEST(DesignLoad, PurposeAndAgeClass) {
    EXPECT_EQ(referencePurpose("Жилье"), "Жилое");
    EXPECT_EQ(referencePurpose("Школы"), "Школы");
    EXPECT_EQ(residentialAgeClass("Жилое", 1958), "С");
    EXPECT_EQ(residentialAgeClass("Жилое", 1959), "Н");
    EXPECT_EQ(residentialAgeClass("Жилое", 0), "С");
    EXPECT_EQ(residentialAgeClass("Больницы", 1990), "");
}

TEST(DesignLoad, CharacteristicLookUp) {
    const std::vector<CharacteristicRow> rows = {
        {0, 5000, 0.5, 0.1}, {5000, 10000, 0.44, 0.09}, {7000, 8000, 0.41, 0.08}};
    struct Case {
        double volume;
        bool heating;
        double expected;
    };
    const Case cases[] = {
        {4000, true, 0.5},    // first row only
        {5000, true, 0.44},   // equal to the first row's Vmax, also the second's Vmin: the last read
        {10000, false, 0.09}, // equal to Vmax of the second row
        {7500, true, 0.41},   // two rows hold it: the one read last
        {20000, true, 0.77},  // none: the characteristic given
        {-1, false, 0.77},
    };
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(lookupCharacteristic(rows, c.volume, c.heating, 0.77), c.expected) << c.volume;
    EXPECT_DOUBLE_EQ(lookupCharacteristic({}, 100, true, 0.3), 0.3);
}

TEST(DesignLoad, CorrectionFactorOverTheShippedRows) {
    const std::vector<CorrectionRow> shipped = shippedCorrectionRows();
    ASSERT_GE(shipped.size(), 7u);
    struct Case {
        double t;
        double a;
    };
    const Case cases[] = {
        {-30, 1.0},    // the row (-30, 1.00) itself
        {-27.5, 1.04}, // (1.08 + 1.00) / 2
        {-2.5, 1.86},  // (2.05 + 1.67) / 2
        {0, 2.05},     // the first row
        {-26, 1.064},  // 0.8 * 1.08 + 0.2 * 1.00
        {-55, 1.0},    // the last row
        {-70, 1.0},    // below the last row
    };
    for (const Case& c : cases)
        EXPECT_NEAR(correctionFactor(shipped, c.t), c.a, 1e-12) << c.t;
    EXPECT_EQ(correctionFactor(std::nullopt, -20), 1.0);
    EXPECT_EQ(correctionFactor(std::vector<CorrectionRow>{}, -20), 1.0);
    // A table that does not start at 0 interpolates from (0, 0): -5 between (0, 0) and (-10, 2) is 1.
    EXPECT_NEAR(correctionFactor(std::vector<CorrectionRow>{{-10, 2}}, -5), 1.0, 1e-12);
}

} // namespace
} // namespace pelta::consumers
