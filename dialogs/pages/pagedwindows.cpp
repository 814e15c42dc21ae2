#include "dialogs/pages/pagedwindows.h"

#include "dialogs/equipment/sectioncalculators.h"
#include "dialogs/framework/autocreatedialog.h"
#include "dialogs/framework/databaseset.h"
#include "dialogs/framework/elementfieldspage.h"
#include "dialogs/framework/librarystrings.h"
#include "dialogs/framework/pagedialog.h"
#include "dialogs/framework/pickers.h"
#include "dialogs/framework/standinwindow.h"
#include "dialogs/framework/strovaapp.h"
#include "dialogs/generic/fielddialogs.h"
#include "dialogs/pages/bypasspage.h"
#include "dialogs/pages/extrapages.h"
#include "dialogs/pages/heatexchangerpages.h"
#include "dialogs/pages/heatsourcepages.h"
#include "dialogs/pages/instrumentpages.h"
#include "dialogs/pages/makeupnodepages.h"
#include "dialogs/pages/mixingratiodialog.h"
#include "dialogs/pages/nodemainpage.h"
#include "dialogs/pages/orificepages.h"
#include "dialogs/pages/pageregistry.h"
#include "dialogs/pages/pipepages.h"
#include "dialogs/pages/pumppage.h"
#include "dialogs/pages/referencepages.h"
#include "dialogs/pages/regulatorpages.h"
#include "dialogs/pages/roughnessdialog.h"
#include "dialogs/pages/schemepages.h"
#include "dialogs/pages/stationpages.h"
#include "dialogs/pages/systempages.h"
#include "dialogs/pages/tempgraphsource.h"
#include "dialogs/pages/valvepages.h"

namespace pelta::dialogs {

namespace {

QString qs(const std::string& text) {
    return QString::fromStdString(text);
}

// An empty page in place of a page class that is not built yet.
std::unique_ptr<QWidget> placeholderPage(const std::string& pageClass) {
    auto page = std::make_unique<CAutoCreateDialog>(kPageTemplate, nullptr);
    page->setObjectName(qs(pageClass));
    page->setProperty("placeholder", true);
    strovaApp().pageCtlColor(*page);
    return page;
}

// A main page takes the key by reference, any other page its value.
template <typename Page> void registerPage(PageRegistry& registry, const char* pageClass) {
    registry.registerPage(pageClass, [](CDatabaseSet* databases, int& key) -> std::unique_ptr<QWidget> {
        return std::make_unique<Page>(databases, key);
    });
}

} // namespace

const std::vector<WindowLayout>& pagedWindowLayouts() {
    static const std::vector<WindowLayout> layouts = {
        {"CBaypasMain", "Байпас", "CManDlg_BAYPAS", nullptr, true, {}},
        {"CUselMain", "Узел", "CMainDlg_USEL", "CDopoln_USEL", true, {}},
        {"CZadvMain", "Задвижка", "CMainDlg_ZADV", "CDopoln_ZADV", true, {}},
        {"CZadv2Main", "Регулирующая арматура", "CMainDlg_ZADV2", "CDopoln_ZADV2", true, {}},
        {"CDiafrMain", "Диафрагма", "CMainDlg_DIAFR", nullptr, true, {}},
        {"CKanalMain", "Канал", "CMainDlg_KANAL", nullptr, true, {}},
        {"CElevatorMain", "Элеватор", "CMainDlg_ELEVATOR", nullptr, true, {}},
        {"CFlowMain", "Расходомер", "CMainDlg_FLOW", nullptr, true, {}},
        {"CKaloriferMain", "Калориферная установка", "CMainDlg_KALORIFER", nullptr, true, {}},
        {"CHeatChangeMain", "Теплообменник", "CMainDlg_HEATCHANGE", nullptr, true, {}},
        {"CHeatChangeTrMain", "Теплообменник трубчатый", "CMainDlg_HEATCHANGETR", nullptr, false, {}},
        {"CHeatChangePLMain", "Теплообменник пластинчатый", "CMainDlg_HEATCHANGEPL", nullptr, false, {}},
        {"CUselPodpMain",
         "Узел подпитки",
         "CMainDlg_USELPODP",
         nullptr,
         false,
         {{"CVault_USELPODP", StringVaultTab, true}}},
        {"CUselRashMain", "Узел с заданным напором", "CMainDlg_USELRASH", nullptr, false, {}},
        {"CKoefVarMain", "Коэффициенты вариации", "CMainDlg_KOEFVAR", nullptr, false, {}},
        {"CUdRashMain", "Удельные расходы", "CMainDlg_UDRASH", nullptr, false, {}},
        {"CExRegionMain", "Район эксплуатации", "CMainDlg_EXREGION", nullptr, false, {}},
        {"CCalcShemeMain", "Расчетная схема", "CMainDlg_CALCSHEME", nullptr, false, {}},
        // Windows of the element kinds whose pages come with other pages.
        {"CObrkMain", "Обратный клапан", "CMainDlg_OBRK", "CDopoln_OBRK", true, {}},
        {"CNasstanMain", "Насосная станция", "CMainDlg_NASSTAN", nullptr, true, {}},
        {"CRadiatorMain", "Радиаторы системы отопления", "CMainDlg_RADIATOR", nullptr, true, {}},
        {"CUTP_Main",
         "Участок теплопровода",
         "CMainDlg_UTP",
         nullptr,
         false,
         {{"CDopoln_UTP", StringRiskFactorsTab},
          {"CIzolDlg_UTP", StringConstructionTab},
          {"CArchive_UTP", StringPassportTab}}},
    };
    return layouts;
}

const WindowLayout* findWindowLayout(const std::string& windowClass) {
    for (const WindowLayout& layout : pagedWindowLayouts())
        if (windowClass == layout.windowClass)
            return &layout;
    return nullptr;
}

CPagedElementWindow::CPagedElementWindow(const WindowLayout& layout, CDatabaseSet* databases, int key,
                                         QWidget* parent)
    : CMainPageDialog(databases, key, kTemplate, parent) {
    setObjectName(qs(layout.windowClass));
    // A scheme database that does not open fails the window before any page.
    if (databases)
        databases->database(SchemeDatabase);
    const PageRegistry& registry = pageRegistry();
    std::unique_ptr<QWidget> main;
    if (layout.mainPage) {
        main = registry.create(layout.mainPage, databases, key);
        if (!main) {
            // The stand-in page of the row until the kind's own main page exists.
            auto fields = std::make_unique<ElementFieldsPage>(databases, layout.kind, key);
            key = fields->key();
            main = std::move(fields);
        }
    }
    setResultKey(key);
    std::unique_ptr<QWidget> extra;
    if (layout.extraPage) {
        int pageKey = key;
        extra = registry.create(layout.extraPage, databases, pageKey);
        if (!extra)
            extra = placeholderPage(layout.extraPage);
    }
    std::unique_ptr<QWidget> passport;
    if (layout.passport)
        passport = placeholderPage("CArchive");
    std::vector<NamedPage> named;
    for (const NamedPageClass& page : layout.pages) {
        int pageKey = key;
        std::unique_ptr<QWidget> made = registry.create(page.pageClass, databases, pageKey);
        if (!made)
            made = placeholderPage(page.pageClass);
        if (page.takesKey) {
            key = pageKey;
            setResultKey(key);
        }
        named.push_back({made.release(), qs(libraryString(page.caption))});
    }
    mainPage_ = main.get();
    extraPage_ = extra.get();
    passportPage_ = passport.get();
    AddPages(main.release(), extra.release(), passport.release(), named);
}

void registerPropertyPages(WindowClasses& classes) {
    PageRegistry& registry = pageRegistry();
    registerPage<CMainDlg_USEL>(registry, "CMainDlg_USEL");
    registerPage<CMainDlg_NASSTAN>(registry, "CMainDlg_NASSTAN");
    registerPage<CMainDlg_RADIATOR>(registry, "CMainDlg_RADIATOR");
    registerPage<CMainDlg_ZADV>(registry, "CMainDlg_ZADV");
    registerPage<CMainDlg_ZADV2>(registry, "CMainDlg_ZADV2");
    registerPage<CMainDlg_OBRK>(registry, "CMainDlg_OBRK");
    registerPage<CMainDlg_PRESS>(registry, "CMainDlg_PRESS");
    registerPage<CMainDlg_TERMO>(registry, "CMainDlg_TERMO");
    registerPage<CMainDlg_FLOW>(registry, "CMainDlg_FLOW");
    registerPage<CMainDlg_DIAFR>(registry, "CMainDlg_DIAFR");
    registerPage<CMainDlg_ELEVATOR>(registry, "CMainDlg_ELEVATOR");
    registerPage<CMainDlg_KALORIFER>(registry, "CMainDlg_KALORIFER");
    registerPage<CMainDlg_KANAL>(registry, "CMainDlg_KANAL");
    registerPage<CDopoln_USEL>(registry, "CDopoln_USEL");
    registerPage<CDopoln_ZADV>(registry, "CDopoln_ZADV");
    registerPage<CDopoln_ZADV2>(registry, "CDopoln_ZADV2");
    registerPage<CDopoln_OBRK>(registry, "CDopoln_OBRK");
    registerPage<CMainDlg_UTP>(registry, "CMainDlg_UTP");
    registerPage<CManDlg_BAYPAS>(registry, "CManDlg_BAYPAS");
    registerPage<CMainDlg_UDRASH>(registry, "CMainDlg_UDRASH");
    registerPage<CMainDlg_KOEFVAR>(registry, "CMainDlg_KOEFVAR");
    registerPage<CMainDlg_RASTEMP>(registry, "CMainDlg_RASTEMP");
    registerPage<CMainDlg_USELPODP>(registry, "CMainDlg_USELPODP");
    registerPage<CVault_USELPODP>(registry, "CVault_USELPODP");
    registerPage<CMainDlg_USELRASH>(registry, "CMainDlg_USELRASH");
    registerPage<CMainDlg_CALCSHEME>(registry, "CMainDlg_CALCSHEME");
    registerPage<CMainDlg_EXREGION>(registry, "CMainDlg_EXREGION");
    registerPage<CMainDlg_SYSTEMT>(registry, "CMainDlg_SYSTEMT");
    registerPage<CWorkGraph_SYSTEMT>(registry, "CWorkGraph_SYSTEMT");
    registerPage<CMainDlg_HEATSOURCE>(registry, "CMainDlg_HEATSOURCE");
    registerPage<CMainDlg_NASOS>(registry, "CMainDlg_NASOS");
    registerPage<CMainDlg_PRESSREG>(registry, "CMainDlg_PRESSREG");
    registerPage<CMainDlg_RASHREG>(registry, "CMainDlg_RASHREG");
    registerPage<CMainDlg_REGPEREP>(registry, "CMainDlg_REGPEREP");
    registerPage<CMainDlg_HEATCHANGE>(registry, "CMainDlg_HEATCHANGE");
    registerPage<CMainDlg_HEATCHANGEPL>(registry, "CMainDlg_HEATCHANGEPL");
    registerPage<CMainDlg_HEATCHANGETR>(registry, "CMainDlg_HEATCHANGETR");
    // The pump's and the regulators' other pages come with the pump dialogs:
    // empty pages under their captions until then.
    for (const char* pageClass : {"CElDvig_NASOS", "CExtrParam_NASOS", "CArchive_NASOS", "CArchive_PRESSREG",
                                  "CArchive_RASHREG", "CArchive_REGPEREP"})
        registry.registerPage(pageClass,
                              [pageClass](CDatabaseSet*, int&) { return placeholderPage(pageClass); });
    // The heat source's temperature graphs until the heat-source window holds them.
    addStandInCommand("CHeatSourceMain", QStringLiteral("Температурный график…"),
                      [](QWidget* window, const WindowRequest& request) {
                          CHeatSourceGraphs graphs(request.databases, request.key, window);
                          graphs.exec();
                      });
    // The calculators of the roughness picker and of the mixing-ratio fields.
    setRoughnessCalculator(runRoughnessDialog);
    generic::setMixingRatioDialog([](QWidget*) { return runMixingRatioDialog(); });
    // The standard-pipe, local-resistance and hydraulic-resistance dialogs.
    installPipeSectionCalculators();
    for (const WindowLayout& layout : pagedWindowLayouts())
        classes.registerClass(
            layout.windowClass, [&layout](const WindowRequest& request) -> std::unique_ptr<ElementWindow> {
                auto run = std::make_unique<DialogWindowRun<CPagedElementWindow>>(
                    layout, request.databases, request.key, static_cast<QWidget*>(request.parent));
                keepWindowRequest(run->window(), request);
                return run;
            });
}

} // namespace pelta::dialogs
