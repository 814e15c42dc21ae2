// The "..." of a grid cell opens the cell's own dialog, and what the user
// chooses there is stored in the cell's field.

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "app/gui/journeys/journey.h"

namespace pelta::journey {
namespace {

constexpr const char* kSections = "Участок теплопровода";
// A short straight section of the demo between two distribution nodes.
constexpr long kSection = 426;
constexpr const char* kLocalSumRow = "Сумма коэффициентов местных сопротивлений";

// The sum of the local resistances installed on the section, read apart.
double installedSum(const SchemeCheck& scheme, const SchemeCheck::Row& section) {
    double sum = 0;
    for (const SchemeCheck::Row& row : scheme.rows("SELECT sum_mest FROM [Местные сопротивления участка "
                                                   "трубопровода] WHERE uzel1 = ? AND uzel2 = ?",
                                                   {section.at("uzel1"), section.at("uzel2")}))
        sum += std::stod(row.at("sum_mest"));
    return sum;
}

TEST(CallButtonJourney, TheLocalResistanceCalculatorStoresItsSum) {
    run([](User& user) {
        const SchemeCheck scheme(user.scheme());
        const SchemeCheck::Row before = scheme.row(kSections, "nomer", kSection);
        // Two check valves of coefficient 1.7 beside what is installed already.
        const double expected = installedSum(scheme, before) + 2 * 1.7;
        user.startPelta();
        const SchemePoint middle = scheme.linkMiddle(before);
        user.wheelScheme(middle, 5);
        user.doubleClickScheme(middle);
        user.waitForWindow(kSections);
        user.clickCell(kLocalSumRow);
        user.press("...");
        user.waitForWindow("Сумма коэффициентов местных сопротивлений");
        user.grab("local-resistance-calculator");
        user.clickCell("Клапан обратный", "Сопротивление(min)");
        user.press("Установить");
        user.waitForWindow("Установка");
        user.fill("Сопротивление", "1.7");
        user.fill("Количество", "2");
        user.press("Выбрать");
        user.waitForWindow("Сумма коэффициентов местных сопротивлений");
        user.press("OK");
        user.waitForWindow(kSections);
        EXPECT_NEAR(user.cellText(kLocalSumRow).toDouble(), expected, 1e-9);
        user.press("OK");
        user.backToScheme();

        const SchemeCheck::Row after = scheme.row(kSections, "nomer", kSection);
        EXPECT_NEAR(std::stod(after.at("mestnoe")), expected, 1e-9);
        EXPECT_NEAR(installedSum(scheme, after), expected, 1e-9);
    });
}

} // namespace
} // namespace pelta::journey
