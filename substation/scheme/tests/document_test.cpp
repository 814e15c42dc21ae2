// The document: joining at the ports and the flow chains, detaching, group
// switching. Every expected chain is worked out by hand from the layout.

#include "substation/scheme/tests/schemefixtures.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace pelta::substation {
namespace {

using testing::addAll;
using testing::bend;
using testing::joinedFlags;
using testing::pipe;
using testing::Placed;
using testing::Rec;
using testing::tee;
using Flags = std::vector<std::vector<int>>;

// The last two arguments are the port by which the chain enters the element and the port by which
// it leaves, so an entry's out port meets the in port of the entry after it. A -2 stands in both
// places where a ring closes on itself: the first entry's in port and the last entry's out port. A
// tee at the end of a chain carries -1 as its out port.
ChainEntry tubeAt(int index, int in, int out) {
    return {KindTube, index, in, out};
}
ChainEntry bendAt(int index, int in, int out) {
    return {KindTurn, index, in, out};
}

// The ring of four left bends (0,0) -> (10,10) -> (0,20) -> (-10,10) -> (0,0).
std::vector<Placed> ringOfBends() {
    // Each bend starts where the one before it ends, and the fourth ends at the start of the
    // first, so adding the last one joins both of its ports and closes the ring.
    return {bend(0, 0, 0), bend(10, 10, 90), bend(0, 20, 180), bend(-10, 10, 270)};
}
// A tee at (0,0) running to (20,0) with its branch up at (10,10), then the
// three pipes that leave its ports.
std::vector<Placed> teeWithThreePipes() {
    // The pipe angles 180, 0 and 90 all lead away from the tee, so each pipe meets it with port 0
    // and keeps port 1 free. The tee goes in first and the three chains then appear in the order
    // of its ports 0, 1 and 2.
    return {tee(0, 0, 0), pipe(0, 0, 180), pipe(20, 0, 0), pipe(10, 10, 90)};
}

struct JoinCase {
    std::string name;
    std::vector<Placed> elements;
    // Outer index is the element's index within its kind, inner index its port; 1 means joined. A
    // kind that does not occur in the layout is expected as an empty list.
    Flags tubes, bends, tees;
    // Compared as a whole, so the order of the chains and the direction in which each one runs are
    // part of the expectation.
    std::vector<FlowChain> chains;
    // Only the first port's flag is compared (the second port of a pipe laid
    // at an angle that is not a direction has no end point).
    bool firstPortsOnly = false;
};

TEST(JoinTest, LayoutsGiveTheJoinedFlagsAndChainsWorkedOutByHand) {
    // A traced case, "end to start": pipe 0 runs from (0,0) to (10,0) and pipe 1 starts at (10,0).
    // Port 1 of pipe 0 meets port 0 of pipe 1, hence the flags {0,1} and {1,0}. The later pipe
    // stands first in the chain: it is entered at its free port 1, left by port 0, and pipe 0
    // follows, entered at port 1. "0 and 0 stacked" stays unjoined because ports at the same point
    // that look the same way do not meet.
    const std::vector<JoinCase> cases = {
        {"end to start",
         {pipe(0, 0, 0), pipe(10, 0, 0)},
         {{0, 1}, {1, 0}},
         {},
         {},
         {{tubeAt(1, 1, 0), tubeAt(0, 1, 0)}}},
        {"radii 20 and 25", {pipe(0, 0, 0, 100, 20), pipe(100, 0, 0, 100, 25)}, {{0, 0}, {0, 0}}, {}, {}, {}},
        {"90 and 270",
         {pipe(0, 0, 90), pipe(0, 10, 90)},
         {{0, 1}, {1, 0}},
         {},
         {},
         {{tubeAt(1, 1, 0), tubeAt(0, 1, 0)}}},
        // Angles 10 and 190: both pipes keep their second port at the origin,
        // so both pairs meet and the two pipes close a ring.
        {"10 and 190",
         {pipe(5, 5, 10), pipe(5, 5, 190)},
         {{1, 1}, {1, 1}},
         {},
         {},
         {{tubeAt(1, -2, 0), tubeAt(0, 0, -2)}}},
        {"0 and 0 stacked", {pipe(0, 0, 0), pipe(0, 0, 0)}, {{0, 0}, {0, 0}}, {}, {}, {}},
        {"one unit apart", {pipe(0, 0, 0), pipe(11, 0, 0)}, {{0, 0}, {0, 0}}, {}, {}, {}},
        {"three at a point, the last joins both",
         {pipe(0, 0, 0), pipe(5, 0, 0, 5), pipe(10, 0, 0)},
         {{0, 1}, {0, 1}, {1, 0}},
         {},
         {},
         {{tubeAt(2, 1, 0), tubeAt(0, 1, 0)}, {tubeAt(2, 1, 0), tubeAt(1, 1, 0)}}},
        {"three at a point, a taken port stays taken",
         {pipe(0, 0, 0), pipe(10, 0, 0), pipe(5, 0, 0, 5)},
         {{0, 1}, {1, 0}, {0, 0}},
         {},
         {},
         {{tubeAt(1, 1, 0), tubeAt(0, 1, 0)}}},
        {"label never joins",
         {{KindLabel, Rec().at(10, 0).text("Узел")}, pipe(0, 0, 0), pipe(10, 0, 0)},
         {{0, 1}, {1, 0}},
         {},
         {},
         {{tubeAt(1, 1, 0), tubeAt(0, 1, 0)}}},
        {"three in a line",
         {pipe(0, 0, 0), pipe(10, 0, 0), pipe(20, 0, 0)},
         {{0, 1}, {1, 1}, {1, 0}},
         {},
         {},
         {{tubeAt(2, 1, 0), tubeAt(1, 1, 0), tubeAt(0, 1, 0)}}},
        // A, B, D, E, C: C lengthens A-B first, then joins D-E in front of it.
        {"five read A B D E C",
         {pipe(0, 0, 0), pipe(10, 0, 0), pipe(30, 0, 0), pipe(40, 0, 0), pipe(20, 0, 0)},
         {{0, 1}, {1, 1}, {1, 1}, {1, 0}, {1, 1}},
         {},
         {},
         {{tubeAt(3, 1, 0), tubeAt(2, 1, 0), tubeAt(4, 1, 0), tubeAt(1, 1, 0), tubeAt(0, 1, 0)}}},
        {"closed loop",
         ringOfBends(),
         {},
         {{1, 1}, {1, 1}, {1, 1}, {1, 1}},
         {},
         {{bendAt(3, -2, 0), bendAt(2, 1, 0), bendAt(1, 1, 0), bendAt(0, 1, -2)}}},
        {"tee with three pipes",
         teeWithThreePipes(),
         {{1, 0}, {1, 0}, {1, 0}},
         {},
         {{1, 1, 1}},
         {{tubeAt(0, 1, 0), {KindTrinity, 0, 0, -1}},
          {tubeAt(1, 1, 0), {KindTrinity, 0, 1, -1}},
          {tubeAt(2, 1, 0), {KindTrinity, 0, 2, -1}}}},
        {"ports coincide and face each other", {pipe(0, 0, 10)}, {{1, 1}}, {}, {}, {}},
        {"first element", {pipe(0, 0, 0)}, {{0, 0}}, {}, {}, {}},
    };
    for (const JoinCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A new view and document for every case, so that element indices start at 0 and no chain
        // is left over from the case before.
        PlainSchemeView view;
        CConsrtuctorDoc doc(&view);
        // The elements go in in the order of the table. That order matters: the same three pipes
        // meeting at (10,0) give two chains when the joining pipe comes last, but one chain when
        // the short pipe finds the port already taken.
        addAll(doc, c.elements);
        Flags tubes = joinedFlags(doc, KindTube);
        if (c.firstPortsOnly)
            for (auto& f : tubes)
                f.resize(1);
        EXPECT_EQ(tubes, c.tubes);
        EXPECT_EQ(joinedFlags(doc, KindTurn), c.bends);
        EXPECT_EQ(joinedFlags(doc, KindTrinity), c.tees);
        EXPECT_EQ(doc.Chains(), c.chains);
    }
}

// Checks which port a flow leaves by when it enters an element by a given port, for elements with
// two, three, four and one ports. Ports pair up as 0 with 1 and 2 with 3; a three-port element has
// no through port at all, which is why a tee ends a chain.
TEST(JoinTest, ThroughPortRule) {
    PlainSchemeView view;
    CConsrtuctorDoc doc(&view);
    addAll(doc, {pipe(0, 0, 0), tee(0, 0, 0)});
    ElementExportRecord heater = Rec().at(140, 76).radius(1).radius1(1).height(24);
    ElementExportRecord chamber = Rec().at(45, 22).radius(2).angle(0).height(20).box(66, 38);
    doc.AddElement(KindVodoVodo, heater);
    doc.AddElement(KindConnector, chamber);
    const CTempl& two = *doc.GetElement(KindTube, 0);
    const CTempl& three = *doc.GetElement(KindTrinity, 0);
    const CTempl& four = *doc.GetElement(KindVodoVodo, 0);
    const CTempl& one = *doc.GetElement(KindConnector, 0);
    // The expected tables below hold only for these port counts, so a different count stops the
    // test here instead of producing a row of confusing mismatches.
    ASSERT_EQ(four.GetPortCount(), 4);
    ASSERT_EQ(one.GetPortCount(), 1);
    // Includes a port past the end of every element and -1, the value for no port.
    const int ports[] = {0, 1, 2, 3, 4, -1};
    // An even port gives the next one only if the element has it: port 0 gives 1 on a pipe, but
    // port 2 gives -1. An odd port gives the one before it whatever the port count, so port 3
    // gives 2 here and in the one-port table as well.
    const int expectTwo[] = {1, 0, -1, 2, -1, -1};
    const int expectFour[] = {1, 0, 3, 2, -1, -1};
    const int expectOne[] = {-1, 0, -1, 2, -1, -1};
    for (int k = 0; k < 6; ++k) {
        EXPECT_EQ(CConsrtuctorDoc::GetThroughPort(two, ports[k]), expectTwo[k]) << ports[k];
        EXPECT_EQ(CConsrtuctorDoc::GetThroughPort(three, ports[k]), -1) << ports[k];
        EXPECT_EQ(CConsrtuctorDoc::GetThroughPort(four, ports[k]), expectFour[k]) << ports[k];
        EXPECT_EQ(CConsrtuctorDoc::GetThroughPort(one, ports[k]), expectOne[k]) << ports[k];
    }
}

struct DetachCase {
    std::string name;
    std::vector<Placed> elements;
    // Kind and index of the element to detach. It stays in the document after detaching, so the
    // expected flags still have a row for it, all zeros, and the indices of the others do not
    // move.
    ElementRef detached;
    Flags tubes, bends;
    std::vector<FlowChain> chains;
};

TEST(DetachTest, ChainsAndFreedPortsWorkedOutByHand) {
    // Pipe k starts at 10·k, so each one joins the pipe before it and the chain grows at its
    // front.
    const std::vector<Placed> four = {pipe(0, 0, 0), pipe(10, 0, 0), pipe(20, 0, 0), pipe(30, 0, 0)};
    const std::vector<Placed> three = {pipe(0, 0, 0), pipe(10, 0, 0), pipe(20, 0, 0)};
    // Four pipes in a line give [P3, P2, P1, P0]; three give [P2, P1, P0].
    const std::vector<DetachCase> cases = {
        {"middle of an open chain",
         four,
         {KindTube, 1},
         {{0, 0}, {0, 0}, {0, 1}, {1, 0}},
         {},
         {{tubeAt(3, 1, 0), tubeAt(2, 1, 0)}}},
        {"first entry",
         three,
         {KindTube, 2},
         {{0, 1}, {1, 0}, {0, 0}},
         {},
         {{tubeAt(1, 1, 0), tubeAt(0, 1, 0)}}},
        {"last entry",
         three,
         {KindTube, 0},
         {{0, 0}, {0, 1}, {1, 0}},
         {},
         {{tubeAt(2, 1, 0), tubeAt(1, 1, 0)}}},
        // The ring [B3, B2, B1, B0] opens and runs on from the entry after B1.
        {"inside a ring",
         ringOfBends(),
         {KindTurn, 1},
         {},
         {{1, 0}, {0, 0}, {0, 1}, {1, 1}},
         {{bendAt(0, 1, 0), bendAt(3, 1, 0), bendAt(2, 1, 0)}}},
        {"first entry of a ring",
         ringOfBends(),
         {KindTurn, 3},
         {},
         {{0, 1}, {1, 1}, {1, 0}, {0, 0}},
         {{bendAt(2, 1, 0), bendAt(1, 1, 0), bendAt(0, 1, 0)}}},
    };
    // Worked through for "middle of an open chain": taking P1 out of [P3, P2, P1, P0] leaves [P3,
    // P2] and a lone P0. A single entry is no chain, so only the first part remains. P2 loses the
    // joint at port 0 and keeps port 1, giving {0,1}, and P0 is left with no joined port.
    for (const DetachCase& c : cases) {
        SCOPED_TRACE(c.name);
        PlainSchemeView view;
        CConsrtuctorDoc doc(&view);
        addAll(doc, c.elements);
        // The element and its reference must name the same thing, so both are taken from the one
        // ElementRef.
        doc.DetachElement(*doc.GetElement(c.detached.Kind, c.detached.Index), c.detached);
        EXPECT_EQ(joinedFlags(doc, KindTube), c.tubes);
        // In the ring cases the neighbours of the detached bend get real port numbers again in
        // place of the -2 marks, because the chain now has two open ends.
        EXPECT_EQ(joinedFlags(doc, KindTurn), c.bends);
        EXPECT_EQ(doc.Chains(), c.chains);
    }
}

TEST(DetachTest, ATeeEndsItsChainsAndFreesEveryPort) {
    PlainSchemeView view;
    CConsrtuctorDoc doc(&view);
    addAll(doc, teeWithThreePipes());
    // A fourth pipe lengthens the branch's chain to three entries.
    addAll(doc, {pipe(10, 20, 90)});
    // Confirms the starting point: pipe 3 starts at (10,20), where the branch pipe ends, and goes
    // in front of it. The third chain is then long enough to survive the loss of its tee.
    ASSERT_EQ(doc.Chains()[2], (FlowChain{tubeAt(3, 1, 0), tubeAt(2, 1, 0), {KindTrinity, 0, 2, -1}}));
    doc.DetachElement(*doc.GetElement(KindTrinity, 0), {KindTrinity, 0});
    // The two chains that held one pipe and the tee shrink to one entry and vanish, while the
    // branch's chain loses only its last entry.
    EXPECT_EQ(doc.Chains(), (std::vector<FlowChain>{{tubeAt(3, 1, 0), tubeAt(2, 1, 0)}}));
    EXPECT_EQ(joinedFlags(doc, KindTube), (Flags{{0, 0}, {0, 0}, {0, 1}, {1, 0}}));
    EXPECT_EQ(joinedFlags(doc, KindTrinity), (Flags{{0, 0, 0}}));
}

bool portsMeet(const PortRecord& p, const PortRecord& q) {
    // Positions and radii must be equal exactly, with no tolerance. The angles must differ by 180
    // as plain numbers, without wrapping round, so 0 faces 180 and 90 faces 270.
    return p.radius == q.radius && std::abs(p.angle - q.angle) == 180 && p.x == q.x && p.y == q.y;
}

// Seeded random layouts of pipes, bends and tees on a coarse grid, so that
// many ports meet: every chain is a path through joined ports that meet, and
// every joined port has a joined partner port that meets it.
TEST(JoinTest, RandomLayoutsGiveConsistentChains) {
    // Counts chain entries over all seeds, so that the checks inside the loops can be shown to
    // have run often enough.
    std::size_t entries = 0;
    for (unsigned seed = 1; seed <= 300; ++seed) {
        SCOPED_TRACE(seed);
        std::mt19937 random(seed);
        // Takes the remainder of the generator's raw output rather than a standard distribution,
        // whose results may differ between library implementations. The sequence of mt19937 is
        // fixed by the standard, so a seed that fails gives the same layout everywhere.
        const auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
        std::vector<Placed> layout;
        const int count = 5 + pick(25);
        for (int k = 0; k < count; ++k) {
            // A grid of 6 by 6 points in steps of 10, matching the pipe lengths of 10 and 20,
            // makes ports fall on the same points often. Each value is drawn in its own
            // declarator, which fixes the order of the draws.
            const int x = 10 * pick(6), y = 10 * pick(6), angle = 90 * pick(4);
            switch (pick(3)) {
            case 0:
                layout.push_back(pipe(x, y, angle, 10 * (1 + pick(2))));
                break;
            case 1:
                layout.push_back(bend(x, y, angle, pick(2)));
                break;
            default:
                layout.push_back(tee(x, y, angle));
            }
        }
        PlainSchemeView view;
        CConsrtuctorDoc doc(&view);
        addAll(doc, layout);
        for (const FlowChain& chain : doc.Chains()) {
            // A chain describes at least one joint and therefore has two entries or more; joining
            // and detaching must both keep to this.
            ASSERT_GE(chain.size(), 2u);
            entries += chain.size();
            for (std::size_t k = 0; k + 1 < chain.size(); ++k) {
                const ChainEntry& a = chain[k];
                const ChainEntry& b = chain[k + 1];
                const CTempl* ea = doc.GetElement(a.Kind, a.Index);
                const CTempl* eb = doc.GetElement(b.Kind, b.Index);
                ASSERT_TRUE(ea && eb);
                // Assertions rather than expectations, because the two ports are used as indices
                // just below and -1 or -2 must not get that far. The last entry's out port is
                // never tested here, since it may be either of those.
                ASSERT_GE(a.OutPort, 0);
                ASSERT_GE(b.InPort, 0);
                EXPECT_TRUE(ea->IsPortJoined(a.OutPort));
                EXPECT_TRUE(eb->IsPortJoined(b.InPort));
                EXPECT_TRUE(portsMeet(ea->GetPort(a.OutPort), eb->GetPort(b.InPort)));
                // Only the first entry may have -2 as its in port; from the second on, a real port
                // is needed.
                if (k > 0) {
                    EXPECT_GE(a.InPort, 0);
                }
            }
            // The ring mark has to stand at both ends or at neither, otherwise the chain would be
            // closed on one side only.
            const bool ring = chain.front().InPort == -2;
            EXPECT_EQ(ring, chain.back().OutPort == -2);
        }
        // The reverse check: the loop above starts from the chains, this one from the joined
        // flags, and finds a flag left set with no port to match it.
        doc.forEachElement([&](int, const CTempl& e) {
            for (int p = 0; p < e.GetPortCount(); ++p) {
                if (!e.IsPortJoined(p))
                    continue;
                bool partner = false;
                // The search includes the element itself and leaves out only the port being
                // checked, because a pipe whose two ports coincide and face each other is joined
                // to itself.
                doc.forEachElement([&](int, const CTempl& other) {
                    for (int q = 0; q < other.GetPortCount(); ++q)
                        if ((&other != &e || q != p) && other.IsPortJoined(q) &&
                            portsMeet(e.GetPort(p), other.GetPort(q)))
                            partner = true;
                });
                EXPECT_TRUE(partner);
            }
        });
    }
    EXPECT_GT(entries, 1000u);
}

// The recording view of the group tests.
class RecordingView : public PlainSchemeView {
public:
    // Reported elements and event codes are collected in separate lists, each in order of arrival,
    // so a test can compare both the devices and their sequence.
    void setLastSwitched(const std::array<int, 4>& element) override { last.push_back(element); }
    void elementEvent(int code) override { codes.push_back(code); }
    // These calls share one string, so a comparison checks their order relative to each other as
    // well as their presence.
    void stopAnimationTimer() override { calls += "stop "; }
    void startAnimationTimer() override { calls += "start "; }
    void keyDown(int key) override { calls += "key" + std::to_string(key) + " "; }
    void rebuildScene() override { calls += "rebuild "; }
    void applyScreenBlock() override { calls += "apply "; }
    std::vector<std::array<int, 4>> last;
    std::vector<int> codes;
    std::string calls;
};

// One element of each kind in group g with its flow off, built from the
// records of the element tests.
std::vector<Placed> everyKindInGroup(int g) {
    // One element of each of the fourteen kinds, so every one has index 0 in its kind. Group g
    // includes a valve and a tap as well as a pump and an air heater.
    return {
        {KindTube, Rec().at(5, 110).radius(2).angle(0).height(30).group(g, 0)},
        {KindDrossel, Rec().at(42, 110).radius(2).angle(0).height(24).group(g, 0)},
        {KindTurn, Rec().at(72, 104).radius(2).angle(0).height(10).group(g, 0)},
        {KindTrinity, Rec().at(88, 104).radius(2).angle(0).height(8).group(g, 0)},
        {KindVentil, Rec().at(108, 104).radius(2).angle(0).box(126, 118).group(g, 0)},
        {KindKran, Rec().at(135, 104).radius(2).angle(0).box(150, 118).group(g, 0)},
        {KindBattery, Rec().at(5, 72).radius(1).kol(5).height(25).group(g, 0)},
        {KindNasos, Rec().at(62, 50).radius(2).box(36, 60).group(g, 0)},
        {KindAirBattery, Rec().at(78, 76).radius(1).height(20).kol(4).box(104, 68).group(g, 0)},
        {KindVodoVodo, Rec().at(140, 76).radius(1).radius1(1).height(24).group(g, 0)},
        {KindSoplo, Rec().at(5, 22).radius(2).group(g, 0)},
        {KindConnector, Rec().at(45, 22).radius(2).angle(0).height(20).box(66, 38).group(g, 0)},
        {KindLabel, Rec().at(80, 30).text("Узел").group(g, 0)},
        {KindExtTermo, Rec().at(145, 8).radius(2).text("-25").box(128, 45).group(g, 0)},
    };
}

std::vector<int> groupOnByKind(const CConsrtuctorDoc& doc) {
    std::vector<int> out(kKindCount + 1, -1);
    // Slot 0 keeps its -1 because no kind has that number. With several elements of one kind the
    // last visited would win, so this suits only layouts with one of each.
    doc.forEachElement(
        [&](int kind, const CTempl& e) { out[static_cast<std::size_t>(kind)] = e.GetGroupData().second; });
    return out;
}

TEST(GroupTest, EventsSwitchTheListedKindsOfTheGroup) {
    // The kinds whose flow a group switch turns: pipes, throttles, valves,
    // pumps, air heaters, nozzles, taps.
    const std::vector<int> allOff(kKindCount + 1, 0);
    std::vector<int> flowOn = allOff;
    // The remaining kinds keep 0 even when their group is switched on: bends, tees, radiators and
    // the others belong to the group without following it.
    for (int kind : {KindTube, KindDrossel, KindVentil, KindNasos, KindAirBattery, KindSoplo, KindKran})
        flowOn[static_cast<std::size_t>(kind)] = 1;
    flowOn[0] = -1;
    std::vector<int> untouched = allOff;
    untouched[0] = -1;
    // Air heater, valve, pump, tap: in the order of the switching lists.
    const std::vector<std::array<int, 4>> reported = {
        {KindAirBattery, 0, 0, 0}, {KindVentil, 0, 0, 0}, {KindNasos, 0, 0, 0}, {KindKran, 0, 0, 0}};
    struct Case {
        // The group the elements are in, the group the event names, and the event code.
        int group, eventGroup, code;
        std::vector<int> groupOn;
        std::vector<int> codes;
    };
    const std::vector<Case> cases = {
        {3, 3, 4, untouched, {}},        // a pump in a group with a tap does nothing
        {3, 3, 16, untouched, {}},       // nor an air heater
        {3, 3, 1, flowOn, {4, 4, 4, 4}}, // a valve opening turns the group on
        {3, 3, 0, untouched, {}},        // unknown codes
        {3, 3, 64, untouched, {}},       {3, 5, 1, untouched, {}}, // another group
        {0, 0, 1, flowOn, {4, 4, 4, 4}},                           // group 0 is a group like any other
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.group) + "/" + std::to_string(c.eventGroup) + "/" +
                     std::to_string(c.code));
        RecordingView view;
        CConsrtuctorDoc doc(&view);
        addAll(doc, everyKindInGroup(c.group));
        // The result is 1 whether or not anything was switched, so the effect has to be read from
        // the elements and the view.
        EXPECT_EQ(doc.OnGroupEvent(c.eventGroup, c.code), 1);
        EXPECT_EQ(groupOnByKind(doc), c.groupOn);
        // The list is recorded from the creation of the document, so the cases that expect it
        // empty also show that adding elements raises no event.
        EXPECT_EQ(view.codes, c.codes);
        if (!c.codes.empty()) {
            EXPECT_EQ(view.last, reported);
        }
    }
}

TEST(GroupTest, PumpsSwitchAGroupOnlyWithoutValvesOrTaps) {
    RecordingView view;
    CConsrtuctorDoc doc(&view);
    // Group 2 has a pump but no valve or tap, which lets code 8 act: pipe and pump both go from 1
    // to 0, and the pump reports the code. Group 7 holds only kinds that a group switch leaves
    // alone.
    addAll(doc, {{KindTube, Rec().at(5, 110).radius(2).angle(0).height(30).group(2, 1)},
                 {KindNasos, Rec().at(62, 50).radius(2).box(36, 60).group(2, 1)},
                 {KindBattery, Rec().at(5, 72).radius(1).kol(5).height(25).group(7, 1)},
                 {KindTurn, Rec().at(72, 104).radius(2).angle(0).height(10).group(7, 1)}});
    EXPECT_FALSE(doc.GroupHasValve(2));
    doc.OnGroupEvent(2, 8);
    EXPECT_EQ(doc.GetElement(KindTube, 0)->GetGroupData().second, 0);
    EXPECT_EQ(doc.GetElement(KindNasos, 0)->GetGroupData().second, 0);
    EXPECT_EQ(view.codes, (std::vector<int>{8}));
    // Radiators and bends never change.
    for (int code : {1, 2, 4, 8, 16, 32})
        doc.OnGroupEvent(7, code);
    EXPECT_EQ(doc.GetElement(KindBattery, 0)->GetGroupData().second, 1);
    EXPECT_EQ(doc.GetElement(KindTurn, 0)->GetGroupData().second, 1);
}

TEST(GroupTest, SetGroupSwitchesFlipsOnlyTheSwitchesThatDiffer) {
    PlainSchemeView view;
    CConsrtuctorDoc doc(&view);
    addAll(doc, everyKindInGroup(4));
    // A second valve, index 1 of its kind, in a different group. It shows that a switch of group 4
    // does not reach beyond that group.
    addAll(doc, {{KindVentil, Rec().at(108, 4).radius(2).angle(0).box(126, 18).group(9, 1)}});
    const auto states = [&] {
        std::vector<int> out;
        for (auto [kind, index] : std::vector<std::pair<int, int>>{
                 {KindVentil, 0}, {KindNasos, 0}, {KindAirBattery, 0}, {KindKran, 0}, {KindVentil, 1}}) {
            const auto* d = dynamic_cast<const CDescreetDevice*>(doc.GetElement(kind, index));
            // -1 marks an element that is missing, is not a switching device or has no switch, and
            // so cannot be mistaken for an off state.
            out.push_back(d && d->switcher() ? d->switcher()->IsActive() : -1);
        }
        return out;
    };
    const std::vector<int> before = states();
    doc.SetGroupSwitches(4, 0);
    const std::vector<int> off = {0, 0, 0, 0, before[4]};
    EXPECT_EQ(states(), off);
    // The same request again must change nothing. A method that simply flipped each switch would
    // turn them all back on here.
    doc.SetGroupSwitches(4, 0);
    EXPECT_EQ(states(), off);
    doc.SetGroupSwitches(4, 1);
    EXPECT_EQ(states(), (std::vector<int>{1, 1, 1, 1, before[4]}));
}

TEST(DocumentTest, EmptyDocumentAndNewDocument) {
    RecordingView view;
    CConsrtuctorDoc doc(&view);
    // Every call up to the first addAll runs on a document without elements and must neither fail
    // nor send an event to the view.
    doc.DeselectAll();
    EXPECT_FALSE(doc.GroupHasValve(0));
    EXPECT_EQ(doc.OnGroupEvent(0, 1), 1);
    doc.SetGroupSwitches(0, 1);
    EXPECT_TRUE(view.codes.empty());
    // Kinds run from 1 to 14, so 0 and 15 lie just outside on either side; a valid kind with an
    // index past its last element gives null as well.
    EXPECT_EQ(doc.GetElement(0, 0), nullptr);
    EXPECT_EQ(doc.GetElement(15, 0), nullptr);
    EXPECT_EQ(doc.GetElement(KindTube, 0), nullptr);
    addAll(doc, {pipe(0, 0, 0), pipe(10, 0, 0)});
    EXPECT_EQ(doc.GetElement(KindTube, 2), nullptr);
    EXPECT_EQ(doc.LocateElement(*doc.GetElement(KindTube, 1)), (ElementRef{KindTube, 1}));
    EXPECT_TRUE(doc.OnNewDocument());
    // The animation timer stops before the content goes and starts again only after the scene is
    // rebuilt. As the string starts with "stop", none of the earlier calls on this document
    // reached the timer, the keys or the scene.
    EXPECT_EQ(view.calls, "stop key27 rebuild start ");
    EXPECT_EQ(doc.ElementTotal(), 0);
    EXPECT_TRUE(doc.Chains().empty());
}

} // namespace
} // namespace pelta::substation
