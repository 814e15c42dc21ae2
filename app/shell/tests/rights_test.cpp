/*
 * Checks how a user's rights are packed into one integer, what a session grants from it, and which
 * commands that leaves visible. Words are decoded through UserSession and encoded again by
 * encodeRights, so the two directions must agree. The command table is also checked for ids and
 * icons used twice.
 */
#include <gtest/gtest.h>

#include <set>

#include "app/shell/commandtable.h"
#include "app/shell/userrights.h"

namespace pelta::app {
namespace {

struct RightsCase {
    int word;
    bool administrator, modeGroup, geobase, sectionActs;
};

// Bits 0, 2 and 3 grant when clear, bit 1 when set.
TEST(Rights, WordsDecodeAsTheTableSays) {
    // Word 13 = 1 + 4 + 8 sets the three bits that deny and leaves the mode group bit clear, so it
    // grants nothing. Word 15 adds 2 and grants the mode group alone.
    const RightsCase cases[] = {
        {0, true, false, true, true},    {1, false, false, true, true}, {2, true, true, true, true},
        {4, true, false, false, true},   {8, true, false, true, false}, {13, false, false, false, false},
        {15, false, true, false, false},
    };
    for (const RightsCase& c : cases) {
        SCOPED_TRACE(c.word);
        UserSession session;
        session.logIn("Иванов", c.word);
        EXPECT_EQ(session.isAdministrator(), c.administrator);
        EXPECT_EQ(session.hasModeGroupRight(), c.modeGroup);
        EXPECT_EQ(session.hasGeobaseRight(), c.geobase);
        EXPECT_EQ(session.hasSectionActsRight(), c.sectionActs);
        EXPECT_EQ(session.isAdminOrModeGroup(), c.administrator || c.modeGroup);
        // Encoding the decoded flags gives the word back.
        EXPECT_EQ(encodeRights(decodeRights(c.word)), c.word);
    }
}

TEST(Rights, EncodeFollowsTheFormula) {
    // (1 − administrator) + 2 × mode group + 4 × (1 − geobase) + 8 × (1 − section acts)
    EXPECT_EQ(encodeRights({true, false, true, true}), 0);
    EXPECT_EQ(encodeRights({false, false, false, false}), 13);
    EXPECT_EQ(encodeRights({true, true, true, true}), 2);
    EXPECT_EQ(encodeRights({false, true, true, false}), 1 + 2 + 8);
}

TEST(Rights, NobodyHasRightsBeforeALogin) {
    UserSession session;
    EXPECT_FALSE(session.isAdministrator());
    // A word of 0 would grant this right, so a session without a login must refuse by its own
    // state and not by decoding a zero word.
    EXPECT_FALSE(session.hasGeobaseRight());
    EXPECT_EQ(session.userName(), "Неизвестный");
}

TEST(Rights, UserAdministrationIsForAdministratorsOnly) {
    // The flag passed to commandVisibleFor says whether the user is an administrator. Changing
    // one's own password, checked after the loop, must stay visible without it.
    for (int id : {command::registerUser, command::userRights, command::passwordFile}) {
        const CommandInfo* info = findCommand(id);
        ASSERT_NE(info, nullptr) << id;
        EXPECT_FALSE(commandVisibleFor(*info, false)) << id;
        EXPECT_TRUE(commandVisibleFor(*info, true)) << id;
    }
    EXPECT_TRUE(commandVisibleFor(*findCommand(command::changePassword), false));
}

TEST(Rights, CommandIdsAndIconsAreUnique) {
    std::set<int> ids;
    std::set<std::string_view> icons;
    for (const CommandInfo& info : commandTable()) {
        EXPECT_TRUE(ids.insert(info.id).second) << info.id;
        // Commands may lack an icon, so empty names are left out; a second one would otherwise
        // count as a duplicate.
        if (!info.icon.empty()) {
            EXPECT_TRUE(icons.insert(info.icon).second) << info.icon;
        }
    }
}

} // namespace
} // namespace pelta::app
