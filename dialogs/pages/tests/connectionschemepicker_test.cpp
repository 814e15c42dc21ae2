// The connection-scheme picker: the systems preset from a layout row's load
// flags, the enabling of its radios, the live scheme number over a fixture
// layout and the modal run with OK and Cancel.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QLabel>
#include <QPushButton>
#include <initializer_list>
#include <map>
#include <utility>

#include "dialogs/pages/connectionschemepicker.h"
#include "dialogs/pages/tests/cataloguefixture.h"
#include "dialogs/reference/recordbinders.h"
#include "dialogs/reference/referencedata.h"

namespace pelta::dialogs::testing {
namespace {

constexpr const char* kLayout = "Исходные данные реального потребителя по вкладкам";

// A layout row whose named columns hold the given tab numbers, all others 0.
RealConsumerLayoutRow layoutRow(std::initializer_list<std::pair<const char*, int>> flags) {
    RealConsumerLayoutRow row;
    const auto& columns = RealConsumerLayoutRow::realConsumerLayoutColumns();
    // A name that is not among the columns sets nothing, so a misspelt flag gives the same row as
    // one left out.
    for (const auto& [name, tab] : flags)
        for (std::size_t i = 0; i < columns.size(); ++i)
            if (columns[i] == name)
                row.values[i] = tab;
    return row;
}

ConnectionSystems systemsOf(bool heating, HeatingConnection connection, ElevatorChoice elevator,
                            bool ventilation, bool hotWater, HotWaterSystem system, bool recirculation) {
    ConnectionSystems s;
    s.heating = heating;
    s.connection = connection;
    s.elevator = elevator;
    s.ventilation = ventilation;
    s.hotWater = hotWater;
    s.hotWaterSystem = system;
    s.recirculation = recirculation;
    return s;
}

// Checks the preset as a plain function, with no dialog or catalogue. A flag holds a tab number
// and counts as set when it is not 0, which is why the rows use 1, 2 and 3 alike. Where flags
// compete, independent heating beats dependent, gvoo beats gvop, gvps beats gvpr, and the closed
// gvsm beats the open gvoo.
TEST(ConnectionSystemsPreset, LoadFlagsGiveTheMembers) {
    using C = HeatingConnection;
    using E = ElevatorChoice;
    using W = HotWaterSystem;
    const struct {
        RealConsumerLayoutRow layout;
        ConnectionSystems expected;
        const char* what;
    } cases[] = {
        {layoutRow({}), systemsOf(false, C::Dependent, E::NoElevator, false, false, W::None, false),
         "no load"},
        {layoutRow({{"otoplz", 1}, {"a14", 3}, {"ventil", 2}}),
         systemsOf(true, C::Dependent, E::Elevator, true, false, W::None, false), "dependent, elevator"},
        {layoutRow({{"otopln", 2}}),
         systemsOf(true, C::Independent, E::NoElevator, false, false, W::None, false), "independent"},
        {layoutRow({{"otoplz", 2}, {"otopln", 2}}),
         systemsOf(true, C::Independent, E::NoElevator, false, false, W::None, false), "both heatings"},
        {layoutRow({{"gvop", 2}}),
         systemsOf(false, C::Dependent, E::NoElevator, false, true, W::FromSupply, false), "from supply"},
        {layoutRow({{"gvop", 2}, {"gvoo", 2}, {"rez", 2}}),
         systemsOf(false, C::Dependent, E::NoElevator, false, true, W::FromReturn, true), "both open kinds"},
        {layoutRow({{"gvpr", 2}, {"gvps", 2}}),
         systemsOf(false, C::Dependent, E::NoElevator, false, true, W::Sequential, false),
         "last closed kind"},
        {layoutRow({{"gvoo", 2}, {"gvsm", 2}}),
         systemsOf(false, C::Dependent, E::NoElevator, false, true, W::Mixed, false), "closed after open"},
        {layoutRow({{"gvpw", 2}}),
         systemsOf(false, C::Dependent, E::NoElevator, false, true, W::PreConnected, false), "pre-connected"},
    };
    for (const auto& c : cases)
        EXPECT_TRUE(presetConnectionSystems(c.layout) == c.expected) << c.what;
}

// The fixture layout: "2" and "10" both serve dependent heating with an
// elevator and ventilation; "3" the same without an elevator; "5" and "6"
// dependent heating with hot water from the return, with and without
// recirculation; "4" independent heating.
class ConnectionSchemePicker : public CatalogueTest {
protected:
    // Adds the rows between two loads of the library tables: the base SetUp read them from empty
    // catalogues, so they are reset and read again once the rows are in.
    void SetUp() override {
        CatalogueTest::SetUp();
        // Scheme "4" leaves ventil and the hot-water columns unset, and the tests still expect it
        // for independent heating without other loads, so an unset flag must count as 0.
        const std::vector<std::map<std::string, dao::Variant>> rows = {
            {{"cxema", "2"}, {"otoplz", 1}, {"ventil", 1}, {"a14", 1}},
            {{"cxema", "10"}, {"otoplz", 1}, {"ventil", 1}, {"a14", 1}},
            {{"cxema", "3"}, {"otoplz", 1}, {"ventil", 1}, {"a14", 0}},
            {{"cxema", "4"}, {"otopln", 1}},
            {{"cxema", "5"}, {"otoplz", 1}, {"a14", 1}, {"gvoo", 1}, {"rez", 1}},
            {{"cxema", "6"}, {"otoplz", 1}, {"a14", 1}, {"gvoo", 1}, {"rez", 0}},
        };
        for (const auto& row : rows)
            addCatalogueRow("Вспомогат.mdb", kLayout, row);
        resetLibraryTables();
        loadLibraryTables("Узел", base_, scheme_);
    }
    void TearDown() override {
        // The hook outlives a test, and the one set below captures a local by reference, so it is
        // cleared here even when a test fails half-way.
        setConnectionSchemePickerHook({});
        CatalogueTest::TearDown();
    }
    // QAbstractButton::click does nothing on a disabled button, so the order of clicks counts: a
    // connection radio has to be clicked while heating is still checked.
    static void click(CPotrCx& dialog, int id) { dialog.button(id)->click(); }
    static std::string shown(const CPotrCx& dialog) {
        return dialog.schemeNumberLabel()->text().toStdString();
    }
};

// The enabling follows three rules: the connection radios need heating, the elevator radios need
// heating and a dependent connection, and the hot-water controls need hot water. The three check
// boxes themselves stay enabled throughout.
TEST_F(ConnectionSchemePicker, CheckBoxesAndTheConnectionEnableTheRadios) {
    const int connectionRadios[] = {CPotrCx::kDependent, CPotrCx::kIndependent};
    const int elevatorRadios[] = {CPotrCx::kElevator, CPotrCx::kNoElevator};
    const int hotWaterControls[] = {CPotrCx::kFromSupply,   CPotrCx::kFromReturn, CPotrCx::kParallel,
                                    CPotrCx::kMixed,        CPotrCx::kSequential, CPotrCx::kPreConnected,
                                    CPotrCx::kRecirculation};
    // The case without clicks fixes the start: heating and hot water checked, connection
    // dependent. The fourth case clicks independent before it unchecks heating, as the radio would
    // be disabled afterwards. The last two return to the start and must enable everything again.
    const struct {
        std::vector<int> clicks; // from the constructor's members
        bool connection, elevator, hotWater;
    } cases[] = {
        {{}, true, true, true},
        {{CPotrCx::kIndependent}, true, false, true},
        {{CPotrCx::kHeating}, false, false, true},
        {{CPotrCx::kIndependent, CPotrCx::kHeating, CPotrCx::kHotWater}, false, false, false},
        {{CPotrCx::kHotWater}, true, true, false},
        {{CPotrCx::kIndependent, CPotrCx::kDependent}, true, true, true},
        {{CPotrCx::kHeating, CPotrCx::kHeating}, true, true, true},
    };
    for (const auto& c : cases) {
        CPotrCx dialog;
        dialog.show();
        for (int id : c.clicks)
            click(dialog, id);
        const std::string what = "case with " + std::to_string(c.clicks.size()) + " clicks";
        for (int id : connectionRadios)
            EXPECT_EQ(dialog.button(id)->isEnabled(), c.connection) << what << " " << id;
        for (int id : elevatorRadios)
            EXPECT_EQ(dialog.button(id)->isEnabled(), c.elevator) << what << " " << id;
        for (int id : hotWaterControls)
            EXPECT_EQ(dialog.button(id)->isEnabled(), c.hotWater) << what << " " << id;
        for (int id : {CPotrCx::kHeating, CPotrCx::kHotWater, CPotrCx::kVentilation})
            EXPECT_TRUE(dialog.button(id)->isEnabled()) << what;
    }
}

// Walks one dialog through a chain of states, so each expected number rests on the clicks before
// it. An empty label means that no scheme has exactly the chosen systems.
TEST_F(ConnectionSchemePicker, NumberFollowsEveryClick) {
    CPotrCx dialog;
    // Set before show(), so that the first number already reflects them: dependent heating,
    // elevator and ventilation, which both "2" and "10" serve.
    dialog.systems.hotWater = false;
    dialog.systems.ventilation = true;
    dialog.show();
    EXPECT_EQ(shown(dialog), "10"); // "10" comes before "2" as text
    EXPECT_TRUE(dialog.button(CPotrCx::kElevator)->isChecked());
    click(dialog, CPotrCx::kNoElevator);
    EXPECT_EQ(shown(dialog), "3"); // a14 = 0
    EXPECT_EQ(dialog.systems.elevator, ElevatorChoice::NoElevator);
    click(dialog, CPotrCx::kElevator);
    EXPECT_EQ(shown(dialog), "10");
    click(dialog, CPotrCx::kIndependent);
    EXPECT_EQ(shown(dialog), ""); // no scheme heats independently and ventilates
    // Without ventilation only independent heating is left, which is scheme "4".
    click(dialog, CPotrCx::kVentilation);
    EXPECT_EQ(shown(dialog), "4");

    // The elevator chosen before the switch to independent is still in force, so these two clicks
    // lead back to "10" and not to "3".
    click(dialog, CPotrCx::kDependent);
    click(dialog, CPotrCx::kVentilation);
    EXPECT_EQ(shown(dialog), "10");
    click(dialog, CPotrCx::kHotWater);
    EXPECT_EQ(shown(dialog), ""); // hot water without a system is not "10", which has none
    // With ventilation off and hot water from the return, recirculation decides between "6" (rez
    // 0) and "5" (rez 1).
    click(dialog, CPotrCx::kVentilation);
    click(dialog, CPotrCx::kFromReturn);
    EXPECT_EQ(shown(dialog), "6");
    click(dialog, CPotrCx::kRecirculation);
    EXPECT_EQ(shown(dialog), "5");
    EXPECT_TRUE(dialog.systems.recirculation);
    click(dialog, CPotrCx::kHotWater); // recirculation stays checked but no longer counts
    click(dialog, CPotrCx::kVentilation);
    EXPECT_EQ(shown(dialog), "10");
    EXPECT_TRUE(dialog.button(CPotrCx::kRecirculation)->isChecked());
    // The member keeps the chosen system while hot water is off, so the search for a scheme has to
    // disregard it.
    EXPECT_EQ(dialog.systems.hotWaterSystem, HotWaterSystem::FromReturn);
}

// Starts from scheme "2" but is shown "10": the row is turned into systems, and the number is
// searched anew from these, where "10" comes first. OK answers with the number on show, even an
// empty one when no scheme fits, while Cancel answers with no value, so a caller can tell the two
// apart.
TEST_F(ConnectionSchemePicker, ModalRunPresetsFromTheLayoutAndAnswersOnOkOnly) {
    const RealConsumerLayoutRow* current = findRealConsumerField("2");
    ASSERT_NE(current, nullptr);
    const struct {
        std::vector<int> clicks;
        bool ok;
        std::optional<std::string> answer;
    } cases[] = {
        {{}, true, "10"},
        {{CPotrCx::kNoElevator}, true, "3"},
        {{CPotrCx::kIndependent}, true, ""},
        {{CPotrCx::kNoElevator}, false, std::nullopt},
    };
    for (const auto& c : cases) {
        std::string presetShown;
        // A start value that no case expects, so an answer that was not assigned cannot pass for a
        // cancelled one.
        std::optional<std::string> answer = "untouched";
        // The first callback stays inside the modal run until the second, which gets the open
        // dialog, clicks OK or Cancel.
        whileModal([&] { answer = runConnectionSchemePicker(current, nullptr); },
                   [&](QDialog* modal) {
                       auto* dialog = qobject_cast<CPotrCx*>(modal);
                       // A failed ASSERT here leaves the lambda, not the test.
                       ASSERT_NE(dialog, nullptr);
                       EXPECT_EQ(dialog->windowTitle(), "Системы теплопотребления");
                       presetShown = shown(*dialog);
                       EXPECT_TRUE(dialog->button(CPotrCx::kVentilation)->isChecked());
                       EXPECT_FALSE(dialog->button(CPotrCx::kHotWater)->isChecked());
                       for (int id : c.clicks)
                           click(*dialog, id);
                       (c.ok ? dialog->okButton() : dialog->cancelButton())->click();
                   });
        EXPECT_EQ(presetShown, "10");
        EXPECT_EQ(answer, c.answer);
    }
}

// A consumer without a scheme: the picker starts from its own values (hot
// water without a system names no scheme), and the user's clicks choose one.
TEST_F(ConnectionSchemePicker, WithoutASchemeThePickerStartsFromItsOwnValues) {
    std::string presetShown, chosenShown;
    std::optional<std::string> answer;
    whileModal(
        [&] { answer = runConnectionSchemePicker(nullptr, nullptr); },
        [&](QDialog* modal) {
            auto* dialog = qobject_cast<CPotrCx*>(modal);
            ASSERT_NE(dialog, nullptr);
            for (int id : {CPotrCx::kHeating, CPotrCx::kHotWater, CPotrCx::kDependent, CPotrCx::kElevator})
                EXPECT_TRUE(dialog->button(id)->isChecked()) << id;
            EXPECT_FALSE(dialog->button(CPotrCx::kParallel)->isChecked());
            presetShown = shown(*dialog);
            // Unchecking hot water removes the load that had no system, and ventilation then gives
            // the systems of "2" and "10".
            click(*dialog, CPotrCx::kHotWater);
            click(*dialog, CPotrCx::kVentilation);
            chosenShown = shown(*dialog);
            dialog->okButton()->click();
        });
    EXPECT_EQ(presetShown, "");
    ASSERT_FALSE(chosenShown.empty());
    EXPECT_EQ(answer, chosenShown);
    // A scheme of dependent heating with an elevator and of ventilation, without hot water.
    const RealConsumerLayoutRow* chosen = findRealConsumerField(chosenShown);
    ASSERT_NE(chosen, nullptr);
    // The flags are read back from the layout row, so the check holds for either of the two equal
    // schemes.
    for (const char* load : {"otoplz", "ventil", "a14"})
        EXPECT_NE(chosen->value(load), 0) << load;
    for (const char* other : {"otopln", "gvop", "gvoo", "gvpr", "gvsm", "gvps", "gvpw"})
        EXPECT_EQ(chosen->value(other), 0) << other;
}

// With a hook set, the picker hands it the current row and returns its answer unchanged: "7" is
// not a scheme of the fixture and still comes back. No modal dialog may open here, as nothing in
// the test would close it.
TEST_F(ConnectionSchemePicker, HookAnswersInPlaceOfTheDialog) {
    std::string seen;
    setConnectionSchemePickerHook([&](const RealConsumerLayoutRow& current) {
        seen = current.cxema;
        return std::optional<std::string>("7");
    });
    RealConsumerLayoutRow current = layoutRow({{"otoplz", 1}});
    current.cxema = "12";
    EXPECT_EQ(runConnectionSchemePicker(&current, nullptr), "7");
    EXPECT_EQ(seen, "12");
}

} // namespace
} // namespace pelta::dialogs::testing
