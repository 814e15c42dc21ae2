#pragma once
// CMainDlg_OBOBPOTREB: one of the ten pages of the generalised consumer's
// window ("Потребитель обобщенный"). Which field goes on which tab is the
// consumer tab layout's entry "100"; the rows of a tab follow the table's
// field order. The row kinds and the seventeen lookup list pairs are data
// (generalConsumerRowKindTable, generalConsumerLookupLists). The page greys
// the temperature rows its connection schemes do not use, and offers the
// mixing-ratio calculator and three reference pickers behind call buttons.
// Keys and values reach SQL only as bound values.

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "dialogs/framework/pagedialog.h"

namespace pelta::dialogs {

class CComboWindow;

inline constexpr const char* kGeneralConsumerTable = "Потребитель обобщенный";

// One entry of the row-kind table: editor kind and its lists or action code.
struct GeneralConsumerRowKind {
    const char* field;
    int editor;
    int first = 0;  // code list (drop-down) or action code (call button)
    int second = 0; // text list (drop-down)
};
const std::vector<GeneralConsumerRowKind>& generalConsumerRowKindTable();

// One lookup list pair: fixed items, or the code and shown columns of a
// scheme table, or a whole statement.
struct GeneralConsumerLookupList {
    int codes;
    int texts;
    std::vector<std::pair<const char*, const char*>> items;
    const char* table = nullptr; // or a whole "SELECT ..." statement
    const char* codeField = nullptr;
    const char* textField = nullptr;
};
// In the order they are filled.
const std::vector<GeneralConsumerLookupList>& generalConsumerLookupLists();

// The field -> tab map of the "100" layout, shared by all the pages.
std::map<std::string, int>& generalConsumerTabMap();

class CMainDlg_OBOBPOTREB : public CPageDialog {
    Q_OBJECT
public:
    static constexpr int kListCount = 40;
    static constexpr int kPickerTemplate = 230;

    // Replaces the mixing-ratio calculator (tests); it answers the ratio, or -1.
    using MixingRatioRunner = std::function<double()>;

    CMainDlg_OBOBPOTREB(int tab, CDatabaseSet* databases, int* key, int templateId = kPageTemplate,
                        QWidget* parent = nullptr);

    int tab() const { return tab_; }
    void setMixingRatioRunner(MixingRatioRunner runner) { mixingRatio_ = std::move(runner); }

    // Copies the "100" layout and fills the lookup lists; false without the layout.
    bool fillGeneralConsumerLookups();
    // Declares the grid rows of `tab`.
    void declareGeneralConsumerRows(int tab, CComboWindow* combo, CEditGrid* grid);
    // Greys the rows a connection scheme code does not use.
    void updateSchemeDependentRows(const std::string& field, const std::string& code);

    bool OnFieldEdited(const GridCellInfo& cell) override;
    // Anything but code 10 is ignored; answers 0.
    int OnCellAction(int code, int actionCode) override;

protected:
    void OnInitDialog() override;

private:
    bool applyMixingRatio(int actionCode);
    bool pickReference(int actionCode);

    int tab_;
    MixingRatioRunner mixingRatio_;
};

// Registers the page for the generalised consumer's window.
void registerGeneralConsumerPage();

} // namespace pelta::dialogs
