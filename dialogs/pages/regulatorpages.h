#pragma once
// The main pages of the three regulators between two nodes: the pressure
// regulator (CMainDlg_PRESSREG), the flow regulator (CMainDlg_RASHREG) and
// the differential-pressure regulator (CMainDlg_REGPEREP). Each shows its
// state (" " "Открыт", "*" "Закрыт", "Н" "Неактивен"), its working period
// stored as its text, and the key of a standard regulator shown by its
// catalogue name; the pressure regulator's resistance limits come from the
// resistance dialog, stored only on its OK.

#include "dialogs/pages/cataloguepage.h"

namespace pelta::dialogs {

// The working periods in drop-down order, stored as themselves.
inline constexpr const char* kWorkingPeriods[] = {"Отопительный", "Летний", "Круглогодичный"};

// The lists of one regulator page.
struct RegulatorLists {
    int count;
    int pipeCodes, pipeTexts;     // "П"/"О"; -1: none
    int schemeCodes, schemeTexts; // kod_rs of "Расчетная схема"; -1: none
    int stateCodes, stateTexts;
    int catalogueCodes, catalogueTexts;
    int pipeSignCodes, pipeSignTexts;
    int periodCodes, periodTexts;
};

class CRegulatorPage : public CCataloguePage {
    Q_OBJECT
public:
    CRegulatorPage(CDatabaseSet* databases, int& key, PageDeclaration declaration, RegulatorLists lists,
                   const char* catalogue, QWidget* parent);
    const RegulatorLists& lists() const { return lists_; }

protected:
    void FillLists(ComboLists& lists) override;

private:
    RegulatorLists lists_;
};

class CMainDlg_PRESSREG : public CRegulatorPage {
    Q_OBJECT
public:
    static constexpr int kMinResistanceAction = 2;
    static constexpr int kMaxResistanceAction = 3;
    static const RegulatorLists kLists;

    CMainDlg_PRESSREG(CDatabaseSet* databases, int& key, QWidget* parent = nullptr);
    static PageDeclaration Declaration();

    // Actions 2 and 3 open the resistance dialog for min_sm and max_sm.
    int OnCellAction(int code, int actionCode) override;
    // The resistance dialog over the cell of `field`; true when its result was stored.
    bool ChooseResistance(const std::string& field);
};

class CMainDlg_RASHREG : public CRegulatorPage {
    Q_OBJECT
public:
    static const RegulatorLists kLists;
    CMainDlg_RASHREG(CDatabaseSet* databases, int& key, QWidget* parent = nullptr);
    static PageDeclaration Declaration();
};

class CMainDlg_REGPEREP : public CRegulatorPage {
    Q_OBJECT
public:
    static const RegulatorLists kLists;
    CMainDlg_REGPEREP(CDatabaseSet* databases, int& key, QWidget* parent = nullptr);
    static PageDeclaration Declaration();
};

} // namespace pelta::dialogs
