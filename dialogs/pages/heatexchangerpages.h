#pragma once
// The heat exchanger pages. The element "Теплообменник" (CMainDlg_HEATCHANGE)
// keeps its type tip_to (the Latin "P" plate or "T" tube; anything else
// counts as plate) and in kod_to the nomer of its detail row in
// "Теплообменник пластинчатый" (CMainDlg_HEATCHANGEPL) or "Теплообменник
// трубчатый" (CMainDlg_HEATCHANGETR), each a plain page whose first row picks
// a standard exchanger from the catalogue.
//
// The kod_to row opens the detail row in its own element window, nested on
// the window's connection; everything edited before stays, since the window
// commits and begins its transaction again first. Changing the type deletes
// the previous type's detail row after a question and clears kod_to, inside
// the window's transaction.

#include "dialogs/pages/cataloguepage.h"

namespace pelta::dialogs {

inline constexpr const char* kPlateExchanger = "Теплообменник пластинчатый";
inline constexpr const char* kTubeExchanger = "Теплообменник трубчатый";
// The question before the previous type's detail row is deleted.
inline constexpr const char* kChangeTypeQuestion =
    "Изменить тип теплообменника?\nПри изменении типа удалятся сведения о теплообменнике прежнего "
    "типа.\nПродолжить?";

// The detail table of a type code: tube for the Latin "T", plate otherwise.
const char* detailTableOf(const std::string& typeCode);

class CMainDlg_HEATCHANGE : public CCataloguePage {
    Q_OBJECT
public:
    static constexpr int kTypeCodes = 0;
    static constexpr int kTypeTexts = 1;
    static constexpr int kPipeCodes = 2;
    static constexpr int kPipeTexts = 3;
    static constexpr int kDetailAction = 1;

    CMainDlg_HEATCHANGE(CDatabaseSet* databases, int& key, QWidget* parent = nullptr);
    static PageDeclaration Declaration();

    int OnCellAction(int code, int actionCode) override;
    // Opens the detail row in its window; true when it closed with OK and its key was stored.
    bool OpenDetail();

    void OnFieldRead(const std::string& field, std::string& value) override;
    bool OnFieldEdited(const GridCellInfo& cell) override;

protected:
    void FillLists(ComboLists& lists) override;

private:
    // The type change: false when the user keeps the old type.
    bool ChangeType(const std::string& newCode);
    CDatabaseSet* databases_;
};

class CMainDlg_HEATCHANGEPL : public CCataloguePage {
    Q_OBJECT
public:
    CMainDlg_HEATCHANGEPL(CDatabaseSet* databases, int& key, QWidget* parent = nullptr);
    static PageDeclaration Declaration();
};

class CMainDlg_HEATCHANGETR : public CCataloguePage {
    Q_OBJECT
public:
    static constexpr int kFlowCodes = 0;
    static constexpr int kFlowTexts = 1;
    static constexpr int kMediumCodes = 2;
    static constexpr int kMediumTexts = 3;
    static constexpr int kTubeCodes = 4;
    static constexpr int kTubeTexts = 5;
    static constexpr int kCatalogueCodes = 6;
    static constexpr int kCatalogueTexts = 7;

    CMainDlg_HEATCHANGETR(CDatabaseSet* databases, int& key, QWidget* parent = nullptr);
    static PageDeclaration Declaration();

protected:
    void FillLists(ComboLists& lists) override;
};

} // namespace pelta::dialogs
