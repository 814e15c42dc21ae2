#pragma once
// The pages of the elements made of one pipe: the main page of a pipe
// section (CMainDlg_UTP) and of a bypass (CManDlg_BAYPAS, bypasspage.h).
// Choosing a pipe standard looks the element's inner diameter up among the
// standard's pipes in "TP_Трубы стандартные": an exact diameter is taken at
// once, else the user may take the nearest larger one or pick a pipe in the
// standard-pipe dialog. The call rows open the standard-pipe, roughness,
// local-resistance and resistance dialogs and store what they return.
//
// Every write goes into the element's row inside the window's transaction
// and shows in its cell only when it was stored. A search that fails (the
// catalogue cannot be read, no pipe is taken, a write is refused) puts the
// previous standard back into its cell and stores none for it; what was
// written before the failure stays with the window. A read-only window opens
// none of the dialogs.

#include <optional>

#include "dialogs/framework/sectionvalues.h"
#include "dialogs/pages/declaredpage.h"
#include "dialogs/pages/pipecalc.h"

namespace pelta::dialogs {

// What the pipe pages share: the standard search around the page's own
// writes, and the dialogs of the call rows.
class CPipeRowsPage : public CDeclaredPage {
    Q_OBJECT
public:
    // Actions of the call rows.
    static constexpr int kStandardPipeAction = 1;
    static constexpr int kRoughnessAction = 2;
    static constexpr int kLocalResistanceAction = 3;
    static constexpr int kResistanceAction = 4;

    CPipeRowsPage(CDatabaseSet* databases, int& key, PageDeclaration declaration, const char* diameterField,
                  QWidget* parent);

    // The standard search for `standard` over the diameter the page shows;
    // true when a pipe was taken and all its writes were stored.
    bool SearchStandard(const std::string& standard);
    // The standard-pipe dialog (the call rows of the diameters and the Cancel
    // path of the search): true when a pipe was chosen and all its writes were stored.
    virtual bool ChooseStandardPipe() = 0;
    // The roughness picker over the section values the page hands on.
    bool ChooseRoughness();
    // The local-resistance dialog, its sum stored into `field`.
    bool ChooseLocalResistances(const std::string& field);

    bool OnFieldEdited(const GridCellInfo& cell) override;
    void OnGridAction(CEditGrid& grid, int kind, int actionCode) override;

protected:
    // A row without a help caption is named by its field.
    void OnInitDialog() override;
    // The values the roughness dialog shows for this element.
    virtual SectionValues roughnessSection() const = 0;
    // Writes the row taken by the search.
    virtual bool WriteStandardPipe(const StandardPipeRow& row) = 0;
    // A cell action code other than the shared ones; true when it was one.
    virtual bool OnPageAction(int actionCode);
    // Stores `value` into `field` and shows it in its cell when that succeeded.
    bool StoreAndShow(const std::string& value, const std::string& field);
    // The shown text of `field`'s cell as a number (0 when it begins with none).
    double cellNumber(const std::string& field) const;
    std::string cellText(const std::string& field) const;
    CDatabaseSet* databases() const { return databases_; }

private:
    CDatabaseSet* databases_;
    const char* diameterField_;
};

class CMainDlg_UTP : public CPipeRowsPage {
    Q_OBJECT
public:
    // The page's lists.
    static constexpr int kOpenCodes = 0;
    static constexpr int kOpenTexts = 1;
    static constexpr int kStandards = 2;
    static constexpr int kPipeSignCodes = 3;
    static constexpr int kVariationCodes = 7;
    static constexpr int kVariationTexts = 8;
    static constexpr int kMasterCodes = 14;
    static constexpr int kMasterTexts = 15;
    static constexpr int kChiefCodes = 16;
    static constexpr int kChiefTexts = 17;

    CMainDlg_UTP(CDatabaseSet* databases, int& key, QWidget* parent = nullptr);
    static PageDeclaration Declaration();

    bool ChooseStandardPipe() override;
    // The resistance dialog with the shown resistance, its result stored into sopr.
    bool ChooseResistance();

protected:
    void FillLists(ComboLists& lists) override;
    SectionValues roughnessSection() const override;
    bool WriteStandardPipe(const StandardPipeRow& row) override;
    bool OnPageAction(int actionCode) override;
};

} // namespace pelta::dialogs
