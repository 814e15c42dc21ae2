#pragma once
// CUTP_MSoprot, "Сумма коэффициентов местных сопротивлений": the local
// resistances installed on one pipe section (grid 93) beside the reference
// resistances not yet installed (grid 90), and the sum of the installed
// coefficients. Installing or changing one goes through CUTP_MSoprAdd and
// replaces the section's row of that name in one savepoint of the window's
// transaction; removing deletes it without asking. OK hands back the sum as
// shown; Cancel leaves what was written to the window.

#include <string>

#include "dialogs/equipment/localresistances.h"
#include "dialogs/framework/daodialog.h"
#include "dialogs/framework/editgrid.h"

class QLineEdit;

namespace pelta::dialogs {

class CComboWindow;
class CCoolButton;
class CPageDialog;

class CUTP_MSoprot : public CDaoDialog, public GridPage {
    Q_OBJECT
public:
    static constexpr int kTemplate = 120;
    static constexpr int kCatalogue = 90;
    static constexpr int kCatalogueDropDown = 96;
    static constexpr int kInstalled = 93;
    static constexpr int kInstalledDropDown = 98;
    static constexpr int kInstall = 87;
    static constexpr int kRemove = 99;
    static constexpr int kSum = 339;
    static constexpr int kHelp = 95;

    // `owner`: the page of the section, which gives its two node keys.
    CUTP_MSoprot(CDatabaseSet* databases, CPageDialog* owner, QWidget* parent = nullptr);

    CEditGrid* catalogue() const { return catalogue_; }
    CEditGrid* installed() const { return installed_; }
    CCoolButton* installButton() const { return install_; }
    CCoolButton* removeButton() const { return remove_; }
    CCoolButton* helpButton() const { return help_; }
    QLineEdit* sumEdit() const { return sum_; }
    const std::string& resultText() const { return result_; }

    void LoadInstalled();
    void LoadCatalogue();
    // Installs through CUTP_MSoprAdd; true when a row was written.
    bool SetResistance(const std::string& name, const std::string& minimum, const std::string& maximum,
                       const std::string& coefficient, const std::string& count);
    void OnInstall();
    void OnRemove();
    void OnHelp();
    void accept() override;

    void OnGridEnter(CEditGrid& grid, const GridCellInfo& cell) override;
    void OnGridOpen(CEditGrid& grid, const GridCellInfo& cell) override;
    int OnGridCommit(CEditGrid&, int, const GridCellInfo&) override { return 0; }

private:
    SectionNodes nodes();
    // The current row of a grid, 0 for the heading.
    static int currentRow(const CEditGrid& grid);
    static void makeHeadingCurrent(CEditGrid& grid);
    void writeHeadings();

    CPageDialog* owner_;
    CEditGrid* catalogue_;
    CEditGrid* installed_;
    CComboWindow* catalogueDropDown_;
    CComboWindow* installedDropDown_;
    CCoolButton* install_;
    CCoolButton* remove_;
    CCoolButton* help_;
    QLineEdit* sum_;
    std::string result_;
    CEditGrid* helpGrid_ = nullptr;
    int helpColumn_ = 0;
};

} // namespace pelta::dialogs
