/*
 * Builds the element window of a heat source and passes changes between its pages. The constructor
 * makes the main page first and reads the year and source code from it, then hands that pair to
 * the five pages that need it. Later key edits come back through OnKeysChanged, and graph changes
 * through RefreshGraphPages. The registration at the end supplies a factory that builds the window
 * from a request.
 */
#include "dialogs/pages/heatsourcewindow.h"

#include <QAction>
#include <QMenu>

#include "dialogs/framework/databaseset.h"
#include "dialogs/framework/exportsession.h"
#include "dialogs/framework/librarystrings.h"
#include "dialogs/framework/windowcommands.h"
#include "dialogs/pages/pagedwindows.h"
#include "dialogs/pages/tempgraphsource.h"

namespace pelta::dialogs {

CHeatSourceMain::CHeatSourceMain(CDatabaseSet* databases, int key, QWidget* parent)
    : CMainPageDialog(databases, key, kTemplate, parent) {
    setObjectName(QString::fromUtf8(kWindowClass));
    // A scheme database that does not open fails the window before any page.
    if (databases)
        databases->database(SchemeDatabase);
    // The page takes key by reference, so the statements below use whatever value it leaves there.
    // It therefore has to be made before setResultKey and the other pages.
    auto* main = new CMainDlg_HEATSOURCE(databases, key);
    main_ = main;
    setResultKey(key);
    passport_ = makeRegisteredPage("CArchive_HEATSOURCE", databases, key).release();
    charPoints_ = makeRegisteredPage("CCharPoints_HEATSOURCE", databases, key).release();
    building_ = makeRegisteredPage("CBuilding_HEATSOURCE", databases, key).release();
    // The season comes from the source's system once the main page has read its row.
    main_->initialise();
    std::string year, code;
    main_->GetKeyStrings(year, code);
    breakPoint_ = new CRas_ras_HEATSOURCE(databases, year, code);
    workGraph_ = new CWorkGraph_HEATSOURCE(databases, year, code);
    schedule_ = new CTempGraph_HEATSOURCE(databases, year, code);
    input_ = new CMain_TempGraph2(databases, year, code, key);
    chart_ = new CGraph_TempGraph2(databases, year, code, key);
    // Tab order is set here and not by the order of creation: the passport page is made second but
    // shown last.
    AddPages(main_, nullptr, nullptr,
             {{workGraph_, QString::fromStdString(libraryString(StringWorkGraphTab))},
              {schedule_, QStringLiteral("Расчет графика температур")},
              {input_, QString::fromStdString(libraryString(StringGraphInputTab))},
              {chart_, QStringLiteral("График")},
              {breakPoint_, QStringLiteral("Точка излома ГВС")},
              {building_, QString::fromStdString(libraryString(StringBuildingTab))},
              {charPoints_, QString::fromStdString(libraryString(StringCharPointsTab))},
              {passport_, QString::fromStdString(libraryString(StringPassportTab))}});
    main_->SetSeasonCaption();
    addWindowCommandsToMenu(*this, kWindowClass, kKind);
}

// The keys are read from the page that reports the edit. A 0 makes that page refuse the edit, so
// each early exit leaves its row unchanged.
int CHeatSourceMain::OnKeysChanged(CMainDlg_HEATSOURCE& page) {
    if (!main_ || !workGraph_ || !schedule_ || exportSession().isEdit == 0)
        return 0;
    std::string year, code;
    page.GetKeyStrings(year, code);
    const bool graphKeyed = workGraph_->Rekey(year, code);
    // This runs even when the operating graph was not re-keyed, because the two results are
    // combined only at the end.
    schedule_->FindOrInsertRow(year, code);
    // Success is judged by reading the schedule's keys back. Values are reloaded only if both
    // match, so a schedule left on another row does not reload here.
    const bool scheduleKeyed = schedule_->firstKey() == year && schedule_->secondKey() == code;
    if (scheduleKeyed)
        schedule_->ReloadValues();
    return graphKeyed && scheduleKeyed ? 1 : 0;
}

bool CHeatSourceMain::GetNRaspTexts(std::string& value, std::string& caption, std::string& unit) {
    return main_ && main_->GetNRaspTexts(value, caption, unit);
}

// With flag 0 the input page reloads before the chart. A page that does not exist is passed over.
void CHeatSourceMain::RefreshGraphPages(int flag) {
    if (flag == 0 && input_)
        input_->Reload();
    if (chart_)
        chart_->Reload();
}

void registerHeatSourceWindow(WindowClasses& classes) {
    classes.registerClass(CHeatSourceMain::kWindowClass,
                          [](const WindowRequest& request) -> std::unique_ptr<ElementWindow> {
                              // The run keeps its concrete type until the request has been
                              // attached to its window, and only then goes out as an
                              // ElementWindow.
                              auto run = std::make_unique<DialogWindowRun<CHeatSourceMain>>(
                                  request.databases, request.key, static_cast<QWidget*>(request.parent));
                              keepWindowRequest(run->window(), request);
                              return run;
                          });
}

} // namespace pelta::dialogs
