/*
 * Builds the tabbed window for objects that are not drawn on the map, with one tree of database
 * rows on each tab. The common page class does the filling, help and sizing through GetTree, and
 * each concrete page supplies its own tree there. The window's constructor makes the pages, fills
 * them, adds them as tabs and then gives each tree a submenu of add commands. A menu entry only
 * passes its command to the tree, which does the work. Registration ties the window's class name
 * to a factory, so that it can be opened by request.
 */
#include "dialogs/trees/treepages.h"

#include <QMenu>
#include <QPushButton>
#include <QResizeEvent>
#include <set>

#include "dialogs/controls/coolcontrols.h"
#include "dialogs/framework/elementkinds.h"
#include "dialogs/framework/librarystrings.h"
#include "dialogs/framework/strovaapp.h"
#include "dialogs/framework/windowcommands.h"
#include "dialogs/trees/objecttrees.h"

namespace pelta::dialogs {

const char* const kUnvisualHelp =
    "Окно \"Система: общие характеристики\" предназначено для ввода в информационную базу исходных "
    "свойств по следующим её объектам:\n"
    "закладка \"Системы\":\n"
    "    \"Система теплоснабжения\",\n"
    "    \"Район эксплуатации\",\n"
    "    \"Расчётная схема\";\n"
    "закладка \"Узлов\":\n"
    "    \"Узел с заданным напором\",\n"
    "    \"Узел подпитки\";\n"
    "закладка \"Удельных расходов\":\n"
    "    \"Удельные расходы\",\n"
    "    \"Коэффициенты вариации\",\n"
    "    \"Расчётные температуры\".\n"
    "В каждой базе данных сети должна быть хотя бы одна запись каждого из перечисленных объектов, "
    "кроме объектов \"Район эксплуатации\", \"Узел подпитки\" и \"Коэффициенты вариации\": их наличие "
    "зависит от топологии сети и от решаемых расчётных задач.";

namespace {

constexpr int kTreeMargin = 7;

} // namespace

// The tree belongs to the derived class and does not exist yet while this runs, so filling has to
// wait for OnInitDialog.
CNodes_UNVISUAL::CNodes_UNVISUAL(CDatabaseSet* databases, QWidget* parent)
    : CDaoDialog(databases, kTemplate, parent) {
    strovaApp().pageCtlColor(*this);
}

// False means either that there is no tree or that the tree reported a failure while taking the
// database set.
bool CNodes_UNVISUAL::OnInitDialog() {
    CNodesTree* tree = GetTree();
    return tree && tree->SetDatabaseSet(databaseSet());
}

// The answer does not depend on the selected row, and the second string is left untouched.
bool CNodes_UNVISUAL::GetRowHelp(std::string& help, std::string&) {
    help = kUnvisualHelp;
    return true;
}

void CNodes_UNVISUAL::resizeEvent(QResizeEvent* event) {
    CDaoDialog::resizeEvent(event);
    // The tree is placed by hand with an equal margin on all sides: a page 300 wide gives it 300 -
    // 2 * 7 = 286.
    if (CNodesTree* tree = GetTree())
        tree->setGeometry(kTreeMargin, kTreeMargin, event->size().width() - 2 * kTreeMargin,
                          event->size().height() - 2 * kTreeMargin);
}

// The key is accepted and ignored, since the page shows whole tables and not one row. The other
// pages take it too, so all can be built in the same way.
CSystem_UNVISUAL::CSystem_UNVISUAL(CDatabaseSet* databases, int, QWidget* parent)
    : CNodes_UNVISUAL(databases, parent), tree_(new CSystem_Tree(this)) {
    setObjectName(QStringLiteral("CSystem_UNVISUAL"));
}

CNodesTree* CSystem_UNVISUAL::GetTree() const {
    return tree_;
}

CUzel_UNVISUAL::CUzel_UNVISUAL(CDatabaseSet* databases, int, QWidget* parent)
    : CNodes_UNVISUAL(databases, parent), tree_(new CUzel_Tree(this)) {
    setObjectName(QStringLiteral("CUzel_UNVISUAL"));
}

CNodesTree* CUzel_UNVISUAL::GetTree() const {
    return tree_;
}

CUdRash_UNVISUAL::CUdRash_UNVISUAL(CDatabaseSet* databases, int, QWidget* parent)
    : CNodes_UNVISUAL(databases, parent), tree_(new CUdRash_Tree(this)) {
    setObjectName(QStringLiteral("CUdRash_UNVISUAL"));
}

CNodesTree* CUdRash_UNVISUAL::GetTree() const {
    return tree_;
}

CAny_UNVISUAL::CAny_UNVISUAL(CDatabaseSet* databases, int, QWidget* parent)
    : CNodes_UNVISUAL(databases, parent), tree_(new CAny_Tree(this)) {
    setObjectName(QStringLiteral("CAny_UNVISUAL"));
}

CNodesTree* CAny_UNVISUAL::GetTree() const {
    return tree_;
}

CUnvisualMain::CUnvisualMain(CDatabaseSet* databases, int key, QWidget* parent)
    : CMainPageDialog(databases, key, kTemplate, parent), system_(new CSystem_UNVISUAL(databases, key)),
      nodes_(new CUzel_UNVISUAL(databases, key)), consumption_(new CUdRash_UNVISUAL(databases, key)),
      owner_(new CAny_UNVISUAL(databases, key)) {
    setObjectName(QString::fromUtf8(kUnvisualWindow));
    setWindowTitle(QStringLiteral("Система : Общие характеристики"));
    // Each tree fills itself once; a level that cannot be read stops the
    // levels after it and the tree shows what it read.
    const std::pair<CNodes_UNVISUAL*, int> pages[] = {
        {system_, StringSystemsTab}, {nodes_, StringNodesTab}, {consumption_, StringConsumptionTab}};
    // The order of this list is the order of the tabs: systems 0, nodes 1, consumption 2, owner 3.
    // Code that picks a tab by index depends on it.
    std::vector<NamedPage> named;
    for (const auto& [page, caption] : pages) {
        page->OnInitDialog();
        named.push_back({page, QString::fromStdString(libraryString(caption))});
    }
    // Handled outside the loop because its caption is a literal and not a library string number.
    owner_->OnInitDialog();
    named.push_back({owner_, QStringLiteral("Разное")});
    AddPages(nullptr, nullptr, nullptr, named);
    // Only OK and "Помощь": rows are written by their own windows or deleted at once.
    for (const int id : {2, kTableButton, kReportButton})
        if (QPushButton* hidden = button(id)) {
            hidden->hide();
            // Button 2 stays enabled though hidden, so a click() from code still works on it; Qt
            // ignores click() on a disabled button.
            hidden->setEnabled(id == 2);
        }
    // The cast holds because everything put into `named` above is a CNodes_UNVISUAL. A page of
    // another type would need its own handling here.
    for (const NamedPage& page : named)
        addTreeCommands(page.caption, static_cast<CNodes_UNVISUAL*>(page.page)->GetTree());
}

void CUnvisualMain::OnSize(int cx, int cy) {
    // The base class lays out first; the moves below then override its places for the two buttons
    // that stay visible.
    CMainPageDialog::OnSize(cx, cy);
    QPushButton* ok = button(1);
    QPushButton* help = button(kHelpButton);
    if (!tabs() || !ok || !help)
        return;
    const int left = tabs()->x();
    const int y = cy - 30;
    // OK ends as far from the right edge as the tabs start from the left, with help 10 pixels
    // before it. With cx 600, left 10 and both buttons 75 wide, OK goes to x 515 and help to 430.
    ok->move(cx - left - ok->width(), y);
    help->move(ok->x() - 10 - help->width(), y);
}

void CUnvisualMain::addTreeCommands(const QString& caption, CNodesTree* tree) {
    // One add command per level that has a table.
    QMenu* menu = windowMenu()->addMenu(caption);
    std::set<int> levels;
    for (const auto& [command, level] : tree->commandLevels()) {
        const std::string table = tree->LevelTable(level);
        // Several commands may lead to one level; the first one met gets the entry, and insert
        // reports the later ones as duplicates.
        if (table.empty() || !levels.insert(level).second)
            continue;
        QAction* action = menu->addAction(QString::fromStdString("Добавить \"" + table + "\""));
        // The tree is the context object, so Qt drops the connection when the tree is destroyed.
        // The command is captured by copy because the loop variable is gone when the action fires.
        connect(action, &QAction::triggered, tree, [tree, command] { tree->OnCommand(command); });
    }
}

// Must run before the window is requested by name. Each request makes a new window, and its parent
// has to be a QWidget or null, since the cast does not check it.
void registerObjectTrees(WindowClasses& classes) {
    classes.registerClass(kUnvisualWindow,
                          [](const WindowRequest& request) -> std::unique_ptr<ElementWindow> {
                              auto run = std::make_unique<DialogWindowRun<CUnvisualMain>>(
                                  request.databases, request.key, static_cast<QWidget*>(request.parent));
                              keepWindowRequest(run->window(), request);
                              return run;
                          });
}

} // namespace pelta::dialogs
