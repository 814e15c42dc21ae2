/*
 * Implements two further pages of the pipe section, both over the same element table: one of
 * counts and classifying lists, one of insulation and laying. Each declares its rows, fills the
 * numbered lists those rows refer to, and adjusts values as they are read. Action cells open
 * pickers whose result is stored first and shown only if the store succeeded. On the insulation
 * page the calculation mode and the laying type decide which rows can be edited, so a change of
 * either recomputes the locks. The heat test combines that page's cells with dimensions shown on
 * the window's main page.
 */
#include "dialogs/pages/pipesectionpages.h"

#include <QLabel>
#include <QPushButton>
#include <cstdio>

#include "dialogs/equipment/heattestdialog.h"
#include "dialogs/framework/combowindow.h"
#include "dialogs/framework/daodialog.h"
#include "dialogs/framework/databaseset.h"
#include "dialogs/framework/exportsession.h"
#include "dialogs/framework/pickers.h"
#include "dialogs/generic/fielddialogs.h"
#include "dialogs/pages/pagedwindows.h"
#include "platform/text/numtext.h"

namespace pelta::dialogs {

namespace {

constexpr const char* kSectionTable = "Участок теплопровода";
// The number of the label that runRange rewords for each picker.
constexpr int kPickerLabel = 107;

DeclaredRow number(const char* field) {
    return {field, EditorNumber};
}
// Takes the code list before the text list, while fillComboList takes the texts first; swapping
// them would store captions instead of codes.
DeclaredRow listRow(const char* field, int codes, int texts) {
    return {field, EditorCombo, codes, texts};
}

// The settings common to both pages; each caller adds its own rows and list count.
PageDeclaration sectionPage(int listCount) {
    PageDeclaration page;
    page.table = kSectionTable;
    page.mainPage = false;
    page.listCount = listCount;
    return page;
}

// A range picker under its own caption and value label; the value after OK.
bool runRange(CDatabaseSet* databases, QWidget* parent, int templateId, const char* caption,
              const char* label, const char* helpTable, MinMaxQuery& query) {
    // The picker works on the caller's query through the pointer, so after OK the chosen value
    // stands in query.value. Callers must store it only when this function returns true.
    CFromMinMax picker(databases, templateId, &query, HelpSource{ReferenceHelpDatabase, helpTable}, parent);
    picker.calculateButton()->hide();
    picker.setWindowTitle(QString::fromUtf8(caption));
    // The lookup yields null when the dialog has no such label, and the caption is then simply
    // left as it is.
    if (auto* text = picker.findChild<QLabel*>(controlName(kPickerLabel)))
        text->setText(QString::fromUtf8(label));
    return generic::runModal(picker) == QDialog::Accepted;
}

} // namespace

// --- CDopoln_UTP ---------------------------------------------------------------------

CDopoln_UTP::CDopoln_UTP(CDatabaseSet* databases, int key, QWidget* parent)
    : CDeclaredPage(databases, key, Declaration(), parent), databases_(databases) {
    setObjectName(QStringLiteral("CDopoln_UTP"));
}

PageDeclaration CDopoln_UTP::Declaration() {
    // List numbers below are written out as literals and must agree with those in FillLists. Texts
    // sit at the even number and their codes at the next odd one, so 5, 4 means codes in list 5
    // and texts in list 4.
    PageDeclaration page = sectionPage(kListCount);
    // Gives 21 plain number rows: three single fields, then six each for the elektro, gas and
    // transp groups.
    for (const char* field :
         {"f_kol_let",   "f_koef_povr", "f_koef_povr_2goda", "f_10_elektro", "f_5_elektro", "f_3_elektro",
          "f_1_elektro", "f_0_elektro", "f_peres_elektro",   "f_10_gas",     "f_5_gas",     "f_3_gas",
          "f_1_gas",     "f_0_gas",     "f_peres_gas",       "f_10_transp",  "f_5_transp",  "f_3_transp",
          "f_1_transp",  "f_0_transp",  "f_peres_transp"})
        page.rows.push_back(number(field));
    page.rows.push_back(listRow("f_elektropotenz", 5, 4));
    page.rows.push_back(listRow("f_nar_korroz", 7, 6));
    page.rows.push_back(listRow("f_vnu_korroz", 9, 8));
    // The four water rows share one pair of lists, since they offer the same three answers.
    for (const char* field : {"f_grund_water", "f_pavod_water", "f_vod_water", "f_fek_water"})
        page.rows.push_back(listRow(field, 11, 10));
    // These five rows are yes/no questions and share the pair 28 and 29, stored as 1 and 0.
    for (const char* field : {"f_st_stik", "f_st_islom", "f_st_otkl", "f_st_nes", "f_st_opor"})
        page.rows.push_back(listRow(field, 29, 28));
    page.rows.push_back(listRow("f_water_otved", 13, 12));
    page.rows.push_back(listRow("f_otkl", 15, 14));
    page.rows.push_back(listRow("f_okl_pot", 17, 16));
    page.rows.push_back(listRow("f_slog_arbeit", 19, 18));
    page.rows.push_back(listRow("f_tratuar", 21, 20));
    page.rows.push_back(listRow("f_doroga", 23, 22));
    page.rows.push_back(listRow("f_ucherb_narod", 25, 24));
    page.rows.push_back(listRow("f_ucherb_gorod", 27, 26));
    // The cover picker's row.
    page.rows.push_back({"cover", EditorAction, -1, -1, kCoverAction});
    return page;
}

// Texts and codes are matched by position, so both lists of a pair must keep the same length and
// order: in lists 14 and 15 the code "С" is second and shows the second text. In the first four
// pairs the mildest class is stored as a single space, not as an empty string.
void CDopoln_UTP::FillLists(ComboLists& lists) {
    fillComboList(&lists, 4, 5, {"Низкий (0,0В)", "Значительный (0,04В и менее)", "Опасный (более 0,4В)"},
                  {" ", "З", "О"});
    // The third class has a code of its own.
    fillComboList(
        &lists, 6, 7,
        {"Слабая, утонение до 10%", "Средняя, утонение от 10% до 30%", "Сильная, утонение более 30%"},
        {" ", "1", "2"});
    fillComboList(&lists, 8, 9, {"Допустимая", "Высокая", "Аварийная"}, {" ", "В", "А"});
    fillComboList(&lists, 10, 11, {"Отсутствует", "Периодическое", "Постоянное"}, {" ", "П", "С"});
    fillComboList(&lists, 12, 13, {"Интенсивное", "Удовлетворительное", "Неудовлетворительно"},
                  {"И", "У", "Н"});
    fillComboList(
        &lists, 14, 15,
        {"Низкая (тупиковый участок)", "Средняя (промежуточный участок)", "Высокая (головной учаксток)"},
        {"Н", "С", "В"});
    fillComboList(&lists, 16, 17,
                  {"Концевой (менее 15Гкал)", "Ответвление (от 15 до 50Гкал)", "Луч (свыше 50Гкал)"},
                  {"К", "О", "Л"});
    fillComboList(&lists, 18, 19,
                  {"Удовлетворительная", "Средняя (стесненность)", "Высокая (отсутствие подъема)"},
                  {"У", "С", "В"});
    // The pedestrian classes are stored as their texts.
    const std::vector<std::string> walks = {"С движением малой интенсивности (до 50 чел/час)",
                                            "С движением средней  интенсивности (50-200 чел/час)",
                                            "С интенсивным движением пешеходов (свыше 50 чел/час)"};
    fillComboList(&lists, 20, 21, walks, walks);
    // "К" and the first "Д" are new codes; "П", "Д", "Б", "П" keep what the old lists stored.
    fillComboList(&lists, 22, 23,
                  {"Под квартальными а/дорогами, парковками и стоянками а/машин",
                   "Под а/дорогами с интенсивным движением", "Под проспектами и магистралями", kOldRoadStore},
                  {"К", "П", "Д", "Ж"});
    // The fourth choice shows the older stored text under a code of its own, "Ч". A record that
    // still holds the text itself is handled in OnFieldRead.
    fillComboList(&lists, 24, 25,
                  {"Подвалам домов", "Благоустроенным территоям", "Организациям в подвалах", kOldHarmStore},
                  {"Д", "Б", "П", "Ч"});
    fillComboList(&lists, 26, 27, {"Коммуникации", "Фундаменты", "Опоры мостов", "ЛЭП"},
                  {"К", "Ф", "О", "Л"});
    fillComboList(&lists, 28, 29, {"Да", "Нет"}, {"1", "0"});
}

// Changes the value on its way from the record to the cell; nothing is written back here. A record
// holding kOldRoadStore is therefore shown as "К" and one holding kOldHarmStore as "Д", while the
// stored text stays until the field is next stored.
void CDopoln_UTP::OnFieldRead(const std::string& field, std::string& value) {
    if (field == "f_elektropotenz")
        combo()->MapListValue(5, 4, value); // a stored text shows as that text
    else if (field == "f_doroga" && value == kOldRoadStore)
        value = "К"; // the old store of the first choice
    else if (field == "f_ucherb_narod" && value == kOldHarmStore)
        value = "Д";
}

// Only the cover row has an action here. The read-only check sits in ChooseCover, not in this
// dispatch.
void CDopoln_UTP::OnGridAction(CEditGrid& grid, int kind, int actionCode) {
    if (kind != EditorAction) {
        CDeclaredPage::OnGridAction(grid, kind, actionCode);
        return;
    }
    if (actionCode == kCoverAction)
        ChooseCover();
}

// Returns true only when a material was picked and stored; a read-only window, a failed read, a
// cancelled picker and a refused write all give false and leave the cell alone.
bool CDopoln_UTP::ChooseCover() {
    if (exportSession().isEdit == 0)
        return false;
    std::string current;
    if (!ReadTextField(current, "cover"))
        return false;
    // The entries are positional: caption, table, key column and current key come first, then
    // pairs of a column and its heading. Moving the current key from fourth place would break the
    // request.
    std::vector<std::string> request = {"Материал покровного слоя изоляции",
                                        "11_Материал покровного слоя изоляции",
                                        "kod_Sloil",
                                        current,
                                        "Sloi",
                                        " Материал покровного слоя ",
                                        "Name_Sloi",
                                        "Краткое обозначение"};
    // The picker gets the address of the request, which therefore has to live as long as the
    // picker does.
    CFromInfo picker(databases_, ReferenceDatabase, &request, 227,
                     HelpSource{ReferenceHelpDatabase, "Help_11_Материал покровного слоя изоляции"}, this);
    if (generic::runModal(picker) != QDialog::Accepted)
        return false;
    const std::string chosen = picker.resultKey();
    // The cell changes only after the store succeeded, so a refused write leaves the old material
    // on show.
    if (!StoreField(chosen, "cover"))
        return false;
    grid()->SetTextByName("cover", valueColumn(), chosen);
    return true;
}

// --- CIzolDlg_UTP -------------------------------------------------------------------

const char* const CIzolDlg_UTP::kTestFields[8] = {"tn_isp_tep",  "tg_isp_tep",  "G1_isp_tep", "G2_isp_tep",
                                                  "dt1_isp_tep", "dt2_isp_tep", "t1_isp_tep", "t2_isp_tep"};

// A pure function of the two stored codes that lists 13 fields and whether each may be edited.
// Mode "И" with laying "К" opens the insulation rows, depth, ground, both air rows and the channel
// sizes, and locks kti, kolwork, izoloutair and distance. Any mode other than "И" opens just kti
// and kolwork, whatever the laying.
std::vector<std::pair<std::string, bool>> constructionRowStates(const std::string& mode,
                                                                const std::string& laying) {
    const bool insulation = mode == "И";
    const bool channel = laying == "К";
    const bool channelless = laying == "Б";
    // Both codes lead to the same locks: izoloutair opens, while depth, ground and channel rows
    // stay closed.
    const bool open = laying == "Н" || laying == "П";
    // The two date rows and the rows for mode and laying are absent, so this table never locks the
    // fields that control it. An unknown or empty laying in mode "И" leaves only k_izol, kod_izol
    // and thickizol open.
    return {
        {"k_izol", insulation},
        {"kti", !insulation},
        {"kolwork", !insulation},
        {"kod_izol", insulation},
        {"thickizol", insulation},
        {"depth", insulation && (channel || channelless)},
        {"izoloutair", insulation && open},
        {"izol_air", insulation && channel},
        {"air_ground", insulation && channel},
        {"tpground", insulation && (channel || channelless)},
        {"chanwidth", insulation && channel},
        {"chanheight", insulation && channel},
        {"distance", insulation && channelless},
    };
}

CIzolDlg_UTP::CIzolDlg_UTP(CDatabaseSet* databases, int key, QWidget* parent)
    : CDeclaredPage(databases, key, Declaration(), parent), databases_(databases) {
    setObjectName(QStringLiteral("CIzolDlg_UTP"));
}

PageDeclaration CIzolDlg_UTP::Declaration() {
    PageDeclaration page = sectionPage(kListCount);
    // The material row is a pure action cell without lists, although material lists are filled:
    // they serve only to turn the stored code into a name. Each action code here needs its case in
    // OnGridAction.
    page.rows = {
        listRow("name_typ", kLayingCodes, kLayingTexts),
        listRow("name_calctpr", kModeCodes, kModeTexts),
        {"dateend", EditorDate},
        {"dateend_izol", EditorDate},
        listRow("kolwork", kHoursCodes, kHoursTexts),
        {"kti", EditorCallFirst, -1, -1, kHeatTestAction},
        {"kod_izol", EditorAction, -1, -1, kMaterialAction},
        {"thickizol", EditorCallFirst, -1, -1, kThicknessAction},
        {"k_izol", EditorCallFirst, -1, -1, kStateAction},
        {"izoloutair", EditorCallFirst, -1, -1, kAirAction},
        number("distance"),
        {"tpground", EditorCallFirst, -1, -1, kGroundAction},
        number("depth"),
        number("izol_air"),
        number("air_ground"),
        number("chanwidth"),
        number("chanheight"),
    };
    return page;
}

void CIzolDlg_UTP::FillLists(ComboLists& lists) {
    FillComboFromTable(kLayingCodes, kLayingTexts, AuxiliaryDatabase, "A2_Тип прокладки теплопровода",
                       "krat_name", "name_typ", &lists);
    // The code "И" is the one constructionRowStates tests for, and the normal mode is stored as a
    // single space.
    fillComboList(&lists, kModeTexts, kModeCodes, {"Норма", "Изоляция"}, {" ", "И"});
    // RunHeatTest compares the shown text "Больше", so a change of this caption has to be made
    // there as well.
    fillComboList(&lists, kHoursTexts, kHoursCodes, {"Больше", "Меньше"}, {"1", "0"});
    FillComboFromTable(kMaterialCodes, kMaterialTexts, ReferenceDatabase, "07_Теплоизоляционный материал",
                       "name", "kod_izol", &lists);
}

void CIzolDlg_UTP::OnInitDialog() {
    // The base comes first, so that the locks are applied last, to the grid it has set up.
    CDeclaredPage::OnInitDialog();
    std::string laying;
    ReadTextField(laying, "name_typ");
    UpdateRowStates(laying);
}

// Locks follow the laying whenever that field is read, using the value just read. For the
// material, the code is replaced by its name for display, and the record keeps the code.
void CIzolDlg_UTP::OnFieldRead(const std::string& field, std::string& value) {
    if (field == "name_typ")
        UpdateRowStates(value);
    else if (field == "kod_izol")
        combo()->MapListValue(kMaterialTexts, kMaterialCodes, value);
}

// The laying is a parameter because during an edit the new one is not in the record yet. The mode
// is read from the record, so it has to be stored before this call.
void CIzolDlg_UTP::UpdateRowStates(const std::string& laying) {
    std::string mode;
    ReadTextField(mode, "name_calctpr");
    for (const auto& [field, editable] : constructionRowStates(mode, laying))
        grid()->EnableFieldRow(field, editable, true);
}

bool CIzolDlg_UTP::OnFieldEdited(const GridCellInfo& cell) {
    if (cell.fieldName == "name_calctpr") {
        // The mode is stored first, so the locks follow it at once.
        std::string laying;
        ReadTextField(laying, "name_typ");
        // If the mode is refused, the locks stay as they were and go on matching the stored mode.
        if (SetField(cell.text, "name_calctpr", valueColumn()))
            UpdateRowStates(laying);
    } else if (cell.fieldName == "name_typ") {
        // Passes the edited text itself, since the record still holds the previous laying at this
        // point.
        UpdateRowStates(cell.text);
    }
    // True lets the ordinary handling of the edit go on for every field, the two special ones
    // included.
    return true;
}

void CIzolDlg_UTP::OnGridAction(CEditGrid& grid, int kind, int actionCode) {
    if (kind != EditorAction) {
        CDeclaredPage::OnGridAction(grid, kind, actionCode);
        return;
    }
    // One check covers all six actions below, so the Choose methods and the heat test do not
    // repeat it.
    if (exportSession().isEdit == 0)
        return;
    switch (actionCode) {
    case kStateAction:
        ChooseStateCoefficient();
        break;
    case kMaterialAction:
        ChooseMaterial();
        break;
    case kGroundAction:
        ChooseGroundConductivity();
        break;
    case kThicknessAction:
        ChooseThickness();
        break;
    case kAirAction:
        ChooseAirTransfer();
        break;
    case kHeatTestAction:
        RunHeatTest();
        break;
    default:
        break;
    }
}

// Returns false without touching the cell when the store is refused, so grid and record stay in
// step.
bool CIzolDlg_UTP::storeAndShow(const std::string& value, const std::string& field) {
    if (!StoreField(value, field))
        return false;
    grid()->SetTextByName(field, valueColumn(), value);
    return true;
}

bool CIzolDlg_UTP::ChooseStateCoefficient() {
    // The query starts with the shown coefficient and returns the chosen one in the same member.
    // The bounds come from the columns k_izol_min and k_izol_max of the chosen state.
    MinMaxQuery query;
    query.value = grid()->GetTextByName("k_izol", valueColumn());
    query.nameCaption = "Техническое состояние теплоизоляционной конструкции";
    query.minCaption = "Коэфф-ент(min)";
    query.minField = "k_izol_min";
    query.maxCaption = "Коэфф-ент(max)";
    query.maxField = "k_izol_max";
    query.database = ReferenceDatabase;
    query.table = "06_Состояние изоляции";
    query.nameField = "sosizol";
    // The short-circuit keeps a cancelled picker from writing the unchanged value back.
    return runRange(databases_, this, 225, "Коэффициент поправки теплопроводности изоляционного материала",
                    "Выбранный коэффициент", "Help_06_Состояние изоляции", query) &&
           storeAndShow(query.value, "k_izol");
}

bool CIzolDlg_UTP::ChooseMaterial() {
    std::string current;
    // The code is read from the record because the cell shows the material's name, which would not
    // match the key column.
    if (!ReadTextField(current, "kod_izol"))
        return false;
    std::vector<std::string> request = {"Материал тепловой изоляции",
                                        "07_Теплоизоляционный материал",
                                        "kod_izol",
                                        current,
                                        "name",
                                        "",
                                        "L",
                                        "",
                                        "K",
                                        ""};
    CFromInfo picker(databases_, ReferenceDatabase, &request, 226,
                     HelpSource{ReferenceHelpDatabase, "Help_07_Теплоизоляционный материал"}, this);
    if (generic::runModal(picker) != QDialog::Accepted)
        return false;
    const std::string chosen = picker.resultKey();
    if (!StoreField(chosen, "kod_izol"))
        return false;
    // Record and cell differ on purpose: the code was stored above, and its name is looked up in
    // the material lists for the cell, as OnFieldRead does when the page is read.
    std::string shown = chosen;
    combo()->MapListValue(kMaterialTexts, kMaterialCodes, shown);
    grid()->SetTextByName("kod_izol", valueColumn(), shown);
    return true;
}

bool CIzolDlg_UTP::ChooseGroundConductivity() {
    // The key column is the conductivity itself, so the picker's result key is directly the number
    // to store and no lookup follows. For the same reason the current key can be taken from the
    // cell.
    std::vector<std::string> request = {"Коэффициент теплопроводности грунта",
                                        "01_Теплопроводность грунта",
                                        "tpGround",
                                        grid()->GetTextByName("tpground", valueColumn()),
                                        "ground",
                                        "          Вид грунта          ",
                                        "tpGround",
                                        "Коэффициент теплопроводности"};
    CFromInfo picker(databases_, ReferenceDatabase, &request, 235,
                     HelpSource{ReferenceHelpDatabase, "Help_01_Теплопроводность грунта"}, this);
    if (generic::runModal(picker) != QDialog::Accepted)
        return false;
    return storeAndShow(picker.resultKey(), "tpground");
}

bool CIzolDlg_UTP::ChooseThickness() {
    // The picker's two bounds are used here for two kinds of laying: the first column holds the
    // thickness for a tunnel, the second that for a channel, each listed by nominal diameter.
    MinMaxQuery query;
    query.value = grid()->GetTextByName("thickizol", valueColumn());
    query.nameCaption = "Условный диаметр, мм";
    // Each header over its own column.
    query.minCaption = "Толщина в тонеле, мм";
    query.minField = "s_ton";
    query.maxCaption = "Толщина в канале, мм";
    query.maxField = "s_kan";
    query.database = ReferenceDatabase;
    query.table = "17_Предельная толщина теплоизоляции при подземке";
    query.nameField = "d";
    return runRange(databases_, this, 278, "Предельная толщина теплоизоляции при подземной прокладке",
                    "Выбранная толщина", "Help_17_Предельная толщина теплоизоляции при подземке", query) &&
           storeAndShow(query.value, "thickizol");
}

bool CIzolDlg_UTP::ChooseAirTransfer() {
    // The two bounds stand for surfaces of low and high radiation, and the value picked between
    // them goes into izoloutair.
    MinMaxQuery query;
    query.value = grid()->GetTextByName("izoloutair", valueColumn());
    query.nameCaption = "Изолируемая поверхность";
    query.minCaption = "С малым излучением, Вт/(м2*°С)";
    query.minField = "min_izoloutair";
    query.maxCaption = "С высоким излучением, Вт/(м2*°С)";
    query.maxField = "max_izoloutair";
    query.database = ReferenceDatabase;
    query.table = "02_Теплоотдача от изоляции к окружаемому воздуху";
    query.nameField = "tip";
    return runRange(databases_, this, 279, "Теплоотдача от поверхности изоляции к окружаемому воздуху",
                    "Теплоотдача", "Help_02_Теплоотдача от изоляции к окружаемому воздуху", query) &&
           storeAndShow(query.value, "izoloutair");
}

int CIzolDlg_UTP::yearOfShownDate(const std::string& text) {
    int day = 0;
    int month = 0;
    int year = 0;
    // All three numbers must be read: "15.09.2004" gives 2004, while "15.09" or an empty cell
    // gives 0. Day and month are parsed only to reach the year and are not checked for range.
    if (std::sscanf(text.c_str(), "%d.%d.%d", &day, &month, &year) != 3)
        return 0;
    return year;
}

// Reads what the main page shows, not the record. An element window of another type, or a main
// page that is not a declared page, yields an empty text, so a missing dimension reaches the heat
// test as 0.
std::string CIzolDlg_UTP::mainPageText(const std::string& field) const {
    auto* window = qobject_cast<CPagedElementWindow*>(elementWindow());
    auto* main = window ? qobject_cast<CDeclaredPage*>(window->mainPage()) : nullptr;
    return main ? main->grid()->GetTextByName(field, main->valueColumn()) : std::string();
}

bool CIzolDlg_UTP::RunHeatTest() {
    const double length = text::parseDouble(mainPageText("dlina"));
    const double inner = text::parseDouble(mainPageText("diametr"));
    const double nominal = text::parseDouble(mainPageText("diametr_usl"));
    const double wall = text::parseDouble(mainPageText("tol"));
    const std::string laying = grid()->GetTextByName("name_typ", valueColumn());
    const int year = yearOfShownDate(grid()->GetTextByName("dateend", valueColumn()));
    const bool over5000 = grid()->GetTextByName("kolwork", valueColumn()) == "Больше";
    // A test value that cannot be read stays 0. The index order is that of kTestFields, and both
    // the dialog's arguments and the saved array below must keep to it.
    double tests[8] = {};
    for (int n = 0; n < 8; ++n) {
        std::string value;
        if (ReadTextField(value, kTestFields[n]))
            tests[n] = text::parseDouble(value);
    }
    // The dialog has three ends: saving stores the test values and opens it again with them, OK
    // stores the result into kti, and anything else leaves. Values saved in an earlier round
    // remain stored after a cancel.
    for (;;) {
        CKti dialog(databases_, this, length, inner, nominal, wall, year, laying, over5000, tests[0],
                    tests[1], tests[2], tests[3], tests[4], tests[5], tests[6], tests[7]);
        const int end = generic::runModal(dialog);
        if (end == CKti::kSaveResult) {
            const HeatTestValues& values = dialog.values();
            // Order matters: outdoor and ground, both flows, both coolings, then both
            // temperatures, matching the field names at the same positions.
            const double saved[8] = {
                values.outdoor,       values.ground,        values.supplyFlow, values.returnFlow,
                values.supplyCooling, values.returnCooling, values.supply,     values.ret};
            for (int n = 0; n < 8; ++n) {
                tests[n] = saved[n];
                // The record gets six significant digits, so 123.4567 is stored as 123.457, while
                // the reopened dialog starts from the full number kept in tests.
                StoreField(text::formatC("%g", saved[n]), kTestFields[n]);
            }
            continue;
        }
        if (end == QDialog::Accepted)
            return storeAndShow(dialog.resultText(), "kti");
        return false;
    }
}

} // namespace pelta::dialogs
