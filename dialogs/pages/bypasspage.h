#pragma once
// CManDlg_BAYPAS: the main page of a bypass between two nodes. Its mode
// ("Напор" or "Расход") decides which rows apply: under flow control the
// controlled node and its head are greyed and locked, under head control the
// flow rows. The pipe rows work as on the pipe-section page, with the
// bypass's own diameter, length and local resistances.

#include "dialogs/pages/pipepages.h"

namespace pelta::dialogs {

class CManDlg_BAYPAS : public CPipeRowsPage {
    Q_OBJECT
public:
    static constexpr int kStateCodes = 0;
    static constexpr int kStateTexts = 1;
    static constexpr int kPipeCodes = 2;
    static constexpr int kPipeTexts = 3;
    static constexpr int kSchemeCodes = 4;
    static constexpr int kSchemeTexts = 5;
    static constexpr int kStandards = 6;
    static constexpr int kModeCodes = 8;
    static constexpr int kModeTexts = 9;
    static constexpr int kPipeSignCodes = 10;

    CManDlg_BAYPAS(CDatabaseSet* databases, int& key, QWidget* parent = nullptr);
    static PageDeclaration Declaration();

    void OnFieldRead(const std::string& field, std::string& value) override;
    bool OnFieldEdited(const GridCellInfo& cell) override;
    bool ChooseStandardPipe() override;
    // Greys the rows of the mode other than `code` ("0" flow, anything else head).
    void SetControlMode(const std::string& code);

protected:
    void FillLists(ComboLists& lists) override;
    SectionValues roughnessSection() const override;
    bool WriteStandardPipe(const StandardPipeRow& row) override;
    bool OnPageAction(int actionCode) override;
};

} // namespace pelta::dialogs
