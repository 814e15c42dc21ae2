// The tools of the scheme view, one small class each, registered by command id.

#include <cmath>

#include "dbaccess/shapegeometry.h"
#include "model/networkgraph.h"
#include "model/networktables.h"
#include "model/sectionlink.h"
#include "platform/prompt/prompter.h"
#include "platform/text/numtext.h"
#include "view/tools/schemetools.h"
#include "view/tools/toolids.h"

namespace pelta::view {

namespace {

using model::ElementRecord;
using model::LinkRef;

// The node under the click when it belongs to the shown graph.
ElementRecord* shownNode(SchemeTools& tools) {
    // The hit test also reaches schemes drawn behind the shown one. A node found there belongs to
    // another graph, so the tools that go through this helper treat it as no node at all.
    return tools.hitInShown() ? tools.hit().node : nullptr;
}
LinkRef shownLink(SchemeTools& tools) {
    // An empty LinkRef tests false, so callers can declare it inside an if condition and get the
    // shown-graph check with it.
    return tools.hitInShown() ? tools.hit().link : LinkRef{};
}

std::string tooCloseText(const ElementRecord& node) {
    return text::formatC("Слишком близко к узлу %s", node.key.uzel.c_str());
}

// On empty ground the tool places a free node; on a link of the shown graph it asks, then splits
// that link. Both use the grid point, while the hit itself was found with the raw click. It
// returns true after a successful change, and OnToolPoint passes that result on to its caller.
class AddNodeTool : public Tool {
public:
    bool press(SchemeTools& tools, const dbaccess::MapPoint& clicked) override {
        if (!tools.host().canEdit())
            return false;
        const ObjectHit& hit = tools.hit();
        // Any node within reach blocks the placement, even one of a scheme behind. The message is
        // given for the shown graph alone; the other case ends silently.
        if (hit.node) {
            if (tools.hitInShown())
                tools.tell(tooCloseText(*hit.node));
            return false;
        }
        model::CSchemeModel& shown = *tools.model();
        // A link of a scheme behind comes back empty here, so a click on it places a free node
        // instead of splitting anything.
        if (const LinkRef link = shownLink(tools)) {
            const auto kinds = model::elementTableList();
            const int kind = link.link->elementIndex;
            // The element index comes from the data and may lie outside the table, in which case
            // the question is asked with an empty label instead of reading past the list.
            const std::string label =
                kind >= 0 && kind < static_cast<int>(kinds.size()) ? std::string(kinds[kind].shortLabel) : "";
            if (!tools.ask(text::formatC("Вставить узел в %s %s - %s", label.c_str(),
                                         link.link->end[0]->key.uzel.c_str(),
                                         link.link->end[1]->key.uzel.c_str())))
                return false;
            // The model splits the segment the last hit test of this link met.
            tools.graph()->linkPassesNear(link.link, clicked.x, clicked.y,
                                          kHitPixels * tools.host().unitsPerDevicePixel());
            if (!shown.InsertNodeIntoLink(tools.snapped(), {link.link, 0}))
                return false;
        } else if (!shown.PlaceNode(tools.snapped())) {
            return false;
        }
        tools.changed();
        return true;
    }
};

// This handles just the first click of a line. Setting LineEntry sends the following clicks to
// SchemeTools::continueEntry, which collects the points and ends the line on a second node.
class AddLineTool : public Tool {
public:
    bool press(SchemeTools& tools, const dbaccess::MapPoint&) override {
        if (!tools.host().canEdit())
            return false;
        ElementRecord* node = shownNode(tools);
        if (!node)
            return false;
        // The key is kept rather than the pointer, and finishLineEntry looks the node up again
        // when the line ends.
        tools.firstNode = node->key;
        // A key left here would make the next click end the entry, even on empty ground, and place
        // that node instead of drawing a line.
        tools.convertedNode.reset();
        ToolState& state = tools.state();
        state.mouseState = MouseState::LineEntry;
        // The entry starts at the node's own position, not at the click. finishLineEntry drops
        // this first point again, so it must be there.
        state.enteredPoints = {node->position};
        state.rubberFrom = state.rubberTo = node->position;
        tools.host().overlayChanged();
        return false;
    }
};

// First half of a move. A node is remembered and the next click goes to MoveNodeToTool; a link
// opens shape editing, after which clicks go to continueEntry and no longer to press.
class MoveObjectTool : public Tool {
public:
    bool press(SchemeTools& tools, const dbaccess::MapPoint&) override {
        if (!tools.host().canEditInRegistry())
            return false;
        if (ElementRecord* node = shownNode(tools)) {
            tools.firstNode = node->key;
            tools.host().setCurrentObject(node, nullptr);
            tools.setCurrentTool(tool::moveNodeTo);
        } else if (const LinkRef link = shownLink(tools)) {
            tools.BeginMoveLine(link);
        }
        return false;
    }
};

// Second half of a node move: the click gives the new place of the node remembered in firstNode.
class MoveNodeToTool : public Tool {
public:
    bool press(SchemeTools& tools, const dbaccess::MapPoint&) override {
        if (!tools.host().canEditInRegistry())
            return false;
        ElementRecord* first = tools.nodeOf(tools.firstNode);
        // The moving node itself may lie under the click, which allows a move shorter than the hit
        // reach. Any other shown node there refuses the place.
        if (ElementRecord* node = shownNode(tools); node && node != first) {
            tools.tell(tooCloseText(*node));
            tools.setCurrentTool(tool::moveObject);
            return false;
        }
        tools.host().setCurrentObject(nullptr, nullptr);
        // The tool goes back to its first half before the save, so a refused save does not leave
        // the view waiting for a target.
        tools.setCurrentTool(tool::moveObject);
        tools.firstNode.reset();
        // The key may no longer name a node of the graph, so the lookup made above is tested
        // before the save.
        if (first && tools.model()->SaveNodeRows(first, tools.snapped()))
            tools.changed();
        return false;
    }
};

// First half of drawing the two pipes apart. For a link the current tool stays splitLines during
// shape editing, and finishReshape reads that to move the return pipe alone instead of the whole
// line.
class SplitLinesTool : public Tool {
public:
    bool press(SchemeTools& tools, const dbaccess::MapPoint&) override {
        if (!tools.host().canEdit())
            return false;
        if (ElementRecord* node = shownNode(tools)) {
            tools.firstNode = node->key;
            tools.host().setCurrentObject(node, nullptr);
            tools.setCurrentTool(tool::splitNodeTo);
        } else if (const LinkRef link = shownLink(tools)) {
            tools.BeginMoveLine(link);
        }
        return false;
    }
};

class SplitNodeToTool : public Tool {
public:
    bool press(SchemeTools& tools, const dbaccess::MapPoint&) override {
        if (!tools.host().canEdit())
            return false;
        tools.host().setCurrentObject(nullptr, nullptr);
        // The node has to be looked up before firstNode is reset, since the key is the sole thing
        // remembered from the first click.
        ElementRecord* first = tools.nodeOf(tools.firstNode);
        tools.firstNode.reset();
        tools.setCurrentTool(tool::splitLines);
        // A common node is separated and the network read again: no pointer outlives this call.
        if (first && tools.model()->MoveReturnNode(first, tools.snapped()))
            tools.changed();
        return false;
    }
};

class FlowDirectionTool : public Tool {
public:
    bool press(SchemeTools& tools, const dbaccess::MapPoint&) override {
        if (!tools.host().canEdit())
            return false;
        const LinkRef link = shownLink(tools);
        // The model's rows are reversed first and the link in the graph follows on success, so a
        // refusal leaves the graph as it was.
        if (!link || !tools.model()->ReverseLinkRows({link.link, 0}))
            return false;
        tools.graph()->ReverseLink(link.link);
        tools.changed();
        return false;
    }
};

class ObjectTypeTool : public Tool {
public:
    bool press(SchemeTools& tools, const dbaccess::MapPoint&) override {
        if (!tools.host().canEdit())
            return false;
        bool done = false;
        // A node takes precedence when the click reaches both a node and a link, as in the other
        // tools that accept either.
        if (ElementRecord* node = shownNode(tools))
            done = tools.model()->ChangeNodeType(node);
        else if (const LinkRef link = shownLink(tools))
            done = tools.model()->ChangeLineType({link.link, 0});
        if (done)
            tools.changed();
        return false;
    }
};

// The list depends on what was clicked: a node offers its unplaced neighbours, empty ground offers
// the unplaced nodes of the whole graph. The right to edit is checked inside
// ShowConvertedNodeList.
class ConvertedNodeTool : public Tool {
public:
    bool press(SchemeTools& tools, const dbaccess::MapPoint&) override {
        tools.ShowConvertedNodeList(shownNode(tools), tools.snapped());
        return false;
    }
};

class GivenHeadNodeTool : public Tool {
public:
    bool press(SchemeTools& tools, const dbaccess::MapPoint& clicked) override {
        if (!tools.host().canEdit())
            return false;
        ElementRecord* node = shownNode(tools);
        if (!node)
            return false;
        // A row index of zero or more means the node already has its given head, so its window is
        // opened instead of adding a second row.
        if (node->fixedHeadRow >= 0) {
            tools.host().openElementWindowAt(clicked);
            return false;
        }
        if (tools.ask("Создать узел с заданным напором?") && tools.model()->AddGivenHeadNode(node))
            tools.changed();
        return false;
    }
};

class SchemeTextTool : public Tool {
public:
    bool press(SchemeTools& tools, const dbaccess::MapPoint&) override {
        if (!tools.host().canEdit())
            return false;
        const std::optional<std::string> entered =
            tools.host().toolPrompter().inputText("Исходный текст", "Введите текст", "");
        // No value and an empty string both end the tool without adding a text.
        if (!entered || entered->empty())
            return false;
        if (tools.model()->AddText(tools.snapped(), *entered))
            tools.changed();
        return false;
    }
};

// First half of hanging a link on another node. The end nearer to the click is the one that will
// move; its node key and the link are remembered for MoveLinkEndToTool.
class MoveLinkEndTool : public Tool {
public:
    bool press(SchemeTools& tools, const dbaccess::MapPoint& clicked) override {
        if (!tools.host().canEdit())
            return false;
        const LinkRef link = shownLink(tools);
        if (!link)
            return false;
        ElementRecord* a = link.link->end[0];
        ElementRecord* b = link.link->end[1];
        const double toA = dbaccess::distanceMetres(a->position.x, a->position.y, clicked.x, clicked.y);
        const double toB = dbaccess::distanceMetres(b->position.x, b->position.y, clicked.x, clicked.y);
        // The comparison is strict, so a tie goes to the first end. With toA 12 and toB 5 the
        // second end is taken and its index 1 is stored below; with 5 and 5 it is the first end
        // and index 0.
        ElementRecord* nearer = toB < toA ? b : a;
        tools.firstNode = nearer->key;
        tools.host().setCurrentObject(nearer, nullptr);
        tools.lineBeingMoved = {link.link, static_cast<std::uint8_t>(nearer == a ? 0 : 1)};
        tools.setCurrentTool(tool::moveLinkEndTo);
        return false;
    }
};

// Second half of moving a link end: the clicked node becomes the new end, after a question.
class MoveLinkEndToTool : public Tool {
public:
    bool press(SchemeTools& tools, const dbaccess::MapPoint&) override {
        if (!tools.host().canEdit())
            return false;
        tools.host().setCurrentObject(nullptr, nullptr);
        // The tool returns to its first half before any check, so after a refusal the user picks
        // the end again.
        tools.setCurrentTool(tool::moveLinkEnd);
        ElementRecord* moving = tools.nodeOf(tools.firstNode);
        // Both remembered values are read before they are cleared.
        LinkRef link = tools.lineBeingMoved;
        tools.firstNode.reset();
        tools.lineBeingMoved = {};
        // The link must still hang on the end being moved.
        bool present = false;
        for (LinkRef ref : model::linksOf(moving))
            present = present || ref.link == link.link;
        ElementRecord* target = shownNode(tools);
        // The order of these tests matters: the link pointer dates from the previous click and is
        // followed only once it was found among the node's present links. A target that is already
        // an end of the link is refused, since the link would stay as it is or have one node at
        // both ends.
        if (!present || !target || target == link.link->end[0] || target == link.link->end[1])
            return false;
        const auto kinds = model::elementTableList();
        const int kind = link.link->elementIndex;
        const std::string table =
            kind >= 0 && kind < static_cast<int>(kinds.size()) ? std::string(kinds[kind].table) : "";
        if (!tools.ask(text::formatC("Присоединить %s к узлу?", table.c_str())))
            return false;
        if (!tools.model()->RenameLinkEnd(moving, target, link))
            return false;
        tools.changed();
        return false;
    }
};

// Passes the raw click on, because SelectIsolatedFragment makes its own hit test in the shown
// graph.
class IsolatedFragmentTool : public Tool {
public:
    bool press(SchemeTools& tools, const dbaccess::MapPoint& clicked) override {
        tools.SelectIsolatedFragment(clicked);
        return false;
    }
};

// Like the fragment tool it hands over the raw click; DeleteObjectAt does the hit test, the
// questions and the redraw.
class DeleteObjectTool : public Tool {
public:
    bool press(SchemeTools& tools, const dbaccess::MapPoint& clicked) override {
        tools.DeleteObjectAt(clicked);
        return false;
    }
};

class InnerSchemeTool : public Tool {
public:
    bool press(SchemeTools& tools, const dbaccess::MapPoint&) override {
        ElementRecord* node = shownNode(tools);
        // An inner scheme cannot be opened from within another one, and nodes of the
        // GeneralConsumer class have none to open.
        if (!node || tools.host().viewState().internalSchemeShown ||
            node->nodeClass == model::GeneralConsumer)
            return false;
        // Opening an existing inner scheme needs no right to edit; creating one needs that right
        // and a confirmation.
        if (!node->hasInnerScheme) {
            if (!tools.host().canEdit() || !tools.ask("Создать схему ?"))
                return false;
            node->hasInnerScheme = 1;
        }
        tools.host().showInnerScheme(*node);
        tools.host().redrawNetwork();
        return false;
    }
};

// Builds a path click by click. The first node is just marked as the start; later nodes are joined
// to the one before by SelectPath and become the start of the next stretch.
class PiezometricDirectionTool : public Tool {
public:
    bool press(SchemeTools& tools, const dbaccess::MapPoint&) override {
        model::CNetworkGraph& graph = *tools.graph();
        ElementRecord* previous = tools.nodeOf(tools.previousDirectionNode);
        ElementRecord* node = shownNode(tools);
        // A click on a link stands for its far end. For a link A-B with A picked before, the
        // result is B; if the previous node is at neither end, the first end is taken.
        if (!node && previous)
            if (const LinkRef link = shownLink(tools))
                node = link.link->end[0] == previous ? link.link->end[1] : link.link->end[0];
        if (!node)
            return false;
        if (previous)
            graph.SelectPath(previous, node);
        tools.previousDirectionNode = node->key;
        node->selected = 1;
        graph.pickedRecords.push_back(*node);
        tools.host().redrawNetwork();
        return false;
    }
};

// The shift of the whole scheme by three pairs of points (from, to).
class ShiftSchemeTool : public Tool {
public:
    bool press(SchemeTools& tools, const dbaccess::MapPoint&) override {
        if (!tools.host().canEdit())
            return false;
        std::vector<dbaccess::MapPoint>& points = tools.shiftPoints;
        // Five clicks collect points and return with a prompt; the sixth completes the set and
        // falls through to the question below.
        if (points.size() < 6) {
            points.push_back(tools.snapped());
            const int count = static_cast<int>(points.size());
            if (count < 6) {
                // The prompt is for the next point. After one point it names pair (1+2)/2 = 1 and
                // its target; after two, pair (2+2)/2 = 2 and its source; after five, pair 3 and
                // its target.
                tools.tell(text::formatC("Выберите %d точку %s нужно передвинуть", (count + 2) / 2,
                                         count % 2 == 1 ? "куда" : "откуда"));
                return false;
            }
        }
        // Refusing keeps the six points, so another click adds nothing and asks again.
        if (!tools.ask("Внимание!\nПри выполнении этой операции \nВыполнить операцию?"))
            return false;
        model::CoordinatePairs pairs;
        // Sources stand at even places and targets at odd ones: pair 1 takes points 2 and 3.
        for (std::size_t i = 0; i < pairs.size(); ++i)
            pairs[i] = {points[2 * i], points[2 * i + 1]};
        if (!tools.model()->ShiftScheme(pairs))
            return false;
        points.clear();
        tools.setCurrentTool(tool::objectProperties);
        tools.host().reloadNetwork();
        tools.changed();
        return false;
    }
    // Choosing the tool starts the collection afresh, so points left from an abandoned or refused
    // shift are not mixed with new ones.
    void activate(SchemeTools& tools) override { tools.shiftPoints.clear(); }
};

template <typename T> void add(SchemeTools& tools, int id) {
    tools.registerTool(id, std::make_unique<T>());
}

} // namespace

// Called from the SchemeTools constructor. A tool of two halves needs both ids here, because
// OnToolPoint finds the tool for a click by the current id and ignores clicks for an id without
// one.
void registerEditingTools(SchemeTools& tools) {
    add<AddNodeTool>(tools, tool::addNode);
    add<AddLineTool>(tools, tool::addLine);
    add<MoveObjectTool>(tools, tool::moveObject);
    add<MoveNodeToTool>(tools, tool::moveNodeTo);
    add<SplitLinesTool>(tools, tool::splitLines);
    add<SplitNodeToTool>(tools, tool::splitNodeTo);
    add<InnerSchemeTool>(tools, tool::innerScheme);
    // The return itself is done by SchemeTools::OnToolCommand when the command arrives; a click
    // under this id behaves as under innerScheme.
    add<InnerSchemeTool>(tools, tool::returnFromInner);
    add<FlowDirectionTool>(tools, tool::flowDirection);
    add<ObjectTypeTool>(tools, tool::objectType);
    add<ConvertedNodeTool>(tools, tool::convertedNode);
    add<GivenHeadNodeTool>(tools, tool::givenHeadNode);
    add<PiezometricDirectionTool>(tools, tool::piezometricDirection);
    add<SchemeTextTool>(tools, tool::schemeText);
    add<MoveLinkEndTool>(tools, tool::moveLinkEnd);
    add<MoveLinkEndToTool>(tools, tool::moveLinkEndTo);
    add<IsolatedFragmentTool>(tools, tool::isolatedFragment);
    add<DeleteObjectTool>(tools, tool::deleteObject);
    add<ShiftSchemeTool>(tools, tool::shiftScheme);
    registerMeasuredObjectTool(tools);
}

} // namespace pelta::view
