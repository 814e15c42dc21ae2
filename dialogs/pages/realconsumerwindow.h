#pragma once
// CRealPotrebMain, the element window of a real consumer: above the tab
// strip the drawing of the consumer's heat substation with its scheme
// number, automation mark and display settings; below it the consumer's
// pages. The window relays between the pages and the drawing: a pick on the
// drawing selects the object in the equipment lists, and switching a valve
// or pump of the consumer's own group closes or opens the consumer.
//
// "..." changes the connection scheme: the new objects, cxema, pr_avtomat
// and the load resets go in one savepoint of the window's transaction,
// released only when all of them succeeded. A window that may not edit
// writes nothing: its OK ends with the window's changes rolled back.
//
// "Все нагрузки" sits on the window menu (a window here has no system menu).

#include <QPointer>
#include <functional>
#include <string>
#include <vector>

#include "dialogs/framework/mainpagedialog.h"
#include "dialogs/framework/windowclasses.h"
#include "dialogs/pages/equipmentpages.h"
#include "dialogs/pages/realconsumerpages.h"
#include "substation/view/gui/sheme.h"

class QAction;
class QCheckBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;

namespace pelta::dialogs {

class CArchive_REPOTREB;
class CBuilding_REPOTREB;
class CCalc_REPOTREB;
class CHeat_REPOTREB;
class ProgressWindow;

class CRealPotrebMain : public CMainPageDialog,
                        public RealConsumerWindow,
                        public EquipmentPageWindow,
                        public substation::SchemeHost {
    Q_OBJECT
public:
    static constexpr const char* kWindowClass = "CRealPotrebMain";
    static constexpr const char* kKind = "Потребитель реальный";
    static constexpr int kTemplate = 244;
    static constexpr int kShowAllLoads = 370;
    // Controls of the scheme area.
    static constexpr int kSchemeFrame = 135;
    static constexpr int kSchemeLabel = 107;
    static constexpr int kSchemeNumber = 339;
    static constexpr int kPickScheme = 137;
    static constexpr int kAutomated = 196;
    static constexpr int kThreeWayValve = 1129;
    static constexpr int kAutomationText = 134;
    static constexpr int kSettings = 148;
    static constexpr int kShowInstruments = 144;
    static constexpr int kShowFlow = 146;
    static constexpr int kLabelFont = 150;
    static constexpr int kCollapse = 99;
    // The scheme area takes at most this much less than the client height.
    static constexpr int kMaxPageArea = 260;

    // Makes the scheme view on its files; null when it cannot be made.
    using SchemeViewMaker = std::function<substation::CSheme*(const substation::SchemeFiles& files,
                                                              bool editable, QWidget* parent)>;
    static void setSchemeViewMaker(SchemeViewMaker maker);

    CRealPotrebMain(CDatabaseSet* databases, int key, QWidget* parent = nullptr);
    ~CRealPotrebMain() override;

    // RealConsumerWindow
    void ApplyToGroup(int group, int state) override;
    CBuilding* consumerBuildingPage() override;
    CMainDlg_REPOTREB* consumerMainPage() override { return main_; }
    void StepProgress(int delta) override;
    void ShowConnectionScheme(const std::string& cxema, const std::string& automation) override;

    // EquipmentPageWindow
    void CreateScheme(const std::string& number) override;
    void SetElementState(int flag, int n, const std::string& s) override;
    void SetElementText(int flag, const std::string& text, int n, const std::string& s) override;
    void SelectSchemeElement(int n, const std::string& s) override;
    int SetSchemeInstrumentValue(int n, const std::string& s, int value) override;
    int SetSchemeDeviceValue(int n, const std::string& s, int value) override;

    void OnSchemeElementPicked(const substation::PickRecord& pick) override;

    // "...": the connection-scheme picker, then the scheme change.
    void OnPickScheme();
    // The scheme change itself; false, with every stored byte as it was,
    // when the equipment page refuses the number or a write fails.
    bool ChangeScheme(const std::string& number);
    void OnCollapse();
    void OnSysCommand(int command) override;
    void OnSize(int cx, int cy) override;
    void done(int result) override;

    QWidget* control(int id) const;
    substation::CSheme* view() const { return view_; }
    QAction* showAllLoadsAction() const { return showAll_; }
    CHeat_REPOTREB* loadsPage() const { return loads_; }
    CCalc_REPOTREB* orificePage() const { return orifices_; }
    CArchive_REPOTREB* passportPage() const { return passport_; }
    CBuilding_REPOTREB* buildingPage() const { return building_; }
    CEnv_REPOTREB* equipmentPage() const { return env_; }
    CCalcEnv_REPOTREB* calculatedEquipmentPage() const { return calcEnv_; }

private:
    void makeSchemeArea();
    void InitSchemeView();
    void applyViewSettings();
    NodeKeyText consumerNode() const;

    CMainDlg_REPOTREB* main_ = nullptr;
    CHeat_REPOTREB* loads_ = nullptr;
    CCalc_REPOTREB* orifices_ = nullptr;
    CArchive_REPOTREB* passport_ = nullptr;
    CBuilding_REPOTREB* building_ = nullptr;
    CEnv_REPOTREB* env_ = nullptr;
    CCalcEnv_REPOTREB* calcEnv_ = nullptr;
    ProgressWindow* progress_ = nullptr;

    QFrame* frame_ = nullptr;
    QLineEdit* number_ = nullptr;
    QPushButton* pick_ = nullptr;
    QCheckBox* automated_ = nullptr;
    QCheckBox* threeWay_ = nullptr;
    QLabel* automation_ = nullptr;
    QCheckBox* instruments_ = nullptr;
    QCheckBox* flow_ = nullptr;
    QPushButton* collapse_ = nullptr;
    QAction* showAll_ = nullptr;
    QPointer<substation::CSheme> view_;

    int lastCx_;
    bool collapsed_ = false;
    int collapseY_ = 0;
    // The controls collapsing hid, with their visibility before.
    std::vector<std::pair<QWidget*, bool>> hidden_;
};

// Registers the real consumer's pages and CRealPotrebMain.
void registerRealConsumerPages(WindowClasses& classes);

} // namespace pelta::dialogs
