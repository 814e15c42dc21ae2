// A question of the dialog library reaches the screen and the user's answer
// decides what it does.

#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "app/gui/journeys/journey.h"

namespace pelta::journey {
namespace {

constexpr const char* kSections = "Участок теплопровода";
// A short straight section of the demo between two distribution nodes.
constexpr long kSection = 426;
// A standard without a pipe of 125 mm inside.
constexpr const char* kStandard = "EN 253";

TEST(StrovaQuestionJourney, AStandardWithoutTheDiameterAsksForTheNearestLargerPipe) {
    run([](User& user) {
        const SchemeCheck scheme(user.scheme());
        const SchemeCheck::Row before = scheme.row(kSections, "nomer", kSection);
        const double inner = std::stod(before.at("diametr"));
        // The catalogue read apart: the smallest pipe of the standard not below the section's.
        const SchemeCheck catalogue(user.programFolder() / "СтандОбор.mdb");
        SchemeCheck::Row nearest;
        double nearestInner = std::numeric_limits<double>::max();
        for (const SchemeCheck::Row& pipe :
             catalogue.rows("SELECT diametr_usl, diametr, tol FROM [TP_Трубы стандартные] WHERE stand = ?",
                            {kStandard})) {
            const double d = std::stod(pipe.at("diametr"));
            ASSERT_NE(d, inner) << "the standard holds the section's diameter";
            if (d > inner && d < nearestInner) {
                nearestInner = d;
                nearest = pipe;
            }
        }
        ASSERT_FALSE(nearest.empty());

        user.startPelta();
        const SchemePoint middle = scheme.linkMiddle(before);
        user.wheelScheme(middle, 5);
        user.doubleClickScheme(middle);
        user.waitForWindow(kSections);
        user.clickCell("Стандарт трубы");
        user.chooseFromList(kStandard);
        user.key(Qt::Key_Return);
        user.grab("strova-question");
        const QString question = user.answer("Выбрать ближайший больший диаметр?", "OK");
        EXPECT_TRUE(question.contains(kStandard)) << question.toStdString();
        EXPECT_EQ(user.cellText("Внутренний диаметр, мм").toDouble(), nearestInner);
        user.press("OK");
        user.backToScheme();

        const SchemeCheck::Row after = scheme.row(kSections, "nomer", kSection);
        EXPECT_EQ(after.at("standard"), kStandard);
        EXPECT_EQ(std::stod(after.at("diametr")), nearestInner);
        EXPECT_EQ(std::stod(after.at("tol")), std::stod(nearest.at("tol")));
        EXPECT_EQ(std::stod(after.at("diametr_usl")), std::stod(nearest.at("diametr_usl")));
    });
}

} // namespace
} // namespace pelta::journey
