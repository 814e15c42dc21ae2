/*
 * Shows the consumer's property pages with rows declared by the main page, and runs the dialogs
 * behind their action cells. Opening or refreshing a layout page lets the owner declare the rows
 * before SetupHeader runs, and later field events go to the same owner with the page's tab, combo
 * and grid. Action cells arrive in OnCellAction; each handler first checks that the session may
 * edit, then gets a value from a dialog, stores it in the consumer's row and brings the grid up to
 * date.
 */
#include "dialogs/pages/consumerpages.h"

#include "dialogs/framework/databaseset.h"
#include "dialogs/framework/exportsession.h"
#include "dialogs/framework/librarystrings.h"
#include "dialogs/framework/pickers.h"
#include "dialogs/pages/buildingpages.h"
#include "dialogs/pages/cataloguepage.h"
#include "dialogs/pages/designloaddialog.h"
#include "dialogs/pages/mixingratiodialog.h"
#include "dialogs/pages/realconsumerpages.h"
#include "dialogs/reference/referencedata.h"
#include "platform/text/numtext.h"

#include <cstdio>

namespace pelta::dialogs {

namespace {

// Does nothing when the window is null or of another class, so a page can also open outside a
// RealConsumerWindow.
void stepProgress(QWidget* window, int delta) {
    if (auto* consumer = dynamic_cast<RealConsumerWindow*>(window))
        consumer->StepProgress(delta);
}

// The consumer row's table, help table and key on a page.
void bindConsumerRow(CPageDialog& page) {
    // Shared with CCharPoints_POTREB, which does not derive from CConsumerLayoutPage, so that both
    // kinds of page work on the same row.
    page.pageDatabase = SchemeDatabase;
    page.tableName = std::string(kRealConsumerTable);
    page.helpTableName = "Help_" + std::string(kRealConsumerTable);
    page.keyFieldName = "nomer";
}

} // namespace

// The owner is kept as a plain pointer and not owned: it may be null, which each use checks, but
// otherwise it has to outlive the page.
CConsumerLayoutPage::CConsumerLayoutPage(CMainDlg_REPOTREB* owner, int tab, CDatabaseSet* databases, int key,
                                         QWidget* parent)
    : CPageDialog(databases, key, kPageTemplate, parent), owner_(owner), tab_(tab) {
    bindConsumerRow(*this);
}

void CConsumerLayoutPage::OnInitDialog() {
    // The window's caption is the main page's.
    if (owner_)
        owner_->declareRealConsumerRows(tab_, combo(), grid());
    SetupHeader();
    stepProgress(elementWindow(), 10);
}

// Same order as at opening, rows first and SetupHeader after, but without advancing the window's
// progress a second time.
void CConsumerLayoutPage::Refresh() {
    if (owner_)
        owner_->declareRealConsumerRows(tab_, combo(), grid());
    SetupHeader();
}

void CConsumerLayoutPage::OnFieldLoaded(const std::string& field, const std::string& value) {
    if (owner_)
        owner_->realConsumerRowVisibility(field, value, tab_, combo(), grid());
}

void CConsumerLayoutPage::OnFieldRead(const std::string& field, std::string& value) {
    CMainDlg_REPOTREB::showBlankCode(field, value);
}

// Without an owner the answer is false and the edit goes no further.
bool CConsumerLayoutPage::OnFieldEdited(const GridCellInfo& cell) {
    return owner_ && owner_->realConsumerFieldEdited(cell, tab_, combo(), grid());
}

// --- CCalc_REPOTREB ----------------------------------------------------------------------

CCalc_REPOTREB::CCalc_REPOTREB(CMainDlg_REPOTREB* owner, CDatabaseSet* databases, int key, QWidget* parent)
    : CConsumerLayoutPage(owner, kOrificeTab, databases, key, parent),
      runner_([] { return runMixingRatioDialog(); }) {
    setObjectName(QStringLiteral("CCalc_REPOTREB"));
}

// Answers 1 for the cell action code even when the calculator was cancelled or the store failed;
// the result of applyMixingRatio is not passed on.
int CCalc_REPOTREB::OnCellAction(int code, int actionCode) {
    if (code != kCellActionCode)
        return 0;
    if (actionCode == kMixingRatio)
        applyMixingRatio();
    return 1;
}

bool CCalc_REPOTREB::applyMixingRatio() {
    if (exportSession().isEdit == 0 || !runner_)
        return false;
    const double ratio = runner_();
    // Written as a negation so that NaN is refused too, along with 0 and the -1 of a cancelled
    // calculator.
    if (!(ratio > 0))
        return false;
    // One text serves both the database and the grid, so the cell shows exactly what was stored:
    // 2.34 becomes 2.3 in both.
    const std::string text = text::formatC("%.1f", ratio);
    if (!UpdateFieldByKey(text, SchemeDatabase, std::string(kRealConsumerTable), "uf", "nomer", recordText()))
        return false;
    // Reached after a successful store; a refused one leaves the old text in the cell.
    grid()->SetTextByName("uf", valueColumn(), text);
    return true;
}

// --- CHeat_REPOTREB ----------------------------------------------------------------------

namespace {

// The two pickers of the hot-water unevenness coefficient.
struct UnevennessPicker {
    // The action code that selects this entry in pickUnevenness.
    int action;
    const char* caption;
    const char* table;
    std::vector<const char*> columns;
    const char* helpTable;
};

// Built on the first call and kept for the whole run, so the returned reference stays valid.
const std::vector<UnevennessPicker>& unevennessPickers() {
    // The columns are those the shipped tables hold: the number of residents and the coefficient.
    static const std::vector<UnevennessPicker> pickers = {
        {CHeat_REPOTREB::kUnevennessSp,
         "Коэфф часовой неравномерности нагрузки ГВ",
         "29_Коэфф часовой неравномерности нагрузки ГВ  СП 41 101 95",
         {"n", "gvs_max"},
         "Help_29_Коэфф часовой неравномерности нагрузки ГВ  СП 41 101 95"},
        {CHeat_REPOTREB::kUnevennessSnip,
         "Коэфф часовой неравномерности нагрузки ГВ СНиП 2 04 01 85",
         "30_Коэфф часовой неравномерности нагрузки ГВ СНиП 2 04 01 85",
         {"n", "gvs_max"},
         "Help_30_Коэф часовой неравномерности нагрузки ГВ СНиП 2 04 01 85"},
    };
    return pickers;
}

} // namespace

// All three numbers must convert: "01.09.1975" gives 1975, while a bare "1975" fills just the
// first number and gives 0.
int constructionYear(const std::string& text) {
    int day = 0, month = 0, year = 0;
    return std::sscanf(text.c_str(), "%d.%d.%d", &day, &month, &year) == 3 ? year : 0;
}

CHeat_REPOTREB::CHeat_REPOTREB(CMainDlg_REPOTREB* owner, CDatabaseSet* databases, int key, QWidget* parent)
    : CConsumerLayoutPage(owner, kLoadsTab, databases, key, parent),
      designLoadRunner_([](CNagruz& dialog) { return dialog.exec() == QDialog::Accepted; }) {
    setObjectName(QStringLiteral("CHeat_REPOTREB"));
}

// Dispatches to the two handlers and drops their results; a cancelled dialog and a stored value
// look the same to the caller.
int CHeat_REPOTREB::OnCellAction(int code, int actionCode) {
    if (code != kCellActionCode)
        return 0;
    if (actionCode == kUnevennessSp || actionCode == kUnevennessSnip)
        pickUnevenness(actionCode);
    else if (actionCode == kHeatingLoad || actionCode == kVentilationLoad)
        designLoadAction(actionCode);
    return 0;
}

bool CHeat_REPOTREB::pickUnevenness(int actionCode) {
    if (exportSession().isEdit == 0)
        return false;
    for (const UnevennessPicker& entry : unevennessPickers()) {
        if (entry.action != actionCode)
            continue;
        // The preselection value is no coefficient: no row is preselected.
        std::vector<std::string> request = {entry.caption, entry.table, "gvs_max", "name_zd"};
        // Each column name is followed by an empty string, so two columns bring the request to 4 +
        // 2 * 2 = 8 strings. The order of the strings is what the picker goes by.
        for (const char* column : entry.columns) {
            request.emplace_back(column);
            request.emplace_back();
        }
        // The request is passed by address; it is declared before the picker and therefore
        // outlives it.
        CFromInfo picker(databaseSet(), ReferenceDatabase, &request, kPickerTemplate,
                         HelpSource{ReferenceHelpDatabase, entry.helpTable}, nullptr);
        if (picker.exec() != QDialog::Accepted)
            return false;
        // A refused store still refreshes: the old value comes back.
        StoreField(picker.resultKey(), "gvs_max");
        Refresh();
        return true;
    }
    // Reached when no entry carries the action code.
    return false;
}

// Works in three steps: collect the building's and the system's data, let the runner show CNagruz
// with them, then store the resulting load in the field the consumer's scheme uses. Nothing is
// written before the runner has returned true.
bool CHeat_REPOTREB::designLoadAction(int actionCode) {
    if (exportSession().isEdit == 0 || !designLoadRunner_)
        return false;
    const std::string consumerTable(kRealConsumerTable);
    std::string building;
    if (!SelectFieldByKey(building, SchemeDatabase, consumerTable, "nomer_building", "nomer", recordText()))
        return false;
    // A building that cannot be found ends the action.
    std::string found;
    if (!SelectFieldByKey(found, SchemeDatabase, kBuildingTable, "nomer_building", "nomer_building",
                          building))
        return false;
    // A value that cannot be read becomes an empty text instead of ending the action, so the
    // dialog still opens and the user can type it. The building link checked above is stricter,
    // because the reads by building need that key.
    const auto read = [this](std::string_view table, const char* field, std::string_view keyField,
                             const std::string& key) {
        std::string text;
        if (!SelectFieldByKey(text, SchemeDatabase, table, field, keyField, key))
            text.clear();
        return text;
    };
    // Takes no key, unlike the reader above: the outdoor temperatures come from the heat supply
    // system's table, not from the consumer or the building.
    const auto readFirst = [this](const char* field) {
        std::string text;
        if (!SelectField(text, SchemeDatabase, "Система теплоснабжения", field, {}))
            text.clear();
        return text;
    };
    const bool heating = actionCode == kHeatingLoad;
    const std::string indoor = read(consumerTable, "Tr_tv_co", "nomer", recordText());
    // Heating and ventilation each have their own outdoor temperature, just as they have their own
    // characteristic, q_ot or q_vt, below.
    const std::string outdoor = readFirst(heating ? "t_or" : "t_vr");
    const std::string purpose = read(kBuildingTable, "name_zd", "nomer_building", building);
    const std::string year = read(kBuildingTable, "year", "nomer_building", building);
    const std::string volume = read(kBuildingTable, "v", "nomer_building", building);
    const std::string characteristic =
        read(kBuildingTable, heating ? "q_ot" : "q_vt", "nomer_building", building);

    // The members have to be filled before the runner shows the dialog, since CNagruz copies them
    // into its controls on its first show.
    CNagruz dialog(heating ? 1 : 0, databaseSet(), this);
    dialog.purpose = purpose;
    dialog.year = constructionYear(year);
    dialog.volume = text::atofC(volume);
    dialog.characteristic = text::atofC(characteristic);
    dialog.outdoor = text::atofC(outdoor);
    dialog.indoor = text::atofC(indoor);
    dialog.load = 0;
    if (!designLoadRunner_(dialog))
        return false;

    std::string scheme;
    ReadTextField(scheme, "cxema");
    const RealConsumerLayoutRow* layout = findRealConsumerField(scheme);
    if (!layout)
        return false;
    // Ventilation goes to ventil. Heating goes to otoplz if the scheme's layout has a non-zero
    // entry for it and to otopln otherwise, so the load lands in the column that matches the
    // scheme's kind of connection.
    const char* field = !heating ? "ventil" : layout->value("otoplz") != 0 ? "otoplz" : "otopln";
    // %g keeps six significant digits: 0.1234567 is stored as 0.123457.
    const std::string text = text::formatC("%g", dialog.load);
    if (!StoreField(text, field))
        return false;
    grid()->SetTextByName(field, valueColumn(), text);
    return true;
}

// --- CCharPoints_POTREB ------------------------------------------------------------------

CCharPoints_POTREB::CCharPoints_POTREB(CMainDlg_REPOTREB* owner, CDatabaseSet* databases, int key,
                                       QWidget* parent)
    : CPageDialog(databases, key, kPageTemplate, parent), owner_(owner) {
    setObjectName(QStringLiteral("CCharPoints_POTREB"));
    bindConsumerRow(*this);
}

void CCharPoints_POTREB::OnInitDialog() {
    // The five points take columns 2 to 6, directly between the name in column 1 and the unit in
    // column 7. Changing kPoints means moving kUnitColumn as well, or the headers overlap.
    constexpr int kValueColumn = 2, kNameColumn = 1, kUnitColumn = 7, kPoints = 5;
    SetGridColumns(kValueColumn, kNameColumn, kUnitColumn);
    if (owner_)
        owner_->declareRealConsumerRows(CMainDlg_REPOTREB::kPointsTab, combo(), grid());
    CEditGrid& points = *grid();
    // Headers are set when the grid reaches the unit column, which may not be so if no owner
    // declared the rows. Point 1 goes to column 2 and point 5 to column 6.
    if (points.columnCount() > kUnitColumn) {
        for (int point = 1; point <= kPoints; ++point)
            points.SetColumnHeader(kValueColumn + point - 1, "    " + std::to_string(point) + "   ");
        points.SetColumnHeader(kNameColumn, "Наименование                       ");
        points.SetColumnHeader(kUnitColumn, libraryString(StringUnitHeader));
    }
    SetupHeader();
    stepProgress(elementWindow(), 10);
}

// --- CArchive_REPOTREB -------------------------------------------------------------------

CArchive_REPOTREB::CArchive_REPOTREB(CMainDlg_REPOTREB* owner, CDatabaseSet* databases, int key,
                                     QWidget* parent)
    : CConsumerLayoutPage(owner, kPassportTab, databases, key, parent) {
    // Adds nothing but its tab number; rows, field events and refreshing come from
    // CConsumerLayoutPage.
    setObjectName(QStringLiteral("CArchive_REPOTREB"));
}

} // namespace pelta::dialogs
