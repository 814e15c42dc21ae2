/*
 * Edits a heat source and the data that hangs on it: its own row, a monthly work schedule, a set
 * of temperature settings and a row of characteristic points. The schedule and the settings are
 * found by two keys, the year of the source's heat supply system and the source code kod_ist. When
 * an edit on the main page changes either key, the page first asks the element window whether the
 * dependent pages can follow, and only then stores the value, going back to the old keys if that
 * fails. The schedule page can also fill its temperatures from the system's monthly climate.
 */
#include "dialogs/pages/heatsourcepages.h"

#include "dialogs/framework/combowindow.h"
#include "dialogs/framework/databaseset.h"
#include "dialogs/framework/exportsession.h"
#include "dialogs/framework/librarystrings.h"
#include "dialogs/framework/strovaapp.h"
#include "dialogs/pages/monthlygrid.h"
#include "dialogs/pages/systempages.h"
#include "dialogs/reference/heatsupplytables.h"
#include "platform/prompt/prompter.h"
#include "platform/text/numtext.h"

namespace pelta::dialogs {

namespace {

constexpr const char* kSourceTable = "Источник тепла";
constexpr const char* kSystemTableName = "Система теплоснабжения";
constexpr const char* kScheduleTable = "GO_Месячный график работы источника";
constexpr const char* kSettingsTable = "TN_График нормативных температур";
constexpr const char* kSetTemperatures = "Установить температуры";
constexpr const char* kSeasonOpen = " [ Отопительный сезон - ";
constexpr const char* kSeasonClose = " ]";

// Shared by the constructors of the schedule and settings pages. Table, key field names and both
// key values are set before FindOrInsertRow is called, so the page is fully described by then.
void setTwoKeyTable(CDuoPageDialog& page, const char* table, const std::string& year,
                    const std::string& code) {
    page.pageDatabase = SchemeDatabase;
    page.tableName = table;
    page.helpTableName = std::string("Help_") + table;
    page.keyFieldName = "year";
    page.setFirstKey(year);
    page.setSecondKey("kod_ist", code);
    // A window that may not edit appends nothing.
    if (exportSession().isEdit != 0)
        page.FindOrInsertRow(year, code);
}

} // namespace

// --- CMainDlg_HEATSOURCE -----------------------------------------------------------------

PageDeclaration CMainDlg_HEATSOURCE::Declaration() {
    // The drop-down rows name list pairs that FillLists fills. The buttons of a24 and a25 carry
    // action codes 2 and 3.
    PageDeclaration page;
    page.table = kSourceTable;
    page.firstNode = true;
    page.connectionNode = true;
    page.listCount = 12;
    page.rows = {
        {"kod", EditorCombo, kSchemeCodes, kSchemeTexts},
        {"uzel", EditorNumber},
        {"pr", EditorCombo, kPipeCodes, kPipeTexts},
        {"name_ist", EditorNumber},
        {"kod_ist", EditorNumber},
        {"nomer_sys", EditorCombo, kSystemCodes, kSystemTexts},
        {"sost", EditorCombo, kStateCodes, kStateTexts},
        {"tip", EditorCombo, kKindCodes, kKindTexts},
        {"n_rasp", EditorNumber},
        {"n_ustan", EditorNumber},
        {"geodz", EditorSignedNumber},
        {"geod_z", EditorSignedNumber},
        {"t1_leto", EditorNumber},
        {"t2_leto", EditorNumber},
        {"a24", EditorCallFirst, -1, -1, 2},
        {"a25", EditorCallFirst, -1, -1, 3},
        {"memo", EditorNumber},
    };
    return page;
}

CMainDlg_HEATSOURCE::CMainDlg_HEATSOURCE(CDatabaseSet* databases, int& key, QWidget* parent)
    : CCataloguePage(databases, key, Declaration(), parent) {
    setObjectName(QStringLiteral("CMainDlg_HEATSOURCE"));
    bindPicker("24_", -1, -1);
    bindPicker("31_", -1, -1);
    // The code can be read at once from the row, but the year has to wait for OnInitDialog,
    // because it is looked up in the lists.
    ReadTextField(code_, "kod_ist");
}

// The year pair belongs to no row. It is filled only so that yearOfSystem can turn a system number
// into its year without a query.
void CMainDlg_HEATSOURCE::FillLists(ComboLists& lists) {
    CCataloguePage::FillLists(lists);
    FillComboFromTable(kSystemCodes, kSystemTexts, SchemeDatabase, kSystemTableName, "name_sys", "nomer_sys",
                       &lists);
    fillOpenClosedCombo(kStateCodes, kStateTexts, &lists);
    // Codes and texts are the same here, so the stored value is also the one shown.
    fillComboList(&lists, kKindTexts, kKindCodes, {"ТЭЦ", "РК", "МК"}, {"ТЭЦ", "РК", "МК"});
    FillComboFromTable(kYearCodes, kYearTexts, SchemeDatabase, kSystemTableName, "year", "nomer_sys", &lists);
    FillComboFromTable(kSchemeCodes, kSchemeTexts, SchemeDatabase, "Расчетная схема", "kod_rs", "kod_rs",
                       &lists);
    fillCommonSupplyReturnCombo(kPipeCodes, kPipeTexts, &lists);
}

// The base class goes first because yearOfSystem needs filled lists, and the caption comes last
// because it contains year_.
void CMainDlg_HEATSOURCE::OnInitDialog() {
    CCataloguePage::OnInitDialog();
    std::string system;
    ReadTextField(system, "nomer_sys");
    year_ = yearOfSystem(system);
    SetSeasonCaption();
}

// MapListValue takes the target list, then the source list, and replaces the value in place, hence
// the copy.
std::string CMainDlg_HEATSOURCE::yearOfSystem(const std::string& nomerSys) const {
    std::string year = nomerSys;
    combo()->MapListValue(kYearTexts, kYearCodes, year);
    return year;
}

// Needs year_ to be up to date, so it runs after each change of it that was stored. Without an
// element window or a caption the title stays as it is.
void CMainDlg_HEATSOURCE::SetSeasonCaption() {
    std::string caption;
    QWidget* window = elementWindow();
    if (!window || !GetCaption(caption) || caption.empty())
        return;
    window->setWindowTitle(QString::fromStdString(libraryString(StringHeatSource) + caption + " : " +
                                                  libraryString(StringProperties) + kSeasonOpen + year_ +
                                                  kSeasonClose));
}

// While OnFieldEdited is asking the window, these are the proposed keys and not yet the stored
// ones.
void CMainDlg_HEATSOURCE::GetKeyStrings(std::string& year, std::string& code) const {
    year = year_;
    code = code_;
}

// When n_rasp cannot be read, caption and unit are left untouched. Both come from the grid row, so
// the row must have been declared.
bool CMainDlg_HEATSOURCE::GetNRaspTexts(std::string& value, std::string& caption, std::string& unit) {
    if (!ReadTextField(value, "n_rasp"))
        return false;
    caption = grid()->GetTextByNameAt("n_rasp", valueColumn(), nameColumn());
    unit = grid()->GetTextByNameAt("n_rasp", valueColumn(), unitColumn());
    return true;
}

// The cast gives null for no window as well as for a window of another kind, and both count as a
// refusal. On such a window the two key fields therefore cannot be changed.
bool CMainDlg_HEATSOURCE::askWindow() {
    auto* window = dynamic_cast<HeatSourceKeyWindow*>(elementWindow());
    return window && window->OnKeysChanged(*this) != 0;
}

// Handles the two fields that make up the keys and lets the others through with true. For those
// two it stores the value and updates the grid itself, so it answers false on success as well as
// on failure.
bool CMainDlg_HEATSOURCE::OnFieldEdited(const GridCellInfo& cell) {
    const bool systemEdited = cell.fieldName == "nomer_sys";
    if (!systemEdited && cell.fieldName != "kod_ist")
        return true;
    const std::string& value = cell.text;
    std::string newCode = value;
    std::string newYear;
    // One key comes from the edited cell and the other from the record. A new system gives the
    // year through the lists, while a new code keeps the system, whose year is read from the
    // table.
    if (systemEdited) {
        ReadTextField(newCode, "kod_ist");
        newYear = yearOfSystem(value);
    } else {
        std::string system;
        ReadTextField(system, "nomer_sys");
        SelectFieldByKey(newYear, SchemeDatabase, kSystemTableName, "year", "nomer_sys", system);
    }
    // The new keys have to be in the members before the window is asked, since it is handed this
    // page and can read them through GetKeyStrings. The old ones are kept to undo that.
    const std::string oldYear = year_;
    const std::string oldCode = code_;
    year_ = newYear;
    code_ = newCode;
    if (!askWindow()) {
        year_ = oldYear;
        code_ = oldCode;
        return false;
    }
    bool stored;
    if (systemEdited) {
        // The record holds the system's number but the grid shows its name, so storing and
        // displaying are separate steps here. A code is shown as stored, and SetField can do both.
        stored = StoreField(value, cell.fieldName);
        if (stored) {
            SetSeasonCaption();
            std::string shown = value;
            combo()->MapListValue(kSystemTexts, kSystemCodes, shown);
            grid()->SetTextByName(cell.fieldName, valueColumn(), shown);
        }
    } else {
        stored = SetField(value, cell.fieldName, valueColumn());
    }
    if (!stored) {
        // The row kept its keys: the two-key pages go back to them.
        year_ = oldYear;
        code_ = oldCode;
        askWindow();
    }
    return false;
}

// --- CWorkGraph_HEATSOURCE ---------------------------------------------------------------

CWorkGraph_HEATSOURCE::CWorkGraph_HEATSOURCE(CDatabaseSet* databases, const std::string& year,
                                             const std::string& code, QWidget* parent)
    : CDuoPageDialog(databases, kPageTemplate, parent) {
    setObjectName(QStringLiteral("CWorkGraph_HEATSOURCE"));
    setTwoKeyTable(*this, kScheduleTable, year, code);
}

void CWorkGraph_HEATSOURCE::OnInitDialog() {
    CDuoPageDialog::OnInitDialog();
    // Each pattern is one row and %d stands for the month, so "t1_%d" is the field t1_3 in March.
    // The two call rows raise kTemperaturesAction.
    setupMonthlyGrid(*this,
                     {{"length_%d", EditorNumber},
                      {"t_%d", EditorNumber},
                      {"t1_%d", EditorCallFirst},
                      {"t2_%d", EditorCallFirst},
                      {"length_%d_fakt", EditorNumber},
                      {"t_%d_fakt", EditorNumber},
                      {"t1_%d_fakt", EditorNumber},
                      {"t2_%d_fakt", EditorNumber},
                      {"Gpod_%d_fakt", EditorNumber},
                      {"Ggvs_pribor_%d_fakt", EditorNumber},
                      {"Gakt_tex_%d_fakt", EditorNumber},
                      {"Gakt_avarija_%d_fakt", EditorNumber}},
                     kTemperaturesAction);
    SetupHeader();
}

// Moves the page to another pair of keys and reports whether it really got there. Comparing the
// keys is not enough, so reading the second key field back proves that the row exists; the text
// itself is not used. The grid is reloaded only after both checks.
bool CWorkGraph_HEATSOURCE::Rekey(const std::string& year, const std::string& code) {
    FindOrInsertRow(year, code);
    std::string stored;
    if (firstKey() != year || secondKey() != code || !ReadTextField(stored, secondKeyField()))
        return false;
    ReloadValues();
    return true;
}

// Answers 1 for any cell action, also when the user declines the question.
int CWorkGraph_HEATSOURCE::OnCellAction(int code, int actionCode) {
    if (code != kCellActionCode)
        return 0;
    if (actionCode == kTemperaturesAction)
        SetMonthlyTemperatures();
    return 1;
}

// Overwrites the planned supply and return temperatures of the months, so it asks first, with "No"
// as the default answer.
bool CWorkGraph_HEATSOURCE::SetMonthlyTemperatures() {
    if (exportSession().isEdit == 0)
        return false;
    if (prompt::prompter().messageBox(kSetTemperatures, tableName, prompt::Buttons::YesNo,
                                      prompt::Icon::Question, prompt::Answer::No) != prompt::Answer::Yes)
        return false;
    // The climate of the source's own system; a source without one takes the first rows.
    std::string system;
    // The schedule row knows only the source code, so the system number is fetched from the source
    // table by that code.
    SelectField(system, SchemeDatabase, kSourceTable, "nomer_sys",
                [code = secondKey()](dao::SqlText& q) { q.field("kod_ist").sql(" = ").value(code); });
    if (const auto systemKey = text::parseWholeLong(system)) {
        // A source that names a system needs that system's own temperatures. If there are none,
        // the user is told and no month is changed.
        if (!loadSystemTemperatures(static_cast<std::int32_t>(*systemKey))) {
            prompt::prompter().messageBox(kNoMonthlyTemperatures, tableName, prompt::Buttons::Ok,
                                          prompt::Icon::Warning, prompt::Answer::Ok);
            return false;
        }
    } else {
        loadSystemTemperatures();
    }
    const double* months = getSystemTemperatureTable();
    // Months count from 1 and the table from 0, so January reads months[0] and goes to t1_1 and
    // t2_1. The mixed temperature is calculated along with the others but has no row here.
    for (int month = 1; month <= 12; ++month) {
        double supply = 0;
        double ret = 0;
        double mixed = 0;
        // A month the graph has no rows for keeps its values.
        if (!evaluateSystemTemperatures(secondKey(), months[month - 1], supply, ret, mixed, false))
            continue;
        SetField(text::formatC("%.1f", supply), monthlyField("t1_%d", month), monthColumn(month));
        SetField(text::formatC("%.1f", ret), monthlyField("t2_%d", month), monthColumn(month));
    }
    return true;
}

// --- CRas_ras_HEATSOURCE -----------------------------------------------------------------

CRas_ras_HEATSOURCE::CRas_ras_HEATSOURCE(CDatabaseSet* databases, const std::string& year,
                                         const std::string& code, QWidget* parent)
    : CDuoPageDialog(databases, kPageTemplate, parent) {
    setObjectName(QStringLiteral("CRas_ras_HEATSOURCE"));
    // Same pair of keys as the schedule page, in another table.
    setTwoKeyTable(*this, kSettingsTable, year, code);
}

void CRas_ras_HEATSOURCE::OnInitDialog() {
    CDuoPageDialog::OnInitDialog();
    static const char* const fields[] = {"dt2_co",   "t2pod_parl",  "dt2v_sm_noavm", "dt2v_sm_avm",
                                         "t1pod_sm", "t1pod_posll", "dt2v_posl"};
    // Eight rows: the header and the seven fields above. A field added to the array needs one row
    // more here.
    grid()->SetupGrid(4, 8, combo(), &strovaApp().gridColours(), 1, nullptr);
    int row = 1;
    for (const char* field : fields)
        grid()->AddFieldRow(valueColumn(), row++, EditorNumber, field, 0);
    SetupHeader();
}

// --- CCharPoints_HEATSOURCE --------------------------------------------------------------

CCharPoints_HEATSOURCE::CCharPoints_HEATSOURCE(CDatabaseSet* databases, int key, QWidget* parent)
    : CPageDialog(databases, key, kPageTemplate, parent) {
    setObjectName(QStringLiteral("CCharPoints_HEATSOURCE"));
    pageDatabase = SchemeDatabase;
    tableName = kSourceTable;
    helpTableName = std::string("Help_") + kSourceTable;
    keyFieldName = "nomer";
}

// Lays the points out sideways, one column for each point in a single row under the header.
void CCharPoints_HEATSOURCE::OnInitDialog() {
    CPageDialog::OnInitDialog();
    constexpr int kValueColumn = 2, kNameColumn = 1, kUnitColumn = 7;
    // This grid has its unit column at 7, to the right of the points. The page has to be told so
    // before SetupHeader runs.
    SetGridColumns(kValueColumn, kNameColumn, kUnitColumn);
    CEditGrid& points = *grid();
    points.SetupGrid(8, 2, combo(), &strovaApp().gridColours(), 1, nullptr);
    // Point 3 goes to column 4 and edits G1n_ist_3. The points start at column 2 and must end
    // before the unit column, which leaves room for five.
    for (int point = 1; point <= kPoints; ++point) {
        points.SetColumnHeader(kValueColumn + point - 1, "    " + std::to_string(point) + "   ");
        points.AddFieldRow(kValueColumn + point - 1, 1, EditorNumber, "G1n_ist_" + std::to_string(point), 0);
    }
    points.SetColumnHeader(kNameColumn, "Наименование                       ");
    points.SetColumnHeader(kUnitColumn, libraryString(StringUnitHeader));
    SetupHeader();
}

} // namespace pelta::dialogs
