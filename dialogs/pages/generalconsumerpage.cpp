/*
 * Builds one tab of the generalised consumer's window: a grid whose rows are the fields the shared
 * layout map puts on that tab. On opening, the page refills the map and the lookup lists, declares
 * its rows from them, and then enables or greys rows by the stored connection scheme codes. That
 * order matters, since rows refer to lists by number and greying finds rows by field name. Later
 * edits pass through the same greying, while call buttons arrive as action codes that lead either
 * to the mixing-ratio calculator or to a reference picker.
 */
#include "dialogs/pages/generalconsumerpage.h"

#include <array>

#include "dialogs/framework/combowindow.h"
#include "dialogs/framework/databaseset.h"
#include "dialogs/framework/exportsession.h"
#include "dialogs/framework/strovaapp.h"
#include "dialogs/pages/catalogpickers.h"
#include "dialogs/pages/cataloguepage.h"
#include "dialogs/pages/elementwindows.h"
#include "dialogs/pages/mixingratiodialog.h"
#include "dialogs/reference/referencedata.h"
#include "platform/dao/daoexception.h"
#include "platform/dao/database.h"
#include "platform/text/numtext.h"

namespace pelta::dialogs {

namespace {

// The grid column that holds the values; rows are declared in it and the calculated ratio is shown
// in it.
constexpr int kValue = 2;

// With a start position of 0, rfind can match only at the very beginning, so this is a prefix
// test. "uf_zco" has "f_" at index 1 and therefore does not count.
bool isAllLoadsField(const std::string& field) {
    return field.rfind("f_", 0) == 0;
}

// Both the row count and the row loop of declareGeneralConsumerRows use this test, so the two have
// to agree through it. Fields with the "f_" prefix appear only while getShowAllLoads() is not
// zero.
bool shownOnTab(const std::string& field, int fieldTab, int tab) {
    return fieldTab == tab && (!isAllLoadsField(field) || getShowAllLoads() != 0);
}

// The fields the mixing ratio of action codes 1 to 6 goes into.
constexpr std::array<const char*, 6> kMixingFields = {"uf_zco",    "uf_nco",    "uf_zco_pr",
                                                      "uf_zco_sm", "uf_zco_ps", "uf_zco_pw"};

} // namespace

// A field missing from this table still gets a row, with the plain EditorNumber. The two numbers
// of a drop-down must name a pair in generalConsumerLookupLists, and several fields may share one,
// as the three pr* fields share 8 and 9. The number of a call button is what OnCellAction
// receives, so 1 to 6 must keep the order of kMixingFields.
const std::vector<GeneralConsumerRowKind>& generalConsumerRowKindTable() {
    static const std::vector<GeneralConsumerRowKind> kinds = {
        {"kod", EditorCombo, 2, 3},
        {"pr", EditorCombo, 0, 1},
        {"kodkv", EditorCombo, 10, 11},
        {"prznz", EditorCombo, 8, 9},
        {"prznp", EditorCombo, 8, 9},
        {"przno", EditorCombo, 8, 9},
        {"sost", EditorCombo, 4, 5},
        {"kodur", EditorCombo, 6, 7},
        {"kodtr", EditorCombo, 16, 17},
        {"kod_gvs", EditorCombo, 18, 19},
        {"cx_zco", EditorCombo, 12, 13},
        {"cx_co_pr", EditorCombo, 14, 15},
        {"cx_co_sm", EditorCombo, 14, 15},
        {"cx_co_ps", EditorCombo, 14, 15},
        {"cx_co_pw", EditorCombo, 14, 15},
        {"kod_owner", EditorCombo, 22, 23},
        {"gszpr", EditorCombo, 24, 25},
        {"gsoppr", EditorCombo, 24, 25},
        {"gsoopr", EditorCombo, 24, 25},
        {"pr_per_PD", EditorCombo, 28, 29},
        {"pr_avar_TP", EditorCombo, 20, 21},
        {"pr_uchet", EditorCombo, 26, 27},
        {"master", EditorCombo, 30, 31},
        {"kvartal", EditorCombo, 32, 33},
        {"uf_zco", EditorCallFirst, 1},
        {"uf_nco", EditorCallFirst, 2},
        {"uf_zco_pr", EditorCallFirst, 3},
        {"uf_zco_sm", EditorCallFirst, 4},
        {"uf_zco_ps", EditorCallFirst, 5},
        {"uf_zco_pw", EditorCallFirst, 6},
        {"a24", EditorCallFirst, 7},
        {"a25", EditorCallFirst, 8},
        {"k_akkuml", EditorCallFirst, 9},
        {"motiv1_date", EditorDate},
        {"motiv2_date", EditorDate},
        {"date_archives", EditorNone},
        {"operator", EditorNone},
        {"geodz", EditorSignedNumber},
    };
    return kinds;
}

// Entries without a table carry their items here; the others name the source, then the code
// column, then the text column. List numbers must stay below kListCount, and the highest now is 33
// of 40. The code " " is a real value of one space, and updateSchemeDependentRows compares against
// it.
const std::vector<GeneralConsumerLookupList>& generalConsumerLookupLists() {
    static const std::vector<GeneralConsumerLookupList> lists = {
        {0, 1, {{" ", "Общий"}}},
        {2, 3, {}, "Расчетная схема", "kod_rs", "kod_rs"},
        {4, 5, {{" ", "Открыто"}, {"*", "Закрыто"}}},
        {6, 7, {}, "Удельные расходы", "kodur", "kodur"},
        {16, 17, {}, "Расчетные температуры", "kodtr", "kodtr"},
        {18, 19, {}, "График нагрузки ГВС", "kod_gvs", "kod_gvs"},
        {8, 9, {{" ", "Сопротивление"}, {"Н", "Нагрузка"}}},
        {10, 11, {}, "Коэффициенты вариации", "kodkv", "kodkv"},
        {12, 13, {{"У", "элеваторная зависимая"}, {" ", "безэлеваторная зависимая"}}},
        {14, 15, {{"У", "элеваторная зависимая"}, {" ", "безэлеваторная зависимая"}, {"Н", "независимое"}}},
        {20,
         21,
         {{"С", "Сопротивления"},
          {"Д", "Регулятор перепада давления"},
          {"Н", "Нагрузки"},
          {"3", "Трехходовой клапан"}}},
        {24, 25, {{"С", "Заданное"}, {" ", "Рассчитанное"}}},
        {26, 27, {{" ", "Не установлен"}, {"У", "Установлен"}}},
        {22, 23, {}, "Организация", "nomer_owner", "name"},
        {28, 29, {{"П", "Подача"}, {"О", "Обратка"}}},
        {30, 31, {}, "ПТС Начальники квартальных сетей", "nomer", "master"},
        // The networks by name: the table keeps a network's name in `name`.
        {32, 33, {}, "SELECT [nomer], [name] FROM [Квартальные сети] ORDER BY [name]", "nomer", "name"},
    };
    return lists;
}

// A function-local static, created on first use. It is returned by plain reference because
// fillGeneralConsumerLookups rewrites it, so each refill is seen by all the pages.
std::map<std::string, int>& generalConsumerTabMap() {
    static std::map<std::string, int> map;
    return map;
}

CMainDlg_OBOBPOTREB::CMainDlg_OBOBPOTREB(int tab, CDatabaseSet* databases, int* key, int templateId,
                                         QWidget* parent)
    : CPageDialog(databases, key ? *key : 0, templateId, parent), tab_(tab),
      mixingRatio_([] { return runMixingRatioDialog(); }) {
    setObjectName(QStringLiteral("CMainDlg_OBOBPOTREB"));
    pageDatabase = SchemeDatabase;
    tableName = kGeneralConsumerTable;
    helpTableName = std::string("Help_") + kGeneralConsumerTable;
    keyFieldName = "nomer";
    showFirstNode = true;
    twoNodes = false;
    showOwner = true;
    // Without a key the page stands on record 0 and EnsureRecord is not called.
    if (key)
        EnsureRecord(*key);
}

bool CMainDlg_OBOBPOTREB::fillGeneralConsumerLookups() {
    std::map<std::string, int>& tabs = generalConsumerTabMap();
    // Cleared before the layout is looked up, so a missing layout leaves an empty map, and with it
    // a tab without rows, instead of the previous contents.
    tabs.clear();
    const std::map<std::string, int>* layout = findConsumerField("100");
    if (!layout)
        return false;
    for (const auto& [field, tab] : *layout)
        tabs[field] = tab;
    CComboWindow& lists = *combo();
    lists.InitLists(kListCount);
    for (const GeneralConsumerLookupList& pair : generalConsumerLookupLists()) {
        if (!pair.table) {
            std::vector<std::string> codes, texts;
            for (const auto& [code, text] : pair.items) {
                codes.emplace_back(code);
                texts.emplace_back(text);
            }
            lists.SetList(pair.codes, codes);
            lists.SetList(pair.texts, texts);
            continue;
        }
        // A table that cannot be read or is empty leaves its lists as they were.
        ComboLists read;
        // The text column goes before the code column here, the reverse of the struct's order. The
        // rows are read into a separate ComboLists first and copied over only when at least one
        // came back.
        if (FillComboFromTable(pair.codes, pair.texts, SchemeDatabase, pair.table, pair.textField,
                               pair.codeField, &read) > 0) {
            lists.SetList(pair.codes, read.list(pair.codes));
            lists.SetList(pair.texts, read.list(pair.texts));
        }
    }
    return true;
}

// Works from the map that fillGeneralConsumerLookups filled, so that call has to come first. Tabs
// count from 1; a smaller number, or a tab with no visible field, leaves the grid as it was.
void CMainDlg_OBOBPOTREB::declareGeneralConsumerRows(int tab, CComboWindow* combo, CEditGrid* grid) {
    if (!combo || !grid || tab < 1)
        return;
    std::map<std::string, const GeneralConsumerRowKind*> kinds;
    for (const GeneralConsumerRowKind& kind : generalConsumerRowKindTable())
        kinds[kind.field] = &kind;
    const std::map<std::string, int>& tabs = generalConsumerTabMap();
    int count = 0;
    for (const auto& [field, fieldTab] : tabs)
        count += shownOnTab(field, fieldTab, tab) ? 1 : 0;
    if (count == 0)
        return;
    // One row more than there are fields, because row 0 is the header: 12 visible fields give a
    // grid of 13 rows, filled from row 1.
    grid->SetupGrid(4, count + 1, combo, &strovaApp().gridColours(), 1, nullptr);
    std::vector<std::string> fields;
    // The map is sorted by field name, so the display order has to come from the table definition.
    // The catch sits inside the select and release pair, so the database is released after a
    // failed read too.
    if (SelectDatabase(SchemeDatabase)) {
        try {
            for (const dao::FieldDef& def : database()->tableDef(kGeneralConsumerTable).fields)
                fields.push_back(def.name);
        } catch (const dao::DaoException&) {
        }
        ReleaseDatabase();
    }
    int row = 1;
    for (const std::string& field : fields) {
        const auto found = tabs.find(field);
        // A field the layout does not mention counts as tab 0, which never equals a tab of 1 or
        // more.
        if (!shownOnTab(field, found == tabs.end() ? 0 : found->second, tab))
            continue;
        const auto kind = kinds.find(field);
        if (kind != kinds.end() && kind->second->editor == EditorCombo)
            grid->AddComboRow(kValue, row, field, kind->second->first, kind->second->second);
        else if (kind != kinds.end())
            grid->AddFieldRow(kValue, row, kind->second->editor, field, kind->second->first);
        else
            grid->AddFieldRow(kValue, row, EditorNumber, field, 0);
        ++row;
    }
}

// Called with any field, and does nothing for those that are not connection schemes. For cx_co_pr,
// code "У" enables the three Tr_co_*_zco_pr rows and uf_zco_pr and greys the five independent
// ones; code " " also greys Tr_co_3_zco_pr and uf_zco_pr; code "Н" enables the independent rows
// and uf_zco_pr and greys the three Tr_co_*_zco_pr rows.
void CMainDlg_OBOBPOTREB::updateSchemeDependentRows(const std::string& field, const std::string& code) {
    CEditGrid* rows = grid();
    if (!rows)
        return;
    const auto set = [rows](const std::string& name, bool enable) {
        rows->EnableFieldRow(name, enable, true);
    };
    if (field == "cx_zco") {
        set("Tr_co_3_zco", code == "У");
        set("uf_zco", code == "У");
        return;
    }
    for (const char* suffix : {"_pr", "_sm", "_ps"}) {
        if (field != std::string("cx_co") + suffix)
            continue;
        const bool notIndependent = code != "Н";
        set(std::string("Tr_co_1_zco") + suffix, notIndependent);
        set(std::string("Tr_co_2_zco") + suffix, notIndependent);
        set(std::string("Tr_co_3_zco") + suffix, code != "Н" && code != " ");
        set(std::string("uf_zco") + suffix, code != " ");
        const bool independent = code != " " && code != "У";
        for (const char* base : {"Tr_to_1", "Tr_to_2", "Tr_co_1m_nco", "Tr_co_2m_nco", "Tr_co_3m_nco"})
            set(base + std::string(suffix), independent);
    }
}

void CMainDlg_OBOBPOTREB::OnInitDialog() {
    CPageDialog::OnInitDialog();
    // A small set of lists to begin with. fillGeneralConsumerLookups enlarges it to kListCount,
    // but only if the layout is found.
    combo()->InitLists(2);
    fillGeneralConsumerLookups();
    declareGeneralConsumerRows(tab_, combo(), grid());
    SetupHeader();
    // Edits are the only other trigger for greying, so the codes already stored must be applied
    // once here, after the rows exist.
    for (const char* field : {"cx_zco", "cx_co_pr", "cx_co_sm", "cx_co_ps"}) {
        std::string code;
        ReadTextField(code, field);
        updateSchemeDependentRows(field, code);
    }
}

// Answers true for every field: the page only adjusts dependent rows and turns no edit down.
bool CMainDlg_OBOBPOTREB::OnFieldEdited(const GridCellInfo& cell) {
    updateSchemeDependentRows(cell.fieldName, cell.text);
    return true;
}

int CMainDlg_OBOBPOTREB::OnCellAction(int code, int actionCode) {
    if (code != kCellActionCode)
        return 0;
    // These ranges are also the bounds check for the helpers, which index their arrays with
    // actionCode - 1 and actionCode - 7 unchecked.
    if (actionCode >= 1 && actionCode <= 6)
        applyMixingRatio(actionCode);
    else if (actionCode >= 7 && actionCode <= 9)
        pickReference(actionCode);
    return 0;
}

// Writes to the database first and to the grid only after that succeeded, so the grid never shows
// a ratio that was not stored. Action code 3 takes index 2, uf_zco_pr, and a ratio of 2.34 is
// stored as "2.3".
bool CMainDlg_OBOBPOTREB::applyMixingRatio(int actionCode) {
    if (exportSession().isEdit == 0 || !mixingRatio_)
        return false;
    const double ratio = mixingRatio_();
    // Written as a negation so that NaN is refused along with zero and the -1 of a calculator
    // closed without a result.
    if (!(ratio > 0))
        return false;
    const char* field = kMixingFields[actionCode - 1];
    const std::string text = text::formatC("%.1f", ratio);
    if (!UpdateFieldByKey(text, SchemeDatabase, kGeneralConsumerTable, field, "nomer", recordText()))
        return false;
    grid()->SetTextByName(field, kValue, text);
    return true;
}

// Codes 7, 8 and 9 map to indexes 0, 1 and 2, the buttons of a24, a25 and k_akkuml. An unknown
// member gives false without opening a picker.
bool CMainDlg_OBOBPOTREB::pickReference(int actionCode) {
    static const char* const members[] = {"24_", "31_", "43_"};
    const CatalogueMember* member = findCatalogueMember(members[actionCode - 7]);
    return member && runCataloguePicker(*this, *member, {-1, -1}) == PickerRun::Chosen;
}

// One class serves all the tabs: the context's load number becomes the tab number, and the key is
// passed by address, so the constructor takes its branch for an existing key.
void registerGeneralConsumerPage() {
    registerKindPage("CMainDlg_OBOBPOTREB", [](const PageContext& context) -> std::unique_ptr<QWidget> {
        return std::make_unique<CMainDlg_OBOBPOTREB>(context.loadNumber, context.databases, &context.key);
    });
}

} // namespace pelta::dialogs
