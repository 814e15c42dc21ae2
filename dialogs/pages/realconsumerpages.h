#pragma once
// The real consumer's main page CMainDlg_REPOTREB and the field layout every
// real-consumer page shows through it. Which consumer field goes on which tab
// depends on the consumer's connection scheme (cxema) and comes from the
// consumer tab layout of the auxiliary database; the rows of a tab follow
// the consumer table's own field order. The main page also keeps the row
// locks, the state sost, the scheme change and the reference pickers.
//
// The known fields and the lookup lists are data (realConsumerKnownFields,
// realConsumerLookupLists). The pages reach their element window only
// through RealConsumerWindow. A window that may not edit writes nothing:
// no store, no picker, no state or scheme change. Values and keys reach SQL
// only as bound values.

#include <map>
#include <string>
#include <vector>

#include "dialogs/framework/pagedialog.h"
#include "dialogs/reference/recordbinders.h"
#include "platform/text/codepage.h"

namespace pelta::dialogs {

class CBuilding;
class CComboWindow;
class CMainDlg_REPOTREB;

// The element window of a real consumer, as its pages see it.
class RealConsumerWindow {
public:
    virtual ~RealConsumerWindow() = default;
    // Switches every element of a group of the scheme drawing on (1) or off (0).
    virtual void ApplyToGroup(int group, int state) = 0;
    // The window's building page and main page; null when it has none.
    virtual CBuilding* consumerBuildingPage() = 0;
    virtual CMainDlg_REPOTREB* consumerMainPage() = 0;
    // Moves the load progress bar on (nothing without one).
    virtual void StepProgress(int /*delta*/) {}
    // The scheme number and automation mark shown by the window itself.
    virtual void ShowConnectionScheme(const std::string& /*cxema*/, const std::string& /*automation*/) {}
};

// One field of the known-field table: its editor kind with its list pair
// (drop-downs) or action code (call buttons).
struct RealConsumerKnownField {
    const char* field;
    int editor;
    int codes = -1;
    int texts = -1;
    int action = 0;
};
const std::vector<RealConsumerKnownField>& realConsumerKnownFields();
// The known field of that name; null for any other (an edit, kind 5).
const RealConsumerKnownField* findRealConsumerKnownField(const std::string& field);

// One lookup list pair of the main page: fixed items, or the distinct values
// of two columns of a scheme table.
struct RealConsumerLookupList {
    int codes;
    int texts;                                              // equal to codes: a single list
    std::vector<std::pair<const char*, const char*>> items; // (code, text) of a fixed list
    const char* table = nullptr;
    const char* codeField = nullptr;
    const char* textField = nullptr;
};
// In the order they are filled.
const std::vector<RealConsumerLookupList>& realConsumerLookupLists();

// The stored state of a closed consumer; " " is open.
inline constexpr const char* kConsumerClosed = "*";

class CMainDlg_REPOTREB : public CPageDialog {
    Q_OBJECT
public:
    static constexpr int kMainTab = 1;
    static constexpr int kPointsTab = 6;
    static constexpr int kStateCodes = 4;
    static constexpr int kStateTexts = 5;
    static constexpr int kListCount = 40;
    // Action codes of the reference pickers.
    static constexpr int kHeatingWaterVolume = 2;
    static constexpr int kVentilationWaterVolume = 3;
    static constexpr int kHeatAccumulation = 7;

    using TabMap = std::map<std::string, int, text::Cp1251Less>;

    CMainDlg_REPOTREB(CDatabaseSet* databases, int key, QWidget* parent = nullptr);

    // Rebuilds the tab map and the lookup lists from the consumer's scheme;
    // false when cxema cannot be read or has no layout (lists then unfilled).
    bool loadConsumerLayout();
    // Declares the grid rows of one tab on any real-consumer page.
    void declareRealConsumerRows(int tab, CComboWindow* combo, CEditGrid* grid);
    // The edit rule of the real-consumer pages: true lets the page store the value.
    bool realConsumerFieldEdited(const GridCellInfo& cell, int tab, CComboWindow* combo, CEditGrid* grid);
    // The row locks that follow a field's value.
    void realConsumerRowVisibility(const std::string& field, const std::string& value, int tab,
                                   CComboWindow* combo, CEditGrid* grid);
    bool setConsumerClosed(bool closed);
    bool isConsumerClosed();
    // Stores the new scheme number and automation mark and resets the loads
    // the new scheme lacks; false unless every field was stored.
    bool applyConnectionScheme(const std::string& scheme, const std::string& automation);
    bool readOwnerSectionKey(std::string& kod, std::string& uzel, std::string& pr);
    // The consumer's node key as read at page start.
    const std::string& nodeKod() const { return kod_; }
    const std::string& nodeUzel() const { return uzel_; }
    const std::string& nodePr() const { return pr_; }
    bool keyRead() const { return keyRead_; }
    const TabMap& realConsumerTabMap() const { return tabMap_; }

    // A blank code reads back empty: shown as the blank code of its drop-down.
    static void showBlankCode(const std::string& field, std::string& value);

    void OnFieldLoaded(const std::string& field, const std::string& value) override;
    void OnFieldRead(const std::string& field, std::string& value) override;
    bool OnFieldEdited(const GridCellInfo& cell) override;
    int OnGridCommit(CEditGrid& grid, int editorKind, const GridCellInfo& cell) override;
    // 0 for another code than 10; runs the picker of the action and answers 1.
    int OnCellAction(int code, int actionCode) override;
    // Writes a building name into the consumer rows of that building and this
    // page's cell (the building page's edit); false when refused.
    bool takeBuildingName(const std::string& name, int building);

protected:
    void OnInitDialog() override;

private:
    RealConsumerWindow* consumerWindow() const;
    bool shownOnTab(const std::string& field, int tab, int wanted) const;
    void declarePointRows(CEditGrid& grid);
    void fillLists();
    bool commitBuildingName(const GridCellInfo& cell);

    TabMap tabMap_;
    std::string kod_;
    std::string uzel_;
    std::string pr_;
    bool keyRead_ = false;
};

// Writes `name` into name_building of every consumer of `building` and of
// the consumer `consumer` (one statement); false when refused.
bool writeConsumerBuildingName(CDaoWork& work, const std::string& name, int building, int consumer);

} // namespace pelta::dialogs
