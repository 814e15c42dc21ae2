#pragma once
// The pages of a heat-supply system's window: the main page of its row of
// "Система теплоснабжения" (CMainDlg_SYSTEMT) and the monthly air and ground
// temperatures of its row of "GT_Месячные температуры воздуха и грунта"
// (CWorkGraph_SYSTEMT, nomer = the system's key).
//
// The main page picks the settlement and its design temperatures from the
// climate catalogue and sets the mean temperatures of the heating season and
// of the summer from the monthly means the database holds for this system
// (not the unsaved edits of the monthly tab). A refused season shows its
// message and writes nothing; a mean the database refuses keeps its cell, the
// others are still written; a part of the season without days keeps its two
// fields.

#include "dialogs/pages/cataloguepage.h"

namespace pelta::dialogs {

class CMainDlg_SYSTEMT : public CCataloguePage {
    Q_OBJECT
public:
    static constexpr int kSeasonCodes = 0;
    static constexpr int kSeasonTexts = 1;
    static constexpr int kLoadKindCodes = 2;
    static constexpr int kLoadKindTexts = 3;
    static constexpr int kClimateAction = 1;
    static constexpr int kTemperaturesAction = 2;

    CMainDlg_SYSTEMT(CDatabaseSet* databases, int& key, QWidget* parent = nullptr);
    static PageDeclaration Declaration();

    int OnCellAction(int code, int actionCode) override;
    bool OnFieldEdited(const GridCellInfo& cell) override;
    // Dates are shown "%d.%m.%Y".
    void OnFieldRead(const std::string& field, std::string& value) override;
    // "Установить температуры": true when the means were written.
    bool SetSeasonTemperatures();
    // "Система теплоснабжения ( name ) : Свойства ".
    std::string Caption(const std::string& name) const;

protected:
    void FillLists(ComboLists& lists) override;
    void OnInitDialog() override;
};

class CWorkGraph_SYSTEMT : public CPageDialog {
    Q_OBJECT
public:
    // `key` is the system's key; a row that is not there is appended (the
    // next free nomer) and the page works on that row.
    CWorkGraph_SYSTEMT(CDatabaseSet* databases, int key, QWidget* parent = nullptr);

protected:
    void OnInitDialog() override;
};

// The message when the database holds no monthly temperatures of the system.
inline constexpr const char* kNoMonthlyTemperatures =
    "Не заданы месячные температуры воздуха и грунта системы теплоснабжения";

} // namespace pelta::dialogs
