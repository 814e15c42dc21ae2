#pragma once
// The pages of the reference rows of a scheme that consumers and sources
// name by a text code: specific consumption (CMainDlg_UDRASH), variation
// coefficients (CMainDlg_KOEFVAR) and design temperatures
// (CMainDlg_RASTEMP). Each edits one row of its table by nomer; the window
// caption is the table, the stored code in brackets and "Свойства", and it
// follows an edit of the code at once.
//
// The design-temperature page also shows nomer, the row's key, as an edit:
// a new key is stored in the row and the page (and the window's result key)
// goes on with it; a key another row holds is refused by the data layer and
// the page keeps its row.

#include "dialogs/pages/declaredpage.h"

namespace pelta::dialogs {

// One reference kind: its table, code field and rows.
struct ReferenceKind {
    const char* table;
    const char* codeField;
    std::vector<DeclaredRow> rows;
};

class CReferencePage : public CDeclaredPage {
    Q_OBJECT
public:
    CReferencePage(CDatabaseSet* databases, int& key, const ReferenceKind& kind, QWidget* parent = nullptr);
    static PageDeclaration Declaration(const ReferenceKind& kind);
    // Table + " ( " + stored code + " ) : Свойства".
    std::string Caption();
    bool OnFieldEdited(const GridCellInfo& cell) override;

protected:
    void OnInitDialog() override;
    void UpdateCaption();

private:
    const ReferenceKind& kind_;
};

class CMainDlg_UDRASH : public CReferencePage {
    Q_OBJECT
public:
    static const ReferenceKind kKind;
    CMainDlg_UDRASH(CDatabaseSet* databases, int& key, QWidget* parent = nullptr);
};

class CMainDlg_KOEFVAR : public CReferencePage {
    Q_OBJECT
public:
    static const ReferenceKind kKind;
    CMainDlg_KOEFVAR(CDatabaseSet* databases, int& key, QWidget* parent = nullptr);
};

class CMainDlg_RASTEMP : public CReferencePage {
    Q_OBJECT
public:
    static const ReferenceKind kKind;
    CMainDlg_RASTEMP(CDatabaseSet* databases, int& key, QWidget* parent = nullptr);
    bool OnFieldEdited(const GridCellInfo& cell) override;
    // Gives the page's row the key `number`; false (with the data layer's
    // message for a key another row holds) when it does not.
    bool StoreKey(int number);
};

} // namespace pelta::dialogs
