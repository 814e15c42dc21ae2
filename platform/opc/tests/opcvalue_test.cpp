/*
 * Checks how OPC values become display text, how a tag splits into item id and factor, and how a
 * simulated server built from a text fixture is browsed and read. The text and factor tests build
 * their input by hand and need no server. The network tests parse a fixture, connect to a server
 * by name and work through that connection, or expect the parser to refuse the fixture with a
 * FixtureError. One of them depends on the order of items in a read, because a ramp advances with
 * each read.
 */
#include "platform/opc/opcerror.h"
#include "platform/opc/opcreader.h"
#include "platform/opc/opcvalue.h"
#include "platform/opc/simulatedserver.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace pelta::opc;

TEST(OpcValueText, FollowsTheTypeAndTheFactor) {
    struct Case {
        TelemetryValue value;
        double factor;
        const char* text;
    };
    // The factor scales numbers only: 1500 with 0.001 gives 1.5 and 65535 with 2.0 gives 131070,
    // while a Bool, a date or a text reads the same under 2.0. Both 1 and -1 are On. A date drops
    // its part of a day, so 46370.75 shows only the day. A type with no text form of its own shows
    // as vt and its number.
    const Case cases[] = {
        {TelemetryValue::ofInteger(vt::I2, -12), 1.0, "-12"},
        {TelemetryValue::ofInteger(vt::I4, 123456), 1.0, "123456"},
        {TelemetryValue::ofInteger(vt::I4, 1500), 0.001, "1.5"},
        {TelemetryValue::ofReal(vt::R8, 71.25), 1.0, "71.25"},
        {TelemetryValue::ofReal(vt::R8, 1234567.0), 1.0, "1.23457e+06"},
        {TelemetryValue::ofReal(vt::R4, 2.5f), 2.0, "5"},
        {TelemetryValue::ofReal(vt::R8, 0.1), 1.0, "0.1"},
        // Exactly 1.0 leaves even an integer beyond %g's six digits whole.
        {TelemetryValue::ofInteger(vt::I4, 1234567), 1.0, "1234567"},
        {TelemetryValue::ofInteger(vt::UI2, 65535), 1.0, "65535"},
        {TelemetryValue::ofInteger(vt::UI4, 4294967295LL), 1.0, "4294967295"},
        {TelemetryValue::ofInteger(vt::UI2, 65535), 2.0, "131070"},
        {TelemetryValue::ofInteger(vt::Bool, 1), 1.0, "On"},
        {TelemetryValue::ofInteger(vt::Bool, -1), 0.001, "On"},
        {TelemetryValue::ofInteger(vt::Bool, 0), 2.0, "Off"},
        {TelemetryValue::ofReal(vt::Date, 46370.75), 1.0, "14.12.2026"},
        {TelemetryValue::ofReal(vt::Date, 36585.0), 2.0, "29.02.2000"},
        {TelemetryValue::ofText("Котельная"), 2.0, "Котельная"},
        {TelemetryValue::ofInteger(vt::UI1, 3), 1.0, "vt17"},
        {TelemetryValue::ofInteger(vt::UI1, 3), 2.0, "vt17"},
        {TelemetryValue::ofInteger(6, 3), 1.0, "vt6"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(opcValueText(c.value, c.factor), c.text)
            << "type " << c.value.type << " factor " << c.factor;
    // The text is cut to 255 bytes. size() counts bytes, which equal characters here because x
    // takes one byte.
    EXPECT_EQ(opcValueText(TelemetryValue::ofText(std::string(300, 'x')), 1.0).size(), 255u);
}

// There are three outcomes: a failed read shows the tag as configured, factor included; a read
// that succeeded without a usable number shows "?"; a good finite value is formatted.
TEST(OpcValueText, BadReadsAreNotGoodValues) {
    ItemRead failed{false, kInvalidItemId, {}, Quality::Bad};
    EXPECT_EQ(readValueText("A.B|2", failed, 2.0), "A.B|2");
    ItemRead stale{true, 0, TelemetryValue::ofReal(vt::R8, 71.5), Quality::Bad};
    EXPECT_EQ(readValueText("A.B", stale, 1.0), "?");
    // Uncertain is treated like Bad: the number is there but is not shown.
    ItemRead uncertain{true, 0, TelemetryValue::ofReal(vt::R8, 71.5), Quality::Uncertain};
    EXPECT_EQ(readValueText("A.B", uncertain, 1.0), "?");
    // Good quality is not enough, the value must also be a finite number.
    ItemRead notANumber{true, 0, TelemetryValue::ofReal(vt::R8, std::nan("")), Quality::Good};
    EXPECT_EQ(readValueText("A.B", notANumber, 1.0), "?");
    // Infinity times 0.5 is still infinity, so scaling cannot make it presentable.
    ItemRead infinite{true, 0, TelemetryValue::ofReal(vt::R4, INFINITY), Quality::Good};
    EXPECT_EQ(readValueText("A.B|0.5", infinite, 0.5), "?");
    ItemRead good{true, 0, TelemetryValue::ofReal(vt::R8, 71.5), Quality::Good};
    EXPECT_EQ(readValueText("A.B", good, 1.0), "71.5");
}

TEST(OpcTagFactor, SplitsAndJoins) {
    EXPECT_EQ(parseTagFactor("A.B").item, "A.B");
    EXPECT_EQ(parseTagFactor("A.B").factor, 1.0);
    EXPECT_EQ(parseTagFactor("A.B|0.001").item, "A.B");
    EXPECT_EQ(parseTagFactor("A.B|0.001").factor, 0.001);
    // The first bar ends the item id, and what follows the second bar does not change the factor.
    EXPECT_EQ(parseTagFactor("A|2|3").item, "A");
    EXPECT_EQ(parseTagFactor("A|2|3").factor, 2.0);
    // An unreadable factor still leaves a usable item and a neutral factor of 1.0; only
    // factorValid tells it from a tag written without a factor.
    const TagFactor bad = parseTagFactor("A.B|abc");
    EXPECT_EQ(bad.item, "A.B");
    EXPECT_EQ(bad.factor, 1.0);
    EXPECT_FALSE(bad.factorValid);
    EXPECT_FALSE(parseTagFactor("A.B|").factorValid);
    // Zero is a readable number, so it counts as valid; factorValid judges the text, not whether
    // the factor is useful.
    EXPECT_TRUE(parseTagFactor("A.B|0").factorValid);

    EXPECT_EQ(formatTagFactor("A.B", 1.0), "A.B");
    EXPECT_EQ(formatTagFactor("A.B", 2.0), "A.B|2");
    EXPECT_EQ(formatTagFactor("A.B", 0.001), "A.B|0.001");
    // The factor is not exactly 1.0, so the bar is written, although its rounded text is just 1.
    EXPECT_EQ(formatTagFactor("A.B", 1.0000001), "A.B|1");
}

TEST(SimulatedNetwork, BrowsesItsItemsAsATree) {
    const auto network = SimulatedNetwork::fromText("server . S ok Sim\n"
                                                    "item S Plant.Boiler.Temp r8 const 80\n"
                                                    "item S Plant.Boiler.Flow r8 const 1\n"
                                                    "item S Plant.Level i4 const 3\n"
                                                    "item S Top bool const 1\n");
    const auto server = network->connect("S", {});
    const std::vector<BrowseNode> roots = server->browse();
    // An ASSERT, because the lines below index into the list and must not run when it is shorter.
    ASSERT_EQ(roots.size(), 2u);
    EXPECT_EQ(roots[0].name, "Plant");
    // Plant is only a prefix of item ids and no item itself, so it is a branch.
    EXPECT_FALSE(roots[0].leaf());
    ASSERT_EQ(roots[0].children.size(), 2u);
    EXPECT_EQ(roots[0].children[0].name, "Boiler");
    ASSERT_EQ(roots[0].children[0].children.size(), 2u);
    // Temp precedes Flow in the fixture but follows it here, so children do not come in fixture
    // order.
    EXPECT_EQ(roots[0].children[0].children[1].name, "Temp");
    EXPECT_EQ(roots[0].children[0].children[1].itemId, "Plant.Boiler.Temp");
    EXPECT_EQ(roots[0].children[1].itemId, "Plant.Level");
    EXPECT_EQ(roots[1].itemId, "Top");
}

// An item line names a server but no machine, so the single line for A serves both servers called
// S.
TEST(SimulatedNetwork, AServerOnTwoMachinesHasItsItemsOnBoth) {
    const auto network = SimulatedNetwork::fromText("machine M\n"
                                                    "server . S ok Here\n"
                                                    "server M S ok There\n"
                                                    "item S A i4 const 5\n");
    // The empty machine name stands for the local one, written as a dot in the fixture.
    for (const char* machine : {"", "M"}) {
        const auto server = network->connect("S", {machine, "", "", ""});
        EXPECT_EQ(server->status().vendor, *machine ? "There" : "Here");
        EXPECT_EQ(server->read({"A"}).front().value.integer, 5) << machine;
    }
    EXPECT_EQ(network->servers({}).size(), 1u);
}

TEST(SimulatedNetwork, ReadsTypedValuesAndGenerators) {
    const auto network = SimulatedNetwork::fromText("server . S ok Sim\n"
                                                    "item S R r8 ramp 10 0.5\n"
                                                    "item S U ui4 const 4294967295\n"
                                                    "item S D date const 14.12.2026\n"
                                                    "item S T str const два слова\n"
                                                    "item S F r8 failing\n"
                                                    "item S O r8 stale 3\n");
    // An item must belong to a declared server, and a const must parse as the item's type.
    EXPECT_THROW(SimulatedNetwork::fromText("item X A r8 const 1\n"), FixtureError);
    EXPECT_THROW(SimulatedNetwork::fromText("server . S ok Sim\nitem S A r8 const x\n"), FixtureError);
    const auto server = network->connect("S", {});
    // R is asked for twice in one call: each occurrence advances the ramp by 0.5, giving 10 and
    // 10.5, and counts as a read of its own. Results keep the order of the request.
    auto reads = server->read({"R", "R", "U", "D", "T", "F", "O", "none"});
    ASSERT_EQ(reads.size(), 8u);
    EXPECT_EQ(reads[0].value.real, 10.0);
    EXPECT_EQ(reads[1].value.real, 10.5);
    // The largest unsigned 32-bit value must not turn into -1 on the way.
    EXPECT_EQ(opcValueText(reads[2].value, 1.0), "4294967295");
    // An OLE date counts days from 30.12.1899, which makes 14.12.2026 day 46370.
    EXPECT_EQ(reads[3].value.real, 46370.0);
    EXPECT_EQ(reads[4].value.text, "два слова");
    EXPECT_FALSE(reads[5].ok);
    EXPECT_EQ(reads[6].quality, Quality::Bad);
    // An unknown id does not fail the whole call; it gets a failed entry at its own position.
    EXPECT_FALSE(reads[7].ok);
    EXPECT_EQ(reads[7].code, kInvalidItemId);
    EXPECT_EQ(network->readCount("R"), 2);
}

// A fixture that the reader could not take apart safely is refused with its
// line: a date outside the years of an OLE date (a year of -2147483648 made
// the day count overflow), an item id of millions of levels (its tree, torn
// down level by level, overflowed the stack) and a delay past any run.
TEST(SimulatedNetwork, FixturesBeyondWhatAServerHoldsAreRefused) {
    const std::string server = "server . S ok Sim\n";
    std::string deep = "A";
    for (int i = 0; i < 3000000; ++i)
        deep += ".A";
    // The years 99 and 10000 lie one step outside the accepted range, whose edges are read below.
    const std::string refused[] = {
        "item S D date const 01.01.-2147483648\n",
        "item S D date const 01.01.99\n",
        "item S D date const 01.01.10000\n",
        "item S " + deep + " r8 const 1\n",
        "item S W r8 slow 1e300 1\n",
        "item S W r8 slow -5 1\n",
    };
    for (const std::string& line : refused) {
        try {
            SimulatedNetwork::fromText(server + line);
            // Only the start of the line is printed, since the deep item id is about 6 MB long.
            ADD_FAILURE() << line.substr(0, 60);
        } catch (const FixtureError& e) {
            EXPECT_EQ(std::string(e.what()).rfind("строка 2: ", 0), 0u) << e.what();
        }
    }
    // The edges still are items.
    std::string sixtyFour = "A";
    // Starting at 1 adds 63 levels to the first, 64 in all.
    for (int i = 1; i < 64; ++i)
        sixtyFour += ".A";
    const auto network = SimulatedNetwork::fromText(server + "item S D date const 01.01.100\n" +
                                                    "item S E date const 31.12.9999\n" + "item S " +
                                                    sixtyFour + " r8 const 1\n");
    const auto reads = network->connect("S", {})->read({"D", "E", sixtyFour});
    EXPECT_EQ(reads[0].value.real, -657434.0);
    EXPECT_EQ(reads[1].value.real, 2958465.0);
    EXPECT_TRUE(reads[2].ok);
    // The 64 levels hang under a single root A, beside D and E.
    EXPECT_EQ(network->connect("S", {})->browse().size(), 3u);
}
