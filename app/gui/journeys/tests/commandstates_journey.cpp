// Commands a user finds enabled as soon as the scheme is on screen.

#include <gtest/gtest.h>

#include "app/gui/journeys/journey.h"

namespace pelta::journey {
namespace {

// "Характеристики системы..." needs the dialog library, which loads after the
// main window first showed its commands.
TEST(CommandStatesJourney, TheSystemWindowIsEnabledBeforeAnyElementWindowOpened) {
    run([](User& user) {
        user.startPelta();
        EXPECT_TRUE(user.menuItemEnabled({"Схема", "Характеристики системы"}));
    });
}

} // namespace
} // namespace pelta::journey
