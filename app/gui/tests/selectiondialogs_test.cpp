/*
 * Drives the selection dialogs from code instead of by hand: each test builds a dialog over its
 * own data, works its list, buttons or fields, and ends with accept() or a signal. Results are
 * then read either from the dialog's accessors or from the caller's containers, which several
 * dialogs write back to on accept. Questions to the user are replaced by a scripted prompter, a
 * chooser callback or an edit callback, so that no test waits for input. The only thing shared
 * between tests is the Qt application that the fixture obtains before each body.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>

#include "app/gui/schemeview/selectiondialogs.h"
#include "guifixture.h"
#include "platform/dao/database.h"
#include "platform/dao/workspace.h"
#include "platform/fs/tempfolder.h"
#include "platform/prompt/scriptedprompter.h"

namespace pelta::app {
namespace {

class SelectionDialogs : public ::testing::Test {
protected:
    // Qt needs an application object before the first widget is constructed, so it is obtained
    // here, ahead of every test body.
    SelectionDialogs() { testing::application(); }
};

TEST_F(SelectionDialogs, DisplayedInfoByMode) {
    std::vector<int> flags(15, 0);
    flags[1] = 1;
    flags[7] = 1;
    DisplayedInfoDialog scheme(nullptr, DisplayedInfoDialog::SchemeView, flags);
    EXPECT_EQ(scheme.list()->count(), 15);
    EXPECT_EQ(scheme.list()->item(14)->text(), "OPC");
    EXPECT_EQ(scheme.list()->item(7)->checkState(), Qt::Checked);
    testing::savePicture(scheme, "displayed-info");
    // A check mark reaches the caller's vector through accept(): flags[0] starts at 0 and reads 1
    // afterwards.
    scheme.list()->item(0)->setCheckState(Qt::Checked);
    scheme.accept();
    EXPECT_EQ(flags[0], 1);

    // Seven flags stand behind five shown rows. Unchecking item 4 clears graphFlags[4], while
    // entries 5 and 6 must come through accept() with their 1 unchanged.
    std::vector<int> graphFlags = {1, 0, 0, 0, 1, 1, 1};
    DisplayedInfoDialog graph(nullptr, DisplayedInfoDialog::PiezometricGraph, graphFlags);
    EXPECT_EQ(testing::shownRows(graph.list()),
              (QStringList{"Диаметры", "Расходы", "Длины", "Расстояние", "Удельные потери"}));
    graph.list()->item(4)->setCheckState(Qt::Unchecked);
    graph.accept();
    EXPECT_EQ(graphFlags, (std::vector<int>{1, 0, 0, 0, 0, 1, 1}));
}

TEST_F(SelectionDialogs, RenameCodeRefusesFourCharacters) {
    RenameSchemeCodeDialog dialog({QStringLiteral("Б"), QStringLiteral("А1"), QStringLiteral("В")});
    EXPECT_EQ(dialog.codes()->count(), 3);
    EXPECT_EQ(dialog.codes()->currentIndex(), -1);
    // The combo box holds the codes sorted, not in the order given: Б, А1, В becomes А1, Б, В, so
    // index 1 is Б, as currentCode() confirms below.
    dialog.codes()->setCurrentIndex(1);
    dialog.newCodeEdit()->setText(QStringLiteral("ТЭЦ2"));
    {
        // The callback turns whatever the script reports into a test failure. The script is in
        // force only inside this block, so the second accept() below runs without it.
        auto script =
            std::make_unique<prompt::ScriptedPrompter>([](const std::string& p) { ADD_FAILURE() << p; });
        script->expectMessageBox(prompt::Answer::Ok, "3 символов");
        prompt::ScopedPrompter scoped(std::move(script));
        dialog.accept();
    }
    // A code that is too long must leave the dialog unaccepted, so that the same dialog can be
    // corrected and accepted again.
    EXPECT_NE(dialog.result(), QDialog::Accepted);
    dialog.newCodeEdit()->setText(QStringLiteral("ТЭЦ"));
    testing::savePicture(dialog, "rename-scheme-code");
    dialog.accept();
    EXPECT_EQ(dialog.currentCode(), "Б");
    EXPECT_EQ(dialog.newCode(), "ТЭЦ");
}

// An in-memory classifier that stands in for the map. The databases are borrowed pointers and must
// outlive it.
class Layers : public LayerClassifier {
public:
    std::vector<MapLayerEntry> entries;
    std::map<std::string, dao::Database*> databases;
    int saves = 0;
    // The pointers lead into entries itself, so changes made through them show up in the test's
    // data. Adding or removing entries while a dialog holds them would leave them dangling.
    std::vector<MapLayerEntry*> layers() override {
        std::vector<MapLayerEntry*> all;
        for (auto& e : entries)
            all.push_back(&e);
        return all;
    }
    MapLayerEntry* findLayer(const std::string&) override { return nullptr; }
    void save() override { ++saves; }
    // The lookup is by the exact path string; an unregistered path gives null.
    dao::Database* layerDatabase(MapLayerEntry& layer) override {
        auto found = databases.find(layer.databasePath);
        return found == databases.end() ? nullptr : found->second;
    }
};

TEST_F(SelectionDialogs, LayerChooserListsFileTitlesWithSeveralDatabases) {
    fs::TempFolder folder("pelta-layer-chooser");
    dao::Workspace workspace;
    // Locals are destroyed in reverse order, so the databases go before the workspace they were
    // built on and before the folder with their files.
    dao::Database city(workspace), nets(workspace);
    const std::string cityPath = (folder.path() / "Город.mdb").string();
    const std::string netsPath = (folder.path() / "Сети.mdb").string();
    // The tuple's first member is a reference, so open() and execute() act on city and nets
    // themselves, not on copies.
    for (auto& [database, path, table] :
         {std::tuple<dao::Database&, std::string, const char*>{city, cityPath, "Здания"},
          {nets, netsPath, "Колодцы"}}) {
        dao::Database::createDatabase(path);
        database.open(path);
        database.execute(std::string("CREATE TABLE [") + table + "] ([ID] LONG)");
    }
    Layers map;
    // Only the first two entries may be listed. The others each miss one condition: table Нет is
    // never created in Сети.mdb, Скрытый is not visible, and Точки has 1 where the dialog is asked
    // for 3.
    map.entries = {{"Здания", "Дома", true, 3, cityPath, "Здания"},
                   {"Колодцы", "", true, 3, netsPath, "Колодцы"},
                   {"Нет таблицы", "", true, 3, netsPath, "Нет"},
                   {"Скрытый", "", false, 3, netsPath, "Колодцы"},
                   {"Точки", "", true, 1, netsPath, "Колодцы"}};
    map.databases = {{cityPath, &city}, {netsPath, &nets}};
    TablesListDialog dialog(nullptr, map, QStringLiteral("Создать объект"), 3);
    EXPECT_EQ(dialog.windowTitle(), "Создать объект");
    // With two databases each row starts with its file's base name. The second entry has an empty
    // title, so Колодцы is shown in its place.
    EXPECT_EQ(testing::shownRows(dialog.list()), (QStringList{"Город Дома", "Сети Колодцы"}));
    EXPECT_EQ(dialog.list()->currentRow(), 0);
    testing::savePicture(dialog, "layer-chooser");
    dialog.list()->setCurrentRow(1);
    // The signal is emitted directly, without mouse events, and must be enough to accept the
    // dialog.
    emit dialog.list()->itemDoubleClicked(dialog.list()->item(1));
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    // Compares addresses: the dialog hands back the caller's own entry, not a copy.
    EXPECT_EQ(dialog.chosenLayer(), &map.entries[1]);

    Layers one;
    one.entries = {{"Здания", "Дома", true, 3, cityPath, "Здания"}};
    one.databases = {{cityPath, &city}};
    // With a single database the file's name is dropped from the row: Здания Дома, not Город Дома.
    // An empty title gives the default one, and -1 still lets a layer of 3 through.
    TablesListDialog single(nullptr, one, QString(), -1);
    EXPECT_EQ(single.windowTitle(), "Выберите создаваемый объект");
    EXPECT_EQ(testing::shownRows(single.list()), (QStringList{"Здания Дома"}));
}

TEST_F(SelectionDialogs, LayerVisibilityListSelectClearAndSave) {
    Layers map;
    // A path used as a name is listed without its folder and extension, so the first row reads
    // Здания.
    map.entries = {{"C:/maps/Здания.shp", "", true}, {"Дороги", "", false}};
    LayerListDialog dialog(nullptr, map);
    EXPECT_EQ(testing::shownRows(dialog.list()), (QStringList{"Здания", "Дороги"}));
    dialog.findChild<QPushButton*>("c150")->click();
    EXPECT_EQ(dialog.list()->item(1)->checkState(), Qt::Checked);
    // One button checks the rows, this one clears them. Rechecking row 1 then leaves the two flags
    // the reverse of how they started, which shows that accept() copies the marks.
    dialog.findChild<QPushButton*>("c151")->click();
    dialog.list()->item(1)->setCheckState(Qt::Checked);
    dialog.accept();
    EXPECT_FALSE(map.entries[0].visible);
    EXPECT_TRUE(map.entries[1].visible);
    EXPECT_EQ(map.saves, 1);
}

TEST_F(SelectionDialogs, ExportListsByKindWithoutPrefixAndBackWithIt) {
    // The predicate gets the full name, prefix included; a false answer keeps OUT_Пусто off the
    // list.
    ExportTablesDialog dialog(nullptr, QString(),
                              [](const std::string& name) { return name != "OUT_Пусто"; });
    for (const char* item :
         {"OUT_Участки", "OUT_Пусто", "CMP_Участки", "CMP_Узлы", "Потребители", "HS_Источники"})
        dialog.addItem(QString::fromUtf8(item));
    dialog.show();
    EXPECT_EQ(dialog.windowTitle(), "Выберите документ");
    EXPECT_EQ(testing::shownRows(dialog.list()), (QStringList{"Участки"}));
    dialog.kindButton(ExportKind::Compact)->click();
    EXPECT_EQ(testing::shownRows(dialog.list()), (QStringList{"Участки", "Узлы"}));
    testing::savePicture(dialog, "export-tables");
    dialog.list()->setCurrentRow(1);
    dialog.accept();
    // The row shows Узлы, but the caller gets the full name back. The index counts every added
    // item from 0, even the one filtered out: OUT_Участки 0, OUT_Пусто 1, CMP_Участки 2, CMP_Узлы
    // 3.
    EXPECT_EQ(dialog.chosenText(), "CMP_Узлы");
    EXPECT_EQ(dialog.chosenIndex(), 3);
}

TEST_F(SelectionDialogs, ChangedObjectsChoices) {
    ChangedObjectsDialog dialog;
    dialog.users = {QStringLiteral("Иванов"), QStringLiteral("Петров")};
    dialog.tables = {QStringLiteral("Узел"), QStringLiteral("Участок теплопровода")};
    dialog.initialTable = 1;
    dialog.startDate = QDate(2026, 1, 1);
    dialog.show();
    testing::savePicture(dialog, "changed-objects");
    EXPECT_EQ(dialog.userList()->currentRow(), 0);
    dialog.userList()->setCurrentRow(1);
    dialog.accept();
    EXPECT_EQ(dialog.chosenUser(), "Петров");
    EXPECT_EQ(dialog.chosenTable(), "Участок теплопровода");
    EXPECT_EQ(dialog.startDate, QDate(2026, 1, 1));

    // Without an initial table nothing is chosen, even though one is on offer; an empty user list
    // likewise gives an empty user.
    ChangedObjectsDialog noTable;
    noTable.tables = {QStringLiteral("Узел")};
    noTable.show();
    noTable.accept();
    EXPECT_TRUE(noTable.chosenTable().isEmpty());
    EXPECT_TRUE(noTable.chosenUser().isEmpty());
}

TEST_F(SelectionDialogs, FileListAddsNewPathsRemovesAndReplacesTheSet) {
    std::set<QString> files = {QStringLiteral("/maps/b.mdb"), QStringLiteral("/maps/a.mdb")};
    FileListDialog dialog(nullptr, files, 1);
    EXPECT_EQ(dialog.windowTitle(), "Список цифровых карт");
    // Replaces the file dialog. One of the two paths is already listed, so only c.shp may add a
    // row.
    dialog.setFileChooser([](QWidget*) { return QStringList{"/maps/a.mdb", "/maps/c.shp"}; });
    dialog.addFiles();
    EXPECT_EQ(testing::shownRows(dialog.list()), (QStringList{"/maps/a.mdb", "/maps/b.mdb", "/maps/c.shp"}));
    testing::savePicture(dialog, "file-list");
    dialog.list()->setCurrentRow(1);
    dialog.removeSelected();
    // Removing row 1 moves the selection to the row above it.
    EXPECT_EQ(dialog.list()->currentRow(), 0);
    dialog.accept();
    EXPECT_EQ(files, (std::set<QString>{"/maps/a.mdb", "/maps/c.shp"}));
    std::set<QString> schemes;
    EXPECT_EQ(FileListDialog(nullptr, schemes, 0).windowTitle(), "Список дополнительных схем");
}

TEST_F(SelectionDialogs, FileListKeepsOnePathRegardlessOfCaseAndItsBeginnings) {
    struct Case {
        const char* what;
        QStringList chosen;
        QStringList rows;
    } cases[] = {
        {"the same path in other letter case", {"maps/City.mdb"}, {"maps/city.mdb"}},
        {"the beginning of a listed path", {"maps/ci"}, {"maps/city.mdb"}},
        {"the beginning in other case", {"MAPS/CITY"}, {"maps/city.mdb"}},
        {"an empty choice", {}, {"maps/city.mdb"}},
        {"a path a listed one does not begin with",
         {"maps/city.mdb2", "maps/a.shp"},
         {"maps/a.shp", "maps/city.mdb", "maps/city.mdb2"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh set for each case, declared before the dialog that refers to it so that it
        // outlives it.
        std::set<QString> files = {QStringLiteral("maps/city.mdb")};
        FileListDialog dialog(nullptr, files, 1);
        dialog.setFileChooser([&](QWidget*) { return c.chosen; });
        dialog.addFiles();
        EXPECT_EQ(testing::shownRows(dialog.list()), c.rows);
    }
}

TEST_F(SelectionDialogs, LayerListEditsTheSelectedLayerAndFillsAgain) {
    Layers map;
    map.entries = {{"Дороги", "", true}, {"Здания", "", true}};
    std::vector<std::size_t> edited;
    // The callback gets the layer's position and renames it in place; after it returns true the
    // list must show the new name.
    LayerListDialog dialog(nullptr, map, [&](QWidget*, std::size_t position) {
        edited.push_back(position);
        map.entries[position].name = "Здания_новые";
        return true;
    });
    dialog.editSelected(); // no line selected: nothing
    EXPECT_TRUE(edited.empty());
    dialog.list()->setCurrentRow(1);
    dialog.findChild<QPushButton*>("c149")->click();
    EXPECT_EQ(edited, std::vector<std::size_t>{1});
    EXPECT_EQ(testing::shownRows(dialog.list()), (QStringList{"Дороги", "Здания_новые"}));
    // Without an edit callback the button is disabled.
    LayerListDialog readOnly(nullptr, map);
    EXPECT_FALSE(readOnly.findChild<QPushButton*>("c149")->isEnabled());
}

} // namespace
} // namespace pelta::app
