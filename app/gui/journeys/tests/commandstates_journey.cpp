// Commands a user finds enabled as soon as the scheme is on screen, and in
// reach in menus taller than the screen.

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

// "Схема" is taller than the screen: its last item is scrolled to with the
// wheel and opens its window.
TEST(CommandStatesJourney, TheLastItemOfTheSchemeMenuIsReachedByScrolling) {
    run([](User& user) {
        user.startPelta();
        user.menu({"Схема", "Стиль линии"});
        user.waitForWindow("Стиль линии");
        user.key(Qt::Key_Escape);
        user.waitForMainWindow();
    });
}

} // namespace
} // namespace pelta::journey
