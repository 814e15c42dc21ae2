#pragma once
// The real consumer's window until its own is built: the stand-in element
// window with the consumer's main page "Основные", its passport "Архив", the
// loads "Нагрузки", the orifice page "Дроссели" and the building page "Здание" in place of the
// plain page over the consumer table, and the stand-in's page "Окно" with its
// commands. It has no scheme drawing, so a group state changes nothing here.

#include "dialogs/framework/standinwindow.h"
#include "dialogs/pages/realconsumerpages.h"

namespace pelta::dialogs {

class CBuilding_REPOTREB;
class CCalc_REPOTREB;
class CHeat_REPOTREB;
class CArchive_REPOTREB;

class CRealConsumerStandIn : public StandInElementWindow, public RealConsumerWindow {
    Q_OBJECT
public:
    static constexpr const char* kWindowClass = "CRealPotrebMain";

    explicit CRealConsumerStandIn(const WindowRequest& request);

    void ApplyToGroup(int group, int state) override;
    CBuilding* consumerBuildingPage() override;
    CMainDlg_REPOTREB* consumerMainPage() override { return main_; }
    void StepProgress(int delta) override;

    CHeat_REPOTREB* loadsPage() const { return loads_; }
    CCalc_REPOTREB* orificePage() const { return orifices_; }
    CArchive_REPOTREB* passportPage() const { return passport_; }
    CBuilding_REPOTREB* buildingPage() const { return building_; }

private:
    StandInPages makePages(const WindowRequest& request);

    CMainDlg_REPOTREB* main_ = nullptr;
    CHeat_REPOTREB* loads_ = nullptr;
    CCalc_REPOTREB* orifices_ = nullptr;
    CArchive_REPOTREB* passport_ = nullptr;
    CBuilding_REPOTREB* building_ = nullptr;
};

// Registers the real consumer's pages and this window in place of the plain stand-in.
void registerRealConsumerPages(WindowClasses& classes);

} // namespace pelta::dialogs
