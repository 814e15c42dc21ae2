// The throttling-device pass: which consumers are sized, the DR_OUT records
// and the values written back into the orifice and elevator rows.

#include "engine/calc/characteristics/runcontextlog.h"
#include "engine/calc/sizing/tests/sizingtestsupport.h"
#include "engine/calc/sizing/throttlingpass.h"
#include "engine/input/nodekey.h"

#include <gtest/gtest.h>

using namespace pelta::engine;
using pelta::engine::testing::expectSignificant;

namespace {

// Dependent heating 10 t/h, loss 4 m, heads 60 / 30 m: one orifice of
// 14.00415 mm for 26 m (see the sizing tests).
ThrottlingPassConsumer passConsumer(const char* uzel, const char* prShaibi = "", const char* prAvar = "Ш") {
    // The default arguments give a consumer that takes part in the pass, so each test row states
    // only what makes it different.
    ThrottlingPassConsumer row;
    row.consumer.kod = "K";
    row.consumer.uzel = uzel;
    row.consumer.a13 = "1";
    row.consumer.h = 10.0;
    row.consumer.a7 = 4.0;
    row.consumer.a15 = 3.0;
    // The write-back hands this scheme to the code callback, where codeIs checks that it arrives.
    row.consumer.cxema = "124";
    row.pr_shaibi = prShaibi;
    row.pr_avar_TP = prAvar;
    return row;
}

// The supply head is a parameter so that a row can be present and still have no usable head, as
// for D.
ThrottlingPtOutRow ptRow(const char* uzel, double supplyHead = 60.0) {
    ThrottlingPtOutRow row;
    row.kod = "K";
    row.uzel = uzel;
    row.values.a4 = 10.0;
    row.values.a21 = supplyHead;
    row.values.a22 = 30.0;
    return row;
}

// The constructor runs the pass once, so a test that changes inputs afterwards must run it again.
// errors is built from run and must be declared after it. inputs.network points at the network
// member, so a copy of Pass would still refer to the original's network.
struct Pass {
    CapturedRun run;
    RunContextLog errors{run};
    ThrottlingPassInputs inputs;
    CHeatNetwork network;
    ThrottlingPassResult result;

    Pass() {
        inputs.consumers = {passConsumer("A"), passConsumer("B", "Н"), passConsumer("C", "", "3"),
                            passConsumer("D"), passConsumer("E")};
        inputs.consumers[0].consumer.a7 = 0.0; // first A row: refused for the missing heating loss
        // Has the same kod and uzel as the first row and therefore the same key in the results
        // map. Its otv text comes back as balans, which tells the two records apart.
        inputs.consumers.push_back(passConsumer("A"));
        inputs.consumers.back().consumer.otv = "второй";
        inputs.ptOut = {ptRow("A"), ptRow("B"), ptRow("C"), ptRow("D", 0.0)}; // D: a21 = 0, E: no row

        // Pipe sections of 100 and 150 mm at A's supply node, 80 mm at its return node.
        const auto section = [&](const char* from, const char* to, const char* pipe, double diameter) {
            // Find-or-add lets several sections share A's supply node. The diameter is kept in
            // data1, where the pipeDiameter callback below reads it.
            network.FindOrAddNode(formatNodeName("K", from, pipe));
            network.FindOrAddNode(formatNodeName("K", to, pipe));
            NetBranch* b =
                network.AddBranch(formatNodeName("K", from, pipe), formatNodeName("K", to, pipe), true);
            b->kind = kBranchPipeSection;
            b->figures().data1 = diameter;
        };
        // A is the end of one supply section and the start of the other, so sections must be found
        // in both directions. The expected diam_P is 150, the wider of the two.
        section("S", "A", "П", 100.0);
        section("A", "X", "П", 150.0);
        section("A", "S", "О", 80.0);
        inputs.network = &network;
        inputs.pipeDiameter = [](const NetBranch& b) { return b.figures().data1; };
        // Must stay last, since it reads the consumers, PT_OUT rows, network and callback set
        // above.
        result = runThrottlingPass(inputs, run.messageLog(), errors);
    }
};

} // namespace

TEST(ThrottlingPass, SizesOnlyTakingPartConsumersWithPtOut) {
    Pass p;
    // A twice (the first refused, no row), then the second A; B, C filtered; D, E without head.
    ASSERT_EQ(p.result.drOut.size(), 1u);
    const ThrottlingDrOutRow& a = p.result.drOut[0];
    EXPECT_EQ(a.kod, "K");
    EXPECT_EQ(a.uzel, "A");
    EXPECT_EQ(a.balans, "второй");
    // 60 - 30 = 30 m are available, less 4 m of heating loss leaves 26 m, and 10 * (10^2 /
    // 26)^(1/4) = 14.00415 mm.
    expectSignificant(a.b[21], 14.00415);
    EXPECT_EQ(a.diam_P, 150.0);
    EXPECT_EQ(a.diam_O, 80.0);
    EXPECT_EQ(p.result.results.size(), 1u);
    // Either argument alone can exclude a consumer: "Н" in the first or an empty second one.
    EXPECT_TRUE(takesPartInThrottling("", "Ш"));
    EXPECT_FALSE(takesPartInThrottling("Н", "Ш"));
    EXPECT_FALSE(takesPartInThrottling("", ""));
}

TEST(ThrottlingPass, SameConsumerTwiceKeepsTheLaterRecordAndEachComment) {
    Pass p;
    // Restoring the heating loss lets the first A be sized too, so both A rows now produce a
    // record.
    p.inputs.consumers[0].consumer.a7 = 4.0;
    p.inputs.consumers[0].consumer.otv = "первый";
    p.inputs.consumers[0].consumer.otoplz = 1.0;
    p.inputs.consumers[0].consumer.a8 = 0.0;
    p.inputs.consumers[0].consumer.ventil = 1.0; // warns about the air-heater loss
    // The checks below use this new result; p.result still holds the constructor's run with its
    // single record.
    const ThrottlingPassResult r = runThrottlingPass(p.inputs, p.run.messageLog(), p.errors);
    ASSERT_EQ(r.drOut.size(), 2u);
    EXPECT_EQ(r.drOut[0].comment,
              "  Не заданы расчетные потери напора в КУ для [K     A                        ] ");
    // The warning belongs to the first record alone and must not leak into the next one for the
    // same consumer.
    EXPECT_EQ(r.drOut[1].comment, "");
    // The list keeps both records in input order, while the map has one entry per consumer, which
    // the later record overwrites.
    EXPECT_EQ(r.results.at(formatNodeName("K", "A", " ")).balans, "второй");
}

TEST(ThrottlingPass, OrificeWriteBack) {
    Pass p;
    // A reference into p.result, so the values set here are the ones orificeWriteBack reads. Each
    // slot gets its own number, so the diameter written back shows which slot was used; b[21]
    // keeps the sized 14.00415.
    ThrottlingDrOutRow& a = p.result.results.at(formatNodeName("K", "A", " "));
    a.b[12] = 12.5, a.b[27] = 27.5, a.b[33] = 33.5;
    // The nested optional has three states: outer empty for no scheme network, inner empty for no
    // branch, otherwise the code. Passing std::optional<int>{} fills the outer level with an empty
    // inner one, whereas std::nullopt leaves the outer level empty, so the two are not
    // interchangeable.
    const auto codeIs = [](std::optional<std::optional<int>> code) {
        return [code](std::string_view cxema, const OrificeRow&) {
            EXPECT_EQ(cxema, "124");
            return code;
        };
    };
    OrificeRow row{"K", "A", "1", "П", "2", "П", "Диафрагма"};
    struct Case {
        std::optional<int> code;
        std::optional<double> dru;
    };
    // The code picks the slot: 1 takes b[21], 2 takes b[27], 5 takes b[12] and 37 takes b[33].
    // Code 7 has no slot, so the row gets the orifice count but no diameter.
    for (const Case c :
         {Case{1, 14.00415}, Case{2, 27.5}, Case{5, 12.5}, Case{37, 33.5}, Case{7, std::nullopt}}) {
        const auto w = orificeWriteBack(row, p.result, ThrottlingConsumerIndex(p.inputs.consumers),
                                        codeIs(std::optional{c.code}));
        ASSERT_TRUE(w.has_value());
        EXPECT_EQ(w->kol_home, 1);
        ASSERT_EQ(w->dru_home.has_value(), c.dru.has_value()) << *c.code;
        if (c.dru)
            expectSignificant(*w->dru_home, *c.dru);
    }
    // No branch: the row is edited but keeps its values.
    const auto noBranch = orificeWriteBack(row, p.result, ThrottlingConsumerIndex(p.inputs.consumers),
                                           codeIs(std::optional<int>{}));
    ASSERT_TRUE(noBranch.has_value());
    EXPECT_FALSE(noBranch->kol_home.has_value());
    EXPECT_FALSE(noBranch->dru_home.has_value());
    // No scheme network, a name beginning with "З", or a consumer without result: untouched.
    EXPECT_FALSE(
        orificeWriteBack(row, p.result, ThrottlingConsumerIndex(p.inputs.consumers), codeIs(std::nullopt))
            .has_value());
    OrificeRow closed = row;
    // Begins with a small "з", so the check on the first letter has to ignore case, Cyrillic
    // included.
    closed.name_home = "заглушка";
    EXPECT_FALSE(orificeWriteBack(closed, p.result, ThrottlingConsumerIndex(p.inputs.consumers),
                                  codeIs(std::optional{std::optional{1}})));
    OrificeRow other = row;
    // B was filtered out of the pass and so has no entry in the results map.
    other.uzel_p = "B";
    EXPECT_FALSE(orificeWriteBack(other, p.result, ThrottlingConsumerIndex(p.inputs.consumers),
                                  codeIs(std::optional{std::optional{1}})));
}

TEST(ThrottlingPass, ElevatorWriteBack) {
    Pass p;
    ThrottlingDrOutRow& a = p.result.results.at(formatNodeName("K", "A", " "));
    // b[7] supplies du_elevat and b[11] supplies a5. Zero is the boundary: it is still written,
    // and only a negative value is held back.
    a.b[7] = 0.0;
    a.b[11] = 6.0;
    ThrottlingElevatorRow row{"K", "A", "", 3.0};
    auto w = elevatorWriteBack(row, p.result, ThrottlingConsumerIndex(p.inputs.consumers));
    ASSERT_TRUE(w.has_value());
    EXPECT_EQ(w->du_elevat, 0.0); // 0 is not below 0
    EXPECT_EQ(w->a5, 6);
    a.b[7] = -1.0;
    // The number is cut to a whole one, not rounded: 6.9 gives 6. The negative b[7] suppresses
    // du_elevat alone, and the rest of the row is still written.
    a.b[11] = 6.9;
    w = elevatorWriteBack(row, p.result, ThrottlingConsumerIndex(p.inputs.consumers));
    EXPECT_FALSE(w->du_elevat.has_value());
    EXPECT_EQ(w->a5, 6);
    // "Разрешено" and texts of no mode resize; "Запрещено" in either alphabet does not.
    for (const char* mode : {"Р", "Элеватор № 3"}) {
        row.pr_elevat = mode;
        EXPECT_TRUE(elevatorWriteBack(row, p.result, ThrottlingConsumerIndex(p.inputs.consumers)).has_value())
            << mode;
    }
    // Here the whole write-back is refused, unlike the negative nozzle above, which leaves out a
    // single value. Capital and small letters must act alike.
    for (const char* mode : {"У", "у", "З", "з"}) {
        row.pr_elevat = mode;
        EXPECT_FALSE(
            elevatorWriteBack(row, p.result, ThrottlingConsumerIndex(p.inputs.consumers)).has_value())
            << mode;
    }
}
