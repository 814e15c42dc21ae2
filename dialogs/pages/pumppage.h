#pragma once
// The main page of a pump unit (CMainDlg_NASOS). Its nominal data come from
// the standard-pump catalogue only; the number of pumps, the set speed and
// the set impeller diameter may be typed or recalculated in the pump
// characteristic dialog (pumpdialogs.h), whose coefficients the page reads
// from and writes back into the approximation page once that page has
// linked itself. Closing the pump makes the switch-off reason editable and
// sets it to "1" ("Резерв"); opening it greys the reason and keeps it.
//
// The catalogue step writes its twelve fields in order and stops at the
// first refused write (those before it stay written, no characteristic
// dialog opens); a refused write of the characteristic step leaves that cell
// and the step goes on.

#include <QPointer>

#include "dialogs/pages/declaredpage.h"
#include "dialogs/pages/pumpdialogs.h"

namespace pelta::dialogs {

// The drive and impeller texts the page stores.
inline constexpr const char* kUnregulatedDrive = "Нерегулируемый";
inline constexpr const char* kRegulatedDrive = "Частотно регулируемый";
inline constexpr const char* kNominalImpeller = "Номинальный";
inline constexpr const char* kTrimmedImpeller = "C"
                                                "резанный"; // a Latin C, as stored
inline constexpr const char* kReserveReason = "Резерв";

// The drive is unregulated only for "Нерегулируемый" exactly.
bool isUnregulatedDrive(const std::string& text);
// The impeller is nominal for "Номинальный" in any letter case.
bool isNominalImpeller(const std::string& text);

class CMainDlg_NASOS : public CDeclaredPage {
    Q_OBJECT
public:
    static constexpr int kStateCodes = 0;
    static constexpr int kStateTexts = 1;
    static constexpr int kDrives = 2;
    static constexpr int kImpellers = 3;
    static constexpr int kPipeCodes = 4;
    static constexpr int kPipeTexts = 5;
    static constexpr int kReasonCodes = 8;
    static constexpr int kReasonTexts = 9;
    static constexpr int kStations = 10;
    static constexpr int kListCount = 40;
    static constexpr int kCatalogueAction = 1;
    static constexpr int kCharacteristicAction = 2;

    CMainDlg_NASOS(CDatabaseSet* databases, int& key, QWidget* parent = nullptr);
    static PageDeclaration Declaration();

    // The approximation page links itself when it is made; the page does not own it.
    void SetExtraPage(CPageDialog* page);
    CPageDialog* extraPage() const { return extra_; }
    // `value` ("%.15g") into `field` of the approximation page's `column`; false without one.
    bool SetExtraValue(double value, const std::string& field, int column);

    // 0 for another code than 10; else runs the action and answers 1.
    int OnCellAction(int code, int actionCode) override;
    // The catalogue dialog and its twelve writes: true when all were stored.
    bool RunCatalogueStep();
    // The characteristic dialog over the shown values; true on its OK.
    bool RunCharacteristicStep();
    // The characteristic dialog with `function` (0 approximation, 1 trimming); true on its OK.
    bool OpenCharacteristicDialog(int function);

    bool OnFieldEdited(const GridCellInfo& cell) override;
    void OnFieldRead(const std::string& field, std::string& value) override;

protected:
    void FillLists(ComboLists& lists) override;

private:
    std::string cellText(const std::string& field) const;
    void enableReason(bool enable);

    CDatabaseSet* databases_;
    QPointer<CPageDialog> extra_;
};

} // namespace pelta::dialogs
