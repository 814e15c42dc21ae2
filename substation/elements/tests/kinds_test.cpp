/*
 * Runs one table of records, covering kind codes 1 to 14, through the element factory and checks
 * what must hold for every kind. The records are loaded, saved and copied, loaded again from their
 * stored bounds, and drawn still and moving. The tests create elements through build(), and a load
 * writes the kind's type, type string and bounds back into the record it is given. For that reason
 * each test works on its own copy of the table's record and reads results from both the element
 * and that copy.
 */
#include "substation/elements/elementfactory.h"
#include "substation/elements/tests/fakes.h"
#include "substation/elements/tests/records.h"
#include "substation/view/recordingsink.h"

#include <gtest/gtest.h>

using namespace pelta::substation;
using namespace pelta::substation::testing;

namespace {

// One input of the table: the code asked of the factory, the type string the load must write back,
// and the record to load.
struct KindCase {
    int code;
    const char* typeString;
    ElementExportRecord record;
    bool heightFromBounds; // the kind derives its size from the bounds
};

// Gives 9 records for each of 4 angles and 8 without a choice of angle, 44 in all. Kinds with a
// right flag come twice per angle, once with 0 and once with 1.
std::vector<KindCase> everyKind() {
    std::vector<KindCase> cases;
    const int angles[] = {0, 90, 180, 270};
    for (int a : angles) {
        cases.push_back({1, "Труба", Rec().at(100, 60).radius(3).angle(a).height(40).animate(1), true});
        cases.push_back({3, "Уголок", Rec().at(100, 60).radius(5).angle(a).height(20).right(0), true});
        cases.push_back({3, "Уголок", Rec().at(100, 60).radius(5).angle(a).height(20).right(1), true});
        cases.push_back({4, "Тройник", Rec().at(100, 60).radius(2).angle(a).height(10).right(0), true});
        cases.push_back({4, "Тройник", Rec().at(100, 60).radius(2).angle(a).height(10).right(1), true});
        cases.push_back({5, "Вентиль", Rec().at(100, 60).radius(2).angle(a).box(7, 8), false});
        cases.push_back({7, "Дроссель", Rec().at(100, 60).radius(2).angle(a).height(12).animate(2), true});
        cases.push_back(
            {11, "Камера", Rec().at(100, 60).radius(2).angle(a).height(20).animate(1).text("0.6"), false});
        cases.push_back({12, "Кран", Rec().at(100, 60).radius(2).angle(a).box(7, 8), false});
    }
    cases.push_back(
        {1, "Манометр", Rec().at(100, 60).radius(3).angle(0).height(40).pribor(1).text("4").box(1, 2), true});
    cases.push_back({2, "Батарея", Rec().at(100, 60).radius(2).kol(3).height(40), true});
    cases.push_back({6, "Насос", Rec().at(100, 60).radius(4).animate(1).box(7, 8), false});
    cases.push_back(
        {8, "Водовоздушный подогреватель", Rec().at(100, 60).radius(2).height(20).kol(4).box(7, 8), true});
    cases.push_back({9, "Водоводяной обогреватель", Rec().at(100, 60).radius(2).radius1(3).height(40), true});
    cases.push_back({10, "Сопло", Rec().at(100, 60).radius(2), false});
    cases.push_back({13, "Текстовая метка", Rec().at(100, 60).radius(1).radius1(9).text("Т1 = 95"), false});
    cases.push_back({14, "Датчик температуры наружного воздуха",
                     Rec().at(100, 60).radius(2).text("-25").box(1, 2), false});
    // Runs over the finished table so that no case is left out. Type 99 is no code of the table,
    // so the later checks of type and type string pass only if the load replaces both.
    for (KindCase& c : cases) {
        // A record that names another kind, with common data and a group.
        c.record.writeInt(ElementExportRecord::Type, 99);
        c.record.writeText(ElementExportRecord::TypeString, 100, "чужой");
        c.record.writeInt(ElementExportRecord::UserNumber, 17);
        c.record.writeText(ElementExportRecord::UserString, 1000, "1.2");
        c.record.writeInt(ElementExportRecord::Group, 4);
        c.record.writeInt(ElementExportRecord::GroupOn, 1);
    }
    return cases;
}

// Labels a failed check with code, angle and side, for example "3 at 90 right".
std::string name(const KindCase& c) {
    return std::to_string(c.code) + " at " + std::to_string(c.record.readInt(ElementExportRecord::Angle)) +
           (c.record.readByte(ElementExportRecord::Right) ? " right" : "");
}

// An element built from the record and loaded again, or from the record's
// bounds, once it has its view.
std::unique_ptr<CTempl> build(int code, ElementExportRecord& record, SchemeView& view,
                              bool fromBounds = false) {
    // The factory gets a copy, so whatever it writes there can't reach the record used for the
    // second load.
    ElementExportRecord first = record;
    auto element = makeElement(code, first);
    element->SetView(&view);
    if (fromBounds)
        element->LoadFromBounds(record);
    else
        element->LoadRecord(record);
    return element;
}

} // namespace

// Makes two round trips, record to element to record, and compares the bytes of both saves.
TEST(EveryKind, LoadSaveLoadGivesTheSameRecordWithTheKindsTypeAndBounds) {
    FakeView view;
    for (const KindCase& c : everyKind()) {
        ElementExportRecord loaded = c.record;
        auto element = build(c.code, loaded, view);
        EXPECT_EQ(element->GetType(), c.code) << name(c);
        EXPECT_EQ(loaded.readInt(ElementExportRecord::Type), c.code) << name(c);
        EXPECT_EQ(loaded.readText(ElementExportRecord::TypeString, 100), c.typeString) << name(c);
        EXPECT_EQ(CTempl::readBounds(loaded), element->bounds()) << name(c);
        EXPECT_NE(element->bounds().width, 0) << name(c);
        EXPECT_EQ(element->GetCommonData().userString, "1.2");
        EXPECT_EQ(element->GetGroupData(), (std::pair<int, std::uint8_t>{4, 1}));

        // Each save goes over a copy of the record just loaded. Bytes that no save touches are
        // therefore equal from the start, and a difference means that a field changed on the
        // second trip.
        ElementExportRecord first = loaded;
        element->SaveRecord(first);
        ElementExportRecord reread = first;
        auto again = build(c.code, reread, view);
        ElementExportRecord second = reread;
        again->SaveRecord(second);
        EXPECT_EQ(first.bytes, second.bytes) << name(c);

        // A copy holds what the record holds, keeps joined ports and drops the selection.
        element->JoinPort(0);
        element->SetSelected(1);
        auto copy = copyElement(*element, c.code);
        // Has to be fatal because the copy is dereferenced below; it ends the test for the
        // remaining kinds too.
        ASSERT_NE(copy, nullptr) << name(c);
        ElementExportRecord copied = first;
        copy->SaveRecord(copied);
        // The record in first was saved before the port was joined. The copy keeps the joined
        // port, so equal bytes also mean that the join is not part of the saved record.
        EXPECT_EQ(copied.bytes, first.bytes) << name(c);
        // JoinPort(0) is called on kinds without ports as well, and for them port 0 must not count
        // as joined.
        EXPECT_EQ(copy->IsPortJoined(0), element->GetPortCount() > 0) << name(c);
        EXPECT_EQ(copy->selected(), 0);
        EXPECT_EQ(copy->view(), &view);
    }
}

TEST(EveryKind, LoadingFromItsBoundsGivesBackItsAnchorAndSize) {
    FakeView view;
    for (const KindCase& c : everyKind()) {
        ElementExportRecord loaded = c.record;
        auto element = build(c.code, loaded, view);
        ElementExportRecord fromBounds = loaded;
        // Spoils the anchor, so that the 100 and 60 expected below can only be worked out from the
        // bounds.
        fromBounds.writeInt(ElementExportRecord::X0, -999);
        fromBounds.writeInt(ElementExportRecord::Y0, -999);
        // Where the size comes from the bounds, a height one too large is planted and must be
        // corrected. The other kinds keep the record's height, and it is not checked.
        const int height = loaded.readInt(ElementExportRecord::Height);
        if (c.heightFromBounds)
            fromBounds.writeInt(ElementExportRecord::Height, height + 1);
        auto rebuilt = build(c.code, fromBounds, view, true);
        // Saving into a fresh record keeps the planted values out of the result.
        ElementExportRecord saved;
        rebuilt->SaveRecord(saved);
        EXPECT_EQ(saved.readInt(ElementExportRecord::X0), 100) << name(c);
        EXPECT_EQ(saved.readInt(ElementExportRecord::Y0), 60) << name(c);
        if (c.heightFromBounds) {
            EXPECT_EQ(saved.readInt(ElementExportRecord::Height), height) << name(c);
        }
        EXPECT_EQ(rebuilt->bounds(), element->bounds()) << name(c);
        // Only a box that differs from the default is asked for, not the old position, since
        // loading from bounds may place the box anew.
        if (element->HasMovableBox()) {
            EXPECT_NE(rebuilt->GetBox(), BoxRect{}) << name(c);
        }
    }
}

TEST(EveryKind, DrawsBalancedAndAnimatesWithoutLeavingState) {
    FakeView view;
    for (const KindCase& c : everyKind()) {
        ElementExportRecord loaded = c.record;
        auto element = build(c.code, loaded, view);
        // Selection makes sure that kinds without moving parts still draw something in
        // DrawDynamic.
        element->SetSelected(1);
        RecordingSink still;
        element->Draw(still, true);
        EXPECT_GT(still.drawingCalls(), 0) << name(c);
        EXPECT_EQ(still.imbalance(), "") << name(c);
        for (int f = 0; f < 12; ++f) {
            // A new sink for each frame keeps a surplus push in one frame from being evened out by
            // a surplus pop in the next.
            RecordingSink moving;
            element->DrawDynamic(moving);
            EXPECT_EQ(moving.imbalance(), "") << name(c);
            EXPECT_GT(moving.drawingCalls(), 0) << name(c); // the selection frame at least
        }
    }
    // Codes 0 and 15 lie directly outside the range 1 to 14, and the factory answers both with
    // null.
    ElementExportRecord r;
    EXPECT_EQ(makeElement(0, r), nullptr);
    EXPECT_EQ(makeElement(15, r), nullptr);
}
