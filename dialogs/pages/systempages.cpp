/*
 * Runs the main page and the monthly temperature page of a heat-supply system. The main page
 * declares its rows as data, and a cell's action code leads either to the climate handling of the
 * base class or to SetSeasonTemperatures. That method takes the season dates from the grid and the
 * monthly means from the database, has computeSeasonMeans average them, and writes the results
 * back as fields. The monthly page ensures its row exists and shows it in a monthly grid.
 */
#include "dialogs/pages/systempages.h"

#include "dialogs/framework/combowindow.h"
#include "dialogs/framework/databaseset.h"
#include "dialogs/framework/exportsession.h"
#include "dialogs/framework/librarystrings.h"
#include "dialogs/pages/monthlygrid.h"
#include "dialogs/pages/seasontemperatures.h"
#include "dialogs/reference/heatsupplytables.h"
#include "platform/prompt/prompter.h"
#include "platform/text/numtext.h"

namespace pelta::dialogs {

namespace {

constexpr const char* kSystemTableName = "Система теплоснабжения";
constexpr const char* kMonthlyTableName = "GT_Месячные температуры воздуха и грунта";
constexpr const char* kSetTemperatures = "Установить температуры";

void showMessage(const std::string& text, const std::string& caption) {
    prompt::prompter().messageBox(text, caption, prompt::Buttons::Ok, prompt::Icon::Warning,
                                  prompt::Answer::Ok);
}

struct DayMonthYear {
    long day, month, year;
};

// "day.month.year" as the framework writes a date; nothing for another text.
std::optional<DayMonthYear> parseCalendarDate(std::string_view text) {
    // Consumes the text from the front: a number, a dot, a number, a dot, a number. "5.3.2024"
    // gives 5, 3 and 2024. The numbers are not checked against a calendar here; that is left to
    // the season code.
    long parts[3] = {};
    for (int i = 0; i < 3; ++i) {
        std::size_t used = 0;
        parts[i] = text::parseLong(text, &used);
        if (used == 0)
            return std::nullopt;
        text.remove_prefix(used);
        if (i < 2) {
            if (text.empty() || text.front() != '.')
                return std::nullopt;
            text.remove_prefix(1);
        }
    }
    // Text after the year refuses the whole date, so OnFieldRead leaves such a value as it was
    // read.
    if (!text.empty())
        return std::nullopt;
    return DayMonthYear{parts[0], parts[1], parts[2]};
}

} // namespace

PageDeclaration CMainDlg_SYSTEMT::Declaration() {
    PageDeclaration page;
    page.table = kSystemTableName;
    page.keyField = "nomer_sys";
    page.listCount = 4;
    // The last entry of an action row is the code that OnCellAction receives. The four mean
    // temperatures share one code, so calling it from one of these cells computes them together.
    page.rows = {
        {"name_sys", EditorNumber},
        {"nasel_point", EditorAction, -1, -1, kClimateAction},
        {"sezon", EditorCombo, kSeasonCodes, kSeasonTexts},
        {"year", EditorNumber},
        {"begin_year", EditorDateAlt},
        {"end_year", EditorDateAlt},
        {"t_or", EditorSignedCall, -1, -1, kClimateAction},
        {"t_vr", EditorSignedCall, -1, -1, kClimateAction},
        {"t_vnew", EditorNumber},
        {"tx", EditorNumber},
        {"tx_leto", EditorNumber},
        {"tn_god", EditorSignedCall, -1, -1, kTemperaturesAction},
        {"tn_god_leto", EditorSignedCall, -1, -1, kTemperaturesAction},
        {"tg_god", EditorSignedCall, -1, -1, kTemperaturesAction},
        {"tg_god_leto", EditorSignedCall, -1, -1, kTemperaturesAction},
        {"a", EditorNumber},
        {"year_audit", EditorDate},
        {"phone_manager", EditorNumber},
        {"tip_Qgvs", EditorCombo, kLoadKindCodes, kLoadKindTexts},
    };
    return page;
}

CMainDlg_SYSTEMT::CMainDlg_SYSTEMT(CDatabaseSet* databases, int& key, QWidget* parent)
    : CCataloguePage(databases, key, Declaration(), parent) {
    setObjectName(QStringLiteral("CMainDlg_SYSTEMT"));
    // The climate's settlement is stored as it is: no list pair.
    bindPicker("13_", -1, -1);
}

void CMainDlg_SYSTEMT::FillLists(ComboLists& lists) {
    CCataloguePage::FillLists(lists);
    fillWinterSummerCombo(kSeasonCodes, kSeasonTexts, &lists);
    // Codes and texts are the same words, so the field stores the word that is shown.
    fillComboList(&lists, kLoadKindTexts, kLoadKindCodes, {"средняя", "максимальная"},
                  {"средняя", "максимальная"});
}

std::string CMainDlg_SYSTEMT::Caption(const std::string& name) const {
    return libraryString(StringHeatSupplySystem) + " ( " + name + " ) : " + libraryString(StringProperties) +
           " ";
}

void CMainDlg_SYSTEMT::OnInitDialog() {
    CCataloguePage::OnInitDialog();
    std::string name;
    ReadTextField(name, "name_sys");
    if (QWidget* window = elementWindow())
        window->setWindowTitle(QString::fromStdString(Caption(name)));
}

// Pads the three date fields for display, for example "5.3.2024" to "05.03.2024". Other fields,
// and texts that do not parse as a date, pass through unchanged.
void CMainDlg_SYSTEMT::OnFieldRead(const std::string& field, std::string& value) {
    CCataloguePage::OnFieldRead(field, value);
    if (field != "begin_year" && field != "end_year" && field != "year_audit")
        return;
    // "%d.%m.%Y": the framework's date text has no leading zeros.
    if (const auto date = parseCalendarDate(value))
        value = text::formatC("%02ld.%02ld.%04ld", date->day, date->month, date->year);
}

// Handles the name itself, because the window caption repeats it. It returns false once the name
// is stored and both caption and cell are updated, and true for another field or a failed store.
bool CMainDlg_SYSTEMT::OnFieldEdited(const GridCellInfo& cell) {
    if (cell.fieldName != "name_sys" || !StoreField(cell.text, cell.fieldName))
        return true;
    if (QWidget* window = elementWindow())
        window->setWindowTitle(QString::fromStdString(Caption(cell.text)));
    grid()->SetTextByName(cell.fieldName, valueColumn(), cell.text);
    return false;
}

int CMainDlg_SYSTEMT::OnCellAction(int code, int actionCode) {
    if (code != kCellActionCode)
        return 0;
    // Returns 1 even if the user declines or the season is refused: the action was handled here
    // and must not go on to the base class.
    if (actionCode == kTemperaturesAction) {
        SetSeasonTemperatures();
        return 1;
    }
    return CCataloguePage::OnCellAction(code, actionCode);
}

// Asks and checks before it writes: edit permission, the user's consent, the dates, then the
// monthly row. Each refusal leaves the fields as they are.
bool CMainDlg_SYSTEMT::SetSeasonTemperatures() {
    if (exportSession().isEdit == 0)
        return false;
    if (prompt::prompter().messageBox(kSetTemperatures, tableName, prompt::Buttons::YesNo,
                                      prompt::Icon::Question, prompt::Answer::No) != prompt::Answer::Yes)
        return false;
    const std::string begin = grid()->GetTextByName("begin_year", valueColumn());
    const std::string end = grid()->GetTextByName("end_year", valueColumn());
    // A first run with zero temperatures, made for its date check alone. A bad season is thus
    // reported before the database is read.
    const SeasonCheck check = computeSeasonMeans(begin, end, {}, {}).check;
    if (check != SeasonCheck::Ok) {
        showMessage(seasonCheckMessage(check), tableName);
        return false;
    }
    // The monthly row of this system, as the database last saved it.
    if (!loadSystemTemperatures(recordNumber())) {
        showMessage(kNoMonthlyTemperatures, tableName);
        return false;
    }
    const double* months = getSystemTemperatureTable();
    MonthlyValues air{};
    MonthlyValues ground{};
    // The table holds the air means at 0-11 and the ground means at 12-23, January first in each
    // half, so January's ground value is months[12].
    for (std::size_t m = 0; m < 12; ++m) {
        air[m] = months[m];
        ground[m] = months[12 + m];
    }
    const SeasonMeans means = computeSeasonMeans(begin, end, air, ground);
    // The pairs refer to the optionals inside means and do not copy them, so means must stay alive
    // until the loop ends.
    const std::pair<const char*, const std::optional<double>&> results[] = {
        {"tn_god", means.airHeating},
        {"tn_god_leto", means.airSummer},
        {"tg_god", means.groundHeating},
        {"tg_god_leto", means.groundSummer}};
    // Values are written with one decimal, so -3.26 is stored as "-3.3". An empty optional is
    // skipped and does not overwrite the field.
    for (const auto& [field, value] : results)
        if (value)
            SetField(text::formatC("%.1f", *value), field, valueColumn());
    return true;
}

CWorkGraph_SYSTEMT::CWorkGraph_SYSTEMT(CDatabaseSet* databases, int key, QWidget* parent)
    : CPageDialog(databases, key, kPageTemplate, parent) {
    setObjectName(QStringLiteral("CWorkGraph_SYSTEMT"));
    pageDatabase = SchemeDatabase;
    tableName = kMonthlyTableName;
    helpTableName = std::string("Help_") + kMonthlyTableName;
    keyFieldName = "nomer";
    // Comes last because the row it ensures belongs to the table and key field named above.
    EnsureRecord(key);
}

void CWorkGraph_SYSTEMT::OnInitDialog() {
    CPageDialog::OnInitDialog();
    // The four patterns are the four series of the grid; %d marks the place of the month's number
    // in the field name.
    setupMonthlyGrid(*this,
                     {{"tn_long_%d", EditorSignedNumber},
                      {"tgr_long_%d", EditorSignedNumber},
                      {"tn_fakt_%d", EditorSignedNumber},
                      {"tgr_fakt_%d", EditorSignedNumber}},
                     1);
    SetupHeader();
}

} // namespace pelta::dialogs
