// "Свойства объектов" of a registered node opens the registry's card of its
// row in the PS database; what the user types there is stored in that row.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/gui/journeys/journey.h"

namespace pelta::journey {
namespace {

// A heat chamber of the demo's registry: its node key and the row's number.
constexpr const char* kChamberNode = "Р1-0";
constexpr long kChamberRow = 3;

TEST(RegistryCardJourney, TheCardOfARegisteredNodeStoresWhatIsTyped) {
    run([](User& user) {
        const SchemeCheck scheme(user.scheme());
        const SchemeCheck registry(user.programFolder() / "PS.mdb");
        const SchemeCheck::Row before = registry.row("Тепловая камера", "nomer_geo", kChamberRow);
        ASSERT_EQ(before.at("uzel"), kChamberNode);
        user.startPelta();
        user.menu({"АРМ ПТС", "АРМ ПС"});
        const SchemePoint chamber = scheme.nodePoint(kChamberNode);
        user.wheelScheme(chamber, 5);
        user.rightClickScheme(chamber);
        user.chooseFromMenu({"Свойства объектов"});
        user.waitForWindow("Тепловая камера");
        user.grab("registry-card");
        user.fill("УЛИЦА", "Садовая"); // the card's own page names the fields in capitals
        user.press("OK");
        user.waitForMainWindow();

        const SchemeCheck::Row after = registry.row("Тепловая камера", "nomer_geo", kChamberRow);
        EXPECT_EQ(after.at("Улица"), "Садовая");
        EXPECT_EQ(SchemeCheck::changedFields(before, after), std::vector<std::string>{"Улица"});
    });
}

} // namespace
} // namespace pelta::journey
