// Element windows of the demo opened and read as a user does.

#include <gtest/gtest.h>

#include "app/gui/journeys/journey.h"

namespace pelta::journey {
namespace {

constexpr const char* kSections = "Участок теплопровода";
// A short straight section of the demo between two distribution nodes.
constexpr long kSection = 426;

TEST(ElementWindowJourney, ADoubleClickedSectionShowsItsStoredDiameter) {
    run([](User& user) {
        const SchemeCheck scheme(user.scheme());
        const SchemeCheck::Row section = scheme.row(kSections, "nomer", kSection);
        user.startPelta();
        const SchemePoint middle = scheme.linkMiddle(section);
        user.wheelScheme(middle, 5);
        user.doubleClickScheme(middle);
        user.waitForWindow("Участок теплопровода");
        EXPECT_EQ(user.cellText("Условный диаметр, мм").toDouble(), std::stod(section.at("diametr_usl")));
        user.press("Отмена");
        user.backToScheme();
        EXPECT_EQ(scheme.row(kSections, "nomer", kSection), section);
    });
}

} // namespace
} // namespace pelta::journey
