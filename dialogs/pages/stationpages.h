#pragma once
// The main pages of a pumping station (CMainDlg_NASSTAN, at a node) and of
// the heating radiators of a building (CMainDlg_RADIATOR, between two
// nodes): the element's row only, no catalogue and no calculation.

#include "dialogs/pages/declaredpage.h"

namespace pelta::dialogs {

class CMainDlg_NASSTAN : public CDeclaredPage {
    Q_OBJECT
public:
    static constexpr int kSchemeCodes = 0;
    static constexpr int kSchemeTexts = 1;
    static constexpr int kKindCodes = 2;
    static constexpr int kKindTexts = 3;
    static constexpr int kDistricts = 4;

    CMainDlg_NASSTAN(CDatabaseSet* databases, int& key, QWidget* parent = nullptr);
    static PageDeclaration Declaration();

protected:
    void FillLists(ComboLists& lists) override;
};

class CMainDlg_RADIATOR : public CDeclaredPage {
    Q_OBJECT
public:
    CMainDlg_RADIATOR(CDatabaseSet* databases, int& key, QWidget* parent = nullptr);
    static PageDeclaration Declaration();
};

} // namespace pelta::dialogs
