// The scheme view's list commands: the attributes of the selected fragment,
// the city list and its tool, branch numbers and the section order along the
// flow, the inverted selection, the list of pipeline lengths, the deletion of
// the temperature graphs and the selection of the objects changed since a date.

#include <QApplication>
#include <QDate>
#include <QGuiApplication>
#include <algorithm>

#include "app/gui/exports/exportcommands.h"
#include "app/gui/schemeview/peltaview.h"
#include "app/gui/schemeview/schemedocument.h"
#include "app/gui/schemeview/selectiondialogs.h"
#include "app/shell/citylist.h"
#include "app/shell/fragmentattributes.h"
#include "app/shell/passwordfile.h"
#include "app/shell/selectionchoices.h"
#include "app/shell/shellsettings.h"
#include "dbaccess/dbfile.h"
#include "model/networkgraph.h"
#include "model/schememodel.h"
#include "model/sectionlink.h"
#include "model/sectionorder.h"
#include "model/tablescan.h"
#include "platform/dao/daoexception.h"
#include "platform/fs/folders.h"
#include "platform/fs/fserror.h"
#include "platform/prompt/prompter.h"
#include "view/tools/schemetools.h"
#include "view/tools/toolids.h"

namespace pelta::app {

namespace {

// The city search and the city tool build their paths from this one name. If the names differed,
// an added city would not turn up in the search.
constexpr const char* kCityFile = "city.dat";

// Passes each press on to the view, which asks for the name and writes the city. The tool keeps a
// plain reference, so the view has to outlive it.
class CityTool : public view::Tool {
public:
    explicit CityTool(CPeltaView& view) : view_(view) {}
    // The result is that of SetCityAt, which is true after a dismissed prompt and after a failed
    // write as well.
    bool press(view::SchemeTools&, const dbaccess::MapPoint& clicked) override {
        return view_.SetCityAt(clicked);
    }

private:
    CPeltaView& view_;
};

// The wait cursor for the length of a scope.
class WaitCursor {
public:
    // Qt keeps override cursors on a stack, so each set needs exactly one restore. The destructor
    // gives it on every way out of the scope, an exception included.
    WaitCursor() { QGuiApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QGuiApplication::restoreOverrideCursor(); }
    // A copy would restore the cursor twice for a single set and take another scope's cursor off
    // the stack.
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;
};

// Only an explicit Yes lets the caller go on; any other answer counts as a refusal.
bool askYes(prompt::Prompter& prompter, const std::string& question) {
    return prompter.messageBox(question, "", prompt::Buttons::YesNo, prompt::Icon::Question,
                               prompt::Answer::No) == prompt::Answer::Yes;
}

} // namespace

void CPeltaView::registerListTools() {
    tools_->registerTool(view::tool::setCity, std::make_unique<CityTool>(*this));
}

// Seven commands are recognised by id, the rest by a lookup in the fragment attribute commands, so
// a new attribute command needs no case here. A new fixed command needs a case both here and in
// runListCommand.
bool CPeltaView::isListCommand(int commandId) {
    namespace c = command;
    switch (commandId) {
    case c::findCity:
    case c::numberSections:
    case c::invertSelection:
    case c::pipelineLengths:
    case c::deleteTemperatureGraphs:
    case c::sortSections:
    case c::changedObjects:
        return true;
    default:
        return findFragmentAttributeCommand(commandId) != nullptr;
    }
}

// Tells whether a command can run now and, when it cannot, puts the text for the user into reason.
// The caller may pass null for reason when only the answer matters.
bool CPeltaView::listCommandEnabled(int commandId, QString* reason) const {
    // Gives false in every case, so that "condition || refuse(text)" yields both the answer and
    // its explanation. When the condition holds, the lambda is not called and reason keeps its old
    // content.
    auto refuse = [reason](const char* why) {
        if (reason)
            *reason = QString::fromUtf8(why);
        return false;
    };
    if (!model() || !graph())
        return refuse("схема не загружена");
    namespace c = command;
    switch (commandId) {
    case c::findCity:
    case c::invertSelection:
    case c::numberSections:
    case c::changedObjects:
    case c::pipelineLengths:
        return true;
    // The right to edit is enough here: the command empties tables of the database and does not
    // touch the network on screen, so an open inner scheme is no obstacle.
    case c::deleteTemperatureGraphs:
        return CanEdit() || refuse("нет права изменять схему в этом режиме");
    default:
        // The fragment attributes and the section order change the network itself.
        return (CanEdit() && !shownComposite_) ||
               refuse("нужно право изменять схему, и схема сети, а не внутренняя схема узла");
    }
}

// The fixed commands leave through their own methods. What remains is treated as a fragment
// attribute command, which is run here because all of those share one procedure and differ only in
// their table entry.
void CPeltaView::runListCommand(int commandId) {
    namespace c = command;
    switch (commandId) {
    case c::findCity:
        return OnFindCity();
    case c::numberSections:
        return NumberSectionsAlongFlow();
    case c::invertSelection:
        return InvertSelection();
    case c::pipelineLengths:
        return ExportPipelineLengths();
    case c::deleteTemperatureGraphs:
        return DeleteTemperatureGraphs();
    case c::sortSections:
        return SortSectionsAlongFlow();
    case c::changedObjects:
        return SelectChangedObjects();
    default:
        break;
    }
    // An id that is in neither list ends here without effect. The other conditions repeat those of
    // listCommandEnabled, so a call that did not ask it first still writes nothing.
    const FragmentAttributeCommand* fragment = findFragmentAttributeCommand(commandId);
    if (!fragment || !CanEdit() || shownComposite_ || !model())
        return;
    const QDate today = QDate::currentDate();
    const FragmentCommandOutcome outcome = runFragmentAttributeCommand(
        *fragment, *model(), prompter(), {today.day(), today.month(), today.year()}, model()->psDatabasePath);
    // Any outcome but Written leaves the document unmarked and the picture as it is.
    if (outcome != FragmentCommandOutcome::Written)
        return;
    markModified();
    // Only attributes taken from labels lead to a new picture; for the other sources it is enough
    // to mark the document as modified.
    if (fragment->source == AttributeSource::Labels) {
        invalidateNetworkLayer();
        Redraw(true);
    }
}

// Cities ------------------------------------------------------------------------

void CPeltaView::OnFindCity() {
    // Without a city file the command ends silently, before the user is asked anything.
    const std::optional<std::filesystem::path> file = fs::locateDataFile("pelta", kCityFile);
    if (!file)
        return;
    const std::vector<City> cities = readCityFile(*file);
    std::vector<std::string> names;
    for (const City& city : cities)
        names.push_back(city.name);
    // The names are listed in the order of the cities, duplicates included. The range check below
    // keeps names[*chosen] valid, also when the file held no city and the list is empty.
    const std::optional<int> chosen = prompter().chooseItem("Найти город", names, -1);
    if (!chosen || *chosen < 0 || *chosen >= static_cast<int>(names.size()))
        return;
    // Every city of that name in turn: the last one stays in the window.
    for (const City& city : cities)
        if (city.name == names[*chosen]) {
            // The list holds longitude and latitude while the window moves in map coordinates, so
            // each city is converted first. SetCityAt converts the other way when it stores a
            // city.
            const dbaccess::MapPoint point = cityPoint(city.longitude, city.latitude);
            ensurePointVisible(point.x, point.y);
        }
}

// Asks for a name, converts the clicked point to longitude and latitude, finds a file that can be
// written and appends the city to it. Failures are told to the user here and are not visible in
// the result.
bool CPeltaView::SetCityAt(const dbaccess::MapPoint& point) {
    // A dismissed prompt gives no value and ends the command. An empty text is still a value and
    // goes on to appendCity.
    const std::optional<std::string> name = prompter().inputText("Введите название", "Введите название", "");
    if (!name)
        return true;
    double longitude = 0, latitude = 0;
    pointToGeographic(point.x, point.y, longitude, latitude);
    std::filesystem::path file;
    try {
        // The user's copy starts as the shipped list.
        file = fs::writableDataFile("pelta", kCityFile);
    } catch (const fs::FsError&) {
        // The first failure is not reported, because the user's data folder is tried next. Only
        // when that folder cannot be made either does the user see a message, and nothing is
        // written.
        try {
            file = fs::makeUserDataFolder("pelta") / kCityFile;
        } catch (const fs::FsError& e) {
            tell(e.what());
            return true;
        }
    }
    std::string error;
    if (!appendCity(file, *name, longitude, latitude, error))
        tell(error);
    return true;
}

// Orders along the flow ---------------------------------------------------------

void CPeltaView::NumberSectionsAlongFlow() {
    if (!graph())
        return;
    // The numbers change in the graph itself. The network layer has to be invalidated before the
    // redraw, or the picture would still show the old ones.
    model::numberBranchesAlongFlow(*graph());
    markModified();
    invalidateNetworkLayer();
    Redraw(true);
}

// Asks before it starts, since the sort turns sections round. The steps after the question run in
// a fixed order: drop the held objects, sort, mark, redraw, refresh the command states.
void CPeltaView::SortSectionsAlongFlow() {
    if (!CanEdit() || shownComposite_ || !model())
        return;
    if (!askYes(prompter(), "Внимание!\nПри выполнении этой операции поменяются направления учавстков\n"
                            "Выполнить операцию?"))
        return;
    model::SectionOrderResult result;
    {
        // The inner scope ends the wait cursor before the redraw and the signal.
        WaitCursor wait;
        // The tools and the view hold plain pointers to nodes and links. They are dropped before
        // the sort, so that none of them outlives the rearrangement of the sections it points to.
        tools_->forgetObjects();
        currentNode_ = nullptr;
        currentLink_ = nullptr;
        result = model::sortSectionsAlongFlow(*model());
    }
    // Only a completed sort counts as a change. The redraw follows in both cases, because the
    // current object has already been dropped and its mark has to go.
    if (result.done)
        markModified();
    invalidateNetworkLayer();
    Redraw(true);
    emit commandStatesChanged();
}

// Selection -----------------------------------------------------------------------

void CPeltaView::InvertSelection() {
    if (!graph())
        return;
    // A link is listed at both of its nodes but is flipped only where it is met by end 0. Flipped
    // at both ends, a link with selected 0 would go to 1 and straight back to 0.
    for (auto& [key, node] : graph()->nodes()) {
        node.selected = node.selected ? 0 : 1;
        for (model::LinkRef ref : model::linksOf(&node))
            if (ref.end == 0)
                ref.link->selected = ref.link->selected ? 0 : 1;
    }
    invalidateNetworkLayer();
    Redraw(true);
}

// The box round the selected nodes and the drawn points of the selected links at those nodes; none
// when nothing was taken. Selected nodes at (100, 50) and (300, 20) give left 100, top 20, right
// 300 and bottom 50, so top holds the smaller y.
std::optional<dbaccess::MapBounds> getGraphSelectionExtents(model::CNetworkGraph& graph) {
    // The box starts inside out, so the first point taken replaces all four sides. This works for
    // coordinates between -1e10 and 1e10.
    dbaccess::MapBounds box{1e10, 1e10, -1e10, -1e10};
    bool taken = false;
    const auto take = [&](const dbaccess::MapPoint& p) {
        box.left = std::min(box.left, p.x);
        box.top = std::min(box.top, p.y);
        box.right = std::max(box.right, p.x);
        box.bottom = std::max(box.bottom, p.y);
        taken = true;
    };
    for (auto& [key, node] : graph.nodes()) {
        // A node with x equal to 0 is treated as having no place on the map. Taking it would
        // stretch the box to the origin.
        if (!node.selected || node.position.x == 0)
            continue;
        take(node.position);
        // A link between two selected nodes is visited twice, which does no harm to a minimum and
        // a maximum. Break markers in its shape are not places and are left out.
        for (model::LinkRef ref : model::linksOf(&node))
            if (ref.link->selected)
                for (const dbaccess::MapPoint& p : ref.link->shape.points)
                    if (!dbaccess::isBreakMarker(p))
                        take(p);
    }
    if (!taken)
        return std::nullopt;
    return box;
}

// Joins the boxes of the view's own network and of the graphs behind it. A graph without a
// selection gives no box and leaves the result as it was.
std::optional<dbaccess::MapBounds> CPeltaView::getSelectionExtents() {
    std::optional<dbaccess::MapBounds> all;
    std::vector<model::CNetworkGraph*> graphs = behindGraphs();
    // The own graph may be null; the loop passes over such an entry.
    graphs.insert(graphs.begin(), graph());
    for (model::CNetworkGraph* each : graphs)
        if (const std::optional<dbaccess::MapBounds> box =
                each ? getGraphSelectionExtents(*each) : std::nullopt)
            all = all ? dbaccess::MapBounds{std::min(all->left, box->left), std::min(all->top, box->top),
                                            std::max(all->right, box->right),
                                            std::max(all->bottom, box->bottom)}
                      : *box;
    return all;
}

// Takes the graphs behind the network into account, unlike ShowSelection, which looks at the
// view's own graph only. With nothing selected the window stays where it is.
bool CPeltaView::ShowSelectionExtents() {
    const std::optional<dbaccess::MapBounds> box = getSelectionExtents();
    if (!box)
        return false;
    ShowWorldRect(box->left, box->top, box->right, box->bottom);
    return true;
}

bool CPeltaView::ShowSelection() {
    const std::optional<dbaccess::MapBounds> box =
        graph() ? getGraphSelectionExtents(*graph()) : std::nullopt;
    if (!box)
        return false;
    ShowWorldRect(box->left, box->top, box->right, box->bottom);
    return true;
}

// Adds what the query finds to the selection without clearing the earlier one. Rows may name a
// node by uzel, or a link by uzel1 and uzel2. The result says whether the query ran, so it is true
// even when no row matches an object of the graph.
bool CPeltaView::SelectQueryResult(const std::string& table, const dao::SqlText& query) {
    // A selector that has been set takes over the whole job, including the result.
    if (querySelector_)
        return querySelector_(table, query);
    model::CSchemeModel* scheme = model();
    if (!scheme || !scheme->schemeDb || !graph())
        return false;
    std::vector<model::ElementRecord*> nodes;
    std::vector<model::SectionLink*> links;
    {
        // The scan and its database file live in this block only, so both are closed before the
        // selection changes and the view is redrawn.
        dbaccess::CDbFile child(scheme->schemeDb);
        model::TableScan scan(child);
        if (!scan.Open(query)) {
            tell("Запрос к таблице \"" + table + "\" не выполняется");
            return false;
        }
        // The columns are looked up once, ahead of the loop. A negative index marks a column the
        // query does not have.
        const int kod = scan.Column("kod"), uzel = scan.Column("uzel"), pr = scan.Column("pr");
        const int kod1 = scan.Column("kod1"), uzel1 = scan.Column("uzel1"), pr1 = scan.Column("pr1");
        const int kod2 = scan.Column("kod2"), uzel2 = scan.Column("uzel2"), pr2 = scan.Column("pr2");
        for (; !scan.AtEnd(); scan.Next()) {
            if (uzel >= 0) {
                if (model::ElementRecord* node = graph()->FindNodeAnyPipe(
                        model::makeNodeKey(scan.Text(kod), scan.Text(uzel), scan.Text(pr))))
                    nodes.push_back(node);
            }
            if (uzel1 >= 0 && uzel2 >= 0) {
                model::ElementRecord* first = graph()->FindNodeAnyPipe(
                    model::makeNodeKey(scan.Text(kod1), scan.Text(uzel1), scan.Text(pr1)));
                model::ElementRecord* second = graph()->FindNodeAnyPipe(
                    model::makeNodeKey(scan.Text(kod2), scan.Text(uzel2), scan.Text(pr2)));
                // A row whose link is not in the graph is passed over without a message.
                if (const model::LinkRef link = model::CNetworkGraph::findLink(first, second))
                    links.push_back(link.link);
            }
        }
    }
    for (model::ElementRecord* node : nodes)
        node->selected = 1;
    for (model::SectionLink* link : links) {
        link->selected = 1;
        // The ends are selected together with the link. getGraphSelectionExtents reaches links
        // through selected nodes, so a link selected alone would not count in the extents.
        for (model::ElementRecord* end : link->end)
            if (end)
                end->selected = 1;
    }
    invalidateNetworkLayer();
    Redraw(true);
    return true;
}

// Gathers the users and tables on offer, lets the user choose and selects the rows the resulting
// statement finds. The entry for all users comes first in the list.
void CPeltaView::SelectChangedObjects() {
    std::vector<std::string> users{kAllUsers};
    std::string error;
    const UserTable table = PasswordFile(environment_.passwordFile, passwordFileKey()).loadUsers(&error);
    if (!error.empty())
        return; // the user database does not open: nothing happens
    for (const auto& [name, account] : table)
        users.push_back(name);
    const std::vector<std::string> tables = changedObjectsTables();
    std::optional<ChangedObjectsChoice> choice;
    // A chooser that has been set replaces the dialog. Both deliver the same kind of choice, so
    // the check of the table below covers both.
    if (changedObjectsChooser_) {
        choice = changedObjectsChooser_(users, tables);
    } else {
        ChangedObjectsDialog dialog(this);
        for (const std::string& user : users)
            dialog.users << QString::fromStdString(user);
        for (const std::string& name : tables)
            dialog.tables << QString::fromStdString(name);
        // This table is preselected when it is on offer: found as the third entry it gives index
        // 2, and -1 stands for no preselection.
        const auto preselected = std::find(tables.begin(), tables.end(), "Участок теплопровода");
        dialog.initialTable =
            preselected == tables.end() ? -1 : static_cast<int>(preselected - tables.begin());
        if (dialog.exec() == QDialog::Accepted && !dialog.chosenTable().isEmpty() &&
            !dialog.chosenUser().isEmpty())
            choice =
                ChangedObjectsChoice{dialog.chosenTable().toStdString(), dialog.chosenUser().toStdString(),
                                     dialog.startDate.toString(Qt::ISODate).toStdString()};
    }
    // The chosen table has to be one of those offered, since its name goes into the statement.
    if (!choice || std::find(tables.begin(), tables.end(), choice->table) == tables.end())
        return;
    SelectQueryResult(choice->table, changedObjectsStatement(choice->table, choice->user, choice->sinceIso));
}

// Tables ------------------------------------------------------------------------

void CPeltaView::ExportPipelineLengths() {
    // No check is made here; listCommandEnabled is where a view without a scheme is refused.
    runExcelListCommand(*this, fs::programFolder(), "OUT_Протяженность трубопроводов.lst", prompter());
}

void CPeltaView::DeleteTemperatureGraphs() {
    if (!CanEdit() || !model())
        return;
    if (!askYes(prompter(), "Удалить температурные графики?"))
        return;
    // Both tables are emptied within one RunWrite call, which gets the message for a failure along
    // with the work. A scheme that lacks one of the tables still has the other one emptied.
    const bool deleted =
        model()->RunWrite("Температурные графики не удалены", std::nullopt, [](model::SchemeWrite& write) {
            for (const std::string_view table :
                 {"TG_Развернутый температурный график", "TN_График нормативных температур"})
                if (write.hasTable(table)) {
                    dao::SqlText statement("DELETE FROM ");
                    // The table names contain spaces, so they are added through table() and not as
                    // plain text.
                    statement.table(table);
                    write.execute(statement);
                }
        });
    // The document is marked only when the write went through.
    if (deleted)
        markModified();
}

} // namespace pelta::app
