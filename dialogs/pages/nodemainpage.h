#pragma once
// CMainDlg_USEL: the main page of a node without load of its own. Besides
// the rows of its declaration it stores the node key (kod, uzel, pr) itself
// and retitles the window at once, shows the node type by its short name,
// and picks the node type from "A4_Типы узлов" when its cell is entered.
// Only the node's own row changes; the rows that refer to the node by its
// key are renamed by the scheme model after the window.

#include "dialogs/pages/declaredpage.h"

namespace pelta::dialogs {

class CMainDlg_USEL : public CDeclaredPage {
    Q_OBJECT
public:
    // The page's lists.
    static constexpr int kPipeCodes = 0;
    static constexpr int kPipeTexts = 1;
    static constexpr int kSchemeCodes = 2;
    static constexpr int kSchemeTexts = 3;
    static constexpr int kTypeCodes = 4;
    static constexpr int kTypeTexts = 5;
    static constexpr int kStreetCodes = 6;
    static constexpr int kStreetTexts = 7;
    // The cell action of the node type.
    static constexpr int kNodeTypeAction = 1;
    // The template of the node-type picker.
    static constexpr int kNodeTypePicker = 230;

    CMainDlg_USEL(CDatabaseSet* databases, int& key, QWidget* parent = nullptr);

    static PageDeclaration Declaration();

    void OnFieldRead(const std::string& field, std::string& value) override;
    bool OnFieldEdited(const GridCellInfo& cell) override;
    void OnGridAction(CEditGrid& grid, int kind, int actionCode) override;
    // Opens the node-type picker and stores the chosen type.
    void ChooseNodeType();

protected:
    void FillLists(ComboLists& lists) override;

private:
    CDatabaseSet* databases_;
};

} // namespace pelta::dialogs
