// The scheme view's commands on a node's special rows (given head, make-up,
// measured object, heat meter) and on inner schemes. The rows are written by
// the model; the view asks first and follows what was written.

#include "app/gui/schemeview/peltaview.h"
#include "app/gui/schemeview/schemedocument.h"
#include "model/networkgraph.h"
#include "model/networktables.h"
#include "model/schememodel.h"
#include "platform/prompt/prompter.h"

namespace pelta::app {

namespace {

// One kind of special row: its command, the node's field that holds the row number, the question,
// the model's creating method and the table to open. A new kind needs only another entry in
// kSpecialRows, as OpenSpecialRow works from these fields alone.
struct SpecialRow {
    int commandId;
    // A negative value in this field means that the node has no such row; zero and above is a row
    // number.
    std::int32_t model::ElementRecord::*row;
    const char* question; // null: created without asking
    // Returns true when the row was written.
    bool (model::CSchemeModel::*add)(model::ElementRecord*);
    const char* table;
};

const SpecialRow kSpecialRows[] = {
    {command::givenHeadRow, &model::ElementRecord::fixedHeadRow, "Создать узел с заданным напором?",
     &model::CSchemeModel::AddGivenHeadNode, "Узел с заданным напором"},
    {command::makeupRow, &model::ElementRecord::makeupRow, nullptr, &model::CSchemeModel::AddMakeupNode,
     "Узел подпитки"},
    {command::measuredObjectRow, &model::ElementRecord::measuredRow,
     "Создать Объекты с измеряемыми параметрами?", &model::CSchemeModel::AddMeasuredObject,
     "Объекты с измеряемыми параметрами"},
    {command::meterRow, &model::ElementRecord::meterRow, "Создать Прибор учета?",
     &model::CSchemeModel::AddMeterWithBuilding, "Прибор учета тепловой энергии"},
};

} // namespace

// Opens the node's row, creating it first if there is none. Without the editing right even an
// existing row is not opened here. An unknown command id matches no entry and does nothing.
void CPeltaView::OpenSpecialRow(int commandId, model::ElementRecord* node) {
    model::CSchemeModel* own = model();
    if (!CanEdit() || !node || !own)
        return;
    for (const SpecialRow& special : kSpecialRows) {
        if (special.commandId != commandId)
            continue;
        if (node->*special.row < 0) {
            // With a null question, as for make-up, the first test is already true and no box
            // appears. Otherwise only a clear Yes creates the row.
            const bool create =
                !special.question ||
                prompter().messageBox(special.question, "", prompt::Buttons::YesNo, prompt::Icon::Question,
                                      prompt::Answer::No) == prompt::Answer::Yes;
            if (!create)
                return;
            if ((own->*special.add)(node)) {
                markModified();
                Redraw(true);
            }
        }
        // Tested again because the row may have just been created. If meterRow was -1 and the add
        // method set it to 12, the window opens on row 12; if the add failed, the field stays
        // negative and no window opens.
        if (node->*special.row >= 0)
            ShowTableRecordWindow(special.table, node->*special.row);
        return;
    }
}

// Does nothing for a node without a meter row, so the question is asked only when there is
// something to delete.
void CPeltaView::DeleteMeterRow(model::ElementRecord* node) {
    model::CSchemeModel* own = model();
    if (!CanEdit() || !node || !own || node->meterRow < 0)
        return;
    const bool yes =
        prompter().messageBox("Удалить Прибор учета?", "Подтвердить удаление", prompt::Buttons::YesNo,
                              prompt::Icon::Question, prompt::Answer::No) == prompt::Answer::Yes;
    // The selection is cleared before the row goes, and also when the answer is No.
    setCurrentObject(nullptr, nullptr);
    // The row number is read again, since the box and the change of selection came between this
    // and the first test.
    if (yes && node->meterRow >= 0 && own->DeleteHeatMeterRow(node)) {
        markModified();
        Redraw(true);
    }
}

// Inner schemes are not nested, so nothing happens while one is shown, nor for a node of class
// GeneralConsumer. A node that already has a scheme opens it without a question.
void CPeltaView::OpenOrCreateInnerScheme(model::ElementRecord* node) {
    if (!CanEdit() || !node || shownComposite_ || node->nodeClass == model::GeneralConsumer)
        return;
    if (!node->hasInnerScheme &&
        prompter().messageBox("Создать схему ?", "", prompt::Buttons::YesNo, prompt::Icon::Question,
                              prompt::Answer::No) != prompt::Answer::Yes)
        return;
    node->hasInnerScheme = 1;
    // From here on model() is asked for again, because the view now works on the inner scheme.
    // Only a graph without nodes is filled, so rows that exist are not overwritten.
    ShowScheme(node);
    // A scheme that has no rows yet gets the default one of its node.
    if (model::CSchemeModel* inner = model(); inner && inner->graph && inner->graph->nodes().empty() &&
                                              inner->FillEmptyInnerScheme(&*shownComposite_))
        markModified();
    Redraw(true);
}

// The flag on the node is cleared only after the model has deleted the rows. A refusal or a failed
// deletion leaves the node as it was.
void CPeltaView::DeleteInnerScheme(model::ElementRecord* node) {
    model::CSchemeModel* own = model();
    if (!CanEdit() || !node || !own)
        return;
    const std::string question =
        "Вы хотите удалить внутреннюю схему в узле " + node->key.kod + " " + node->key.uzel;
    if (prompter().messageBox(question, "", prompt::Buttons::YesNo, prompt::Icon::Question,
                              prompt::Answer::No) != prompt::Answer::Yes)
        return;
    if (!own->DeleteConnectedObjects(node))
        return;
    node->hasInnerScheme = 0;
    Redraw(true);
    markModified();
}

// Gives a scheme to every three-way valve that lacks one. Of three valves where one already has
// its scheme, two are passed on, and the existing one is not rewritten.
void CPeltaView::CreateMixingNodeSchemes() {
    model::CSchemeModel* own = model();
    model::CNetworkGraph* shown = graph();
    if (!CanEdit() || shownComposite_ || !own || !shown)
        return;
    // These point into the graph's own nodes, so the graph must not be reloaded before the flags
    // are set below.
    std::vector<model::ElementRecord*> valves;
    for (auto& [key, node] : shown->nodes())
        if (node.nodeClass == model::ThreeWayValve && !node.hasInnerScheme)
            valves.push_back(&node);
    if (valves.empty())
        return;
    // One call covers all the valves and gives one answer, so the flags are set for all of them or
    // for none.
    const bool written = own->FillMixingNodeSchemes(valves);
    if (!written)
        return;
    for (model::ElementRecord* node : valves)
        node->hasInnerScheme = 1;
    markModified();
    Redraw(true);
}

// Two models are at work: the inner one writes the rows, while the network's graph supplies the
// node that owns them.
void CPeltaView::RebuildShownInnerScheme() {
    model::CSchemeModel* inner = model();
    model::CSchemeModel* network = document_->model();
    if (!CanEdit() || !shownComposite_ || !inner || !network || !network->graph)
        return;
    // The node as the network holds it now: the copy kept when the scheme was
    // shown may point at links of a network read again since.
    const model::ElementRecord* found = network->graph->FindNode(shownComposite_->key);
    if (!found) {
        tell("Узел " + shownComposite_->key.kod + " " + shownComposite_->key.uzel + " не найден в сети");
        return;
    }
    // A copy by value, so that what RebuildInnerScheme and ShowScheme receive does not hang on a
    // pointer into the network's graph.
    const model::ElementRecord owner = *found;
    const std::string question =
        "Вы хотите удалить внутреннюю схему в узле " + owner.key.kod + " " + owner.key.uzel;
    if (prompter().messageBox(question, "", prompt::Buttons::YesNo, prompt::Icon::Question,
                              prompt::Answer::No) != prompt::Answer::Yes)
        return;
    // On failure the scheme on the screen is not read again and nothing is marked modified.
    if (!inner->RebuildInnerScheme(owner))
        return;
    ShowScheme(&owner); // read again from the rows just written
    markModified();
}

// Takes every three-way valve, whatever its hasInnerScheme says. The question comes before the
// valves are gathered, so a Yes in a network without them changes nothing.
void CPeltaView::DeleteMixingNodeSchemes() {
    model::CSchemeModel* own = model();
    model::CNetworkGraph* shown = graph();
    if (!CanEdit() || shownComposite_ || !own || !shown)
        return;
    if (prompter().messageBox(
            "Удалить внутренние схемы у всех узлов смешения с трехходовым регулирующим органом?", "",
            prompt::Buttons::YesNo, prompt::Icon::Question, prompt::Answer::No) != prompt::Answer::Yes)
        return;
    // Keys are enough for the deletion, so no node pointers are held across it. The flags are
    // cleared in a second pass, after the deletion has succeeded.
    std::vector<model::NodeKey> owners;
    for (auto& [key, node] : shown->nodes())
        if (node.nodeClass == model::ThreeWayValve)
            owners.push_back(node.key);
    if (owners.empty() || !own->DeleteConnectedObjectsOf(owners))
        return;
    for (auto& [key, node] : shown->nodes())
        if (node.nodeClass == model::ThreeWayValve)
            node.hasInnerScheme = 0;
    markModified();
    Redraw(true);
}

} // namespace pelta::app

namespace pelta::app {

// Selects what lies inside the closed polygon, shows it, asks, and lets the model move it into a
// new node. Returns true only if the move was made. The selection stays when the user refuses or
// the model fails.
bool CPeltaView::MoveIntoInnerScheme() {
    model::CSchemeModel* own = model();
    model::CNetworkGraph* shown = graph();
    const dbaccess::MapShape* found = closedPolygon();
    if (!CanEdit() || shownComposite_ || !own || !shown || !found)
        return false;
    // Copied because the tool's shape belongs to the interaction, while the polygon is needed
    // through the redraw, the question and the move.
    const dbaccess::MapShape polygon = *found;
    bool any = false;
    for (auto& [key, node] : shown->nodes()) {
        // A node at exactly (0, 0) counts as not placed and is never taken, even if the polygon
        // covers that point; (0, 5) can be taken. The assignment also replaces any earlier
        // selection of nodes.
        node.selected = (node.position.x != 0.0 || node.position.y != 0.0) &&
                        polygon.Contains(node.position.x, node.position.y);
        any = any || node.selected;
    }
    // A second pass, because a link is marked only if both its ends are selected, and that is
    // known only once every node has been tested. A link crossing the polygon's edge is not marked
    // here.
    for (auto& [key, node] : shown->nodes())
        for (model::LinkRef ref : model::linksOf(&node))
            if (node.selected && ref.other() && ref.other()->selected)
                ref.link->selected = 1;
    invalidateNetworkLayer();
    // Drawn before the question, so the user sees which nodes the answer is about.
    Redraw(true);
    if (!any) {
        tell("Внутри многоугольника нет узлов");
        return false;
    }
    if (prompter().messageBox("Внимание!\nПри выполнении этой операции все выбранные узлы перейдут во внутрь "
                              "узла\nВыполнить операцию?",
                              "", prompt::Buttons::YesNo, prompt::Icon::Question,
                              prompt::Answer::No) != prompt::Answer::Yes)
        return false;
    if (!own->MoveIntoSubnet(polygon))
        return false;
    // The polygon is used up; the network is read again with the new node.
    interaction().shape().RemoveAll();
    // The tool and its polygon are dropped only after a successful move, so after a refusal the
    // same polygon can be used again.
    cancelTool();
    reloadNetwork();
    markModified();
    return true;
}

} // namespace pelta::app
