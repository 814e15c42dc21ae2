// The elevator's mode as a user sets it: the elevator of a real consumer's
// substation opened from the consumer's inner scheme, its mode shown by name,
// picked from the cell's list and stored as the code the throttling run reads.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/gui/journeys/journey.h"

namespace pelta::journey {
namespace {

constexpr const char* kElevators = "Элеватор";
constexpr const char* kModeRow = "Признак элеватора";

bool isEditStamp(const std::string& field) {
    return field == "date_archives" || field == "operator" || field == "oper_archives";
}

// The middle between the elevator's two nodes in its consumer's inner scheme.
SchemePoint middleInScheme(const SchemeCheck& scheme, const SchemeCheck::Row& elevator) {
    SchemePoint sum;
    for (const char* end : {"1", "2"}) {
        const std::vector<SchemeCheck::Row> node =
            scheme.rows("SELECT x, y FROM [Узел] WHERE kod_p = ? AND uzel_p = ? AND uzel = ? AND pr = ?",
                        {elevator.at("kod_p"), elevator.at("uzel_p"), elevator.at(std::string("uzel") + end),
                         elevator.at(std::string("pr") + end)});
        if (node.empty())
            throw JourneyFailure("no node " + elevator.at(std::string("uzel") + end) +
                                 " in the inner scheme");
        sum.x += std::stod(node.front().at("x")) / 2;
        sum.y += std::stod(node.front().at("y")) / 2;
    }
    return sum;
}

// Opens the elevator's window from its consumer's inner scheme.
void openElevator(User& user, const SchemeCheck& scheme, const SchemeCheck::Row& elevator, bool fromNetwork) {
    if (fromNetwork) {
        const SchemePoint consumer = scheme.nodePoint(elevator.at("uzel_p"));
        user.wheelScheme(consumer, 5);
        user.rightClickScheme(consumer);
        user.chooseFromMenu({"Внутренняя схема"});
    }
    user.doubleClickScheme(middleInScheme(scheme, elevator));
    user.waitForWindow(kElevators);
}

TEST(ElevatorModeJourney, TheModeIsShownByNameAndStoredAsPicked) {
    run([](User& user) {
        const SchemeCheck scheme(user.scheme());
        const std::vector<SchemeCheck::Row> elevators =
            scheme.rows("SELECT nomer FROM [Элеватор] ORDER BY nomer");
        ASSERT_FALSE(elevators.empty());
        const long nomer = std::stol(elevators.front().at("nomer"));
        const SchemeCheck::Row before = scheme.row(kElevators, "nomer", nomer);
        user.startPelta();

        // Each pick as the user makes it, and the code stored for it.
        struct Pick {
            const char* shown; // what the cell shows when the window opens
            const char* picked;
            const char* stored;
        };
        const Pick picks[] = {{"Разрешено", "Запрещено", "У"}, {"Запрещено", "Разрешено", "Р"}};
        bool fromNetwork = true;
        for (const Pick& pick : picks) {
            SCOPED_TRACE(pick.picked);
            openElevator(user, scheme, before, fromNetwork);
            fromNetwork = false;
            EXPECT_EQ(user.cellText(kModeRow).toStdString(), pick.shown);
            user.clickCell(kModeRow);
            user.chooseFromList(QString::fromUtf8(pick.picked));
            user.key(Qt::Key_Return);
            EXPECT_EQ(user.cellText(kModeRow).toStdString(), pick.picked);
            if (std::string(pick.picked) == "Запрещено")
                user.grab("elevator-mode-forbidden");
            user.press("OK");
            user.backToScheme();

            const SchemeCheck::Row after = scheme.row(kElevators, "nomer", nomer);
            EXPECT_EQ(after.at("pr_elevat"), pick.stored);
            for (const std::string& field : SchemeCheck::changedFields(before, after))
                EXPECT_TRUE(field == "pr_elevat" || isEditStamp(field))
                    << "the field " << field << " changed";
        }
    });
}

} // namespace
} // namespace pelta::journey
