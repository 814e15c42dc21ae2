/*
 * Loads a catalogue of substation schemes into the maps of SchemeStructure and picks a scheme from
 * a consumer's loads and the presence of an elevator. load fills the maps, and
 * chooseSubstationScheme then searches schemeSelectionMap, which a test can also fill by hand
 * without a file. Trouble is written to the stream passed in, and an empty code means that no
 * scheme was chosen.
 */
#include "converter/core/schemeequipment.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

namespace pelta::converter {
namespace {

TEST(SchemeStructure, ReadsTheShippedCatalogue) {
    SchemeStructure s;
    std::ostringstream out;
    s.load((std::filesystem::path(PELTA_PROGRAM_DIR) / "Вспомогат.mdb").string(), out);
    EXPECT_EQ(out.str(), "");
    ASSERT_TRUE(s.schemeEquipmentMap.count("1"));
    EXPECT_EQ(s.schemeEquipmentMap.at("1").at("Задвижка").size(), 2u);
    // A node named by two rows of a scheme is one inner node, with the point of its first row.
    const auto& nodes = s.schemeNodeMap.at("1");
    ASSERT_TRUE(nodes.count({"1", "П"}));
    EXPECT_EQ(nodes.at({"1", "П"}).x, 200);
    // A catalogue row without a second node adds no equipment but may name the draw-off device.
    ASSERT_TRUE(s.schemeDrawOffMap.count("3"));
    EXPECT_EQ(s.schemeDrawOffMap.at("3").name, "6");
    EXPECT_EQ(s.schemeDrawOffMap.at("3").side, "О");
    EXPECT_EQ(s.schemeSelectionMap.size(), 5u);
}

// Each shipped scheme is the choice of the loads it serves, one hot-water load each.
TEST(SchemeStructure, ShippedCatalogueFitsConsumersWithOneHotWaterLoad) {
    SchemeStructure s;
    std::ostringstream out;
    s.load((std::filesystem::path(PELTA_PROGRAM_DIR) / "Вспомогат.mdb").string(), out);
    ASSERT_EQ(out.str(), "");
    ConsumerLoads closed;
    closed.otoplz = 0.25;
    closed.gvpr = 0.04;
    // The consumers are copies with small changes, so a different result can be traced to one
    // load: here 0.25 moves from otoplz to otopln, and in `open` 0.04 moves from gvpr to gvop.
    ConsumerLoads independent = closed;
    independent.otoplz = 0;
    independent.otopln = 0.25;
    ConsumerLoads open = closed;
    open.gvpr = 0;
    open.gvop = 0.04;
    ConsumerLoads openWithRecirculation = open;
    openWithRecirculation.rez = 1;
    ConsumerLoads withVentilation = closed;
    withVentilation.ventil = 0.1;
    ConsumerLoads ventilatedOpen = openWithRecirculation;
    ventilatedOpen.ventil = 0.1;
    struct Case {
        const char* name;
        ConsumerLoads loads;
        bool elevator;
        const char* expected;
    };
    // A load the scheme does not serve rules it out just as a missing one does: recirculation
    // added to the loads of scheme 4 leaves no choice, and so does an elevator added to those of
    // scheme 5.
    const Case cases[] = {
        {"elevator and a closed heater", closed, true, "1"},
        {"mixing pump and a closed heater", closed, false, "2"},
        {"independent heating and a closed heater", independent, false, "3"},
        {"elevator and open hot water", open, true, "4"},
        {"open hot water without an elevator", open, false, ""},
        {"open hot water with recirculation", openWithRecirculation, true, ""},
        {"ventilation", withVentilation, true, ""},
        {"mixing pump, air heater and open hot water with recirculation", ventilatedOpen, false, "5"},
        {"the same with an elevator", ventilatedOpen, true, ""},
    };
    for (const Case& c : cases) {
        std::ostringstream said;
        EXPECT_EQ(s.chooseSubstationScheme(c.loads, c.elevator, said), c.expected) << c.name;
        // Finding no scheme is an ordinary outcome, so nothing is written even where the code is
        // empty.
        EXPECT_EQ(said.str(), "") << c.name;
    }
}

TEST(SchemeStructure, MissingCatalogueLeavesTheMapsEmpty) {
    SchemeStructure s;
    std::ostringstream out;
    // A file that cannot be read is reported on the stream and does not throw, so a caller has to
    // look there or at the maps.
    s.load("/nonexistent/Вспомогат.mdb", out);
    EXPECT_FALSE(out.str().empty());
    EXPECT_TRUE(s.schemeSelectionMap.empty());
    EXPECT_TRUE(s.schemeEquipmentMap.empty());
}

TEST(SchemeStructure, ChoosesTheFirstMatchingScheme) {
    SchemeStructure s;
    SchemeSelection elevator;
    elevator.otoplz = 1;
    // uf is matched against the elevator argument: the same heating load gives code 1 with an
    // elevator and code 2, where uf is 0, without one.
    elevator.uf = 1;
    SchemeSelection direct = elevator;
    direct.uf = 0;
    SchemeSelection hotWater;
    hotWater.otoplz = 1;
    hotWater.gvop = 1;
    hotWater.rez = 1;
    // Codes 1 and 4 hold the same selection, and 2 is listed ahead of 1; the elevator case must
    // still give 1, the lowest code that fits.
    s.schemeSelectionMap = {{"2", direct}, {"1", elevator}, {"3", hotWater}, {"4", elevator}};

    struct Case {
        const char* name;
        ConsumerLoads loads;
        bool elevator;
        const char* expected;
    };
    ConsumerLoads heating;
    heating.otoplz = 0.5;
    ConsumerLoads withHotWater = heating;
    withHotWater.gvop = 0.1;
    ConsumerLoads withReserve = withHotWater;
    // Loads are amounts while selections hold 0 or 1, so it matters only whether a load is
    // present: rez = 2 fits the 1 of code 3, as 0.5 and 0.1 fit theirs.
    withReserve.rez = 2;
    ConsumerLoads normalOnly;
    normalOnly.otopln = 0.3;
    const Case cases[] = {
        {"elevator: first code in ascending order", heating, true, "1"},
        {"no elevator", heating, false, "2"},
        {"hot water without the reserve flag", withHotWater, false, ""},
        {"hot water with reserve", withReserve, false, "3"},
        {"nothing fits", normalOnly, false, ""},
    };
    for (const Case& c : cases) {
        std::ostringstream out;
        EXPECT_EQ(s.chooseSubstationScheme(c.loads, c.elevator, out), c.expected) << c.name;
        EXPECT_EQ(out.str(), "") << c.name;
    }
    // Two of the hot-water loads at once count as wrong input, not as a mere lack of a fitting
    // scheme, so this time a message is written along with the empty code.
    ConsumerLoads twoHotWaterLoads;
    twoHotWaterLoads.gvpr = 1;
    twoHotWaterLoads.gvsm = 1;
    std::ostringstream out;
    EXPECT_EQ(s.chooseSubstationScheme(twoHotWaterLoads, false, out), "");
    EXPECT_EQ(out.str(), "Неправильно\n") << "said on the console instead of a message box";
}

} // namespace
} // namespace pelta::converter
