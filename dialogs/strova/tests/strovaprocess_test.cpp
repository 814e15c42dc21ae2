// A host that loads libStrova.so with QLibrary, as pelta does, and exports
// neither getPeltaDlg nor OpcVar: the state the configuration exports leave
// for the next window, and the library's dynamic symbol table.

#include <gtest/gtest.h>

#include "dialogs/strova/tests/elfsymbols.h"
#include "dialogs/strova/tests/strovahost.h"
#include "platform/dao/database.h"

namespace pelta::dialogs::testing {
namespace {

// The library and its session live as long as the process, so a setting made by one test would
// reach the next. SetUp puts back the result table, the map pages, the scheme and the edit
// permission.
class StrovaProcess : public ::testing::Test {
protected:
    void SetUp() override {
        s = &strova();
        // A fatal failure in SetUp keeps the test body from running, so no test calls through a
        // null pointer.
        ASSERT_NE(s->ShowObjectFromName, nullptr);
        scheme = fixtureScheme("process.mdb");
        base = baseFolder();
        s->ShowOut("", -1, -1);
        s->InitAddTable();
        s->ShowCXEMA(nullptr, nullptr);
        s->setIsEdit(1);
    }
    // Opens record 1 of `kind` and ends its window with `end`. The key is local, so a key written
    // back by the call is dropped.
    WindowSeen open(const char* kind, int end = 2, int* resultOut = nullptr) {
        int result = 0;
        int key = 1;
        WindowSeen seen = answerWindow(
            [&] { return s->ShowObjectFromName(kind, base.c_str(), scheme.c_str(), &key, 1, nullptr); }, end,
            result);
        if (resultOut)
            *resultOut = result;
        return seen;
    }
    const StrovaFunctions* s = nullptr;
    std::string scheme;
    std::string base;
};

// Only the returned numbers are checked here; the tests below look at what the calls leave behind.
TEST_F(StrovaProcess, TheConfigurationExportsReturnTheirConstants) {
    EXPECT_EQ(s->ShowOut("UT_OUT", 1, 2), 3);
    EXPECT_EQ(s->InitAddTable(), 3);
    EXPECT_EQ(s->AddTable("a", "b", 1), 3);
    EXPECT_EQ(s->ShowCXEMA(nullptr, nullptr), 3);
    EXPECT_EQ(s->setHelp(1), 0);
    EXPECT_EQ(s->setIsEdit(1), 0);
}

// Two windows in a row show UT_OUT, so opening one does not use the context up. The null name
// arrives as an empty text although the keys are still given.
TEST_F(StrovaProcess, AResultTableStaysUntilANullNameClearsIt) {
    s->ShowOut("UT_OUT", 3, -1);
    EXPECT_EQ(open("Узел").resultTable, "UT_OUT");
    EXPECT_EQ(open("Узел").resultTable, "UT_OUT");
    s->ShowOut(nullptr, 3, -1);
    EXPECT_EQ(open("Узел").resultTable, "");
}

// Of 25 stored pages the window asks for 20. Its own tabs have indices 0 to 2, so pages 0 to 19
// stand at 3 to 22, which makes 23 tabs.
TEST_F(StrovaProcess, OnlyTwentyExtraPagesAreAsked) {
    s->InitAddTable();
    for (int page = 0; page < 25; ++page)
        s->AddTable("Слой", ("Карта " + std::to_string(page)).c_str(), page);
    const WindowSeen seen = open("Задвижка");
    EXPECT_EQ(seen.windowClass, "CZadvMain");
    EXPECT_EQ(seen.mapPages, 20);
    // After the window's own three tabs.
    ASSERT_EQ(seen.tabs.size(), 23);
    EXPECT_EQ(seen.tabs[3], "Карта 0");
    EXPECT_EQ(seen.tabs[22], "Карта 19");
    s->InitAddTable();
    EXPECT_EQ(open("Задвижка").mapPages, 0);
}

// The second window is back at database 1, so a host has to call setHelp again before each window
// that needs another number.
TEST_F(StrovaProcess, TheHelpNumberServesOneWindow) {
    s->setHelp(4);
    EXPECT_EQ(open("Узел").helpDatabase, 4);
    EXPECT_EQ(open("Узел").helpDatabase, 1);
}

// The two settings behave differently: after the window of undrawn objects the result table is
// gone, while the help number still waits for the next element window.
TEST_F(StrovaProcess, ShowUnvisualClearsTheResultContextAndKeepsTheHelpNumber) {
    s->ShowOut("UT_OUT", 3, 4);
    s->setHelp(4);
    int result = 0;
    const WindowSeen unvisual =
        answerWindow([&] { return s->ShowUnvisual(base.c_str(), scheme.c_str(), 1, 0); }, 2, result);
    EXPECT_EQ(result, 2);
    EXPECT_EQ(unvisual.windowClass, "CUnvisualMain");
    EXPECT_EQ(unvisual.workspaceName, "Система : свой");
    const WindowSeen next = open("Узел");
    EXPECT_EQ(next.resultTable, "");
    EXPECT_EQ(next.helpDatabase, 4);
}

TEST_F(StrovaProcess, AHostWithoutExportsGetsNoSchemePageAndNoOpcItem) {
    // A document is given, so the page is missing because the host has no getPeltaDlg and not for
    // want of a document.
    int document = 0;
    s->ShowCXEMA(&document, nullptr);
    const WindowSeen seen = open("Узел");
    EXPECT_FALSE(seen.hasSchemePage);
    EXPECT_FALSE(seen.tabs.contains("Схема"));
    EXPECT_FALSE(seen.opcEnabled);
    EXPECT_EQ(seen.opcItem, "");

    // The pipe page's OPC cell has no chooser to ask: its stored tag stays.
    {
        dao::Database db;
        db.open(scheme);
        db.execute("CREATE TABLE [Участок теплопровода] (nomer LONG, kod1 TEXT(10), uzel1 TEXT(25), "
                   "pr1 TEXT(1), kod2 TEXT(10), uzel2 TEXT(25), pr2 TEXT(1), opc TEXT(100))");
        // A recognisable stored tag, so the check at the end can tell an untouched cell from an
        // emptied one.
        db.execute("INSERT INTO [Участок теплопровода] (nomer, opc) VALUES (1, 'Старый.Тег')");
    }
    int result = 0, key = 1;
    const WindowSeen pipe = answerWindow(
        [&] {
            return s->ShowObjectFromName("Участок теплопровода", base.c_str(), scheme.c_str(), &key, 1,
                                         nullptr);
        },
        2, result, true);
    EXPECT_EQ(pipe.windowClass, "CUTP_Main");
    EXPECT_EQ(pipe.opcCell, "Старый.Тег");
}

// An end code such as 2005 passes through the window and the call unchanged. The trailing blank of
// the first workspace name is expected, and a null kind still opens a window.
TEST_F(StrovaProcess, WorkspaceNamesAndEndCodesCrossTheInterface) {
    int result = 0;
    EXPECT_EQ(open("Теплообменник трубчатый", 2005, &result).workspaceName, "Теплообменник ");
    EXPECT_EQ(result, 2005);
    EXPECT_EQ(open("Теплообменник", 1, &result).workspaceName, "Теплообменник");
    EXPECT_EQ(result, 1);
    EXPECT_EQ(open(nullptr).windowClass, "CAnyMain");
}

// The table has the columns but no row, and still the window opens with its tabs and without a
// message.
TEST_F(StrovaProcess, AShippedFormDescriptionOpensTheDescribedWindow) {
    {
        dao::Database db;
        db.open(scheme);
        db.execute(
            "CREATE TABLE [Компенсатор] (nomer LONG, name_typ TEXT(10), diametr DOUBLE, datenew DATETIME)");
    }
    const WindowSeen seen = open("Компенсатор");
    EXPECT_EQ(seen.windowClass, "CAny2Main");
    EXPECT_EQ(seen.tabs, (QStringList{"Основные", "Обслуживание", "Все поля"}));
    EXPECT_TRUE(seen.messages.isEmpty()) << seen.messages.join(QStringLiteral("\n")).toStdString();
}

TEST_F(StrovaProcess, BadInputGivesZeroWithAMessage) {
    int key = 1;
    // Called without answerWindow: a null key pointer must be refused without a window or a box,
    // as nothing here would close one.
    EXPECT_EQ(s->ShowObjectFromName("Узел", base.c_str(), scheme.c_str(), nullptr, 1, nullptr), 0);
    // Starts at -1, so the 0 checked below must come from the call. A window opened by mistake
    // would be ended with 1 and its class recorded.
    int result = -1;
    const std::string missing = scheme + ".нет";
    const WindowSeen seen = answerWindow(
        [&] { return s->ShowObjectFromName("Узел", base.c_str(), missing.c_str(), &key, 1, nullptr); }, 1,
        result);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(key, 1);
    EXPECT_EQ(seen.windowClass, "");
    ASSERT_EQ(seen.messages.size(), 1);
}

// Whole sets are compared, so a symbol that leaks out of the library fails the test just as a
// missing one does.
TEST(StrovaSymbols, TheLibraryExportsOnlyItsInterface) {
    const std::set<std::string> expected = {"AddTable", "InitAddTable", "ShowCXEMA", "ShowObjectFromName",
                                            "ShowOut",  "ShowUnvisual", "setHelp",   "setIsEdit"};
    EXPECT_EQ(definedDynamicSymbols(strovaPath().toStdString()), expected);
}

// Names are looked up one by one, because a program may define further dynamic symbols.
TEST(StrovaSymbols, PeltaExportsItsFiveFunctions) {
    const std::set<std::string> symbols = definedDynamicSymbols(PELTA_PROGRAM_DIR "/pelta");
    for (const char* name : {"getPeltaDlg", "getPeltaView", "createPeltaView", "edit", "OpcVar"})
        EXPECT_EQ(symbols.count(name), 1u) << name;
}

} // namespace
} // namespace pelta::dialogs::testing
