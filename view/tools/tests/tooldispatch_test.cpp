/*
 * Exercises chooseTool, which rewrites a ToolState in place, and toolCommandState, which only
 * reads its arguments and answers enabled and checked. The choosing tests start from a state
 * holding leftover values, so a field the call leaves alone shows up. The command test copies one
 * editable view into variants that differ in a field or two, then compares their answers over the
 * id range.
 */
#include <gtest/gtest.h>

#include "view/tools/tooldispatch.h"
#include "view/tools/toolids.h"

namespace pelta::view {
namespace {

TEST(ToolDispatch, ChoosingEachToolSetsItsMouseStateAndInteraction) {
    struct Case {
        int id;
        MouseState state;
        InteractionKind kind;
    };
    // addNode, addLine, deleteObject and shiftScheme have no case of their own in chooseTool:
    // their rows check its default branch, which falls back to Idle.
    const Case cases[] = {
        {tool::addNode, MouseState::Idle, InteractionKind::Ordinary},
        {tool::addLine, MouseState::Idle, InteractionKind::Ordinary},
        {tool::pan, MouseState::Panning, InteractionKind::Ordinary},
        {tool::selectRectangle, MouseState::Rectangle, InteractionKind::Ordinary},
        {tool::selectPolygon, MouseState::Polygon, InteractionKind::Polygon},
        {tool::moveFragment, MouseState::MovingFragment, InteractionKind::Polygon},
        {tool::rotate, MouseState::Rotating, InteractionKind::Ordinary},
        {tool::deleteObject, MouseState::Idle, InteractionKind::Ordinary},
        {tool::shiftScheme, MouseState::Idle, InteractionKind::Ordinary},
    };
    for (const Case& c : cases) {
        ToolState state;
        // LineEntry is expected by no row, so a mouse state that was not set fails the check; the
        // Polygon interaction does the same for the rows expecting Ordinary.
        state.mouseState = MouseState::LineEntry;
        state.interaction = InteractionKind::Polygon;
        state.enteredPoints = {{1, 2, 0}};
        EXPECT_TRUE(chooseTool(state, c.id, 0.0)) << c.id;
        EXPECT_EQ(state.currentTool, c.id);
        EXPECT_EQ(state.mouseState, c.state) << c.id;
        EXPECT_EQ(state.interaction, c.kind) << c.id;
        // The seeded point survives unless the tool ends in Idle: pan keeps it, addNode empties
        // the list.
        EXPECT_EQ(state.enteredPoints.empty(), c.state == MouseState::Idle) << c.id;
    }
}

TEST(ToolDispatch, RotatingWhileRotatedSelectsTheToolWithoutTheRotateState) {
    ToolState state;
    state.mouseState = MouseState::Rectangle;
    // The id is stored before the angle is tested, so a refusal at 0.5 still changes currentTool
    // but leaves Rectangle in place.
    EXPECT_FALSE(chooseTool(state, tool::rotate, 0.5));
    EXPECT_EQ(state.currentTool, tool::rotate);
    EXPECT_EQ(state.mouseState, MouseState::Rectangle);
}

TEST(ToolDispatch, ThePipelineToolResetsItsEndSwitch) {
    ToolState state;
    // The switch is false by default, so it must be raised first for the reset to be visible.
    state.pipelineEndSwitch = true;
    chooseTool(state, tool::pipeline, 0.0);
    EXPECT_FALSE(state.pipelineEndSwitch);
}

// Enabled and checked of every tool id in each view state the menus depend on.
TEST(ToolDispatch, CommandStatesFollowRightsModesAndViewState) {
    ToolState tools;
    tools.currentTool = tool::innerScheme;
    // In field order: may edit, menu mode 1, inner scheme hidden, not rotated, no trunk line or
    // section, geobase not loaded, converted node enabled.
    const ViewState editing{true, 1, false, 0.0, -1, -1, false, true};
    ViewState readOnly = editing;
    readOnly.canEdit = false;
    readOnly.convertedNodeEnabled = false;
    ViewState registry = readOnly;
    registry.menuMode = 4;
    ViewState inner = editing;
    inner.internalSchemeShown = true;
    ViewState rotated = editing;
    rotated.rotationAngle = 0.3;
    ViewState trunk = editing;
    trunk.trunkLineId = 7;
    // Spelled out as numbers, independently of needsEditRight. 12800 needs the right too, but is
    // checked separately below.
    const std::vector<int> refusedWithoutRights = {12771, 12772, 12773, 12774, 12775, 12776, 12780, 12781,
                                                   12782, 12783, 12785, 12789, 12795, 12798, 12801, 12878};
    auto refused = [&](int id) {
        return std::find(refusedWithoutRights.begin(), refusedWithoutRights.end(), id) !=
               refusedWithoutRights.end();
    };
    for (int id = tool::firstRangeId; id <= tool::lastRangeId; ++id) {
        // Leaves 12771 to 12810 plus 12878.
        if (id > 12810 && id != tool::deleteObject)
            continue;
        // The excluded ids depend on more than the edit right, such as the angle, a trunk id or
        // the mouse state.
        const bool ordinary = id != tool::rotate && id != tool::trunkLineNodes && id != tool::convertedNode &&
                              id != tool::copyBuilding && id != tool::geobaseInfo && id != tool::moveFragment;
        if (ordinary) {
            EXPECT_TRUE(toolCommandState(id, tools, editing).enabled) << id;
            EXPECT_EQ(toolCommandState(id, tools, readOnly).enabled, !refused(id)) << id;
            // Menu mode 4 gives back moveObject alone; its second click, 12774, stays refused.
            EXPECT_EQ(toolCommandState(id, tools, registry).enabled, !refused(id) || id == tool::moveObject)
                << id;
            EXPECT_EQ(toolCommandState(id, tools, editing).checked, id == tool::innerScheme) << id;
        }
        // innerScheme is the current tool here, yet showing the inner scheme suppresses its check
        // mark.
        EXPECT_EQ(toolCommandState(id, tools, inner).checked, false) << id;
    }
    EXPECT_EQ(toolCommandState(tool::rotate, tools, editing), (CommandState{true, false}));
    EXPECT_EQ(toolCommandState(tool::rotate, tools, rotated), (CommandState{false, false}));
    EXPECT_EQ(toolCommandState(tool::trunkLineNodes, tools, editing), (CommandState{false, false}));
    EXPECT_EQ(toolCommandState(tool::trunkLineNodes, tools, trunk), (CommandState{true, false}));
    EXPECT_TRUE(toolCommandState(tool::convertedNode, tools, editing).enabled);
    EXPECT_FALSE(toolCommandState(tool::convertedNode, tools, readOnly).enabled);
    EXPECT_FALSE(toolCommandState(tool::copyBuilding, tools, editing).enabled);
    EXPECT_FALSE(toolCommandState(tool::moveFragment, tools, editing).enabled);
    // With the right to edit, the fragment move also waits for a suitable mouse state; Idle was
    // refused just above.
    tools.mouseState = MouseState::FragmentMovable;
    EXPECT_TRUE(toolCommandState(tool::moveFragment, tools, editing).enabled);
    // Moving a fragment writes the scheme: not offered where nothing may be written.
    EXPECT_FALSE(toolCommandState(tool::moveFragment, tools, readOnly).enabled);
    // Rotate never shows as checked, even as the current tool.
    tools.currentTool = tool::rotate;
    EXPECT_FALSE(toolCommandState(tool::rotate, tools, editing).checked);
}

} // namespace
} // namespace pelta::view
