#pragma once
// The pipe section's pages besides its main page: the risk factors
// (CDopoln_UTP, "Факторы риска") and the construction and insulation
// (CIzolDlg_UTP, "Конструкция"). Both store every edit and picker result at
// once into the section's row, inside the window's transaction.
//
// Risk factors: 21 numbers and 20 drop-downs over fixed list pairs, and the
// cover row whose picker stores a kod_Sloil. Old stores keep their meaning:
// a stored f_elektropotenz text shows that text, and the old entries of
// f_doroga and f_ucherb_narod that stored a text for the first choice show
// the first text.
//
// Construction: the rows that do not apply to the calculation mode and the
// laying type are locked (constructionRowStates); five reference pickers and
// the heat-test coefficient dialog fill their rows.

#include <string>
#include <utility>
#include <vector>

#include "dialogs/pages/declaredpage.h"

namespace pelta::dialogs {

class CKti;

class CDopoln_UTP : public CDeclaredPage {
    Q_OBJECT
public:
    static constexpr int kListCount = 40;
    static constexpr int kCoverAction = 1;
    // The first text of f_doroga and f_ucherb_narod as the old lists stored it.
    static constexpr const char* kOldRoadStore = "ПОд ж/д и трайвайными путями";
    static constexpr const char* kOldHarmStore = "Частный сектор";

    CDopoln_UTP(CDatabaseSet* databases, int key, QWidget* parent = nullptr);
    static PageDeclaration Declaration();

    // The cover picker: true when a chosen kod_Sloil was stored.
    bool ChooseCover();
    void OnGridAction(CEditGrid& grid, int kind, int actionCode) override;

protected:
    void FillLists(ComboLists& lists) override;
    void OnFieldRead(const std::string& field, std::string& value) override;

private:
    CDatabaseSet* databases_;
};

// The rows the construction page locks, each with whether it may be edited
// under calculation mode `mode` (name_calctpr) and laying code `laying`.
std::vector<std::pair<std::string, bool>> constructionRowStates(const std::string& mode,
                                                                const std::string& laying);

class CIzolDlg_UTP : public CDeclaredPage {
    Q_OBJECT
public:
    static constexpr int kListCount = 22;
    static constexpr int kModeCodes = 9, kModeTexts = 10;
    static constexpr int kLayingCodes = 11, kLayingTexts = 12;
    static constexpr int kHoursCodes = 14, kHoursTexts = 15;
    static constexpr int kMaterialCodes = 16, kMaterialTexts = 17;
    static constexpr int kStateAction = 5;
    static constexpr int kMaterialAction = 6;
    static constexpr int kGroundAction = 7;
    static constexpr int kThicknessAction = 8;
    static constexpr int kAirAction = 9;
    static constexpr int kHeatTestAction = 10;
    // The eight test values of the section's row, in the order the dialog takes them.
    static const char* const kTestFields[8];

    CIzolDlg_UTP(CDatabaseSet* databases, int key, QWidget* parent = nullptr);
    static PageDeclaration Declaration();

    // Locks and unlocks the rows for the stored mode and `laying`.
    void UpdateRowStates(const std::string& laying);
    bool OnFieldEdited(const GridCellInfo& cell) override;
    void OnGridAction(CEditGrid& grid, int kind, int actionCode) override;

    // The pickers of the action rows; true when their result was stored.
    bool ChooseStateCoefficient();
    bool ChooseMaterial();
    bool ChooseGroundConductivity();
    bool ChooseThickness();
    bool ChooseAirTransfer();
    // The heat-test coefficient dialog, shown again after every "Сохранить".
    bool RunHeatTest();
    // The year of a date shown as day.month.year; 0 when it is none.
    static int yearOfShownDate(const std::string& text);

protected:
    void OnInitDialog() override;
    void FillLists(ComboLists& lists) override;
    void OnFieldRead(const std::string& field, std::string& value) override;

private:
    bool storeAndShow(const std::string& value, const std::string& field);
    std::string mainPageText(const std::string& field) const;

    CDatabaseSet* databases_;
};

} // namespace pelta::dialogs
