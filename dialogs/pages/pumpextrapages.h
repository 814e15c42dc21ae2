#pragma once
// The pump unit's motor page (CElDvig_NASOS) and approximation-coefficient
// page (CExtrParam_NASOS). The motor page picks a motor from
// "EL_Электродвигатель стандартный" and writes tip_el, n_el_nomin and
// k_el_nomin of the element row together (all three or none). The
// coefficient page shows r0..k2 (nominal) and r0_z..k2_z (real) side by
// side, links itself with the pump's main page so that page can refresh it,
// and its call buttons open the characteristic dialog through the main page.

#include <QPointer>

#include "dialogs/pages/declaredpage.h"

namespace pelta::dialogs {

class CMainDlg_NASOS;

class CElDvig_NASOS : public CDeclaredPage {
    Q_OBJECT
public:
    CElDvig_NASOS(CDatabaseSet* databases, int key, QWidget* parent = nullptr);
    static PageDeclaration Declaration();

    // Opens the motor picker for source 10 and answers 1; 0 for another source.
    int OnCellAction(int code, int actionCode);
    // The picker and its three writes; true when a motor was stored.
    bool RunMotorPicker();
    void OnGridAction(CEditGrid& grid, int kind, int actionCode) override;
};

class CExtrParam_NASOS : public CPageDialog {
    Q_OBJECT
public:
    CExtrParam_NASOS(CMainDlg_NASOS* mainPage, CDatabaseSet* databases, int key, QWidget* parent = nullptr);

    // 1 for source 10 (action code 1 opens the characteristic dialog); 0 otherwise.
    int OnCellAction(int code, int actionCode);
    void OnGridAction(CEditGrid& grid, int kind, int actionCode) override;
    CMainDlg_NASOS* mainPage() const { return main_; }

protected:
    void OnInitDialog() override;

private:
    QPointer<CMainDlg_NASOS> main_;
};

} // namespace pelta::dialogs
