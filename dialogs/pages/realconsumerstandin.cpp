#include "dialogs/pages/realconsumerstandin.h"

#include "dialogs/framework/progresswindow.h"
#include "dialogs/framework/showworker.h"
#include "dialogs/pages/buildingpages.h"
#include "dialogs/pages/consumerpages.h"
#include "dialogs/pages/elementwindows.h"
#include "dialogs/pages/pageregistry.h"

namespace pelta::dialogs {

// The base is told to build later because the page pointers have null initialisers that run after
// the base constructor. Pages made during base construction would have their pointers reset to
// null.
CRealConsumerStandIn::CRealConsumerStandIn(const WindowRequest& request)
    : StandInElementWindow(request, BuildLater{}) {
    // The request is captured by reference, so the callback may be used only while the caller's
    // request still exists.
    build(request, [this, &request] { return makePages(request); });
}

// The main page must come first: three of the others take its pointer in their constructors. The
// building page stands alone and needs only the databases and key.
StandInPages CRealConsumerStandIn::makePages(const WindowRequest& request) {
    main_ = new CMainDlg_REPOTREB(request.databases, request.key);
    passport_ = new CArchive_REPOTREB(main_, request.databases, request.key);
    loads_ = new CHeat_REPOTREB(main_, request.databases, request.key);
    orifices_ = new CCalc_REPOTREB(main_, request.databases, request.key);
    building_ = new CBuilding_REPOTREB(request.databases, request.key);
    StandInPages pages;
    pages.main = main_;
    pages.passport = passport_;
    pages.named = {{loads_, QStringLiteral("Нагрузки")},
                   {orifices_, QStringLiteral("Дроссели")},
                   {building_, QStringLiteral("Здание")}};
    return pages;
}

void CRealConsumerStandIn::ApplyToGroup(int, int) {}

CBuilding* CRealConsumerStandIn::consumerBuildingPage() {
    return building_;
}

// Does nothing while the window has no progress bar.
void CRealConsumerStandIn::StepProgress(int delta) {
    if (ProgressWindow* bar = progress())
        bar->Step(delta);
}

// The first three pages need just databases and a key; the kind pages also need the window's main
// page, which their context supplies. The factories capture nothing, so they can outlive this
// call.
void registerRealConsumerPages(WindowClasses& classes) {
    PageRegistry& registry = pageRegistry();
    registry.registerPage("CMainDlg_REPOTREB",
                          [](CDatabaseSet* databases, int& key) -> std::unique_ptr<QWidget> {
                              return std::make_unique<CMainDlg_REPOTREB>(databases, key);
                          });
    registry.registerPage("CBuilding_REPOTREB",
                          [](CDatabaseSet* databases, int& key) -> std::unique_ptr<QWidget> {
                              return std::make_unique<CBuilding_REPOTREB>(databases, key);
                          });
    registry.registerPage("CBuilding_HEATSOURCE",
                          [](CDatabaseSet* databases, int& key) -> std::unique_ptr<QWidget> {
                              return std::make_unique<CBuilding_HEATSOURCE>(databases, key);
                          });
    // The pages of the consumer's layout are made on the window's main page.
    registerKindPage("CCalc_REPOTREB", [](const PageContext& context) -> std::unique_ptr<QWidget> {
        // The cast gives null when the context's main page is of another class, and that null is
        // passed on to the new page.
        return std::make_unique<CCalc_REPOTREB>(qobject_cast<CMainDlg_REPOTREB*>(context.mainPage),
                                                context.databases, context.key);
    });
    registerKindPage("CHeat_REPOTREB", [](const PageContext& context) -> std::unique_ptr<QWidget> {
        return std::make_unique<CHeat_REPOTREB>(qobject_cast<CMainDlg_REPOTREB*>(context.mainPage),
                                                context.databases, context.key);
    });
    registerKindPage("CCharPoints_POTREB", [](const PageContext& context) -> std::unique_ptr<QWidget> {
        return std::make_unique<CCharPoints_POTREB>(qobject_cast<CMainDlg_REPOTREB*>(context.mainPage),
                                                    context.databases, context.key);
    });
    registerKindPage("CArchive_REPOTREB", [](const PageContext& context) -> std::unique_ptr<QWidget> {
        return std::make_unique<CArchive_REPOTREB>(qobject_cast<CMainDlg_REPOTREB*>(context.mainPage),
                                                   context.databases, context.key);
    });
    // A fresh window is made for each request; registration itself creates none.
    classes.registerClass(CRealConsumerStandIn::kWindowClass,
                          [](const WindowRequest& request) -> std::unique_ptr<ElementWindow> {
                              return std::make_unique<DialogWindowRun<CRealConsumerStandIn>>(request);
                          });
}

} // namespace pelta::dialogs
