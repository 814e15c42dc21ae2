#pragma once
// The main pages of a calculation scheme (CMainDlg_CALCSHEME, a row of
// "Расчетная схема") and of an operation district (CMainDlg_EXREGION, a row
// of "Район эксплуатации"). Their caption fields (the scheme code, the
// district name) are stored at once and retitle the window; changing a scheme
// code here changes this row only, the objects of the scheme keep theirs.
//
// The scheme's heat sources come from the scheme database, or, when it has
// none, from the database of Settings/mag_fn; a file that is not there
// leaves that list empty. A lookup whose table is missing or empty leaves its
// drop-down empty and the stored code is shown as stored.

#include "dialogs/pages/declaredpage.h"

namespace pelta::dialogs {

class CMainDlg_CALCSHEME : public CDeclaredPage {
    Q_OBJECT
public:
    static constexpr int kDistrictCodes = 0;
    static constexpr int kDistrictTexts = 1;
    static constexpr int kSourceCodes = 2;
    static constexpr int kSourceTexts = 3;
    static constexpr int kObjectCodes = 8;
    static constexpr int kObjectTexts = 9;
    static constexpr int kForemanCodes = 10;
    static constexpr int kForemanTexts = 11;
    static constexpr int kShowCodes = 14;
    static constexpr int kShowTexts = 15;

    CMainDlg_CALCSHEME(CDatabaseSet* databases, int& key, QWidget* parent = nullptr);
    static PageDeclaration Declaration();
    bool OnFieldEdited(const GridCellInfo& cell) override;
    // "Расчетная схема ( code ) : Свойства".
    static std::string Caption(const std::string& code);

protected:
    void FillLists(ComboLists& lists) override;
    void OnInitDialog() override;
};

class CMainDlg_EXREGION : public CDeclaredPage {
    Q_OBJECT
public:
    static constexpr int kSystemCodes = 0;
    static constexpr int kSystemTexts = 1;
    static constexpr int kManagerCodes = 2;
    static constexpr int kManagerTexts = 3;

    CMainDlg_EXREGION(CDatabaseSet* databases, int& key, QWidget* parent = nullptr);
    static PageDeclaration Declaration();
    bool OnFieldEdited(const GridCellInfo& cell) override;
    // "Район эксплуатации : name".
    static std::string Caption(const std::string& name);

protected:
    void FillLists(ComboLists& lists) override;
    void OnInitDialog() override;
};

} // namespace pelta::dialogs
