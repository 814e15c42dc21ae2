// The scheme view in the registry work place: the registry rows of the
// current node (enter, change of kind, removal, card), the defining nodes of
// trunk lines and sections, the neighbours and the registry pages of a node,
// pipelines between chambers, the nodes of distribution networks and the
// customer accounts of a chamber. Every write needs the registry right.

#include <QCursor>
#include <QFileInfo>
#include <QMenu>
#include <QPointer>

#include "app/gui/exports/exportcommands.h"
#include "app/gui/frame/schemeregistryservices.h"
#include "app/gui/schemeview/peltaview.h"
#include "app/gui/schemeview/peltaviewcontextmenu.h"
#include "app/gui/schemeview/schemedocument.h"
#include "dbaccess/dbfile.h"
#include "exchange/selectionexport.h"
#include "model/networkgraph.h"
#include "model/networktables.h"
#include "model/schememodel.h"
#include "model/sectionlink.h"
#include "operation/chamberpipelines.h"
#include "operation/networkregistry.h"
#include "operation/nodegeobase.h"
#include "operation/noderegistry.h"
#include "operation/schemeregistry.h"
#include "platform/dao/daoexception.h"
#include "platform/dao/database.h"
#include "platform/fs/folders.h"
#include "platform/prompt/prompter.h"
#include "platform/text/numtext.h"
#include "view/tools/schemetools.h"
#include "view/tools/toolids.h"

namespace pelta::app {

namespace mc = menucommand;
namespace tool = view::tool;
using operation::RegistryTarget;

namespace {

// The neighbour commands take ids 15503 to 15603, both included, so 101 neighbours can be
// addressed. runRegistryCommand asks neighbourNodes for at most that number and uses id minus
// kFirstNeighbour as the index.
constexpr int kNeighbourLast = 15603;
constexpr int kFirstNeighbour = 15503;
constexpr double kNetworkReach = 10.0; // metres between a network's node and its connection node

// The kind of a node doubles as the name of its registry table. Callers first make sure geoKind is
// not negative, since a negative value means the node is not registered.
std::string kindTable(const model::ElementRecord& node) {
    return std::string(model::nodeKindName(node.geoKind));
}

// A registry row is found by the pair kod and uzel. Both go in through value(), while the table
// name becomes part of the SQL text and so has to come from kindTable, not from input.
dao::SqlText rowOfNode(const std::string& table, const model::ElementRecord& node) {
    dao::SqlText sql;
    sql.sql("SELECT * FROM [" + table + "] WHERE kod=")
        .value(node.key.kod)
        .sql(" AND uzel=")
        .value(node.key.uzel);
    return sql;
}

// The click of a registry pick tool: on a node of the shown graph, the view's operation.
class RegistryNodeTool : public view::Tool {
public:
    RegistryNodeTool(CPeltaView& view, void (CPeltaView::*operation)(model::ElementRecord*))
        : view_(view), operation_(operation) {}
    bool press(view::SchemeTools& tools, const dbaccess::MapPoint&) override {
        // A hit counts just when it lies in the shown graph. With no node there the press returns
        // false and the current node stays as it was.
        model::ElementRecord* node = tools.hitInShown() ? tools.hit().node : nullptr;
        if (!node)
            return false;
        // The node becomes current before the operation runs, so whatever reads currentNode_
        // during it, such as the command states, sees the clicked node.
        view_.SetCurrentNode(node);
        (view_.*operation_)(node);
        return true;
    }

private:
    CPeltaView& view_;
    void (CPeltaView::*operation_)(model::ElementRecord*);
};

// 12807: a node not yet registered becomes current and gets the kind menu.
class EnterNodeTool : public view::Tool {
public:
    explicit EnterNodeTool(CPeltaView& view) : view_(view) {}
    bool press(view::SchemeTools& tools, const dbaccess::MapPoint&) override {
        model::ElementRecord* node = tools.hitInShown() ? tools.hit().node : nullptr;
        // A geoKind of zero or more marks a node that already has a registry row. Such a node is
        // refused here, as its kind is altered by the change command, not by entering it again.
        if (!node || node->geoKind >= 0)
            return false;
        view_.SetCurrentNode(node);
        // Going through runRegistryCommand rather than opening the menu directly keeps the check
        // of the registry right, because the tool itself makes none.
        view_.runRegistryCommand(mc::registrySetNode);
        return true;
    }

private:
    CPeltaView& view_;
};

} // namespace

bool CPeltaView::isRegistryCommand(int id) {
    // The two kind ranges leave out their base: the id is base plus kind, so the first kind is 1
    // and the base itself is no command. The neighbour range does include its first id, as its
    // index starts at 0.
    return id == mc::registrySetNode || id == mc::registryRemoveNode ||
           (id > operation::kEnterKindBase && id <= operation::kEnterKindLast) ||
           id == mc::registryProperties || id == mc::registryDefiningNode ||
           (id >= kFirstNeighbour && id <= kNeighbourLast) || id == mc::registryPipelineOfLink ||
           id == mc::registryPipelineEnd || id == mc::registryPickAcross ||
           id == mc::registryConnectionNode || id == mc::registryLastNode ||
           id == mc::registryGoToConnection || id == mc::registrySelectNetwork ||
           id == mc::registrySelectNetwork2 || id == mc::registryChangeType ||
           (id > operation::kChangeKindBase && id <= operation::kChangeKindLast) ||
           id == mc::registrySupplyPipeline || id == mc::registryReturnPipeline ||
           id == mc::registrySelectTrunk || id == mc::registrySelectTrunkSection;
}

// The pick state is created on first use and then kept, so nodes picked by one tool or command are
// still there for the next.
operation::RegistryPickState& CPeltaView::registryPick() {
    if (!registryPick_)
        registryPick_ = std::make_shared<operation::RegistryPickState>();
    return *registryPick_;
}

// A const caller can't create the state, so until the other overload has run it gets one shared,
// default-filled object. That object is static, which keeps the returned reference valid.
const operation::RegistryPickState& CPeltaView::registryPick() const {
    static const operation::RegistryPickState none;
    return registryPick_ ? *registryPick_ : none;
}

// Made on first request and kept for later calls. This creation is why the method is not const,
// and why registryCommandEnabled has to cast constness away to reach it.
SchemeRegistryServices& CPeltaView::registryServices() {
    if (!registryServices_)
        registryServices_ = makeFrameRegistryServices(*this);
    return *registryServices_;
}

// The pick tools call the operations directly and so bypass registryCommandEnabled. The writing
// operations therefore ask this themselves, and a new one must do the same.
bool CPeltaView::registryWriteAllowed() const {
    return CanEditInRegistry();
}

void CPeltaView::registerRegistryTools() {
    // Called for its effect: the pick state exists from here on, so the const overload returns the
    // real state and not the empty default.
    registryPick();
    tools_->registerTool(tool::registryNode, std::make_unique<EnterNodeTool>(*this));
    tools_->registerTool(tool::registryRemove,
                         std::make_unique<RegistryNodeTool>(*this, &CPeltaView::RemoveFromHeatSystem));
    tools_->registerTool(tool::pipeline,
                         std::make_unique<RegistryNodeTool>(*this, &CPeltaView::SetPipelineEndNode));
    tools_->registerTool(tool::trunkLineNodes,
                         std::make_unique<RegistryNodeTool>(*this, &CPeltaView::SetTrunkLineDefiningNodes));
    tools_->registerTool(tool::distributionNode,
                         std::make_unique<RegistryNodeTool>(*this, &CPeltaView::SetDistribNetConnectionNode));
    tools_->registerTool(tool::distributionNode2,
                         std::make_unique<RegistryNodeTool>(*this, &CPeltaView::SetDistribNetLastNode));
}

void CPeltaView::beginRegistryPick(int toolId) {
    // Defining nodes are collected over several clicks. Starting the tool again begins a new set,
    // while starting one of the other pick tools leaves the collected nodes alone.
    if (toolId == tool::trunkLineNodes)
        registryPick().definingNodes.clear();
    tools_->OnToolCommand(toolId);
    SetToolCursor(toolId);
    emit commandStatesChanged();
}

operation::GeobaseLookup CPeltaView::geobaseLookup() {
    // Without a map the lookup is built on a null address map.
    return operation::geobaseLookupOn(map_ ? map_->addressMap() : nullptr);
}

bool CPeltaView::registryCommandEnabled(int id, QString* reason) const {
    // Stores the reason if the caller wants one and returns false, so a refusal can be written as
    // a single return. Callers that need just the state of a command pass null.
    auto refuse = [reason](const char* why) {
        if (reason)
            *reason = QString::fromUtf8(why);
        return false;
    };
    // The three link commands work on the current section, so they are settled before the test for
    // a current node. The right is not tested for them here: ShowPipeline can show a card without
    // it and asks before it writes.
    const bool link = id == mc::registrySupplyPipeline || id == mc::registryReturnPipeline ||
                      id == mc::registryPipelineOfLink;
    if (link)
        return currentLink_ != nullptr || refuse("не выбран участок");
    if (!currentNode_)
        return refuse("не выбран узел");
    // registryPipelineEnd and registryPickAcross are not in this list, because they change the
    // pick state and the selection but no registry table.
    const bool writes =
        id == mc::registrySetNode || id == mc::registryRemoveNode || id == mc::registryChangeType ||
        (id > operation::kEnterKindBase && id <= operation::kEnterKindLast) ||
        (id > operation::kChangeKindBase && id <= operation::kChangeKindLast) ||
        id == mc::registryDefiningNode || id == mc::registryConnectionNode || id == mc::registryLastNode;
    if (writes && !CanEditInRegistry())
        return refuse("нет права изменять реестр в этом режиме");
    if (id == mc::registrySelectNetwork || id == mc::registrySelectNetwork2) {
        QString why;
        // The two network commands also need the distribution page. The services word that refusal
        // themselves, so their text is passed on in place of one of the texts here.
        if (!const_cast<CPeltaView*>(this)->registryServices().distributionPageExists(&why)) {
            if (reason)
                *reason = why;
            return false;
        }
    }
    return true;
}

void CPeltaView::runRegistryCommand(int id) {
    QString reason;
    // Tested again at run time, since commands also arrive from tools and from the kind menu,
    // where no disabled menu item has held them back.
    if (!registryCommandEnabled(id, &reason)) {
        if (!reason.isEmpty())
            message(reason);
        return;
    }
    // This can be null for the three link commands, which pass the check above without a current
    // node. Their cases use currentLink_ and must not touch node.
    model::ElementRecord* node = currentNode_;
    // Both commands show the same kind menu, and the base decides what the chosen id means. Kind 3
    // comes back as base plus 3, and the subtraction below turns it into 3 again for
    // SetRegistryKind or ChangeRegistryKind.
    if (id == mc::registrySetNode || id == mc::registryChangeType)
        return popupKindMenu(id == mc::registrySetNode ? operation::kEnterKindBase
                                                       : operation::kChangeKindBase);
    if (id > operation::kEnterKindBase && id <= operation::kEnterKindLast)
        return SetRegistryKind(id - operation::kEnterKindBase);
    if (id > operation::kChangeKindBase && id <= operation::kChangeKindLast)
        return ChangeRegistryKind(id - operation::kChangeKindBase);
    if (id >= kFirstNeighbour && id <= kNeighbourLast) {
        // The list is built afresh and may be shorter than when the menu was shown, so the index
        // is tested before use. Id 15505 gives index 2, which needs at least three neighbours.
        const auto neighbours = neighbourNodes(*node, kNeighbourLast - kFirstNeighbour + 1);
        const std::size_t index = static_cast<std::size_t>(id - kFirstNeighbour);
        if (index < neighbours.size())
            ensurePointVisible(neighbours[index]->position.x, neighbours[index]->position.y);
        return;
    }
    SchemeRegistryServices& services = registryServices();
    switch (id) {
    case mc::registryRemoveNode:
        return RemoveFromHeatSystem(node);
    case mc::registryProperties:
        return ShowCustomerAccounts(node);
    case mc::registryDefiningNode:
        return SetTrunkLineDefiningNodes(node);
    case mc::registryPipelineEnd:
        return SetPipelineEndNode(node);
    case mc::registryConnectionNode:
        return SetDistribNetConnectionNode(node);
    case mc::registryLastNode:
        return SetDistribNetLastNode(node);
    case mc::registryPickAcross:
        return PickNodeAcrossSchemes(node);
    case mc::registrySupplyPipeline:
        // The pipe is told by a Cyrillic letter: U'П' for supply and U'О' for return. ShowPipeline
        // passes the same letters on when it creates the two rows.
        return ShowPipeline(currentLink_, U'П');
    case mc::registryReturnPipeline:
        return ShowPipeline(currentLink_, U'О');
    case mc::registryPipelineOfLink:
        return ShowPipelineOfLink(currentLink_);
    case mc::registryGoToConnection: {
        // The step goes from one graph to another by position: first the nearest node with a row
        // in the node's own graph, then the node of the shown graph at that place. The tolerance
        // follows the zoom, so doubling scale() doubles the reach.
        model::ElementRecord* withRow = node->graph ? node->graph->FindNearestWithRow(node) : nullptr;
        model::ElementRecord* target =
            withRow && graph()
                ? graph()->NearestNode(withRow->position.x, withRow->position.y,
                                       view::kHitPixels * scale() / transform().resolutionFactor())
                : nullptr;
        if (target)
            ensurePointVisible(target->position.x, target->position.y);
        return;
    }
    case mc::registrySelectNetwork:
    case mc::registrySelectNetwork2:
        // The two commands differ just in the flag passed here. The view is redrawn after a
        // failure too.
        if (!services.showDistributionNetwork(*node, id == mc::registrySelectNetwork2, &reason))
            message(reason);
        Redraw(true);
        return;
    case mc::registrySelectTrunk:
        if (const operation::TrunkRegistryEntry* line = services.trunkLineOf(*node))
            services.showTrunkLine(*line);
        else
            tools_->tell("Узел не принадлежит никакой магистрали");
        invalidateNetworkLayer();
        Redraw(true);
        return;
    case mc::registrySelectTrunkSection: {
        const operation::TrunkRegistryEntry* section = services.trunkSectionOf(*node);
        // A node without a section of its own can still lie on a trunk line. The key of that line
        // is then tried as a section number, and the message appears when this finds nothing
        // either.
        if (!section)
            if (const operation::TrunkRegistryEntry* line = services.trunkLineOf(*node))
                section = services.trunkSectionByNumber(line->key);
        if (section)
            services.showTrunkSection(*section);
        else
            tools_->tell("Узел не принадлежит никакому участку МС");
        invalidateNetworkLayer();
        Redraw(true);
        return;
    }
    default:
        return;
    }
}

int CPeltaView::popupRegistryMenu(const std::vector<ContextMenuItem>& items) {
    // A chooser, when set, answers in place of the menu: no QMenu is built and contextMenuShown is
    // not emitted. It has to follow the same rule, an item id or 0 for no choice.
    if (popupChooser_)
        return popupChooser_(items);
    QMenu menu(this);
    menu.setObjectName(QStringLiteral("registryPopupMenu"));
    for (const ContextMenuItem& item : items) {
        QAction* action = menu.addAction(item.text);
        action->setData(item.id);
    }
    // Emitted before exec(), which blocks until the menu closes. A listener could not reach the
    // open menu any later.
    emit contextMenuShown(&menu);
    QAction* chosen = menu.exec(QCursor::pos());
    // A dismissed menu gives 0, which popupKindMenu takes as nothing to run.
    return chosen ? chosen->data().toInt() : 0;
}

void CPeltaView::popupKindMenu(int base) {
    std::vector<ContextMenuItem> items;
    for (const operation::KindMenuItem& kind : operation::registryKindMenu(base)) {
        ContextMenuItem item;
        item.id = kind.id;
        item.text = QString::fromStdString(kind.text);
        items.push_back(item);
    }
    // The choice goes back through runRegistryCommand, so the right is checked once more before
    // SetRegistryKind or ChangeRegistryKind starts.
    if (const int chosen = popupRegistryMenu(items))
        runRegistryCommand(chosen);
}

void CPeltaView::RefreshRegistryPages() {
    // The pick mode is put back after the refresh, so rebuilding the pages can't change which
    // target the user is picking for.
    const operation::RegistryTarget mode = registryPick().mode;
    registryServices().refreshPages();
    registryPick().mode = mode;
}

// Registry nodes ----------------------------------------------------------------------

void CPeltaView::SetRegistryKind(int kind) {
    model::ElementRecord* node = currentNode_;
    if (!node || !registryWriteAllowed())
        return;
    SchemeRegistryServices& services = registryServices();
    const operation::TrunkRegistryEntry* line = nullptr;
    const operation::TrunkRegistryEntry* section = nullptr;
    const operation::DistributionSectionEntry* network = nullptr;
    // The graph's flag marks a distribution network. Such a node is looked up among the networks,
    // any other among trunk lines and sections, so network is never set together with line or
    // section.
    if (node->graph && node->graph->GetFlag()) {
        // The networks are read again before the lookup, so that the entry found reflects the
        // tables as they stand now.
        services.reloadDistributionNetworks();
        network = services.distributionNetworkOf(*node->graph, *node);
    } else {
        line = services.trunkLineOf(*node);
        section = services.trunkSectionOf(*node);
    }
    if (model()) {
        model()->graph->ClearMarksAll();
    }
    // The section is optional, but a trunk node needs its line and a distribution node its
    // network. The marks were cleared above, so the view is redrawn even though nothing is
    // written.
    if (!line && !network) {
        tools_->tell("Узел не принадлежит никакой магистрали.");
        Redraw(true);
        return;
    }
    const operation::NodeWriteResult written = operation::writeNodeRegistryRecords(
        services.psPath(), {node}, kind, line, section, network, true, geobaseLookup());
    // Leaves before the card and the refresh. The writer's own text is preferred, and the general
    // one stands in when it gave none.
    if (written.status != operation::NodeWrite::Written) {
        tools_->tell(written.problem.empty() ? "Узел не записан в реестр" : written.problem);
        return;
    }
    // The card reads the row from the database, so it comes after the write. showRegistryCard does
    // nothing while geoKind is negative, so it relies on the node having its kind by now.
    showRegistryCard(node);
    RefreshRegistryPages();
    invalidateNetworkLayer();
    Redraw(true);
}

void CPeltaView::ChangeRegistryKind(int kind) {
    model::ElementRecord* node = currentNode_;
    // The reverse of EnterNodeTool's condition: just a node that already has a kind can change it.
    // The right is tested before the question, so a user without it is not asked in vain.
    if (!node || node->geoKind < 0 || !registryWriteAllowed())
        return;
    if (!tools_->ask("Изменить тип объекта?"))
        return;
    const operation::RegistryResult result =
        operation::changeRegistryKind(registryServices().psPath(), *node, kind);
    if (!result.ok()) {
        tools_->tell(result.problem);
        return;
    }
    showRegistryCard(node);
    RefreshRegistryPages();
    invalidateNetworkLayer();
    Redraw(true);
}

void CPeltaView::RemoveFromHeatSystem(model::ElementRecord* node) {
    if (!node || node->geoKind < 0 || !registryWriteAllowed())
        return;
    if (!tools_->ask("Удалить из ТС?"))
        return;
    const operation::RegistryResult result =
        operation::removeRegistryNode(registryServices().psPath(), *node);
    // A failure is reported without leaving, so the layer, the view and the pages are brought up
    // to date in both cases.
    if (!result.ok())
        tools_->tell(result.problem);
    invalidateNetworkLayer();
    Redraw(true);
    RefreshRegistryPages();
}

// Returns the code the card closed with. Code 2 is also the answer when there is no registered
// node to show, and callers treat it as nothing changed.
int CPeltaView::showRegistryCard(model::ElementRecord* node) {
    if (!node || node->geoKind < 0)
        return 2;
    SchemeRegistryServices& services = registryServices();
    const std::string table = kindTable(*node);
    const int code = services.showCard(services.psPath(), table, rowOfNode(table, *node), table + " ПС");
    // After any code but 2 the row may hold a new name. It is read back so that the node in memory
    // matches the table; if no name is found, the old one stays.
    if (code != 2)
        if (std::optional<std::string> name = operation::registryRowName(services.psPath(), *node))
            node->name = *name;
    return code;
}

void CPeltaView::ShowCustomerAccounts(model::ElementRecord* node) {
    if (!node)
        return;
    const int code = showRegistryCard(node);
    // Code 2005 is not 2 either, so the pages and the layer are refreshed first and the accounts
    // are opened afterwards.
    if (code != 2) {
        RefreshRegistryPages();
        invalidateNetworkLayer();
        Redraw(true);
    }
    if (code != 2005)
        return;
    const std::optional<std::string> pattern =
        operation::customerAccountsPattern(node->key.kod, node->key.uzel);
    if (!pattern) {
        tools_->tell("Данные не найдены");
        return;
    }
    SchemeRegistryServices& services = registryServices();
    const std::string accounts = services.accountsPath();
    dao::SqlText query;
    const std::string text = operation::customerAccountsQuery();
    // The last character of the query text is cut off and the pattern is bound in its place: a
    // text of 80 characters gives its first 79. The query must therefore keep its one-character
    // place for the pattern at the very end.
    query.sql(text.substr(0, text.size() - 1)).value(*pattern);
    // An empty path is caught before showTable is tried, and both failures lead to the same
    // message.
    if (accounts.empty() || !services.showTable(accounts, "Таблица1", query))
        tools_->tell("Таблица лицевых счетов \"PS2.mdb\" не открывается");
}

void CPeltaView::OpenTableForNode(model::ElementRecord* node) {
    if (!node || node->geoKind < 0 || !graph())
        return;
    // The clicked node's kind picks the table for the whole query. Selected nodes of other kinds
    // are asked for in that table as well and add a row just where their key occurs there.
    const std::string table = kindTable(*node);
    // The selected nodes' rows: one bound pair per node.
    dao::SqlText selected;
    selected.sql("SELECT * FROM [" + table + "] WHERE ");
    bool any = false;
    for (const auto& [key, other] : graph()->nodes()) {
        // The clicked node is taken even when it is not selected. It has to belong to the shown
        // graph, as its pair is what ensures that WHERE has a condition when nothing is selected.
        if (!other.selected && &other != node)
            continue;
        // OR goes before each pair but the first, so two nodes give (kod=.. AND uzel=..) OR
        // (kod=.. AND uzel=..).
        selected.sql(any ? " OR " : "")
            .sql("(kod=")
            .value(other.key.kod)
            .sql(" AND uzel=")
            .value(other.key.uzel)
            .sql(")");
        any = true;
    }
    registryServices().showTable(registryServices().psPath(), table, selected);
}

// Defining nodes ------------------------------------------------------------------------

void CPeltaView::SetTrunkLineDefiningNodes(model::ElementRecord* node) {
    if (!node || !registryWriteAllowed())
        return;
    operation::RegistryPickState& pick = registryPick();
    const std::size_t before = pick.definingNodes.size();
    const bool full = before >= static_cast<std::size_t>(operation::kMaxDefiningNodes);
    // Copied before the call, because addDefiningNode is handed the list and may change it. A
    // refusal then centres the view on the first defining node held before the click.
    const model::ElementRecord first = full ? pick.definingNodes.front() : model::ElementRecord{};
    const operation::DefiningStep step =
        operation::addDefiningNode(pick, *node, registryServices().psPath(), tools_->host().toolPrompter());
    if (step == operation::DefiningStep::Refused) {
        ensurePointVisible(first.position.x, first.position.y);
        return;
    }
    // Both results end a round of picking, so the pages are brought up to date whether or not the
    // write succeeded. Other steps leave the pages as they are.
    if (step == operation::DefiningStep::Written || step == operation::DefiningStep::NotWritten) {
        viewport()->update();
        RefreshRegistryPages();
    }
}

// Pipelines between chambers -------------------------------------------------------------

bool CPeltaView::pipelineJoinsChambers(model::SectionLink& link) {
    model::CNetworkGraph* shown = graph();
    if (!shown)
        return false;
    // The walk marks what it passes; the selection stays as it was.
    std::vector<model::MarkFlag*> marks;
    std::vector<std::uint8_t> saved;
    for (auto& [key, node] : shown->nodes()) {
        marks.push_back(&node.selected);
        // A link is listed at both of its nodes. Taking it just at end 0 saves its mark once.
        for (model::LinkRef ref : model::linksOf(&node))
            if (ref.end == 0)
                marks.push_back(&ref.link->selected);
    }
    // The saved values run parallel to the pointers: saved[i] belongs to marks[i]. The graph must
    // not gain or lose nodes or links until the loop below has put them back.
    for (const model::MarkFlag* mark : marks)
        saved.push_back(*mark);
    const operation::ChamberPair pair = operation::chambersOfLink(link);
    // Restored before the first return that follows the walk, so the selection survives whatever
    // the answer is.
    for (std::size_t i = 0; i < marks.size(); ++i)
        *marks[i] = saved[i];
    if (!operation::isRegisteredChamber(pair.first) || !operation::isRegisteredChamber(pair.second))
        return false;
    std::string problem;
    std::unique_ptr<dao::Database> ps = operation::openPsDatabase(registryServices().psPath(), problem);
    try {
        // The order matters: no database gives false at once, and the table is tested before it is
        // queried. A database error also counts as no pipeline, since the caller wants just yes or
        // no.
        return ps && ps->tableExists(operation::kPipelineTable) &&
               operation::pipelineExists(*ps, *pair.first, *pair.second);
    } catch (const dao::DaoException&) {
        return false;
    }
}

void CPeltaView::ShowPipeline(model::SectionLink* link, char32_t pipe) {
    model::CNetworkGraph* shown = graph();
    if (!link || !shown)
        return;
    // Unlike pipelineJoinsChambers, this clears the old selection and keeps the marks of the walk,
    // which become what the user sees.
    shown->ClearMarksAll();
    const operation::ChamberPair pair = operation::chambersOfLink(*link);
    invalidateNetworkLayer();
    if (!pair.first || !pair.second) {
        Redraw(true);
        tools_->tell("Ошибка");
        return;
    }
    // Stops at the first chamber without a registry row and moves the view to it, so that the user
    // can register it. With both missing, the second turns up on the next try.
    for (model::ElementRecord* chamber : {pair.first, pair.second})
        if (!operation::isRegisteredChamber(chamber)) {
            Redraw(true);
            tools_->tell("На трубопроводе не установлены начальный/конечный узлы. Установите.");
            ensurePointVisible(chamber->position.x, chamber->position.y);
            return;
        }
    SchemeRegistryServices& services = registryServices();
    std::string problem;
    std::unique_ptr<dao::Database> ps = operation::openPsDatabase(services.psPath(), problem);
    if (!ps) {
        Redraw(true);
        tools_->tell(problem);
        return;
    }
    const std::string& a = pair.first->name;
    const std::string& b = pair.second->name;
    try {
        // A pipeline that exists skips the question and the right, so its card can be seen without
        // permission to write.
        if (!operation::pipelineExists(*ps, *pair.first, *pair.second)) {
            if (!tools_->ask(
                    text::formatC("Трубопровод между %s и %s не существует. Создать?", a.c_str(), b.c_str())))
                return;
            if (!registryWriteAllowed()) {
                tools_->tell("Нет права изменять реестр в этом режиме");
                return;
            }
            // Supply and return rows go in under one transaction. If the second insert throws,
            // commit() is not reached, so a pipeline is not left with one pipe.
            dao::DatabaseTransaction transaction(*ps);
            for (char32_t each : {U'П', U'О'})
                operation::insertPipeline(*ps, *pair.first, *pair.second, each,
                                          operation::measurePipeline(*shown, pair.first, pair.second, each));
            transaction.commit();
        }
        // The result is not used here. The loop above measured the return pipe last, so this
        // measures the requested one again before the redraw and the count of fittings.
        operation::measurePipeline(*shown, pair.first, pair.second, pipe);
        invalidateNetworkLayer();
        Redraw(true);
        if (registryWriteAllowed()) {
            // The fittings of the geobase layers on the selected sections.
            operation::PipelineFittings fittings{};
            if (SchemeMapEditor* editor = menuState().editor)
                for (std::size_t i = 0; i < fittings.size(); ++i) {
                    std::vector<operation::FittingObject> objects;
                    // The position ties counters to layers: fittings[i] is counted from the
                    // objects of fittingLayers()[i]. Objects whose shape can't be read are left
                    // out.
                    const std::string layer = operation::fittingLayers()[i];
                    for (std::int32_t id : editor->objectIds(layer))
                        if (auto shape = editor->readShape({layer, id, 0, false}))
                            objects.push_back({*shape, {}});
                    fittings[i] = operation::countFittings(*shown, objects);
                }
            dao::DatabaseTransaction transaction(*ps);
            operation::writePipelineCounters(*ps, a, b, fittings);
            transaction.commit();
        }
    } catch (const dao::DaoException& error) {
        tools_->tell("Трубопровод: " + error.description());
        return;
    }
    // This connection is closed before the card opens, as the card gets the path of the same
    // database and not this object.
    ps.reset();
    dao::SqlText card;
    // The row may be stored from a to b or from b to a, so both orders are matched. AND binds
    // tighter than OR, so without the outer brackets the pipe mark would apply just to the second
    // order.
    card.sql(std::string("SELECT * FROM [") + operation::kPipelineTable + "] WHERE (([Начальная камера]=")
        .value(a)
        .sql(" AND [Конечная камера]=")
        .value(b)
        .sql(") OR ([Начальная камера]=")
        .value(b)
        .sql(" AND [Конечная камера]=")
        .value(a)
        .sql(")) AND [Признак трубопровода]=")
        .value(operation::pipeMark(pipe));
    services.showCard(services.psPath(), operation::kPipelineTable, card,
                      std::string(operation::kPipelineTable) + " ПС2");
}

void CPeltaView::ShowPipelineOfLink(model::SectionLink* link) {
    model::CNetworkGraph* shown = graph();
    if (!link || !shown)
        return;
    shown->ClearMarksAll();
    const operation::ChamberPair pair = operation::chambersOfLink(*link);
    if (!pair.first || !pair.second) {
        invalidateNetworkLayer();
        Redraw(true);
        tools_->tell("Ошибка");
        return;
    }
    if (operation::isRegisteredChamber(pair.first) && operation::isRegisteredChamber(pair.second)) {
        // Both pipes, as the supply and return commands create them.
        return ShowPipeline(link, U'П');
    }
    // Chambers not registered: the sections between them listed through the step table.
    const std::string path = (fs::makeUserDataFolder("pelta") / "vyd.mdb").string();
    try {
        // The scratch database is created once and reused by later calls.
        if (!std::filesystem::exists(path))
            dao::Database::createDatabase(path);
        // Local to the try block, so the scratch database is closed before the query below reaches
        // into it by path.
        dao::Database scratch;
        scratch.open(path);
        operation::writeStepTable(scratch, pair.first, pair.second);
    } catch (const dao::DaoException& error) {
        tools_->tell("Таблица шагов трубопровода не записана: " + error.description());
        return;
    } catch (const std::exception& error) {
        tools_->tell(std::string("Таблица шагов трубопровода не записана: ") + error.what());
        return;
    }
    invalidateNetworkLayer();
    Redraw(true);
    model::CSchemeModel* own = model();
    const std::string scheme = own && own->schemeDb ? document().path().toStdString() : std::string();
    dao::SqlText query;
    // The step table is reached inside the other database file through its bracketed path. A
    // section may be stored against the direction of the walk, so 1 to 2 also matches a row kept
    // as 2 to 1; without the second half such sections would drop out.
    query.sql("SELECT U.* FROM [Участок теплопровода] U, [" + path +
              "].VYD2 WHERE (U.kod1=VYD2.kod1 AND U.uzel1=VYD2.uzel1 AND U.kod2=VYD2.kod2 AND "
              "U.uzel2=VYD2.uzel2) OR (U.kod1=VYD2.kod2 AND U.uzel1=VYD2.uzel2 AND U.kod2=VYD2.kod1 AND "
              "U.uzel2=VYD2.uzel1) ORDER BY vyd_nom");
    // The card's "Таблица" finds the link again by its nodes: the network may change while the card is open.
    const model::NodeKey first = link->end[0]->key;
    const model::NodeKey second = link->end[1]->key;
    // A QPointer turns null when the view is destroyed, so the callback can tell that the view is
    // gone while its card is still open.
    QPointer<CPeltaView> self(this);
    const auto onTable = [self, first, second] {
        model::CNetworkGraph* shown = self ? self->graph() : nullptr;
        if (!shown)
            return;
        const model::LinkRef found =
            model::CNetworkGraph::findLink(shown->FindNode(first), shown->FindNode(second));
        if (found.link)
            self->ShowTrunkLineOfLink(found.link);
    };
    if (registryServices().showCardWithTable(scheme, "Участок теплопровода", query, "Трубопровод ПС",
                                             onTable) == 2005)
        ShowTrunkLineOfLink(link);
}

void CPeltaView::ShowTrunkLineOfLink(model::SectionLink* link) {
    model::CNetworkGraph* shown = graph();
    if (!link || !shown)
        return;
    std::string problem;
    std::unique_ptr<dao::Database> ps = operation::openPsDatabase(registryServices().psPath(), problem);
    if (!ps) {
        tools_->tell(problem);
        return;
    }
    model::ElementRecord* start = nullptr;
    try {
        // The search starts from the link's end 0 and gives the node from which the table of the
        // line is built, or null when no trunk line is found.
        start = exchange::findTrunkLineOfNode(*ps, *shown, link->end[0]);
    } catch (const dao::DaoException& error) {
        tools_->tell("Таблица \"Магистрали\" не читается: " + error.description());
        return;
    }
    // The database is closed before the redraw and before the message or the table is shown, so it
    // isn't held open while the user reads them.
    ps.reset();
    invalidateNetworkLayer();
    Redraw(true);
    if (!start) {
        tools_->tell("Участок не лежит ни на одной магистрали");
        return;
    }
    showSelectionPipeTable(*this, *shown, *start, prompter());
}

void CPeltaView::SetPipelineEndNode(model::ElementRecord* node) {
    if (!node)
        return;
    operation::RegistryPickState& pick = registryPick();
    // The held start key alone decides which end is being asked for. registryMenuFacts hands the
    // same fact to the menu as pipelineStartHeld.
    const bool start = !pick.pipelineStart.has_value();
    if (!tools_->ask(start ? "Установить начальный узел" : "Установить конечный узел"))
        return;
    if (start)
        pick.pipelineStart = node->key;
    else
        pick.pipelineStart.reset();
}

// Distribution networks ------------------------------------------------------------------------

void CPeltaView::SetDistribNetConnectionNode(model::ElementRecord* node) {
    if (!node || !registryWriteAllowed())
        return;
    SchemeRegistryServices& services = registryServices();
    operation::RegistryPickState& pick = registryPick();
    const operation::RegistryResult written =
        operation::writeNetworkConnectionNode(services.psPath(), pick.networkKey, *node);
    if (!written.ok()) {
        tools_->tell(written.problem.empty() ? "Узел не записан в реестр" : written.problem);
        return;
    }
    // Read again after the write, so that the services' list of networks holds the new connection
    // node.
    services.reloadDistributionNetworks();
    // PickNodeAcrossSchemes uses the same list, so after this its next pick counts as a second
    // one.
    pick.pickedNodes.push_back(*node);
    const std::optional<operation::NearestNode> nearest = operation::findNearestNode(behindGraphs(), *node);
    // The record is already written, and just the highlighting depends on a node nearby. At 9.9
    // metres the fragment is selected, at exactly 10.0 it is not.
    if (!nearest || nearest->metres >= kNetworkReach)
        return;
    if (model())
        model()->graph->ClearMarksAll();
    // The selection is made in the graph that holds the nearest node, which need not be the main
    // model's graph cleared above.
    nearest->node->graph->SelectFragment(nearest->node, nullptr);
    RefreshRegistryPages();
    invalidateNetworkLayer();
    Redraw(true);
}

void CPeltaView::SetDistribNetLastNode(model::ElementRecord* node) {
    if (!node || !registryWriteAllowed())
        return;
    SchemeRegistryServices& services = registryServices();
    operation::RegistryPickState& pick = registryPick();
    const operation::RegistryResult written =
        operation::writeNetworkLastNode(services.psPath(), pick.networkKey, *node);
    if (!written.ok()) {
        tools_->tell(written.problem.empty() ? "Узел не записан в реестр" : written.problem);
        return;
    }
    services.reloadDistributionNetworks();
    // Fetched after the reload, so that the entry is the one read back from the tables and not an
    // earlier one.
    const operation::DistributionSectionEntry* network = services.distributionNetwork(pick.networkKey);
    if (!network)
        return;
    model::ElementRecord* connection = nullptr;
    for (model::CNetworkGraph* g : allGraphs())
        if (!connection && g)
            connection = g->FindByName(network->connectionNode);
    if (!connection)
        return;
    const std::optional<operation::NearestNode> nearest =
        operation::findNearestNode(behindGraphs(), *connection);
    // A fragment runs inside one graph, so the node nearest to the connection must share the graph
    // of the picked last node. Otherwise the write stands and nothing is selected.
    if (!nearest || nearest->metres >= kNetworkReach || nearest->node->graph != node->graph)
        return;
    if (model())
        model()->graph->ClearMarksAll();
    node->graph->SelectFragment(nearest->node, node);
    RefreshRegistryPages();
    invalidateNetworkLayer();
    Redraw(true);
}

void CPeltaView::PickNodeAcrossSchemes(model::ElementRecord* node) {
    if (!node)
        return;
    operation::RegistryPickState& pick = registryPick();
    // Names the scheme file a node belongs to by comparing graphs. A node of none of the
    // additional schemes counts as one of the main document, whose title is empty while it has no
    // path.
    auto titleOf = [this](const model::ElementRecord& n) {
        for (const auto& scheme : additional_)
            if (scheme->model && scheme->model->graph == n.graph)
                return QFileInfo(QString::fromStdString(scheme->path)).fileName().toStdString();
        return document().path().isEmpty() ? std::string()
                                           : QFileInfo(document().path()).fileName().toStdString();
    };
    if (pick.pickedNodes.empty()) {
        std::vector<model::CNetworkGraph*> graphs = behindGraphs();
        const std::optional<operation::NearestNode> taken = operation::firstAcrossSchemesPick(*node, graphs);
        // The first pick keeps the node found in the graphs behind, not the clicked one. If none
        // is found the list stays empty, so the next click is again a first pick.
        if (taken) {
            tools_->tell(text::formatC("%s %s %g\n%s", taken->node->key.kod.c_str(),
                                       taken->node->key.uzel.c_str(), taken->metres,
                                       titleOf(*taken->node).c_str()));
            pick.pickedNodes.push_back(*taken->node);
        }
    } else {
        const model::ElementRecord& first = pick.pickedNodes.front();
        const std::string a = text::formatC("%s %s\n%s\n", first.key.kod.c_str(), first.key.uzel.c_str(),
                                            titleOf(first).c_str());
        const std::string b = text::formatC("%s %s\n%s\n", node->key.kod.c_str(), node->key.uzel.c_str(),
                                            titleOf(*node).c_str());
        tools_->tell(a + b);
        // A path can be selected just within one graph, so the first node is looked up by its key
        // in the graph of the second. If it isn't there, the two nodes are still reported, without
        // a path.
        if (node->graph)
            if (model::ElementRecord* start = node->graph->FindNode(first.key))
                node->graph->SelectPath(start, node);
        pick.pickedNodes.push_back(*node);
        invalidateNetworkLayer();
        Redraw(true);
        tools_->tell(text::formatC("%s %s \n%s\n%s %s \n%s", first.key.kod.c_str(), first.key.uzel.c_str(),
                                   titleOf(first).c_str(), node->key.kod.c_str(), node->key.uzel.c_str(),
                                   titleOf(*node).c_str()));
    }
    RefreshRegistryPages();
}

// The registry node menu ------------------------------------------------------------------------

void CPeltaView::registryMenuFacts(model::ElementRecord& node, ContextMenuFacts& facts) {
    const operation::RegistryPickState& pick = registryPick();
    facts.tool = tools_->currentTool();
    facts.definingCount = static_cast<int>(pick.definingNodes.size());
    // The mode travels to the menu as a plain number, so the menu code has to read it with the
    // same order of values.
    facts.pickMode = static_cast<int>(pick.mode);
    facts.trunkLineName = QString::fromStdString(pick.trunkLineName);
    facts.trunkSectionName = QString::fromStdString(pick.trunkSectionName);
    facts.networkName = QString::fromStdString(pick.networkName);
    facts.pipelineStartHeld = pick.pipelineStart.has_value();
    facts.distributionGraph = node.graph && node.graph->GetFlag();
    const double tolerance = view::kHitPixels * scale() / transform().resolutionFactor();
    if (facts.distributionGraph) {
        // The same search as for registryGoToConnection, with the same tolerance, so the menu
        // names the node that the command would move to.
        model::ElementRecord* withRow = node.graph->FindNearestWithRow(&node);
        model::ElementRecord* connection =
            withRow && graph() ? graph()->NearestNode(withRow->position.x, withRow->position.y, tolerance)
                               : nullptr;
        if (connection)
            facts.connectionNodeText = QString::fromStdString(
                connection->name.empty() ? connection->key.kod + " " + connection->key.uzel
                                         : connection->name.str());
        // Asked just for a distribution network; for other graphs the fact keeps the value it came
        // with.
        facts.secondBarShown = registryServices().secondBarShown();
    }
    // Either is enough: a fixed head row of the node itself, or a node of the shown graph within
    // the tolerance. The search is skipped when the first holds.
    facts.networkInfo = node.fixedHeadRow >= 0 ||
                        (graph() && graph()->NearestNodeAll(node.position.x, node.position.y, tolerance));
}

} // namespace pelta::app
