// The scheme view's node searches, the marks of negative head differences
// and the travel time along the chosen direction.

#include "app/gui/dialogs/choicedialog.h"
#include "app/gui/schemeview/peltaview.h"
#include "app/shell/schemesearches.h"
#include "dbaccess/dbfile.h"
#include "model/networkgraph.h"
#include "model/schememodel.h"
#include "platform/prompt/prompter.h"

namespace pelta::app {

namespace {

namespace c = command;

// QString::fromStdString reads the bytes as UTF-8, so the model's texts must be in that encoding.
QString qs(const std::string& text) {
    return QString::fromStdString(text);
}

// Each line is made by nodeChoiceItem, and runSearchCommand takes the key back out of it with
// nodeKeyOfChoiceItem. The two formats must change together. The pointers must not be null.
QStringList nodeItems(const std::vector<model::ElementRecord*>& nodes) {
    QStringList items;
    for (const model::ElementRecord* node : nodes)
        items << qs(nodeChoiceItem(node->key));
    return items;
}

} // namespace

// A new search command must be listed here and given a case in runSearchCommand. The ids listed
// here without a case there, the highlight ones and the two direction ones, go on to
// runHighlightCommand.
bool CPeltaView::isSearchCommand(int commandId) {
    switch (commandId) {
    case c::switchedOffConsumers:
    case c::switchedOffConsumers2:
    case c::negativeHeads:
    case c::innerSchemeNodes:
    case c::flowTime:
    case c::groundZeroNodes:
    case c::winccObjects:
    case c::opcObjects:
    case c::unfinishedNodes:
    case c::findBuilding:
    case c::addressPage:
    case c::highlightScheme:
    case c::highlightSystemObject:
    case c::highlightTrunk:
    case c::highlightDistribution:
    case c::highlightDistrict:
    case c::highlightSource:
    case c::highlightOwner:
    case c::saveDirection:
    case c::chooseDirection:
        return true;
    default:
        return false;
    }
}

bool CPeltaView::searchCommandEnabled(int commandId, QString* reason) const {
    // Always returns false, so it can end a return statement or stand on the right of an || there.
    auto refuse = [reason](const char* why) {
        if (reason)
            *reason = QString::fromUtf8(why);
        return false;
    };
    const model::CNetworkGraph* shown = graph();
    if (!shown)
        return refuse("схема не загружена");
    switch (commandId) {
    case c::flowTime:
        // The refusal is evaluated only when pathRecords is empty, so no reason is written for a
        // route that exists.
        return !shown->pathRecords.empty() || refuse("направление не выбрано");
    case c::addressPage:
        return true;
    default:
        // Every other id ends here, the plain node searches included, so highlightCommandEnabled
        // also decides on those.
        return highlightCommandEnabled(commandId, reason);
    }
}

// Returns the dialog's code, index and text together; callers take code 1 as accepted. A chooser
// that has been set replaces the dialog, and its answer is passed on unchanged.
CPeltaView::Choice CPeltaView::chooseItem(int templateId, const QString& caption, const QStringList& items) {
    if (itemChooser_)
        return itemChooser_(templateId, caption, items);
    ChoiceDialog dialog(this, templateId, caption);
    for (const QString& item : items)
        dialog.addItem(item);
    Choice choice;
    choice.code = dialog.exec();
    choice.index = dialog.chosenIndex();
    choice.text = dialog.chosenText();
    // The whole line of the item chosen, not what the filter held.
    if (choice.index >= 0 && choice.index < items.size())
        choice.text = items[choice.index];
    return choice;
}

void CPeltaView::runSearchCommand(int commandId) {
    model::CNetworkGraph* shown = graph();
    if (!shown)
        return;
    auto inform = [this](const std::string& text) {
        prompter().messageBox(text, "", prompt::Buttons::Ok, prompt::Icon::Information, prompt::Answer::Ok);
    };
    // A node chooser over `nodes`; the node chosen by its key, or null.
    auto chooseNode = [&](const QString& caption, const std::vector<model::ElementRecord*>& nodes,
                          const char* none) -> model::ElementRecord* {
        // A null text means that an empty list is not reported: the chooser then opens with no
        // lines, as in the innerSchemeNodes search.
        if (nodes.empty() && none) {
            inform(none);
            return nullptr;
        }
        const Choice choice = chooseItem(ChoiceDialog::Filtered, caption, nodeItems(nodes));
        // Both a cancelled dialog and an accepted one without text give null, and the callers then
        // leave the view where it is.
        if (choice.code != 1 || choice.text.isEmpty())
            return nullptr;
        // The node is found again from the text of the line, not from its index, so the text must
        // be a whole line made by nodeItems.
        const auto [kod, uzel] = nodeKeyOfChoiceItem(choice.text.toStdString());
        return findNodeOfAnyKind(*shown, kod, uzel);
    };
    const QString chooseANode = QStringLiteral("Выберите узел");
    switch (commandId) {
    case c::switchedOffConsumers:
    case c::switchedOffConsumers2:
        if (model::ElementRecord* node =
                chooseNode(QStringLiteral("Выберите отключенный потребитель"), switchedOffConsumers(*shown),
                           "Нет отключенных потребителей"))
            showNodeCurrent(node);
        break;
    case c::negativeHeads:
        markNegativeHeadDifferences(*shown);
        Redraw(true);
        break;
    case c::innerSchemeNodes:
        if (model::ElementRecord* node = chooseNode(chooseANode, innerSchemeNodes(*shown), nullptr))
            ensurePointVisible(node->position.x, node->position.y);
        // Redraws even when no node was chosen.
        Redraw(true);
        break;
    case c::winccObjects:
        if (model::ElementRecord* node = chooseNode(chooseANode, measuredObjectNodes(*shown),
                                                    "Нет объектов с измеряемыми параметрами"))
            ensurePointVisible(node->position.x, node->position.y);
        Redraw(true);
        break;
    case c::unfinishedNodes:
        if (model::ElementRecord* node =
                chooseNode(chooseANode, unfinishedNodes(*shown), "Все узлы отрисованы"))
            ensurePointVisible(node->position.x, node->position.y);
        break;
    // These lines are kod, a space and uzel, not the format of nodeChoiceItem, so the answer is
    // taken by index. Line i must stay the line of nodes[i].
    case c::opcObjects: {
        const std::vector<model::ElementRecord*> nodes = opcTaggedNodes(*shown);
        if (nodes.empty()) {
            inform("Нет узлов");
            break;
        }
        QStringList items;
        for (const model::ElementRecord* node : nodes)
            items << qs(node->key.kod + " " + node->key.uzel);
        const Choice choice =
            chooseItem(ChoiceDialog::Filtered, QStringLiteral("Поиск узла по имени"), items);
        // The index is checked at both ends before the cast, because a negative one would turn
        // into a huge size_t.
        if (choice.code == 1 && choice.index >= 0 && choice.index < static_cast<int>(nodes.size()))
            showNodeCurrent(nodes[static_cast<std::size_t>(choice.index)]);
        break;
    }
    // The lines come from the scheme database and not from the graph, limited by the inner scheme
    // shown, if any. A missing database leaves the list empty and gives the same message as a
    // search that finds nothing.
    case c::groundZeroNodes: {
        dao::Database* database = schemeDatabase();
        std::vector<std::string> lines;
        if (database)
            lines = groundZeroItems(*database, shownComposite());
        if (lines.empty()) {
            inform("Нет узлов с нулевой геодезической отметкой");
            break;
        }
        QStringList items;
        for (const std::string& line : lines)
            items << qs(line);
        const Choice choice = chooseItem(ChoiceDialog::Filtered, chooseANode, items);
        if (choice.code != 1 || choice.text.isEmpty())
            break;
        // The lines of groundZeroItems must have the form that nodeKeyOfChoiceItem reads.
        const auto [kod, uzel] = nodeKeyOfChoiceItem(choice.text.toStdString());
        // The text yields only kod and uzel, so the key is completed with the common pipe and the
        // search accepts any pipe. A row whose node is not in the shown graph moves nothing.
        if (model::ElementRecord* node =
                shown->FindNodeAnyPipe(model::makeNodeKey(kod, uzel, model::kCommonPipe)))
            ensurePointVisible(node->position.x, node->position.y);
        break;
    }
    case c::flowTime: {
        // The keys are copied in the order of pathRecords, which is the order of the route handed
        // to routeFlowTimes.
        std::vector<model::NodeKey> route;
        for (const model::ElementRecord& record : shown->pathRecords)
            route.push_back(record.key);
        const std::optional<FlowTimes> times = routeFlowTimes(*shown, route);
        // An empty result means that no times could be found for the route, and the user is told
        // that none is chosen.
        inform(times ? flowTimeMessage(*times) : "Маршрут не выбран");
        break;
    }
    case c::findBuilding:
        OnFindBuilding();
        break;
    case c::addressPage:
        OnAddressSearch();
        break;
    default:
        // Takes the listed commands that have no case above.
        runHighlightCommand(commandId);
        break;
    }
}

} // namespace pelta::app
