/*
 * Checks filtering, lookup by beginning and lookup of values in the choice list, including names
 * that repeat or begin one another.
 */
#include "app/shell/choicelist.h"

#include <gtest/gtest.h>

namespace pelta::app {
namespace {

TEST(ChoiceList, CyrillicFilterIgnoresCaseAndKeepsEachRowsIndex) {
    ChoiceList list;
    for (const char* item : {"Котельная Северная", "ТЭЦ-2", "котельная южная", "Узел 1", "КОТЕЛЬНАЯ №3"})
        list.addItem(item);
    EXPECT_EQ(list.filter("котельная"), (std::vector<int>{0, 2, 4}));
    // The match may lie inside the text: this one is found in the second word of item 1.
    EXPECT_EQ(list.filter("ЮЖН"), (std::vector<int>{2}));
    EXPECT_EQ(list.filter("ё"), (std::vector<int>{}));
    EXPECT_EQ(list.filter("").size(), 5u);
}

TEST(ChoiceList, PrefixedNamesMapBackWrongByTheFirstBeginningRule) {
    ChoiceList list;
    list.addItem("Узел 12");
    list.addItem("Узел 1");
    // Choosing "Узел 1" by the first item that begins with the text gives item 0.
    EXPECT_EQ(list.firstBeginningWith("Узел 1"), 0);
    EXPECT_EQ(list.firstBeginningWith("узел 12"), 0);
    EXPECT_EQ(list.firstBeginningWith("Камера"), -1);
}

TEST(ChoiceList, ValuesByText) {
    ChoiceList list;
    list.addItem("А", 7);
    list.addItem("Б");
    list.addItem("А", 9);
    list.addItem("А", 0);
    EXPECT_EQ(list.size(), 4);
    // Of the values 7, 9 and 0 under the same text, the lookup gives 9, neither the first nor the
    // last added.
    EXPECT_EQ(list.findItem("А"), 9);
    // An item added without a value gives 0, the same as a text that is not in the list.
    EXPECT_EQ(list.findItem("Б"), 0);
    EXPECT_EQ(list.findItem("В"), 0);
}

} // namespace
} // namespace pelta::app
