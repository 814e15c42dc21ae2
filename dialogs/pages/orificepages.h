#pragma once
// The main pages of the orifice (CMainDlg_DIAFR), the elevator
// (CMainDlg_ELEVATOR), the air-heater unit (CMainDlg_KALORIFER) and the
// channel (CMainDlg_KANAL): fixed rows with their code lists and one picker
// each, bound to action code 1: the orifice's place and the channel's type
// from the lists of "Вспомогат.mdb", the elevator and the air heater from
// the standard-equipment catalogue.

#include "dialogs/pages/cataloguepage.h"

namespace pelta::dialogs {

class CMainDlg_DIAFR : public CCataloguePage {
    Q_OBJECT
public:
    static constexpr int kStateCodes = 0;
    static constexpr int kStateTexts = 1;
    static constexpr int kPipeCodes = 2;
    static constexpr int kPipeTexts = 3;
    static constexpr int kPlaceCodes = 6;
    static constexpr int kPlaceTexts = 7;
    static constexpr int kChoiceCodes = 8;
    static constexpr int kChoiceTexts = 9;

    CMainDlg_DIAFR(CDatabaseSet* databases, int& key, QWidget* parent = nullptr);
    static PageDeclaration Declaration();

protected:
    void FillLists(ComboLists& lists) override;
};

class CMainDlg_ELEVATOR : public CCataloguePage {
    Q_OBJECT
public:
    static constexpr int kElevatorCodes = 0;
    static constexpr int kElevatorTexts = 1;
    static constexpr int kModeTexts = 2;
    static constexpr int kModeCodes = 3;
    static constexpr int kPipeCodes = 4;
    static constexpr int kPipeTexts = 5;

    CMainDlg_ELEVATOR(CDatabaseSet* databases, int& key, QWidget* parent = nullptr);
    static PageDeclaration Declaration();

protected:
    void FillLists(ComboLists& lists) override;
    // A mode stored as "З" (older files) shows as "Запрещено", as the
    // throttling run reads it; a choice stores "У" or "Р".
    void OnFieldRead(const std::string& field, std::string& value) override;
};

class CMainDlg_KALORIFER : public CCataloguePage {
    Q_OBJECT
public:
    static constexpr int kFanCodes = 2;
    static constexpr int kFanTexts = 3;
    static constexpr int kPurposeCodes = 4;
    static constexpr int kPurposeTexts = 5;
    static constexpr int kConnectionCodes = 6;
    static constexpr int kConnectionTexts = 7;
    static constexpr int kStateCodes = 8;
    static constexpr int kStateTexts = 9;

    CMainDlg_KALORIFER(CDatabaseSet* databases, int& key, QWidget* parent = nullptr);
    static PageDeclaration Declaration();

protected:
    void FillLists(ComboLists& lists) override;
};

class CMainDlg_KANAL : public CCataloguePage {
    Q_OBJECT
public:
    static constexpr int kYesNoCodes = 0;
    static constexpr int kYesNoTexts = 1;
    static constexpr int kPipeCodes = 2;
    static constexpr int kPipeTexts = 3;

    CMainDlg_KANAL(CDatabaseSet* databases, int& key, QWidget* parent = nullptr);
    static PageDeclaration Declaration();

protected:
    void FillLists(ComboLists& lists) override;
};

} // namespace pelta::dialogs
