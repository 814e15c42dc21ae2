#include "dialogs/trees/treepages.h"

#include <QMenu>
#include <QPushButton>
#include <QResizeEvent>
#include <set>

#include "dialogs/framework/elementkinds.h"
#include "dialogs/framework/standinwindow.h"
#include "dialogs/framework/strovaapp.h"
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

CNodes_UNVISUAL::CNodes_UNVISUAL(CDatabaseSet* databases, QWidget* parent)
    : CDaoDialog(databases, kTemplate, parent) {
    strovaApp().pageCtlColor(*this);
}

bool CNodes_UNVISUAL::OnInitDialog() {
    CNodesTree* tree = GetTree();
    return tree && tree->SetDatabaseSet(databaseSet());
}

bool CNodes_UNVISUAL::GetRowHelp(std::string& help, std::string&) {
    help = kUnvisualHelp;
    return true;
}

void CNodes_UNVISUAL::resizeEvent(QResizeEvent* event) {
    CDaoDialog::resizeEvent(event);
    if (CNodesTree* tree = GetTree())
        tree->setGeometry(kTreeMargin, kTreeMargin, event->size().width() - 2 * kTreeMargin,
                          event->size().height() - 2 * kTreeMargin);
}

CSystem_UNVISUAL::CSystem_UNVISUAL(CDatabaseSet* databases, int, QWidget* parent)
    : CNodes_UNVISUAL(databases, parent), tree_(new CSystem_Tree(this)) {
    setObjectName(QStringLiteral("CSystem_UNVISUAL"));
}

CNodesTree* CSystem_UNVISUAL::GetTree() const {
    return tree_;
}

CAny_UNVISUAL::CAny_UNVISUAL(CDatabaseSet* databases, int, QWidget* parent)
    : CNodes_UNVISUAL(databases, parent), tree_(new CAny_Tree(this)) {
    setObjectName(QStringLiteral("CAny_UNVISUAL"));
}

CNodesTree* CAny_UNVISUAL::GetTree() const {
    return tree_;
}

UnvisualStandInWindow::UnvisualStandInWindow(CDatabaseSet* databases, int key, QWidget* parent)
    : CMainPageDialog(databases, key, kTemplate, parent), system_(new CSystem_UNVISUAL(databases, key)),
      owner_(new CAny_UNVISUAL(databases, key)) {
    setObjectName(QString::fromUtf8(kUnvisualWindow));
    setWindowTitle(QStringLiteral("Система : Общие характеристики"));
    // Each tree fills itself once; a level that cannot be read stops the
    // levels after it and the tree shows what it read.
    system_->OnInitDialog();
    owner_->OnInitDialog();
    AddPages(nullptr, nullptr, nullptr,
             {{system_, QStringLiteral("Системы")}, {owner_, QStringLiteral("Разное")}});
    // Only OK and "Помощь": rows are written by their own windows or deleted at once.
    for (const int id : {2, kTableButton, kReportButton})
        if (QPushButton* hidden = button(id)) {
            hidden->hide();
            hidden->setEnabled(id == 2);
        }
    addTreeCommands(QStringLiteral("Системы"), system_->GetTree());
    addTreeCommands(QStringLiteral("Разное"), owner_->GetTree());
}

void UnvisualStandInWindow::addTreeCommands(const QString& caption, CNodesTree* tree) {
    // One add command per level that has a table.
    QMenu* menu = windowMenu()->addMenu(caption);
    std::set<int> levels;
    for (const auto& [command, level] : tree->commandLevels()) {
        const std::string table = tree->LevelTable(level);
        if (table.empty() || !levels.insert(level).second)
            continue;
        QAction* action = menu->addAction(QString::fromStdString("Добавить \"" + table + "\""));
        connect(action, &QAction::triggered, tree, [tree, command] { tree->OnCommand(command); });
    }
}

void registerObjectTrees(WindowClasses& classes) {
    classes.registerClass(kUnvisualWindow,
                          [](const WindowRequest& request) -> std::unique_ptr<ElementWindow> {
                              auto run = std::make_unique<DialogWindowRun<UnvisualStandInWindow>>(
                                  request.databases, request.key, static_cast<QWidget*>(request.parent));
                              keepWindowRequest(run->window(), request);
                              return run;
                          });
}

} // namespace pelta::dialogs
