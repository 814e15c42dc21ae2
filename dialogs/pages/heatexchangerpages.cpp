/*
 * Shows a heat exchanger element and its plate or tube details as three catalogue pages, each
 * described by a static Declaration() that its constructor hands to the base class. The element
 * page adds the behaviour: its action button leads through OnCellAction to OpenDetail, and an
 * edited type leads through OnFieldEdited to ChangeType. Both work on the same pair of fields,
 * tip_to choosing the detail table and kod_to the row in it, and both rely on the transactions of
 * the shared database set.
 */
#include "dialogs/pages/heatexchangerpages.h"

#include "dialogs/framework/databaseset.h"
#include "dialogs/framework/exportsession.h"
#include "dialogs/framework/librarystrings.h"
#include "dialogs/framework/showworker.h"
#include "platform/dao/daoexception.h"
#include "platform/prompt/prompter.h"
#include "platform/text/numtext.h"

namespace pelta::dialogs {

namespace {

constexpr const char* kElementTable = "Теплообменник";
constexpr const char* kTubeCode = "T"; // Latin
constexpr const char* kTypeField = "tip_to";
constexpr const char* kDetailField = "kod_to";
constexpr const char* kKeyField = "nomer";
// Stands in the grid in place of the row number in kod_to.
constexpr const char* kShownDetail = "...";

} // namespace

// The comparison is exact, so an empty code and the look-alike Cyrillic "Т" both lead to the plate
// table.
const char* detailTableOf(const std::string& typeCode) {
    return typeCode == kTubeCode ? kTubeExchanger : kPlateExchanger;
}

// CMainDlg_HEATCHANGE

PageDeclaration CMainDlg_HEATCHANGE::Declaration() {
    // Static, because the constructor calls it while the base class is still to be built.
    PageDeclaration page;
    page.table = kElementTable;
    page.firstNode = true;
    page.secondNode = true;
    page.connectionNode = true;
    // Covers lists 0 to 3: the type pair and the pipe pair.
    page.listCount = 4;
    page.pipeSignTitle = StringHeatExchanger;
    page.pipeSignCodes = kPipeCodes;
    page.pipeSignTexts = kPipeTexts;
    page.rows = {
        {"mesto", EditorNumber},
        {kTypeField, EditorCombo, kTypeCodes, kTypeTexts},
        {kDetailField, EditorAction, -1, -1, kDetailAction},
    };
    return page;
}

CMainDlg_HEATCHANGE::CMainDlg_HEATCHANGE(CDatabaseSet* databases, int& key, QWidget* parent)
    : CCataloguePage(databases, key, Declaration(), parent), databases_(databases) {
    setObjectName(QStringLiteral("CMainDlg_HEATCHANGE"));
}

void CMainDlg_HEATCHANGE::FillLists(ComboLists& lists) {
    fillPlateTubeCombo(kTypeCodes, kTypeTexts, &lists);
}

// Changes only what is displayed. OpenDetail and ChangeType parse kod_to as a number, so they need
// the stored key and not this mark.
void CMainDlg_HEATCHANGE::OnFieldRead(const std::string& field, std::string& value) {
    if (field == kDetailField)
        value = kShownDetail;
}

bool CMainDlg_HEATCHANGE::OnFieldEdited(const GridCellInfo& cell) {
    if (cell.fieldName != kTypeField)
        return true;
    return ChangeType(cell.text);
}

// Answers 1 for any cell action, even when OpenDetail fails or the action code is another one.
int CMainDlg_HEATCHANGE::OnCellAction(int code, int actionCode) {
    if (code != kCellActionCode)
        return 0;
    if (actionCode == kDetailAction)
        OpenDetail();
    return 1;
}

// Runs in a fixed order: settle the open transaction, let the user edit the detail row in its own
// window, then store the key that window left behind. Nothing is stored unless the window ends
// with kEndOk.
bool CMainDlg_HEATCHANGE::OpenDetail() {
    if (exportSession().isEdit == 0 || !databases_)
        return false;
    std::string type;
    ReadTextField(type, kTypeField);
    const std::string detail = detailTableOf(type);
    // What was edited so far stays, whatever ends the element window later.
    try {
        // Beginning again right after the commit keeps the depth as the window expects it. With no
        // open transaction there is nothing to keep, and none is begun.
        if (databases_->transactionDepth() > 0) {
            databases_->CommitTrans();
            databases_->BeginTrans();
        }
    } catch (const dao::DaoException& e) {
        showLibraryMessage(e.description());
        return false;
    }
    std::string keyText;
    ReadTextField(keyText, kDetailField);
    // An empty kod_to means there is no detail row yet and is passed as -1. The key goes in by
    // address, so the window can hand back the number of another row.
    int key = keyText.empty() ? -1 : text::atoiC(keyText);
    // Named copies keep the text behind c_str() alive for the whole call.
    const std::string base = databases_->baseFolder();
    const std::string path = databases_->databasePath();
    if (showObjectFromName(detail.c_str(), base.c_str(), path.c_str(), &key, 0, nullptr) != kEndOk)
        return false;
    if (!StoreField(std::to_string(key), kDetailField))
        return false;
    grid()->SetTextByName(kDetailField, valueColumn(), kShownDetail);
    return true;
}

// Decides whether the new type may stand and removes the old details if so; tip_to itself is not
// written here. Choosing the stored code again changes nothing and is accepted.
bool CMainDlg_HEATCHANGE::ChangeType(const std::string& newCode) {
    std::string stored;
    ReadTextField(stored, kTypeField);
    if (newCode == stored)
        return true;
    // The old details are looked for in the other table: a new "T" means they were plate, any
    // other new code means tube.
    const char* previous = newCode == kTubeCode ? kPlateExchanger : kTubeExchanger;
    std::string keyText;
    ReadTextField(keyText, kDetailField);
    if (keyText.empty())
        keyText = "-1";
    std::string found;
    // With no detail row there is nothing to lose, so the change is accepted without a question.
    if (!SelectFieldByKey(found, SchemeDatabase, previous, kKeyField, kKeyField, keyText))
        return true;
    const prompt::Answer answer =
        prompt::prompter().messageBox(kChangeTypeQuestion, tableName, prompt::Buttons::OkCancel,
                                      prompt::Icon::Question, prompt::Answer::Cancel);
    if (answer != prompt::Answer::Ok)
        return false;
    // A key that is not a whole number refuses the change before anything is deleted.
    const std::optional<long> key = text::parseWholeLong(keyText);
    if (!key)
        return false;
    // The detail row goes and kod_to is emptied together, or neither.
    try {
        databases_->BeginTrans();
    } catch (const dao::DaoException& e) {
        showLibraryMessage(e.description());
        return false;
    }
    dao::SqlText remove("DELETE FROM ");
    remove.table(previous).sql(" WHERE ( ").field(kKeyField).sql("=").value(dao::Variant(*key)).sql(" )");
    dao::SqlText clear("UPDATE ");
    clear.table(tableName)
        .sql(" SET ")
        .field(kDetailField)
        .sql(" = NULL WHERE ")
        .field(kKeyField)
        .sql(" = ")
        .value(dao::Variant(recordNumber()));
    // The second statement runs only if the first succeeded, and a failure of either leads to the
    // rollback below.
    const bool done = ExecuteSql(remove, SchemeDatabase) && ExecuteSql(clear, SchemeDatabase);
    try {
        if (done)
            databases_->CommitTrans();
        else
            databases_->Rollback();
    } catch (const dao::DaoException& e) {
        // A commit that fails also refuses the new type, since the old details may still be there.
        showLibraryMessage(e.description());
        return false;
    }
    return done;
}

// CMainDlg_HEATCHANGEPL

PageDeclaration CMainDlg_HEATCHANGEPL::Declaration() {
    PageDeclaration page;
    page.table = kPlateExchanger;
    page.listCount = 2;
    page.rows = {{"kod_pl", EditorAction, -1, -1, 1}};
    for (const char* field : {"tip_pl", "usl_pl", "kol_1_t", "kol_2_t", "kol_1_n", "kol_2_n", "p_pl", "d_pl",
                              "l_pl", "s_pl", "ds_pl", "dd_pl", "lamda_pl", "k1_pl", "k2_pl"})
        page.rows.push_back({field, EditorNumber});
    return page;
}

CMainDlg_HEATCHANGEPL::CMainDlg_HEATCHANGEPL(CDatabaseSet* databases, int& key, QWidget* parent)
    : CCataloguePage(databases, key, Declaration(), parent) {
    setObjectName(QStringLiteral("CMainDlg_HEATCHANGEPL"));
    // Lists 0 and 1 are the only two this page declares, and both serve the picker.
    bindPicker("PL_", 0, 1);
}

// CMainDlg_HEATCHANGETR

PageDeclaration CMainDlg_HEATCHANGETR::Declaration() {
    PageDeclaration page;
    page.table = kTubeExchanger;
    // Three fixed pairs take lists 0 to 5, and the catalogue picker takes 6 and 7.
    page.listCount = 8;
    page.rows = {
        {"kod_tr", EditorAction, -1, -1, 1},
        {"pr1_", EditorCombo, kFlowCodes, kFlowTexts},
        {"pr2_", EditorCombo, kMediumCodes, kMediumTexts},
        {"a18", EditorNumber},
        {"kol_sekz", EditorNumber},
        {"ispol", EditorCombo, kTubeCodes, kTubeTexts},
    };
    for (const char* field : {"d_korpus", "p_tr", "d_m_tr", "s_m_tr", "l_tr", "s_t_tr", "t_tr", "lamda_tr",
                              "k1_tr", "k2_tr", "k3_tr", "name"})
        page.rows.push_back({field, EditorNumber});
    return page;
}

CMainDlg_HEATCHANGETR::CMainDlg_HEATCHANGETR(CDatabaseSet* databases, int& key, QWidget* parent)
    : CCataloguePage(databases, key, Declaration(), parent) {
    setObjectName(QStringLiteral("CMainDlg_HEATCHANGETR"));
    bindPicker("TB_", kCatalogueCodes, kCatalogueTexts);
}

// Texts come before codes in fillComboList, both in the list numbers and in the items. A code has
// meaning only within its own list: "Т" is "Прямоток" for pr1_ but "Трубках" for pr2_, and "П" is
// shared by pr1_ and ispol in the same way.
void CMainDlg_HEATCHANGETR::FillLists(ComboLists& lists) {
    // Cyrillic codes, unlike the element's Latin type codes.
    fillComboList(&lists, kFlowTexts, kFlowCodes, {"Прямоток", "Противоток"}, {"Т", "П"});
    fillComboList(&lists, kMediumTexts, kMediumCodes, {"Межтрубном пространстве", "Трубках"}, {"М", "Т"});
    fillComboList(&lists, kTubeTexts, kTubeCodes, {"профилированные", "гладкие"}, {"П", "Г"});
    CCataloguePage::FillLists(lists);
}

} // namespace pelta::dialogs
