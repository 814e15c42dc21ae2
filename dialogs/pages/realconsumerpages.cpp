/*
 * Shows one consumer record as editable grid rows and keeps fields that depend on one another in
 * step. At dialog start the record's cxema selects a map from field to tab, the lookup lists are
 * filled, and a tab's rows are declared by filtering the consumer table's columns through that
 * map. Two static tables give a column its editor and its pair of list numbers, so row
 * declaration, list filling and blank display must agree on those numbers. Edits come in through
 * the page hooks, which lock dependent rows, store the state at once or carry a building name to
 * the rows sharing it.
 */
#include "dialogs/pages/realconsumerpages.h"

#include <array>

#include "dialogs/framework/combowindow.h"
#include "dialogs/framework/databaseset.h"
#include "dialogs/framework/exportsession.h"
#include "dialogs/framework/librarystrings.h"
#include "dialogs/framework/strovaapp.h"
#include "dialogs/pages/buildingpages.h"
#include "dialogs/pages/catalogpickers.h"
#include "dialogs/pages/cataloguepage.h"
#include "dialogs/pages/elementwindows.h"
#include "dialogs/reference/referencedata.h"
#include "model/consumerschemedata.h"
#include "platform/dao/daoexception.h"
#include "platform/dao/database.h"

namespace pelta::dialogs {

namespace {

// Grid column of the value cells. Point rows use it as the first of five adjacent columns, 2 to 6.
constexpr int kValue = 2;

// Base names of the characteristic-point fields, in row order.
constexpr std::array<const char*, 15> kPointBases = {"otoplz", "otopln", "ventil", "kondiz", "txz",
                                                     "txop",   "txoo",   "gvop",   "gvoo",   "rez",
                                                     "gvpr",   "gvsm",   "gvps",   "gvpw",   "kodur"};
// A point field is a base name plus a number from 1 to this, so "txz" stands for "txz1" to "txz5".
constexpr int kPoints = 5;

// The rows an orifice setting unlocks.
constexpr std::array<const char*, 16> kOrificeRows = {"a13",    "a14", "a15", "a17",      "a18", "a19",
                                                      "a19_co", "a7",  "a8",  "a9",       "a10", "a11",
                                                      "a12",    "a22", "a23", "pr_shaibi"};
// One value is carried between these kinds on a scheme change: whichever the old scheme had fills
// those the new one has.
constexpr std::array<const char*, 6> kHotWaterKinds = {"gvop", "gvoo", "gvpr", "gvsm", "gvps", "gvpw"};
constexpr std::array<const char*, 2> kHeatingKinds = {"otoplz", "otopln"};
// These loads are not carried from kind to kind: a scheme change zeroes the missing ones and
// leaves the rest as stored.
constexpr std::array<const char*, 6> kOtherLoads = {"ventil", "otn_fs", "kondiz", "txz", "txop", "txoo"};

bool isAllLoadsField(const std::string& field) {
    // Searching backwards from position 0 can match only at the start, so this is a plain prefix
    // test: "f_gvop" passes and "uf" does not.
    return field.rfind("f_", 0) == 0;
}

// A stored blank reads back empty: both are the blank code.
bool isBlankCode(const std::string& value) {
    return value.empty() || value == " ";
}

bool mayEdit() {
    return exportSession().isEdit != 0;
}

} // namespace

// Built on the first call and shared afterwards. Members left out of a row keep their defaults, -1
// for both lists and 0 for the action. The list numbers of a drop-down must occur as a pair in
// realConsumerLookupLists; several fields may share a pair, as prznz, prznp and przno share 8 and
// 9.
const std::vector<RealConsumerKnownField>& realConsumerKnownFields() {
    static const std::vector<RealConsumerKnownField> fields = {
        {"kod", EditorCombo, 2, 3},
        {"pr", EditorCombo, 0, 1},
        {"sost", EditorCombo, 4, 5},
        {"kodur", EditorCombo, 6, 7},
        {"kodtr", EditorCombo, 20, 21},
        {"kod_gvs", EditorCombo, 22, 23},
        {"kodkv", EditorCombo, 10, 11},
        {"prznz", EditorCombo, 8, 9},
        {"prznp", EditorCombo, 8, 9},
        {"przno", EditorCombo, 8, 9},
        {"gszpr", EditorCombo, 15, 16},
        {"gsoppr", EditorCombo, 15, 16},
        {"gsoopr", EditorCombo, 15, 16},
        {"a13", EditorCombo, 12, 12},
        {"a17", EditorCombo, 13, 14},
        {"pr_sopr", EditorCombo, 17, 18},
        {"pr_teplo", EditorCombo, 17, 18},
        {"motiv1_date", EditorDate},
        {"motiv2_date", EditorDate},
        {"date_archives", EditorNone},
        {"operator", EditorNone},
        {"a24", EditorCallFirst, -1, -1, 2},
        {"a25", EditorCallFirst, -1, -1, 3},
        {"uf", EditorCallFirst, -1, -1, 4},
        {"pr_per_PD", EditorCombo, 24, 25},
        {"pr_avar_TP", EditorCombo, 26, 27},
        {"pr_shaibi", EditorCombo, 28, 29},
        {"pr_uchet", EditorCombo, 30, 31},
        {"gvs_max", EditorCallFirst, -1, -1, 1},
        {"otoplz", EditorCallFirst, -1, -1, 5},
        {"otopln", EditorCallFirst, -1, -1, 5},
        {"ventil", EditorCallFirst, -1, -1, 6},
        {"kod_owner", EditorCombo, 32, 33},
        {"otv", EditorCombo, 34, 35},
        {"geodz", EditorSignedNumber},
        {"k_akkuml", EditorCallFirst, -1, -1, 7},
    };
    return fields;
}

// Compares names exactly, including case. The pointer leads into the static table, so it stays
// valid and the caller must not free it.
const RealConsumerKnownField* findRealConsumerKnownField(const std::string& field) {
    for (const RealConsumerKnownField& known : realConsumerKnownFields())
        if (field == known.field)
            return &known;
    return nullptr;
}

// A row without a table name carries its items here; otherwise the three strings are table, code
// column and text column, in that order. Numbers must stay below the kListCount of 40 that
// fillLists passes to InitLists; the highest in use is 35. An item with the code " " also makes
// showBlankCode turn an empty value into that code.
const std::vector<RealConsumerLookupList>& realConsumerLookupLists() {
    static const std::vector<RealConsumerLookupList> lists = {
        {0, 1, {{" ", "Общий"}}},
        {2, 3, {}, "Расчетная схема", "kod_rs", "kod_rs"},
        {4, 5, {{" ", "Открыто"}, {"*", "Закрыто"}}},
        {6, 7, {}, "Удельные расходы", "kodur", "kodur"},
        {20, 21, {}, "Расчетные температуры", "kodtr", "kodtr"},
        {22, 23, {}, "График нагрузки ГВС", "kod_gvs", "kod_gvs"},
        {8, 9, {{" ", "Сопротивление"}, {"Н", "Нагрузка"}}},
        {10, 11, {}, "Коэффициенты вариации", "kodkv", "kodkv"},
        {12, 12, {{"1", "1"}, {"2", "2"}, {"3", "3"}, {"4", "4"}, {"5", "5"}, {"6", "6"}}},
        {13, 14, {{"О", "Отопительный"}, {"П", "Повышенный"}}},
        {15, 16, {{"С", "Заданное"}, {" ", "Рассчитанное"}}},
        {17, 18, {{"Р", "Режим"}}},
        {24, 25, {{"П", "Подача"}, {"О", "Обратка"}}},
        {26,
         27,
         {{"Ш", "Шайбы"},
          {"Д", "Регулятор перепада давления"},
          {"С", "Сопротивления"},
          {"Н", "Нагрузки"},
          {"3", "Клапан трехходовой"}}},
        {28, 29, {{"Р", "Разрешить"}, {"Н", "Нельзя записывать"}}},
        {30, 31, {{" ", "Не установлен"}, {"У", "Установлен"}}},
        {32, 33, {}, "Организация", "nomer_owner", "name"},
        {34, 35, {}, "Техники", "otv", "otv"},
    };
    return lists;
}

// Building 7 and consumer 12 give WHERE nomer = 12 OR nomer_building = 7, so the consumer's own
// row is renamed even if it is not yet tied to the building. With building 0 the second condition
// is left out; otherwise all consumers with no building would be renamed together.
bool writeConsumerBuildingName(CDaoWork& work, const std::string& name, int building, int consumer) {
    if (!mayEdit())
        return false;
    dao::SqlText update("UPDATE ");
    update.table(std::string(kRealConsumerTable))
        .sql(" SET ")
        .field("name_building")
        .sql(" = ")
        .value(dao::Variant(name))
        .sql(" WHERE ")
        .field("nomer")
        .sql(" = ")
        .value(dao::Variant(consumer));
    // Consumers without a building share no name.
    if (building > 0)
        update.sql(" OR ").field("nomer_building").sql(" = ").value(dao::Variant(building));
    return work.ExecuteSql(update, SchemeDatabase);
}

// Names the database, table and key column through which the base page finds the record. This body
// reads no field; that starts in OnInitDialog.
CMainDlg_REPOTREB::CMainDlg_REPOTREB(CDatabaseSet* databases, int key, QWidget* parent)
    : CPageDialog(databases, key, kPageTemplate, parent) {
    setObjectName(QStringLiteral("CMainDlg_REPOTREB"));
    pageDatabase = SchemeDatabase;
    tableName = std::string(kRealConsumerTable);
    helpTableName = "Help_" + std::string(kRealConsumerTable);
    keyFieldName = "nomer";
    showFirstNode = true;
}

// Null when the page stands in a window that does not implement RealConsumerWindow, so callers
// test the result before using it.
RealConsumerWindow* CMainDlg_REPOTREB::consumerWindow() const {
    return dynamic_cast<RealConsumerWindow*>(elementWindow());
}

// The layout must be loaded before the rows are declared, because declareRealConsumerRows selects
// columns from tabMap_ and its drop-down rows refer to the filled lists by number.
void CMainDlg_REPOTREB::OnInitDialog() {
    CPageDialog::OnInitDialog();
    loadConsumerLayout();
    declareRealConsumerRows(kMainTab, combo(), grid());
    std::string cxema, automation;
    ReadTextField(cxema, "cxema");
    ReadTextField(automation, "pr_avtomat");
    if (RealConsumerWindow* window = consumerWindow())
        window->ShowConnectionScheme(cxema, automation);
    // The reads stop at the first failure, leaving the later key parts untouched. The header is
    // set up only when all three were read.
    keyRead_ = ReadTextField(kod_, libraryString(StringKod)) &&
               ReadTextField(uzel_, libraryString(StringUzel)) && ReadTextField(pr_, libraryString(StringPr));
    if (keyRead_)
        SetupHeader();
}

// Starts from freshly initialised lists, so a pair whose table gives nothing does not keep entries
// from an earlier scheme.
void CMainDlg_REPOTREB::fillLists() {
    CComboWindow& lists = *combo();
    lists.InitLists(kListCount);
    for (const RealConsumerLookupList& pair : realConsumerLookupLists()) {
        // Codes and texts are split into parallel lists: entry i of one belongs to entry i of the
        // other, and that shared position is what ties a text to its code.
        if (!pair.table) {
            std::vector<std::string> codes, texts;
            for (const auto& [code, text] : pair.items) {
                codes.emplace_back(code);
                texts.emplace_back(text);
            }
            lists.SetList(pair.codes, codes);
            // Pair 12/12 is a single list that the codes have already filled, so it is not written
            // a second time.
            if (pair.texts != pair.codes)
                lists.SetList(pair.texts, texts);
            continue;
        }
        ComboLists read;
        // The text column is passed before the code column, the reverse of their order in the
        // struct. The rows go into a local holder and reach the page's lists only when the
        // returned count is above zero.
        if (FillComboFromTable(pair.codes, pair.texts, SchemeDatabase, pair.table, pair.textField,
                               pair.codeField, &read) > 0) {
            lists.SetList(pair.codes, read.list(pair.codes));
            lists.SetList(pair.texts, read.list(pair.texts));
        }
    }
}

// The old map survives when cxema cannot be read, but it is cleared before the layout is looked
// up, so a scheme without a layout leaves no field on any tab.
bool CMainDlg_REPOTREB::loadConsumerLayout() {
    std::string scheme;
    if (!ReadTextField(scheme, "cxema"))
        return false;
    tabMap_.clear();
    std::vector<std::pair<std::string, int>> entries;
    if (!consumerSchemeData().consumerTabEntries(scheme, entries))
        return false;
    // If a field is listed twice, the later tab replaces the earlier one.
    for (const auto& [field, tab] : entries)
        tabMap_[field] = tab;
    fillLists();
    return true;
}

// Both the counting and the placing pass of declareRealConsumerRows use this test, so the show-all
// switch affects them alike. A field "f_gvop" mapped to tab 3 appears there only while that switch
// is on.
bool CMainDlg_REPOTREB::shownOnTab(const std::string& field, int tab, int wanted) const {
    return tab == wanted && (!isAllLoadsField(field) || getShowAllLoads() != 0);
}

// Works in two passes: it counts the tab's fields to size the grid, then places them in table
// order. Tab 0 is refused because it marks columns that belong to no tab. With no field on the tab
// the grid is left as it was.
void CMainDlg_REPOTREB::declareRealConsumerRows(int tab, CComboWindow* combo, CEditGrid* grid) {
    if (tab <= 0 || !combo || !grid)
        return;
    if (tab == kPointsTab) {
        declarePointRows(*grid);
        return;
    }
    int count = 0;
    for (const auto& [field, fieldTab] : tabMap_)
        count += shownOnTab(field, fieldTab, tab) ? 1 : 0;
    if (count == 0)
        return;
    // Another page's grid looks up lists in its own combo window, so the main page's lists are
    // copied there. The main page's own window is already filled and must not be initialised again
    // here.
    if (combo != this->combo()) {
        combo->InitLists(kListCount);
        combo->CopyLists(*this->combo());
    }
    // Rows are numbered from 1, so the extra one keeps row 0 free: seven fields need a grid of
    // eight rows.
    grid->SetupGrid(4, count + 1, combo, &strovaApp().gridColours(), 1, nullptr);
    // The consumer table's own field order.
    std::vector<std::string> fields;
    // If the database cannot be selected or the table definition throws, the field list stays
    // empty and no row is placed.
    if (SelectDatabase(SchemeDatabase)) {
        try {
            for (const dao::FieldDef& def : database()->tableDef(std::string(kRealConsumerTable)).fields)
                fields.push_back(def.name);
        } catch (const dao::DaoException&) {
        }
        // Placed after the catch so that the selection is given back whether or not the read
        // threw.
        ReleaseDatabase();
    }
    int row = 1;
    for (const std::string& field : fields) {
        // Leaves a mapped column's tab alone and enters an unmapped one with tab 0, which keeps it
        // off all tabs. Afterwards the map knows each column that was read.
        const auto [entry, added] = tabMap_.try_emplace(field, 0);
        if (!shownOnTab(field, entry->second, tab))
            continue;
        // Drop-downs need their list pair and other known fields their action code; a column
        // missing from the table gets a plain number cell.
        const RealConsumerKnownField* known = findRealConsumerKnownField(field);
        if (known && known->editor == EditorCombo)
            grid->AddComboRow(kValue, row, field, known->codes, known->texts);
        else if (known)
            grid->AddFieldRow(kValue, row, known->editor, field, known->action);
        else
            grid->AddFieldRow(kValue, row, EditorNumber, field, 0);
        // Advances only after a placed field, so skipped columns leave no gaps.
        ++row;
    }
}

// Lays the points out as a matrix, with base names down and point numbers across. If only "rez1"
// and "rez3" are on the tab, "rez" still takes one row, with cells in columns 2 and 4.
void CMainDlg_REPOTREB::declarePointRows(CEditGrid& grid) {
    // Uses find rather than the index operator, so asking about a field does not add it to the
    // map.
    auto onPointsTab = [this](const std::string& field) {
        const auto found = tabMap_.find(field);
        return found != tabMap_.end() && found->second == kPointsTab;
    };
    // One row per base name with a point on the tab, so that no point field is left out.
    int rows = 0;
    for (const char* base : kPointBases) {
        bool any = false;
        for (int point = 1; point <= kPoints; ++point)
            any = any || onPointsTab(base + std::to_string(point));
        rows += any ? 1 : 0;
    }
    if (rows == 0)
        return;
    // Eight columns leave room for the value columns 2 to 6. The grid keeps its own combo window
    // because the cells placed here are number edits and need no lists.
    grid.SetupGrid(8, rows + 1, grid.combo(), &strovaApp().gridColours(), 1, nullptr);
    int row = 1;
    for (const char* base : kPointBases) {
        bool placed = false;
        for (int point = 1; point <= kPoints; ++point) {
            const std::string field = base + std::to_string(point);
            if (!onPointsTab(field))
                continue;
            // Point 1 lands in column 2 and point 5 in column 6, so a missing point leaves its
            // column empty instead of shifting the others.
            grid.AddFieldRow(kValue + point - 1, row, EditorNumber, field, 0);
            placed = true;
        }
        row += placed ? 1 : 0;
    }
}

// Runs both when a field is loaded and after an edit, so the locks must follow from the value
// passed in and not from what the rows were before.
void CMainDlg_REPOTREB::realConsumerRowVisibility(const std::string& field, const std::string& value, int,
                                                  CComboWindow*, CEditGrid* grid) {
    if (!grid)
        return;
    if (field == "gszpr") {
        grid->EnableFieldRow("gsz", isBlankCode(value), true);
    } else if (field == "pr_avar_TP") {
        // The two groups exclude each other: "Ш" opens the orifice rows and locks the pressure
        // rows, "Д" does the reverse, and any other code locks both.
        const bool orifices = value == "Ш";
        for (const char* row : kOrificeRows)
            grid->EnableFieldRow(row, orifices, true);
        const bool pressure = value == "Д";
        grid->EnableFieldRow("p_per_PD", pressure, true);
        grid->EnableFieldRow("pr_per_PD", pressure, true);
    }
}

// For most fields this just refreshes the locks and answers true, leaving the store to the page.
// The state is stored here instead, so that branch answers false even on success and the page does
// not write it again.
bool CMainDlg_REPOTREB::realConsumerFieldEdited(const GridCellInfo& cell, int tab, CComboWindow* combo,
                                                CEditGrid* grid) {
    if (!mayEdit())
        return false;
    if (cell.fieldName != "sost") {
        realConsumerRowVisibility(cell.fieldName, cell.text, tab, combo, grid);
        return true;
    }
    // The state is stored at once and switches the whole scheme drawing.
    if (!StoreField(cell.text, "sost"))
        return false;
    // Group 0 is the consumer as a whole: "*" switches it off, any other code on.
    if (RealConsumerWindow* window = consumerWindow())
        window->ApplyToGroup(0, cell.text == kConsumerClosed ? 0 : 1);
    // Starts as the code and is mapped to its text for the cell, so "*" is shown as "Закрыто".
    std::string shown = cell.text;
    if (combo)
        combo->MapListValue(kStateTexts, kStateCodes, shown);
    if (grid)
        grid->SetTextByName("sost", kValue, shown);
    return false;
}

// The way in for a switch already made in the drawing. It stores the code and updates the cell but
// sends nothing back to the drawing, unlike an edit of the sost cell.
bool CMainDlg_REPOTREB::setConsumerClosed(bool closed) {
    if (!mayEdit())
        return false;
    const std::string code = closed ? kConsumerClosed : " ";
    if (!StoreField(code, "sost"))
        return false;
    std::string shown = code;
    combo()->MapListValue(kStateTexts, kStateCodes, shown);
    grid()->SetTextByName("sost", kValue, shown);
    return true;
}

// A failed read counts as open.
bool CMainDlg_REPOTREB::isConsumerClosed() {
    std::string state;
    return ReadTextField(state, "sost") && state == kConsumerClosed;
}

bool CMainDlg_REPOTREB::readOwnerSectionKey(std::string& kod, std::string& uzel, std::string& pr) {
    return GetOwnerKey(kod, uzel, pr);
}

// The old loads must be read before the first store, because the stores below overwrite the same
// fields. If the old scheme had gvop at 3 and the new one has gvsm, then gvsm receives 3 and gvop
// 0.
bool CMainDlg_REPOTREB::applyConnectionScheme(const std::string& scheme, const std::string& automation) {
    if (!mayEdit())
        return false;
    // These values stand when the old scheme lacked the kind: zero loads, and 2.2 for uf.
    std::string heating = "0", hotWater = "0", mixing = "2.2", secondHeating = "0", secondHotWater = "0";
    std::string oldScheme;
    ReadTextField(oldScheme, "cxema");
    const RealConsumerLayoutRow* before = findRealConsumerField(oldScheme);
    auto had = [before](const char* kind) { return before && before->value(kind) != 0; };
    // If the old layout has several kinds, each read replaces the one before, so the last in array
    // order supplies the value.
    for (const char* kind : kHotWaterKinds)
        if (had(kind)) {
            ReadTextField(hotWater, kind);
            ReadTextField(secondHotWater, std::string("f_") + kind);
        }
    for (const char* kind : kHeatingKinds)
        if (had(kind)) {
            ReadTextField(heating, kind);
            ReadTextField(secondHeating, std::string("f_") + kind);
        }
    if (had("uf"))
        ReadTextField(mixing, "uf");

    // True only when every field was stored: the caller's savepoint keeps the change whole.
    const bool stored = StoreField(scheme, "cxema");
    const bool marked = StoreField(automation, "pr_avtomat");
    // Both stores have been tried by now, even if the first failed; the window is then shown what
    // the record really holds.
    bool whole = stored && marked;
    if (marked || stored)
        if (RealConsumerWindow* window = consumerWindow()) {
            std::string shownScheme, shownAutomation;
            ReadTextField(shownScheme, "cxema");
            ReadTextField(shownAutomation, "pr_avtomat");
            window->ShowConnectionScheme(shownScheme, shownAutomation);
        }
    // With no layout for the new number the load fields stay untouched, and the answer covers the
    // two stores above only.
    const RealConsumerLayoutRow* after = findRealConsumerField(scheme);
    if (!after)
        return whole;
    auto has = [after](const std::string& kind) { return after->value(kind) != 0; };
    auto store = [&](const std::string& value, const std::string& field) {
        // The store stands to the left of &&, so it still runs after an earlier failure. Swapping
        // the operands would skip the remaining fields.
        whole = StoreField(value, field) && whole;
    };
    for (const char* kind : kHeatingKinds)
        store(has(kind) ? heating : "0", kind);
    for (const char* kind : kOtherLoads)
        if (!has(kind))
            store("0", kind);
    store(has("uf") ? mixing : "0", "uf");
    // Three cases: a scheme without rez gets 0, one that gains it starts at 10, and one that had
    // it before keeps the stored value.
    if (!has("rez"))
        store("0", "rez");
    else if (!had("rez"))
        store("10", "rez");
    for (const char* kind : kHotWaterKinds)
        store(has(kind) ? hotWater : "0", kind);
    // The layout is asked about the base name, here and in the loops below, so an "f_" field
    // follows its base field.
    for (const char* kind : kHeatingKinds)
        store(has(kind) ? secondHeating : "0", std::string("f_") + kind);
    for (const char* kind : kOtherLoads)
        if (!has(kind))
            store("0", std::string("f_") + kind);
    for (const char* kind : kHotWaterKinds)
        store(has(kind) ? secondHotWater : "0", std::string("f_") + kind);
    return whole;
}

// An empty sost becomes " " because list 4 has that code. An empty kod stays empty, since its list
// comes from a table and has no fixed items.
void CMainDlg_REPOTREB::showBlankCode(const std::string& field, std::string& value) {
    if (!value.empty())
        return;
    const RealConsumerKnownField* known = findRealConsumerKnownField(field);
    if (!known || known->editor != EditorCombo)
        return;
    for (const RealConsumerLookupList& list : realConsumerLookupLists())
        if (list.codes == known->codes)
            for (const auto& [code, text] : list.items)
                if (std::string_view(code) == " ")
                    value = " ";
}

void CMainDlg_REPOTREB::OnFieldRead(const std::string& field, std::string& value) {
    showBlankCode(field, value);
}

void CMainDlg_REPOTREB::OnFieldLoaded(const std::string& field, const std::string& value) {
    realConsumerRowVisibility(field, value, kMainTab, combo(), grid());
}

bool CMainDlg_REPOTREB::OnFieldEdited(const GridCellInfo& cell) {
    return realConsumerFieldEdited(cell, kMainTab, combo(), grid());
}

// The building name bypasses the base commit because it also belongs to the building and its other
// consumers. The answer is 0 whether or not the name was stored.
int CMainDlg_REPOTREB::OnGridCommit(CEditGrid& grid, int editorKind, const GridCellInfo& cell) {
    if (cell.fieldName == "name_building" && cell.column == valueColumn()) {
        commitBuildingName(cell);
        return 0;
    }
    return CPageDialog::OnGridCommit(grid, editorKind, cell);
}

// Writes in three steps: this consumer's row, the building's row, then the remaining consumers.
// The last step runs only if the building took the name. True means that this consumer's own name
// was stored, even when the building's row was not updated.
bool CMainDlg_REPOTREB::commitBuildingName(const GridCellInfo& cell) {
    if (!mayEdit() || !StoreField(cell.text, "name_building"))
        return false;
    grid()->SetTextByName("name_building", kValue, cell.text);
    RealConsumerWindow* window = consumerWindow();
    CBuilding* building = window ? window->consumerBuildingPage() : nullptr;
    if (!building)
        return true;
    if (UpdateFieldByKey(cell.text, SchemeDatabase, kBuildingTable, "name_building", "nomer_building",
                         building->recordText())) {
        building->grid()->SetTextByName("name_building", building->valueColumn(), cell.text);
        // The other consumers of the building keep the same name.
        writeConsumerBuildingName(*this, cell.text, building->recordNumber(), recordNumber());
    }
    return true;
}

// The counterpart of commitBuildingName for an edit begun on the building page. It leaves the
// building's own row alone, so the two paths do not call each other in a circle.
bool CMainDlg_REPOTREB::takeBuildingName(const std::string& name, int building) {
    if (!writeConsumerBuildingName(*this, name, building, recordNumber()))
        return false;
    grid()->SetTextByName("name_building", kValue, name);
    return true;
}

// Action 2 leads to member "24_", 3 to "31_" and 7 to "43_". Another action under the cell code is
// answered with 1, as handled, without opening anything.
int CMainDlg_REPOTREB::OnCellAction(int code, int actionCode) {
    if (code != kCellActionCode)
        return 0;
    const char* member = nullptr;
    switch (actionCode) {
    case kHeatingWaterVolume:
        member = "24_";
        break;
    case kVentilationWaterVolume:
        member = "31_";
        break;
    case kHeatAccumulation:
        member = "43_";
        break;
    default:
        return 1; // the heat-load page's actions and uf have no picker here
    }
    if (const CatalogueMember* picker = findCatalogueMember(member))
        runCataloguePicker(*this, *picker, {-1, -1});
    return 1;
}

} // namespace pelta::dialogs
