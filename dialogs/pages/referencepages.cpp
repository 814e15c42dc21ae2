/*
 * Shows and edits one row of a reference table on a declared page, where each table is described
 * by its name, the field holding its code and a list of editable rows. The shared page class turns
 * that description into a page declaration, captions the window with the table name and the row's
 * code, and stores an edited code itself so that the caption follows at once. Two of the tables
 * need nothing more than their description. The design temperatures also let the user change the
 * row's key, which takes a separate UPDATE and then moves the page and its window to the new
 * number.
 */
#include "dialogs/pages/referencepages.h"

#include "dialogs/framework/databaseset.h"
#include "dialogs/framework/librarystrings.h"
#include "dialogs/framework/mainpagedialog.h"
#include "dialogs/framework/showworker.h"
#include "platform/dao/daoexception.h"
#include "platform/dao/database.h"
#include "platform/text/numtext.h"

#include <climits>

namespace pelta::dialogs {

namespace {

constexpr const char* kKeyField = "nomer";

// Gives every listed field the same editor and keeps the order of the list. A table that mixes
// editors therefore joins the results of several calls, as the design temperatures do.
std::vector<DeclaredRow> editRows(std::initializer_list<const char*> fields, int editor = EditorNumber) {
    std::vector<DeclaredRow> rows;
    for (const char* field : fields)
        rows.push_back({field, editor});
    return rows;
}

// The key and the code come first with the plain number editor; the fields after them get the
// signed one. This is the one description that lists the key field, so only its page has to handle
// an edited key.
std::vector<DeclaredRow> designTemperatureRows() {
    std::vector<DeclaredRow> rows = editRows({kKeyField, "kodtr"});
    // Temperatures may be below zero.
    for (const DeclaredRow& row : editRows({"Tx",
                                            "Tn_r",
                                            "Tn_r_v",
                                            "tn_isl",
                                            "T1_isl_2stup",
                                            "Tr_co_1_zco",
                                            "Tr_co_2_zco",
                                            "Tr_co_3_zco",
                                            "Tr_to_1_nco",
                                            "Tr_to_2_nco",
                                            "Tr_co_1m_nco",
                                            "Tr_co_2m_nco",
                                            "Tr_co_3m_nco",
                                            "Tr_1_cv",
                                            "Tr_2_cv",
                                            "Tr_co_1_zco_pr",
                                            "Tr_co_2_zco_pr",
                                            "Tr_co_3_zco_pr",
                                            "Tr_to_1_pr",
                                            "Tr_to_2_pr",
                                            "Tr_co_1m_nco_pr",
                                            "Tr_co_2m_nco_pr",
                                            "Tr_co_3m_nco_pr",
                                            "T2_isl_2stup_pr",
                                            "Tr_co_1_zco_sm",
                                            "Tr_co_2_zco_sm",
                                            "Tr_co_3_zco_sm",
                                            "Tr_to_1_sm",
                                            "Tr_to_2_sm",
                                            "Tr_co_1m_nco_sm",
                                            "Tr_co_2m_nco_sm",
                                            "Tr_co_3m_nco_sm",
                                            "T2_isl_2stup_sm",
                                            "delta_tg_sm",
                                            "Tr_co_1_zco_ps",
                                            "Tr_co_2_zco_ps",
                                            "Tr_co_3_zco_ps",
                                            "Tr_to_1_ps",
                                            "Tr_to_2_ps",
                                            "Tr_co_1m_nco_ps",
                                            "Tr_co_2m_nco_ps",
                                            "Tr_co_3m_nco_ps",
                                            "T2_isl_2stup_ps",
                                            "delta_tg_ps",
                                            "Tr_co_1_zco_pw",
                                            "Tr_co_2_zco_pw",
                                            "Tr_co_3_zco_pw",
                                            "Tr_to_1_pw",
                                            "Tr_to_2_pw",
                                            "Tr_co_1m_nco_pw",
                                            "Tr_co_2m_nco_pw",
                                            "Tr_co_3m_nco_pw",
                                            "T2_isl_2stup_pw"},
                                           EditorSignedNumber))
        rows.push_back(row);
    return rows;
}

} // namespace

const ReferenceKind CMainDlg_UDRASH::kKind = {
    "Удельные расходы", "kodur",
    editRows({"kodur", "otoplz", "otopln", "ventil", "kondiz", "txz", "txo", "gvo", "rez", "gvpr", "gvsm",
              "gvps", "gvpw", "gvz_leto", "gvo_leto"})};

const ReferenceKind CMainDlg_KOEFVAR::kKind = {
    "Коэффициенты вариации", "kodkv",
    editRows({"kodkv", "kvpot", "otoplz", "otopln", "ventil", "kondiz", "txz", "txop", "txoo", "gvz", "gvop",
              "gvoo", "ut", "cher", "diam"})};

const ReferenceKind CMainDlg_RASTEMP::kKind = {"Расчетные температуры", "kodtr", designTemperatureRows()};

// Works from its argument alone because the constructor calls it while the base class is still
// being built, when kind_ is not yet initialised.
PageDeclaration CReferencePage::Declaration(const ReferenceKind& kind) {
    PageDeclaration page;
    page.table = kind.table;
    page.rows = kind.rows;
    return page;
}

CReferencePage::CReferencePage(CDatabaseSet* databases, int& key, const ReferenceKind& kind, QWidget* parent)
    : CDeclaredPage(databases, key, Declaration(kind), parent), kind_(kind) {}

// Reads the code from the record each time instead of keeping a copy. For a code of 12 in the
// first table the result is "Удельные расходы ( 12 ) : " followed by the library string.
std::string CReferencePage::Caption() {
    std::string code;
    ReadTextField(code, kind_.codeField);
    return std::string(kind_.table) + " ( " + code + " ) : " + libraryString(StringProperties);
}

// Does nothing while the page has no element window.
void CReferencePage::UpdateCaption() {
    if (QWidget* window = elementWindow())
        window->setWindowTitle(QString::fromStdString(Caption()));
}

void CReferencePage::OnInitDialog() {
    // The base class sets the page up first, since the caption needs a field of the record.
    CDeclaredPage::OnInitDialog();
    UpdateCaption();
}

// Returns true to leave an ordinary field to the caller, and false for the code field, which is
// dealt with here whether the store accepts it or not.
bool CReferencePage::OnFieldEdited(const GridCellInfo& cell) {
    if (cell.fieldName != kind_.codeField)
        return true;
    // Stored here, shown and captioned; a refused code was said once by the
    // store and keeps the caption.
    if (StoreField(cell.text, cell.fieldName)) {
        // Must follow the successful store: the caption is built from the stored code, not from
        // the cell text.
        UpdateCaption();
        grid()->SetCellText(cell.row, cell.column, cell.text);
    }
    return false;
}

CMainDlg_UDRASH::CMainDlg_UDRASH(CDatabaseSet* databases, int& key, QWidget* parent)
    : CReferencePage(databases, key, kKind, parent) {
    setObjectName(QStringLiteral("CMainDlg_UDRASH"));
}

CMainDlg_KOEFVAR::CMainDlg_KOEFVAR(CDatabaseSet* databases, int& key, QWidget* parent)
    : CReferencePage(databases, key, kKind, parent) {
    setObjectName(QStringLiteral("CMainDlg_KOEFVAR"));
}

CMainDlg_RASTEMP::CMainDlg_RASTEMP(CDatabaseSet* databases, int& key, QWidget* parent)
    : CReferencePage(databases, key, kKind, parent) {
    setObjectName(QStringLiteral("CMainDlg_RASTEMP"));
}

// Takes only the key field and passes the rest, the code included, to the base class. For the key
// it returns false on every path, and a refused number leaves the page, the window and the cell
// untouched.
bool CMainDlg_RASTEMP::OnFieldEdited(const GridCellInfo& cell) {
    if (cell.fieldName != kKeyField)
        return CReferencePage::OnFieldEdited(cell);
    // Receives how many characters the parser consumed, so trailing text can be detected: "12a"
    // stops after 2 of 3 characters and is refused. The range test comes before the cast to int,
    // and StoreKey runs last, only for a number that passed every other test.
    std::size_t used = 0;
    const long number = text::parseLong(cell.text, &used);
    // Only a whole number can be a key; the data layer refuses one another row holds.
    if (cell.text.empty() || used != cell.text.size() || number < 1 || number > INT_MAX ||
        !StoreKey(static_cast<int>(number)))
        return false;
    // The page and its window go on with the row under its new key.
    SetRecordKey(static_cast<int>(number));
    // The cast gives null when the page sits in another kind of window, and then there is no
    // result key to update.
    if (auto* window = qobject_cast<CMainPageDialog*>(elementWindow()))
        window->setResultKey(static_cast<int>(number));
    // Writes the parsed number back rather than the typed text, so the cell shows the key as it
    // was stored. The caption needs no update, as it shows the code and not the key.
    grid()->SetCellText(cell.row, cell.column, std::to_string(number));
    return false;
}

// Renames the row in the database only. It finds the row by recordNumber(), which must still be
// the old key, so the caller may call SetRecordKey only after this has succeeded. Changing key 5
// to 9 sets nomer to 9 where nomer is 5.
bool CMainDlg_RASTEMP::StoreKey(int number) {
    // A counter is not written through a record; one statement renames the row.
    CloseRecordset();
    if (!databaseSet())
        return false;
    try {
        dao::SqlText q("UPDATE ");
        q.table(tableName)
            .sql(" SET ")
            .field(kKeyField)
            .sql(" = ")
            .value(number)
            .sql(" WHERE ")
            .field(kKeyField)
            .sql(" = ")
            .value(recordNumber());
        // Exactly one changed row counts as success. If no row has the old key any more, the count
        // is 0 and the caller keeps the old number.
        return databaseSet()->database(pageDatabase).execute(q) == 1;
    } catch (const dao::DaoException& error) {
        // A database error is shown to the user here and becomes a plain false, so the caller
        // needs no handling of its own for it.
        showLibraryMessage(error.description());
        return false;
    }
}

} // namespace pelta::dialogs
