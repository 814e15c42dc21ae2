/*
 * Checks what a pipe takes from the element base: hit testing, port joining, copying, loading and
 * saving, marks at free ports, and the defaults of optional operations. Each test that needs an
 * element fills a byte record with pipeRecord, builds a TwoPortPipe from it and reads back the
 * element, the record or the calls collected by a RecordingSink. Loading also writes corrected
 * fields back into the record it was given, so the load tests look at both sides. A FakeView is
 * attached where the view pointer, a colour or the animation switch matters.
 */
#include "substation/elements/templ.h"
#include "substation/elements/tests/fakes.h"
#include "substation/view/recordingsink.h"

#include <gtest/gtest.h>

#include <string>

using namespace pelta::substation;
using namespace pelta::substation::testing;

namespace {

std::string repeat(const std::string& piece, int n) {
    std::string out;
    for (int i = 0; i < n; ++i)
        out += piece;
    return out;
}

} // namespace

TEST(ElementBase, HitTestTakesTheEdgesOfTheBoundsAndNothingOutside) {
    auto record = pipeRecord(10, 17, 3, 4); // bounds (10, 20, 4, 6): x 10..14, y 14..20
    TwoPortPipe pipe(record);
    ASSERT_EQ(pipe.bounds(), (BoxRect{10, 20, 4, 6}));
    // The middle of each edge and two opposite corners. The second box value is the top and y
    // grows upwards, so the box reaches down from 20 to 20 - 6 = 14.
    const double hits[][2] = {{10, 17}, {14, 17}, {12, 14}, {12, 20}, {10, 14}, {14, 20}};
    for (const auto& p : hits)
        EXPECT_TRUE(pipe.HitTest(p)) << p[0] << " " << p[1];
    // One point a thousandth outside each edge, with the other coordinate well inside, so each
    // miss is due to a single edge.
    const double misses[][2] = {{9.999, 17}, {14.001, 17}, {12, 13.999}, {12, 20.001}};
    for (const auto& p : misses)
        EXPECT_FALSE(pipe.HitTest(p)) << p[0] << " " << p[1];
}

TEST(ElementBase, PortIndicesOutsideThePortsAreRefusedAndChangeNothing) {
    auto record = pipeRecord(0, 0, 1, 10);
    TwoPortPipe pipe(record);
    // The pipe has ports 0 and 1, so these are the two nearest indices on either side of the
    // range. The checks after the loop show that a refused index did not spill over onto a real
    // port.
    for (int i : {-2, -1, 2, 3}) {
        EXPECT_FALSE(pipe.JoinPort(i)) << i;
        EXPECT_FALSE(pipe.IsPortJoined(i)) << i;
        EXPECT_FALSE(pipe.FreePort(i)) << i;
    }
    EXPECT_FALSE(pipe.IsPortJoined(0));
    EXPECT_FALSE(pipe.IsPortJoined(1));
    EXPECT_TRUE(pipe.JoinPort(1));
    EXPECT_TRUE(pipe.IsPortJoined(1));
    EXPECT_FALSE(pipe.IsPortJoined(0));
    EXPECT_TRUE(pipe.FreePort(1));
    EXPECT_FALSE(pipe.IsPortJoined(1));
}

TEST(ElementBase, ACopyKeepsJoinedPortsViewAndShowValueButStartsUnselected) {
    FakeView view;
    auto record = pipeRecord(5, 6, 2, 10);
    record.writeInt(ElementExportRecord::UserNumber, 42);
    record.writeText(ElementExportRecord::UserString, 1000, "Насос Н1");
    record.writeInt(ElementExportRecord::Group, 3);
    record.writeByte(ElementExportRecord::GroupOn, 0);
    TwoPortPipe pipe(record);
    pipe.SetView(&view);
    pipe.JoinPort(0);
    // Set on the original, so that the 0 expected from the copy shows a reset and not a flag that
    // was never on.
    pipe.SetSelected(1);
    pipe.SetShowValue(0);

    TwoPortPipe copy(pipe);
    EXPECT_TRUE(copy.IsPortJoined(0));
    EXPECT_FALSE(copy.IsPortJoined(1));
    EXPECT_EQ(copy.selected(), 0);
    EXPECT_EQ(copy.view(), &view);
    EXPECT_EQ(copy.GetShowValue(), 0);
    EXPECT_EQ(copy.bounds(), pipe.bounds());
    EXPECT_EQ(copy.GetCommonData().userNumber, 42);
    EXPECT_EQ(copy.GetCommonData().userString, "Насос Н1");
    EXPECT_EQ(copy.GetGroupData(), (std::pair<int, std::uint8_t>{3, 0}));
}

TEST(ElementBase, LoadCorrectsTypeAndTypeStringAndARefusedRecordChangesNothing) {
    auto record = pipeRecord(1, 2, 1, 8);
    // A wrong type number and type string go in on purpose: loading must replace both, in the
    // element and in the caller's record.
    record.writeInt(ElementExportRecord::Type, 9);
    record.writeText(ElementExportRecord::TypeString, 100, "Сопло");
    TwoPortPipe pipe(record);
    EXPECT_EQ(pipe.GetType(), 1);
    EXPECT_EQ(pipe.GetCommonData().typeString, "Труба");
    EXPECT_EQ(record.readInt(ElementExportRecord::Type), 1);
    EXPECT_EQ(record.readText(ElementExportRecord::TypeString, 100), "Труба");
    // Bounds + 4 holds the top edge, which loading computes as y0 + radius = 2 + 1 = 3.
    EXPECT_EQ(record.readInt(ElementExportRecord::Bounds + 4), 3);

    // Radius 0 and -1 fail the check: element and record stay as they were.
    for (int radius : {0, -1}) {
        auto bad = pipeRecord(50, 60, radius, 8);
        // A valid field next to the bad radius: it must not reach the element either, because the
        // check comes before anything is taken over.
        bad.writeInt(ElementExportRecord::UserNumber, 7);
        const auto before = bad.bytes;
        pipe.LoadRecord(bad);
        EXPECT_EQ(bad.bytes, before);
        EXPECT_EQ(pipe.x0(), 1);
        EXPECT_EQ(pipe.radius(), 1);
        EXPECT_EQ(pipe.GetCommonData().userNumber, 0);
    }
}

TEST(ElementBase, UserStringWithoutTerminatorLoadsEmptyAndLongCyrillicRoundTrips) {
    auto record = pipeRecord(0, 0, 1, 5);
    std::fill_n(record.bytes.begin() + ElementExportRecord::UserString, 1000, 0xC0); // "А" x 1000, no zero
    TwoPortPipe pipe(record);
    EXPECT_EQ(pipe.GetCommonData().userString, "");

    const std::string text = repeat("Ж", 998) + "я"; // 999 characters, 999 bytes of 1251
    auto full = pipeRecord(0, 0, 1, 5);
    full.writeText(ElementExportRecord::UserString, 1000, text);
    // The closing "я" is byte 0xFF in code page 1251 and lands at offset 998, which leaves offset
    // 999 for the terminating zero.
    EXPECT_EQ(full.bytes[ElementExportRecord::UserString + 998], 0xFF);
    EXPECT_EQ(full.bytes[ElementExportRecord::UserString + 999], 0);
    TwoPortPipe loaded(full);
    EXPECT_EQ(loaded.GetCommonData().userString, text);
    ElementExportRecord saved;
    loaded.SaveRecord(saved);
    EXPECT_EQ(saved.readText(ElementExportRecord::UserString, 1000), text);
    // Comparing the whole common part byte by byte also catches a common field other than the user
    // string that is lost between load and save.
    EXPECT_TRUE(std::equal(saved.bytes.begin(), saved.bytes.begin() + ElementExportRecord::kCommonSize,
                           full.bytes.begin()));

    // A thousandth character does not fit: the text is cut to 999.
    ElementExportRecord cut;
    cut.writeText(ElementExportRecord::UserString, 1000, text + "ы");
    EXPECT_EQ(cut.readText(ElementExportRecord::UserString, 1000), text);
}

TEST(ElementBase, FreePortMarksOnlyForFreePortsInTheViewsColour) {
    FakeView view;
    auto record = pipeRecord(10, 20, 2, 10);
    TwoPortPipe pipe(record);
    pipe.SetView(&view);
    // With port 1 joined, only port 0 may produce a triangle.
    pipe.JoinPort(1);
    RecordingSink sink;
    pipe.DrawFreePortMarks(sink, true);
    const auto triangles = sink.batches(Primitive::Triangles);
    ASSERT_EQ(triangles.size(), 1u);
    ASSERT_EQ(triangles[0].size(), 3u);
    // Port 0 opens towards 180 at (10, 20): apex trunc(4) = 4 to the left, at z 4.
    EXPECT_EQ(triangles[0][1].x, 6);
    EXPECT_EQ(triangles[0][1].z, 4);
    bool yellow = false;
    for (const auto& c : sink.calls())
        yellow |= c.op == RecordingSink::Op::Colour && c.args == std::vector<double>{255, 255, 0};
    EXPECT_TRUE(yellow);
    EXPECT_EQ(sink.imbalance(), "");

    RecordingSink none;
    pipe.DrawFreePortMarks(none, false);
    EXPECT_TRUE(none.calls().empty());
}

TEST(ElementBase, AnimationCountsAsAllowedWithoutAView) {
    auto record = pipeRecord(0, 0, 1, 5);
    TwoPortPipe pipe(record);
    EXPECT_TRUE(pipe.animationAllowed());
    FakeView view;
    view.animation = false;
    pipe.SetView(&view);
    EXPECT_FALSE(pipe.animationAllowed());
    // The flag changes after SetView, so the pipe has to ask the view each time and must not keep
    // an earlier answer.
    view.animation = true;
    EXPECT_TRUE(pipe.animationAllowed());
}

TEST(ElementBase, BaseOperationsAnswerTheirDefaults) {
    auto record = pipeRecord(0, 0, 1, 5);
    TwoPortPipe pipe(record);
    const double p[2] = {0, 0};
    EXPECT_FALSE(pipe.HitTestBox(p));
    EXPECT_FALSE(pipe.HasMovableBox());
    EXPECT_FALSE(pipe.HitTestSwitch(p));
    EXPECT_TRUE(pipe.ToggleSwitch());
    EXPECT_EQ(pipe.GetBox(), BoxRect{});
    EXPECT_EQ(pipe.ToggleShowValue(), 0);
    EXPECT_EQ(pipe.ToggleShowValue(), 1);
}
