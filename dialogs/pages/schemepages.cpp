/*
 * Declares the pages of a calculation scheme and of an operation district, and keeps the window
 * title in step with a stored field. OnInitDialog reads that field for the first title. Later
 * edits reach OnFieldEdited, where storeCaptionField writes the caption field itself and leaves
 * other fields to the framework. Both classes pass their static Caption to the same two helpers.
 * FillLists loads the drop-downs at the list numbers that Declaration put in the rows.
 */
#include "dialogs/pages/schemepages.h"

#include <filesystem>

#include "dialogs/framework/databaseset.h"
#include "dialogs/framework/librarystrings.h"

namespace pelta::dialogs {

namespace {

// Stores a caption field at once and retitles the window; false (the edit
// done) on success, true to let the framework store it otherwise.
template <typename Page>
bool storeCaptionField(Page& page, const GridCellInfo& cell, const char* captionField,
                       std::string (*caption)(const std::string&)) {
    // Another field returns true before any store; a failed StoreField also returns true, so the
    // edit then goes to the framework's own path and the title stays.
    if (cell.fieldName != captionField || !page.StoreField(cell.text, cell.fieldName))
        return true;
    // A page without a parent is its own window and gets no title.
    if (QWidget* window = page.window(); window && window != &page)
        window->setWindowTitle(QString::fromStdString(caption(cell.text)));
    page.grid()->SetTextByName(cell.fieldName, page.valueColumn(), cell.text);
    return false;
}

template <typename Page>
void showCaption(Page& page, const char* captionField, std::string (*caption)(const std::string&)) {
    std::string value;
    page.ReadTextField(value, captionField);
    if (QWidget* window = page.window(); window && window != &page)
        window->setWindowTitle(QString::fromStdString(caption(value)));
}

} // namespace

PageDeclaration CMainDlg_CALCSHEME::Declaration() {
    PageDeclaration page;
    page.table = "Расчетная схема";
    // Lists are numbered from 0 and the highest here is kShowTexts, 15, hence 16.
    page.listCount = 16;
    page.rows = {
        {"kod_rs", EditorNumber},
        {"name_rs", EditorNumber},
        {"pc_object", EditorCombo, kObjectCodes, kObjectTexts},
        {"nomer_rn", EditorCombo, kDistrictCodes, kDistrictTexts},
        {"master", EditorCombo, kForemanCodes, kForemanTexts},
        {"kod_ist", EditorCombo, kSourceCodes, kSourceTexts},
        {"ispoln", EditorNumber},
        {"pr_show", EditorCombo, kShowCodes, kShowTexts},
    };
    return page;
}

CMainDlg_CALCSHEME::CMainDlg_CALCSHEME(CDatabaseSet* databases, int& key, QWidget* parent)
    : CDeclaredPage(databases, key, Declaration(), parent) {
    setObjectName(QStringLiteral("CMainDlg_CALCSHEME"));
}

// Static, so that its address fits the plain function pointer the two helpers take.
std::string CMainDlg_CALCSHEME::Caption(const std::string& code) {
    return libraryString(StringCalculationScheme) + " ( " + code + " ) : " + libraryString(StringProperties);
}

// List numbers go codes first, but column names go text first: name_rn is shown and nomer_rn is
// stored. Swapped columns would put the name into the row.
void CMainDlg_CALCSHEME::FillLists(ComboLists& lists) {
    FillComboFromTable(kDistrictCodes, kDistrictTexts, SchemeDatabase, "Район эксплуатации", "name_rn",
                       "nomer_rn", &lists);
    if (FillComboFromTable(kSourceCodes, kSourceTexts, SchemeDatabase, "Источник тепла", "kod_ist", "kod_ist",
                           &lists) == 0) {
        // Only a file that is there is asked: a missing one would be made or reported.
        std::error_code error;
        // Without a database set the path is empty and the second lookup is skipped.
        const std::filesystem::path mag = databaseSet() ? databaseSet()->filePath(MagDatabase) : "";
        // The overload with an error code does not throw; a path that cannot be examined counts as
        // absent.
        if (!mag.empty() && std::filesystem::is_regular_file(mag, error))
            FillComboFromTable(kSourceCodes, kSourceTexts, MagDatabase, "Источник тепла", "kod_ist",
                               "kod_ist", &lists);
    }
    FillComboFromTable(kObjectCodes, kObjectTexts, AuxiliaryDatabase, "B10_Виды объектов расчетной схемы",
                       "name_object", "pc_object", &lists);
    // The column master supplies the shown text, while the scheme's own field of the same name
    // stores nomer.
    FillComboFromTable(kForemanCodes, kForemanTexts, SchemeDatabase, "ПТС Начальники магистральных сетей",
                       "master", "nomer", &lists);
    fillYesNoCombo(kShowCodes, kShowTexts, &lists);
}

void CMainDlg_CALCSHEME::OnInitDialog() {
    CDeclaredPage::OnInitDialog();
    showCaption(*this, "kod_rs", &Caption);
}

bool CMainDlg_CALCSHEME::OnFieldEdited(const GridCellInfo& cell) {
    return storeCaptionField(*this, cell, "kod_rs", &Caption);
}

PageDeclaration CMainDlg_EXREGION::Declaration() {
    PageDeclaration page;
    page.table = "Район эксплуатации";
    // nomer_rn is the key, so an edit of name_rn leaves the row's identity alone.
    page.keyField = "nomer_rn";
    page.listCount = 4;
    page.rows = {
        {"name_rn", EditorNumber},
        {"nomer_sys", EditorCombo, kSystemCodes, kSystemTexts},
        {"manager", EditorCombo, kManagerCodes, kManagerTexts},
        {"phone_manager", EditorNumber},
        {"phone_controller", EditorNumber},
    };
    return page;
}

CMainDlg_EXREGION::CMainDlg_EXREGION(CDatabaseSet* databases, int& key, QWidget* parent)
    : CDeclaredPage(databases, key, Declaration(), parent) {
    setObjectName(QStringLiteral("CMainDlg_EXREGION"));
}

std::string CMainDlg_EXREGION::Caption(const std::string& name) {
    return libraryString(StringOperationDistrict) + " : " + name;
}

void CMainDlg_EXREGION::FillLists(ComboLists& lists) {
    FillComboFromTable(kSystemCodes, kSystemTexts, SchemeDatabase, "Система теплоснабжения", "name_sys",
                       "nomer_sys", &lists);
    // The district's manager field holds the nomer of the chosen row, not the name shown.
    FillComboFromTable(kManagerCodes, kManagerTexts, SchemeDatabase, "ПТС Начальники районов эксплуатации",
                       "manager", "nomer", &lists);
}

void CMainDlg_EXREGION::OnInitDialog() {
    CDeclaredPage::OnInitDialog();
    showCaption(*this, "name_rn", &Caption);
}

bool CMainDlg_EXREGION::OnFieldEdited(const GridCellInfo& cell) {
    return storeCaptionField(*this, cell, "name_rn", &Caption);
}

} // namespace pelta::dialogs
