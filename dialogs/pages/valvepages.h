#pragma once
// The main pages of the valves between two nodes: the gate valve
// (CMainDlg_ZADV), the control valve (CMainDlg_ZADV2) and the check valve
// (CMainDlg_OBRK). Each keeps its state, the key of a standard valve shown by
// its catalogue name, and the data a chosen valve brings; the gate valve also
// its purpose.

#include "dialogs/pages/cataloguepage.h"

namespace pelta::dialogs {

// Lists of the valve pages.
struct ValveLists {
    static constexpr int kStateCodes = 0;
    static constexpr int kStateTexts = 1;
    static constexpr int kPurposeCodes = 2;
    static constexpr int kPurposeTexts = 3;
    static constexpr int kValveCodes = 4;
    static constexpr int kValveTexts = 5;
    static constexpr int kPipeCodes = 7;
    static constexpr int kPipeTexts = 8;
    static constexpr int kCount = 9;
};

class CMainDlg_ZADV : public CCataloguePage {
    Q_OBJECT
public:
    CMainDlg_ZADV(CDatabaseSet* databases, int& key, QWidget* parent = nullptr);
    static PageDeclaration Declaration();

protected:
    void FillLists(ComboLists& lists) override;
};

class CMainDlg_ZADV2 : public CCataloguePage {
    Q_OBJECT
public:
    CMainDlg_ZADV2(CDatabaseSet* databases, int& key, QWidget* parent = nullptr);
    static PageDeclaration Declaration();

protected:
    void FillLists(ComboLists& lists) override;
};

class CMainDlg_OBRK : public CCataloguePage {
    Q_OBJECT
public:
    CMainDlg_OBRK(CDatabaseSet* databases, int& key, QWidget* parent = nullptr);
    static PageDeclaration Declaration();

protected:
    void FillLists(ComboLists& lists) override;
};

} // namespace pelta::dialogs
