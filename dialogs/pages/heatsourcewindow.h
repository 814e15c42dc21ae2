#pragma once
// CHeatSourceMain, the element window of a heat source: nine pages in a fixed
// tab order. The main page owns the source's two keys (season year and
// kod_ist); a key change re-keys "График работы" and "Расчет графика
// температур" only, while "Точка излома ГВС", "Ввод графика" and "График"
// keep the keys they were made with. A stored schedule reloads the graph
// input and the chart, an edited graph value the chart. A window that may
// not edit re-keys nothing, so it appends no rows.
//
// The window reads the main page's season before it makes the two-key pages,
// so they start on the source's own season rather than an empty one.

#include <string>

#include "dialogs/framework/mainpagedialog.h"
#include "dialogs/framework/windowclasses.h"
#include "dialogs/pages/heatsourcepages.h"
#include "dialogs/pages/tempgraphpages.h"

namespace pelta::dialogs {

class CTempGraph_HEATSOURCE;

class CHeatSourceMain : public CMainPageDialog, public HeatSourceKeyWindow, public HeatSourceGraphWindow {
    Q_OBJECT
public:
    static constexpr const char* kWindowClass = "CHeatSourceMain";
    static constexpr const char* kKind = "Источник тепла";

    CHeatSourceMain(CDatabaseSet* databases, int key, QWidget* parent = nullptr);

    // Nonzero when both two-key pages now stand on the main page's keys; 0
    // without the main, operating-graph or schedule page, or read-only.
    int OnKeysChanged(CMainDlg_HEATSOURCE& page) override;
    bool GetNRaspTexts(std::string& value, std::string& caption, std::string& unit) override;
    // 0: the graph input and the chart; any other flag: the chart only.
    void RefreshGraphPages(int flag) override;

    CMainDlg_HEATSOURCE* mainPage() const { return main_; }
    QWidget* passportPage() const { return passport_; }
    QWidget* charPointsPage() const { return charPoints_; }
    CRas_ras_HEATSOURCE* breakPointPage() const { return breakPoint_; }
    QWidget* buildingPage() const { return building_; }
    CWorkGraph_HEATSOURCE* workGraphPage() const { return workGraph_; }
    CTempGraph_HEATSOURCE* schedulePage() const { return schedule_; }
    CMain_TempGraph2* graphInputPage() const { return input_; }
    CGraph_TempGraph2* chartPage() const { return chart_; }

private:
    CMainDlg_HEATSOURCE* main_ = nullptr;
    QWidget* passport_ = nullptr;
    QWidget* charPoints_ = nullptr;
    CRas_ras_HEATSOURCE* breakPoint_ = nullptr;
    QWidget* building_ = nullptr;
    CWorkGraph_HEATSOURCE* workGraph_ = nullptr;
    CTempGraph_HEATSOURCE* schedule_ = nullptr;
    CMain_TempGraph2* input_ = nullptr;
    CGraph_TempGraph2* chart_ = nullptr;
};

// Registers CHeatSourceMain.
void registerHeatSourceWindow(WindowClasses& classes);

} // namespace pelta::dialogs
