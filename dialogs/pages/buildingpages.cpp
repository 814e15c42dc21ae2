/*
 * Runs the building page, which edits one row of "Здание" and keeps the owning heat source or
 * consumer in step with it. The derived constructors read the owner's link, find or make the
 * building and link it; OnInitDialog then lays out the grid from kRows. A cell edit goes first
 * into the building row and then, through SyncOwner, from that row into the owner's, so the store
 * has to come before the copy. The type picker fills several cells from one catalogue row.
 * Routines that write check mayEdit() or run after a store has succeeded.
 */
#include "dialogs/pages/buildingpages.h"

#include "dialogs/framework/combowindow.h"
#include "dialogs/framework/databaseset.h"
#include "dialogs/framework/exportsession.h"
#include "dialogs/framework/pickers.h"
#include "dialogs/framework/strovaapp.h"
#include "dialogs/pages/cataloguepage.h"
#include "dialogs/pages/realconsumerpages.h"
#include "platform/text/numtext.h"

namespace pelta::dialogs {

namespace {

// One grid row: the field it edits, the kind of editor, and the action its button sends. Action 0
// matches nothing in OnCellAction, so such a row opens no picker.
struct BuildingRow {
    const char* field;
    int editor;
    int action = 0;
};

// The page's rows in order; street is the drop-down over the street list.
const BuildingRow kRows[] = {
    {"name_building", EditorNumber},
    {"h", EditorSignedNumber},
    {"k_akkuml", EditorNumber},
    {"geodz", EditorSignedNumber},
    {"name_zd", EditorCallFirst, CBuilding::kBuildingType},
    {"street", EditorCombo},
    {"house_numer", EditorNumber},
    {"house_korpus", EditorNumber},
    {"populace", EditorNumber},
    {"kol_etag", EditorNumber},
    {"v", EditorCallFirst, CBuilding::kBuildingType},
    {"s", EditorNumber},
    {"year", EditorDate},
    {"q_ot", EditorCallFirst, CBuilding::kBuildingType},
    {"q_vt", EditorCallFirst, CBuilding::kBuildingType},
    {"Tr_tv_co", EditorCallFirst, CBuilding::kBuildingType},
    {"plan", EditorNumber},
    {"akt", EditorNumber},
};

bool mayEdit() {
    return exportSession().isEdit != 0;
}

// A ground elevation of exactly "0" is no value to copy.
bool copies(const char* field, const std::string& value) {
    // The string_view makes this compare characters; two plain pointers would compare addresses.
    // Only the exact text is held back: geodz "0.0" is copied, and so is an h of "0".
    return std::string_view(field) != "geodz" || value != "0";
}

} // namespace

// The key starts at 0 because the building is not known yet. Finding it needs ownerTable(), which
// is pure virtual here, so each derived constructor calls findOrCreateBuilding() in its own body.
CBuilding::CBuilding(CDatabaseSet* databases, int owner, QWidget* parent)
    : CPageDialog(databases, 0, kPageTemplate, parent), owner_(owner) {
    pageDatabase = SchemeDatabase;
    tableName = kBuildingTable;
    helpTableName = std::string("Help_") + kBuildingTable;
    keyFieldName = "nomer_building";
}

// The owner row is found by its nomer, and its nomer_building is the answer: "17" gives 17.
int CBuilding::FindLinkedBuilding() {
    std::string text;
    if (!SelectFieldByKey(text, SchemeDatabase, ownerTable(), "nomer_building", "nomer", ownerText()))
        return -1;
    return text.empty() ? 0 : text::atoiC(text);
}

bool CBuilding::findOrCreateBuilding(int& linked) {
    linked = FindLinkedBuilding();
    SetRecordKey(linked);
    // EnsureRecord gets a copy, so linked still holds the owner's old link afterwards.
    // writeOwnerLink() writes recordText(), so the record key must name the new building by then.
    int number = linked;
    created_ = EnsureRecord(number);
    return created_;
}

bool CBuilding::writeOwnerLink() {
    return mayEdit() && UpdateFieldByKey(recordText(), SchemeDatabase, ownerTable(), "nomer_building",
                                         "nomer", ownerText());
}

int CBuilding::SyncOwner() {
    return syncOwner(false);
}

// Copies from the stored building row, not from the cells, and sends the whole copiedFields() list
// whichever field was edited. A field that cannot be read is skipped, and the result is 1 even if
// a single update fails.
int CBuilding::syncOwner(bool newBuilding) {
    if (!mayEdit())
        return 0;
    writeOwnerLink();
    for (const char* field : copiedFields()) {
        std::string value;
        if (!ReadTextField(value, field) || !copies(field, value))
            continue;
        // The empty fields of a building just made would blank the owner's.
        if (newBuilding && value.empty())
            continue;
        UpdateFieldByKey(value, SchemeDatabase, ownerTable(), field, "nomer", ownerText());
    }
    return 1;
}

int CBuilding::FillFromOwner() {
    return 0;
}

void CBuilding::OnInitDialog() {
    CPageDialog::OnInitDialog();
    // Four lists, because the highest list number used here is kStreetTexts, 3.
    combo()->InitLists(4);
    ComboLists streets;
    if (FillComboFromTable(kStreetCodes, kStreetTexts, ReferenceDatabase, "09_Список улиц", "street",
                           "street", &streets) > 0) {
        // Codes and texts are the same street column, so one list serves both and the name shown
        // is the value stored. With no streets read, both lists stay unset and the row is still
        // added.
        combo()->SetList(kStreetCodes, streets.list(kStreetCodes));
        combo()->SetList(kStreetTexts, streets.list(kStreetCodes));
    }
    CEditGrid& rows = *grid();
    // One row more than kRows has: the 18 fields take rows 1 to 18 and row 0 is left to the
    // header.
    rows.SetupGrid(4, static_cast<int>(std::size(kRows)) + 1, combo(), &strovaApp().gridColours(), 1,
                   nullptr);
    int row = 1;
    for (const BuildingRow& entry : kRows) {
        if (entry.editor == EditorCombo)
            rows.AddComboRow(valueColumn(), row++, entry.field, kStreetCodes, kStreetTexts);
        else
            rows.AddFieldRow(valueColumn(), row++, entry.editor, entry.field, entry.action);
    }
    SetupHeader();
}

// The owner is synced only after the store succeeds, since syncOwner() reads the building row
// back.
bool CBuilding::OnFieldEdited(const GridCellInfo& cell) {
    if (!SetField(cell.text, cell.fieldName, valueColumn()))
        return true; // the page's own store tries again
    SyncOwner();
    return false;
}

int CBuilding::OnCellAction(int code, int actionCode) {
    if (code != kCellActionCode || actionCode != kBuildingType)
        return 0;
    // The answer is 1 even if the user cancels or may not edit: the action counts as handled.
    runBuildingTypePicker();
    return 1;
}

void CBuilding::runBuildingTypePicker() {
    if (!mayEdit())
        return;
    std::vector<std::string> request = {"Тепловые характеристики зданий", "10_Тепловые характеристики зданий",
                                        "name_zd", "Char"};
    // Each field is followed by an empty string that the picker fills, so names stay at even
    // positions; the four strings in front keep that pairing.
    for (const char* field : {"сategory", "name_zd", "Tr_tv_co", "Vmin", "Vmax", "pr_year", "q_ot", "q_vt"}) {
        request.emplace_back(field);
        request.emplace_back();
    }
    CFromInfo picker(databaseSet(), ReferenceDatabase, &request, 239,
                     HelpSource{ReferenceHelpDatabase, "Help_10_Тепловые характеристики зданий"}, nullptr);
    if (picker.exec() != QDialog::Accepted)
        return;
    // The cell changes only if the record took the key. None of the fields written from here on is
    // in either page's copiedFields(), so the owner needs no sync.
    if (StoreField(picker.resultKey(), "name_zd"))
        grid()->SetTextByName("name_zd", valueColumn(), picker.resultKey());
    // After OK the request holds the shown columns with the chosen row's values.
    static const std::pair<const char*, const char*> kCopies[] = {
        {"Vmin", "v"}, {"q_ot", "q_ot"}, {"q_vt", "q_vt"}, {"Tr_tv_co", "Tr_tv_co"}};
    // Pairs are matched by column name, and columns without an entry in kCopies are passed over. A
    // row with Vmin 5000 sets v to 5000.
    for (std::size_t i = 0; i + 1 < request.size(); i += 2)
        for (const auto& [column, field] : kCopies)
            if (request[i] == column)
                SetField(request[i + 1], field, valueColumn());
}

// --- CBuilding_HEATSOURCE ----------------------------------------------------------------

CBuilding_HEATSOURCE::CBuilding_HEATSOURCE(CDatabaseSet* databases, int owner, QWidget* parent)
    : CBuilding(databases, owner, parent) {
    setObjectName(QStringLiteral("CBuilding_HEATSOURCE"));
    // ownerTable() already resolves to this class inside this constructor body. A building that
    // existed before is left as it is, and so is the owner.
    int linked = 0;
    if (findOrCreateBuilding(linked))
        syncOwner(true);
}

const char* CBuilding_HEATSOURCE::ownerTable() const {
    return "Источник тепла";
}

std::vector<const char*> CBuilding_HEATSOURCE::copiedFields() const {
    return {"geodz", "name_building"};
}

// --- CBuilding_REPOTREB ------------------------------------------------------------------

CBuilding_REPOTREB::CBuilding_REPOTREB(CDatabaseSet* databases, int owner, QWidget* parent)
    : CBuilding(databases, owner, parent) {
    setObjectName(QStringLiteral("CBuilding_REPOTREB"));
    // A new building, whether the consumer had none or had lost it, takes the
    // consumer's values and is linked at once.
    int linked = 0;
    if (!findOrCreateBuilding(linked))
        return;
    FillFromOwner();
    writeOwnerLink();
}

const char* CBuilding_REPOTREB::ownerTable() const {
    return kRealConsumerTable.data(); // a literal: ends in a null
}

// Used in both directions: FillFromOwner() reads these fields from the consumer and syncOwner()
// writes them back, so each name must exist in both tables.
std::vector<const char*> CBuilding_REPOTREB::copiedFields() const {
    return {"name_building", "h", "k_akkuml", "geodz"};
}

int CBuilding_REPOTREB::FillFromOwner() {
    if (!mayEdit())
        return 0;
    for (const char* field : copiedFields()) {
        std::string value;
        if (!SelectFieldByKey(value, SchemeDatabase, std::string(kRealConsumerTable), field, "nomer",
                              ownerText()) ||
            !copies(field, value))
            continue;
        // Stored without touching a cell, because the grid gets its rows only later, in
        // OnInitDialog.
        StoreField(value, field);
    }
    return 1;
}

void CBuilding_REPOTREB::OnInitDialog() {
    CBuilding::OnInitDialog();
    // The cast gives null when the page sits in another kind of window, and the progress step is
    // then skipped.
    if (auto* window = dynamic_cast<RealConsumerWindow*>(elementWindow()))
        window->StepProgress(15);
}

// Takes over the building name alone, since it also has to reach places that SyncOwner() does not;
// other cells go the usual way.
int CBuilding_REPOTREB::OnGridCommit(CEditGrid& grid, int editorKind, const GridCellInfo& cell) {
    if (cell.fieldName != "name_building" || cell.column != valueColumn())
        return CBuilding::OnGridCommit(grid, editorKind, cell);
    if (!mayEdit() || !StoreField(cell.text, "name_building"))
        return 0;
    this->grid()->SetTextByName("name_building", valueColumn(), cell.text);
    // With the main page present, the name is handed to it; otherwise it is written straight to
    // the tables.
    auto* window = dynamic_cast<RealConsumerWindow*>(elementWindow());
    CMainDlg_REPOTREB* main = window ? window->consumerMainPage() : nullptr;
    if (main)
        main->takeBuildingName(cell.text, recordNumber());
    else
        writeConsumerBuildingName(*this, cell.text, recordNumber(), ownerNumber());
    return 0;
}

} // namespace pelta::dialogs
