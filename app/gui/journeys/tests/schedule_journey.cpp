// A heat source's temperature schedule computed again from a changed input
// and saved, as a user does it in the source's window.

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "app/gui/journeys/journey.h"

namespace pelta::journey {
namespace {

TEST(ScheduleJourney, AChangedScheduleIsComputedAndSavedOnTheUsersAnswer) {
    run([](User& user) {
        const SchemeCheck scheme(user.scheme());
        user.startPelta();
        const SchemePoint source = scheme.nodePoint("ИСТ1");
        user.wheelScheme(source, 5);
        user.doubleClickScheme(source);
        user.waitForWindow("Источник тепла");
        user.chooseTab("Расчет графика температур");
        user.clickCell("Расчетная температура в подающем трубопроводе, °C");
        user.type("130");
        user.key(Qt::Key_Return);
        // The demo's schedule leaves these empty; the computation needs them.
        for (const auto& [row, typed] :
             {std::pair{"Требуемая температура воздуха внутри помещения, °C", "18"},
              std::pair{"Температура нижней срезки температурного графика, °C", "70"},
              std::pair{"Температура верхней срезки температурного графика, °C", "130"}}) {
            user.clickCell(row);
            user.type(typed);
            user.key(Qt::Key_Return);
        }
        user.press("Расчет");
        user.waitForWindow("Температурный график");
        user.grab("schedule-computed");
        user.press("OK");
        user.answer("Сохранить результат расчета?", "OK");
        user.waitForWindow("Источник тепла");
        user.press("OK");
        user.backToScheme();

        const SchemeCheck::Row norm =
            scheme.rows("SELECT * FROM [TN_График нормативных температур] WHERE kod_ist = '1'").at(0);
        EXPECT_EQ(std::stod(norm.at("t1_r")), 130);
        const std::vector<SchemeCheck::Row> rows = scheme.rows(
            "SELECT tn, t1, t2 FROM [TG_Развернутый температурный график] WHERE kod_tg = ? ORDER BY tn",
            {norm.at("kod_tg")});
        // Every degree from the design outdoor temperature to the end of the heating period.
        ASSERT_EQ(rows.size(), 41u);
        EXPECT_EQ(std::stod(rows.front().at("tn")), -32);
        EXPECT_EQ(std::stod(rows.back().at("tn")), 8);
        // At the design point the design temperatures, on the warm days the lower cut.
        EXPECT_NEAR(std::stod(rows.front().at("t1")), 130, 1e-6);
        EXPECT_NEAR(std::stod(rows.front().at("t2")), 70, 1e-6);
        EXPECT_NEAR(std::stod(rows.back().at("t1")), 70, 1e-6);
        for (const SchemeCheck::Row& row : rows) {
            EXPECT_GE(std::stod(row.at("t1")), 70 - 1e-6) << row.at("tn");
            EXPECT_LE(std::stod(row.at("t1")), 130 + 1e-6) << row.at("tn");
        }
    });
}

} // namespace
} // namespace pelta::journey
