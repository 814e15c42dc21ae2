/*
 * Runs the commands that set one attribute throughout the selected fragment, and checks both the
 * outcome and the database rows. The parsers of typed dates and working hours are tested first on
 * their own, then the command table. The fixture builds a small network, loads it into a model and
 * marks part of it as selected; each test then scripts the user's answers, runs a command by its
 * number and reads the columns back. Refused and cancelled runs are compared with a dump of the
 * whole database taken beforehand, so a stray write to another table would show too.
 */
#include "app/shell/fragmentattributes.h"

#include <gtest/gtest.h>

#include <memory>

#include "model/networktables.h"
#include "model/schememodel.h"
#include "model/tests/schemefixture.h"
#include "platform/prompt/scriptedprompter.h"

namespace pelta::app {
namespace {

using model::testing::SchemeFixture;
using prompt::Answer;
using prompt::ScriptedPrompter;
using Variant = dao::Variant;
namespace c = fragmentcommand;

// Dots and spaces both separate the numbers, and the year needs four digits, so 99 and 10000 are
// refused. The day is checked against the calendar: 29 February passes in 2008 but not in 2007.
TEST(TypedDate, ThreeNumbersThatNameARealDay) {
    const struct {
        const char* text;
        std::optional<TypedDate> date;
    } cases[] = {
        {"1.2.2007", TypedDate{1, 2, 2007}},
        {"29.02.2008", TypedDate{29, 2, 2008}},
        {" 5 3 1999", TypedDate{5, 3, 1999}},
        {"2007", std::nullopt},
        {"31.2.2007", std::nullopt},
        {"1.13.2007", std::nullopt},
        {"0.0.0", std::nullopt},
        {"29.2.2007", std::nullopt},
        {"1.1.99", std::nullopt},
        {"1.1.10000", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(parseTypedDate(c.text), c.date) << c.text;
    // The month is padded to two digits and the day is not.
    EXPECT_EQ(formatTypedDate({7, 3, 2026}), "7.03.2026");
}

// Blanks around the number are accepted, but trailing letters are not, and a number too large for
// the result is refused rather than wrapped.
TEST(WorkingHours, OnlyAWholeNumberThatFits) {
    EXPECT_EQ(parseWorkingHours("5000"), 5000);
    EXPECT_EQ(parseWorkingHours(" 4999 "), 4999);
    EXPECT_EQ(parseWorkingHours("abc"), std::nullopt);
    EXPECT_EQ(parseWorkingHours("12abc"), std::nullopt);
    EXPECT_EQ(parseWorkingHours("99999999999"), std::nullopt);
    EXPECT_EQ(parseWorkingHours(""), std::nullopt);
}

TEST(FragmentAttributeCommands, FifteenCommandsAndQuestionsThatNameWhatTheyChange) {
    EXPECT_EQ(fragmentAttributeCommands().size(), 15u);
    const struct {
        int id;
        const char* fragment;
    } questions[] = {
        {c::temperatureCodes, "все коды расчетных температур будут установлены в %s"},
        {c::consumptionCodes, "все коды удельных расходов будут установлены в %s"},
        {c::districtChiefs, "все начальники квартальных сетей будут установлены в %s"},
        {c::ventilationVolume, "При выполнении этой операции все Удельный объем системы вентиляции в %s"},
        {c::technicians, "все техники будут установлены в %s"},
    };
    for (const auto& q : questions) {
        const FragmentAttributeCommand* command = findFragmentAttributeCommand(q.id);
        ASSERT_NE(command, nullptr) << q.id;
        // Compares with the template itself, before the %s is replaced by the new value.
        EXPECT_NE(std::string(command->question).find(q.fragment), std::string::npos) << q.id;
    }
    EXPECT_EQ(findFragmentAttributeCommand(c::ventilationVolume)->prompt,
              "Введите удельный объем системы вентиляции");
    EXPECT_EQ(findFragmentAttributeCommand(12345), nullptr);
}

// Code "1": real consumers П1 (selected) and П3, generalised consumer П2
// (selected), plain nodes A, B and the pipe A-B (selected), pipe B-П3.
class FragmentAttributeTest : public ::testing::Test {
protected:
    void SetUp() override {
        f.addNode("Узел", "1", "A", " ", 1, 1);
        f.addNode("Узел", "1", "B", " ", 2, 2);
        f.addNode("Потребитель реальный", "1", "П1", " ", 3, 3);
        f.addNode("Потребитель реальный", "1", "П3", " ", 4, 4);
        f.addNode("Потребитель обобщенный", "1", "П2", " ", 5, 5);
        f.addElement("Участок теплопровода", "1", "A", " ", "B", " ");
        f.addElement("Участок теплопровода", "1", "B", " ", "П3", " ");
        // The reference tables are emptied and refilled so that positions in the choice lists are
        // known: index 1 means organisation 7 or chief 15. The keys differ from the positions, so
        // a command that stored the index would be caught.
        f.exec("DELETE FROM [Расчетная схема]");
        f.exec("INSERT INTO [Расчетная схема] ([kod_rs]) VALUES ('1')");
        f.exec("DELETE FROM [Организация]");
        f.exec("INSERT INTO [Организация] ([nomer_owner], [name]) VALUES (4, 'Горсеть')");
        // The name goes in as a parameter because it contains both kinds of quotes, which would
        // break an SQL literal.
        f.exec("INSERT INTO [Организация] ([nomer_owner], [name]) VALUES (7, ?)",
               {Variant("ООО \"Тепло\" О'Брайена")});
        f.exec("INSERT INTO [Техники] ([name]) VALUES ('Петров')");
        f.exec("INSERT INTO [ПТС Начальники квартальных сетей] ([nomer], [master]) VALUES (12, 'Сидоров')");
        f.exec("INSERT INTO [ПТС Начальники квартальных сетей] ([nomer], [master]) VALUES (15, 'Орлов')");
        // The model only borrows the cursor, and needs it before the network is loaded.
        model.schemeDb = &f.cursor();
        ASSERT_TRUE(model.LoadNetwork(nullptr));
        select(true);
    }
    // Sets the flag in the loaded graph, not in the database. П3 and the pipe B-П3 are left out on
    // purpose: they are the rows that must stay untouched. The results of FindNode and findLink
    // are not checked, so these names must exist in the network.
    void select(bool on) {
        for (const char* name : {"П1", "П2", "A", "B"})
            model.graph->FindNode(model::makeNodeKey("1", name, model::kCommonPipe))->selected = on;
        model::CNetworkGraph::findLink(node("A"), node("B")).link->selected = on;
    }
    model::ElementRecord* node(const char* name) {
        return model.graph->FindNode(model::makeNodeKey("1", name, model::kCommonPipe));
    }
    // Runs command `id` with the scripted answers; the outcome.
    FragmentCommandOutcome run(int id, ScriptedPrompter& script) {
        // The scripts are locals of the tests, so each run has to point the model at its own one.
        model.prompter = &script;
        const FragmentCommandOutcome outcome =
            runFragmentAttributeCommand(*findFragmentAttributeCommand(id), model, script, {14, 12, 2026}, "");
        // A script is finished when its expected questions have been asked; this catches a command
        // that skips one, which the outcome alone would not show.
        EXPECT_TRUE(script.finished())
            << id << ": " << (script.problems().empty() ? "" : script.problems()[0]);
        return outcome;
    }
    std::vector<std::string> column(const char* table, const char* column) { return f.column(table, column); }

    // Declared before the model, which keeps a pointer to its cursor; members are destroyed in
    // reverse order, so the cursor outlives the model.
    SchemeFixture f;
    model::CSchemeModel model;
};

// The cases share one database, so a later value overwrites an earlier one in the same column.
// Working hours are stored as a flag: 4999 gives 0 and 5000 gives -1. The second row of a table,
// where there is one, belongs to an unselected element and stays null.
TEST_F(FragmentAttributeTest, TypedValuesWriteTheSelectedRowsOnly) {
    const struct {
        int id;
        const char* typed;
        const char* table;
        const char* column;
        std::vector<std::string> expected;
    } cases[] = {
        {c::workingHours, "4999", "Участок теплопровода", "kolwork", {"0", "<null>"}},
        {c::workingHours, "5000", "Участок теплопровода", "kolwork", {"-1", "<null>"}},
        {c::heatTestFactor, "0.85", "Участок теплопровода", "kti", {"0.85", "<null>"}},
        {c::roughness, "0.0005", "Участок теплопровода", "scher", {"0.0005", "<null>"}},
        {c::heatingVolume, "0.4", "Потребитель реальный", "a24", {"0.4", "<null>"}},
        {c::ventilationVolume, "0.2", "Потребитель обобщенный", "a25", {"0.2"}},
    };
    for (const auto& k : cases) {
        ScriptedPrompter script;
        // The question must repeat the typed text, so the user confirms the value that will be
        // written.
        script.expectText(k.typed).expectMessageBox(Answer::Yes, std::string("в ") + k.typed);
        EXPECT_EQ(run(k.id, script), FragmentCommandOutcome::Written) << k.id;
        EXPECT_EQ(column(k.table, k.column), k.expected) << k.id << " " << k.typed;
    }
}

TEST_F(FragmentAttributeTest, ADateIsWrittenAsADayAndABadOneWritesNothing) {
    {
        ScriptedPrompter script;
        script.expectText("1.2.2007", "Введите дату")
            .expectMessageBox(Answer::Yes, "перекладки установлены в 1.2.2007");
        EXPECT_EQ(run(c::relayingDate, script), FragmentCommandOutcome::Written);
        const std::vector<std::string> dates = column("Участок теплопровода", "dateend");
        ASSERT_EQ(dates.size(), 2u);
        // The day comes first in the typed text, so 1.2.2007 is 1 February. Cutting to 10
        // characters leaves out the time of day.
        EXPECT_EQ(dates[0].substr(0, 10), "2007-02-01");
        EXPECT_EQ(dates[1], "<null>");
    }
    // Taken after the successful write above, so the refused dates must also leave that stored
    // date alone.
    const std::string before = f.dump();
    for (const char* typed : {"2007", "31.2.2007", "1.13.2007", "0.0.0"}) {
        ScriptedPrompter script;
        // A bad value leads to a plain message with OK; the Yes or No question is never reached.
        script.expectText(typed).expectMessageBox(Answer::Ok, "не дата");
        EXPECT_EQ(run(c::relayingDate, script), FragmentCommandOutcome::Refused) << typed;
        EXPECT_EQ(f.dump(), before) << typed;
    }
    for (const char* typed : {"abc", "99999999999"}) {
        ScriptedPrompter script;
        script.expectText(typed).expectMessageBox(Answer::Ok, "не целое число");
        EXPECT_EQ(run(c::workingHours, script), FragmentCommandOutcome::Refused) << typed;
        EXPECT_EQ(f.dump(), before) << typed;
    }
    // A text the number column refuses, quotes and all: nothing anywhere.
    ScriptedPrompter script;
    // The apostrophe and the quote would end a literal if the text were pasted into SQL, so the
    // refusal must come before a statement is run.
    script.expectText("1'5\"").expectMessageBox(Answer::Ok, "не число");
    EXPECT_EQ(run(c::heatTestFactor, script), FragmentCommandOutcome::Refused);
    EXPECT_EQ(f.dump(), before);
}

TEST_F(FragmentAttributeTest, ChoicesWriteTheKeyOfTheChosenRow) {
    {
        // The chief's key, not the name shown.
        ScriptedPrompter script;
        // Index 1 is the second chief, Орлов. The question shows his name, while the column
        // receives his key, 15.
        script.expectChoice(1).expectMessageBox(Answer::Yes,
                                                "начальники квартальных сетей будут установлены в Орлов");
        EXPECT_EQ(run(c::districtChiefs, script), FragmentCommandOutcome::Written);
        EXPECT_EQ(column("Потребитель обобщенный", "master"), (std::vector<std::string>{"15"}));
    }
    {
        // The organisation whose name has quotes: its key in consumers and the pipe.
        ScriptedPrompter script;
        script.expectChoice(1).expectMessageBox(Answer::Yes, "О'Брайена");
        EXPECT_EQ(run(c::organisations, script), FragmentCommandOutcome::Written);
        // One command fills three tables. П3 and the second pipe are unselected and keep their
        // nulls.
        EXPECT_EQ(column("Потребитель реальный", "kod_owner"), (std::vector<std::string>{"7", "<null>"}));
        EXPECT_EQ(column("Потребитель обобщенный", "kod_owner"), (std::vector<std::string>{"7"}));
        EXPECT_EQ(column("Участок теплопровода", "kod_owner"), (std::vector<std::string>{"7", "<null>"}));
    }
    {
        // The technicians' list shows the table's own name column.
        ScriptedPrompter script;
        script.expectChoice(0).expectMessageBox(Answer::Yes, "все техники будут установлены в Петров");
        EXPECT_EQ(run(c::technicians, script), FragmentCommandOutcome::Written);
        // Unlike the two commands above, this one stores the name itself, not a key.
        EXPECT_EQ(column("Потребитель реальный", "otv"), (std::vector<std::string>{"Петров", "<null>"}));
    }
}

// An empty selection is not an error: the dialogue runs as usual and the outcome is Written,
// although the dump stays the same.
TEST_F(FragmentAttributeTest, NothingSelectedAsksAndConfirmsAndWritesNothing) {
    select(false);
    // Leaves the temperature list empty for the last step of this test. It has to come before the
    // dump, which would otherwise differ.
    f.exec("DELETE FROM [Расчетные температуры]");
    const std::string before = f.dump();
    ScriptedPrompter script;
    script.expectChoice(0).expectMessageBox(Answer::Yes, "организации");
    EXPECT_EQ(run(c::organisations, script), FragmentCommandOutcome::Written);
    EXPECT_EQ(f.dump(), before);
    // No at the question, or an empty list cancelled: nothing either.
    select(true);
    ScriptedPrompter no;
    // The value is valid here, so the answer No alone keeps it from being written.
    no.expectText("5000").expectMessageBox(Answer::No);
    EXPECT_EQ(run(c::workingHours, no), FragmentCommandOutcome::Cancelled);
    ScriptedPrompter empty;
    // No choice means Cancelled straight away; the script expects no confirmation after it.
    empty.expectChoice(std::nullopt);
    EXPECT_EQ(run(c::temperatureCodes, empty), FragmentCommandOutcome::Cancelled);
    EXPECT_EQ(f.dump(), before);
}

// This command takes no value and only asks for confirmation. It must change the podp column and
// the labelShown flags of the loaded network together, or the drawing and the database would
// disagree until the next load. П3 and its pipe are unselected and keep their labels.
TEST_F(FragmentAttributeTest, LabelsAreSwitchedInTheRowsAndTheLoadedNetwork) {
    ScriptedPrompter script;
    script.expectMessageBox(Answer::Yes, "Скрыть надписи в выделенном фрагменте?");
    EXPECT_EQ(run(c::hideLabels, script), FragmentCommandOutcome::Written);
    EXPECT_EQ(column("Узел", "podp"), (std::vector<std::string>{"-", "-"}));
    EXPECT_EQ(column("Потребитель реальный", "podp"), (std::vector<std::string>{"-", "+"}));
    EXPECT_EQ(column("Участок теплопровода", "podp"), (std::vector<std::string>{"-", "+"}));
    EXPECT_EQ(node("A")->labelShown, 0);
    EXPECT_EQ(node("П3")->labelShown, 1);
    EXPECT_EQ(model::CNetworkGraph::findLink(node("A"), node("B")).link->labelShown, 0);
}

} // namespace
} // namespace pelta::app
