/*
 * Builds the grid that the tests share, together with its host window, drop-down lists and sample
 * rows. The constructor needs an application first, then clears the export session, fills the
 * lists, creates the shared colours and only then sets up the grid and its rows. The session is
 * cleared again on destruction, so one test's state does not reach the next. Tests that open a
 * modal dialog register their check beforehand, since the opening call blocks.
 */
#include "dialogs/framework/tests/gridfixture.h"

#include <QTimer>
#include <QVBoxLayout>

#include "dialogs/framework/exportsession.h"
#include "dialogs/framework/strovaapp.h"

namespace pelta::dialogs::testing {

QApplication& gridApplication() {
    if (auto* app = qobject_cast<QApplication*>(QCoreApplication::instance()))
        return *app;
    // QApplication keeps references to argc and argv for its whole life, so these are static. The
    // application itself is never deleted and serves all tests in the process.
    static int argc = 1;
    static char name[] = "dialogs_grid_tests";
    static char* argv[] = {name, nullptr};
    static QApplication* app = new QApplication(argc, argv);
    return *app;
}

void onNextModal(std::function<void(QDialog*)> check) {
    // A zero timer fires at the next turn of an event loop, which is the dialog's own loop once it
    // is open. The check receives null if no modal QDialog is active. Rejecting a dialog that is
    // still visible lets the blocked call return.
    QTimer::singleShot(0, [check] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        check(dialog);
        if (dialog && dialog->isVisible())
            dialog->reject();
    });
}

GridFixture::GridFixture() {
    gridApplication();
    exportSession().reset();
    host = std::make_unique<QWidget>();
    auto* layout = new QVBoxLayout(host.get());
    grid = new CEditGrid(host.get());
    // The page member is declared before host, so it is destroyed after the grid that points to
    // it. Host owns both the grid and the combo.
    grid->setPage(&page);
    layout->addWidget(grid);
    combo = new CComboWindow(host.get());
    combo->InitLists(1);
    // Lists 0 and 2 hold codes, 1 and 3 the texts at the same index: второй at index 1 stands for
    // B, да at index 2 for 1.
    const std::vector<std::vector<std::string>> lists = {
        {"A", "B", "C"}, {"первый", "второй", "третий"}, {"", "-1", "1"}, {"пусто", "нет", "да"}};
    for (int list = 0; list < static_cast<int>(lists.size()); ++list) {
        combo->SetListSize(list, static_cast<int>(lists[list].size()), {});
        for (int i = 0; i < static_cast<int>(lists[list].size()); ++i)
            combo->SetListItem(list, i, lists[list][i]);
    }
    strovaApp().createSharedResources();
    // RowCount is 9, which gives header row 0 and field rows 1 to 8.
    grid->SetupGrid(4, RowCount, combo, &strovaApp().gridColours(), 1, nullptr);
    const char* headers[] = {"№", "Наименование", "Значение", "Ед.изм."};
    for (int c = 0; c < 4; ++c)
        grid->SetColumnHeader(c, headers[c]);
    struct Declared {
        int row;
        int kind;
        const char* field;
        int valueType;
        int size;
        const char* text;
    };
    const Declared rows[] = {
        {RowNumber, EditorNumber, "h", 5, 0, "1.5"},    {RowText, 3, "kod", 8, 20, "к1"},
        {RowCombo, EditorCombo, "vid", 8, 2, "второй"}, {RowIntCombo, EditorCombo, "tip", 3, 0, "да"},
        {RowChecked, EditorChecked, "on", 11, 0, ""},   {RowDate, EditorDate, "dat", 1, 0, "5.3.2004"},
        {RowOpc, EditorOpcItem, "opc", 8, 50, "old"},   {RowAction, EditorAction, "act", 8, 0, "..."},
    };
    for (const Declared& d : rows) {
        grid->SetCell(0, d.row, std::to_string(d.row), 0);
        grid->SetCell(1, d.row, std::string("Поле ") + d.field, 0);
        grid->SetCell(3, d.row, "м", 0);
        grid->SetCellValueKinds(CEditGrid::kValueColumn, d.row, d.valueType, d.size);
        // Combo rows name a code list and a text list: 0 and 1 for RowCombo, 2 and 3 for
        // RowIntCombo. For the others the last argument is the action code: 7 for RowAction, 5 for
        // RowText, otherwise 0.
        if (d.kind == EditorCombo)
            grid->AddComboRow(CEditGrid::kValueColumn, d.row, d.field, d.row == RowCombo ? 0 : 2,
                              d.row == RowCombo ? 1 : 3);
        else
            grid->AddFieldRow(CEditGrid::kValueColumn, d.row, d.kind, d.field,
                              d.row == RowAction ? 7
                              : d.row == RowText ? 5
                                                 : 0);
        grid->SetCell(CEditGrid::kValueColumn, d.row, d.text, 0);
    }
    // Fitting comes after the loop so that the widths take account of the texts in all rows.
    grid->AutoFitColumns();
    host->resize(520, 320);
    host->show();
}

GridFixture::~GridFixture() {
    exportSession().reset();
}

} // namespace pelta::dialogs::testing
