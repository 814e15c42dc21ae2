/*
 * Turns a table of window layouts into working element windows. registerPropertyPages runs first:
 * it files a factory for each page class by name, installs the calculators and registers one
 * window factory per layout. When a window is requested, its factory constructs a
 * CPagedElementWindow, which asks the registry for the pages its layout names and passes the
 * record key from page to page. Names tie the parts together, so a layout naming an unregistered
 * page fails with std::logic_error only when that window is opened.
 */
#include "dialogs/pages/pagedwindows.h"

#include <stdexcept>

#include "dialogs/equipment/sectioncalculators.h"
#include "dialogs/framework/autocreatedialog.h"
#include "dialogs/framework/databaseset.h"
#include "dialogs/framework/librarystrings.h"
#include "dialogs/framework/pagedialog.h"
#include "dialogs/framework/pickers.h"
#include "dialogs/framework/strovaapp.h"
#include "dialogs/framework/windowcommands.h"
#include "dialogs/generic/fielddialogs.h"
#include "dialogs/pages/bypasspage.h"
#include "dialogs/pages/extrapages.h"
#include "dialogs/pages/heatexchangerpages.h"
#include "dialogs/pages/heatsourcepages.h"
#include "dialogs/pages/heatsourcewindow.h"
#include "dialogs/pages/instrumentpages.h"
#include "dialogs/pages/makeupnodepages.h"
#include "dialogs/pages/mixingratiodialog.h"
#include "dialogs/pages/nodemainpage.h"
#include "dialogs/pages/orificepages.h"
#include "dialogs/pages/pageregistry.h"
#include "dialogs/pages/passportpages.h"
#include "dialogs/pages/pipepages.h"
#include "dialogs/pages/pipesectionpages.h"
#include "dialogs/pages/pumpextrapages.h"
#include "dialogs/pages/pumppage.h"
#include "dialogs/pages/realconsumerwindow.h"
#include "dialogs/pages/referencepages.h"
#include "dialogs/pages/regulatorpages.h"
#include "dialogs/pages/roughnessdialog.h"
#include "dialogs/pages/schemepages.h"
#include "dialogs/pages/stationpages.h"
#include "dialogs/pages/systempages.h"
#include "dialogs/pages/valvepages.h"

namespace pelta::dialogs {

namespace {

QString qs(const std::string& text) {
    // fromStdString decodes UTF-8, which the Cyrillic tab captions need.
    return QString::fromStdString(text);
}

// The registered page of `pageClass`; the main page may change `key` to the
// row it found or appended. Every page class of a layout is registered.
std::unique_ptr<QWidget> registeredPage(const char* pageClass, CDatabaseSet* databases, int& key) {
    std::unique_ptr<QWidget> page = pageRegistry().create(pageClass, databases, key);
    // Null means no factory, an empty factory or a factory that returned nothing. Throwing here
    // keeps a missing page from looking like a tab the layout leaves out on purpose.
    if (!page)
        throw std::logic_error(std::string("no page class ") + pageClass);
    return page;
}

// A main page takes the key by reference, any other page its value.
template <typename Page> void registerPage(PageRegistry& registry, const char* pageClass) {
    // `key` is an lvalue inside the lambda, so one template serves both kinds of constructor: an
    // int& parameter binds to the caller's variable, an int parameter copies it. No parent is
    // passed, so the page belongs to the unique_ptr until a window takes it over.
    registry.registerPage(pageClass, [](CDatabaseSet* databases, int& key) -> std::unique_ptr<QWidget> {
        return std::make_unique<Page>(databases, key);
    });
}

} // namespace

const std::vector<WindowLayout>& pagedWindowLayouts() {
    // Built on the first call and never changed, so references to its elements stay valid until
    // the program ends; the window factories rely on that. A null page class leaves the tab out.
    // The pipe section lists all tabs after its main page as named pages, so extraPage() and
    // passportPage() are null for it although it has such tabs. Only CVault_USELPODP takes the
    // key.
    static const std::vector<WindowLayout> layouts = {
        {"CBaypasMain", "Байпас", "CManDlg_BAYPAS", nullptr, "CArchive_BAYPAS", {}},
        {"CUselMain", "Узел", "CMainDlg_USEL", "CDopoln_USEL", "CArchive_USEL", {}},
        {"CZadvMain", "Задвижка", "CMainDlg_ZADV", "CDopoln_ZADV", "CArchive_ZADV", {}},
        {"CZadv2Main", "Регулирующая арматура", "CMainDlg_ZADV2", "CDopoln_ZADV2", "CArchive_ZADV2", {}},
        {"CDiafrMain", "Диафрагма", "CMainDlg_DIAFR", nullptr, "CArchive_DIAFR", {}},
        {"CKanalMain", "Канал", "CMainDlg_KANAL", nullptr, "CArchive_KANAL", {}},
        {"CElevatorMain", "Элеватор", "CMainDlg_ELEVATOR", nullptr, "CArchive_ELEVATOR", {}},
        {"CFlowMain", "Расходомер", "CMainDlg_FLOW", nullptr, "CArchive_FLOW", {}},
        {"CKaloriferMain", "Калориферная установка", "CMainDlg_KALORIFER", nullptr, "CArchive_KALORIFER", {}},
        {"CHeatChangeMain", "Теплообменник", "CMainDlg_HEATCHANGE", nullptr, "CArchive_HEATCHANGE", {}},
        {"CHeatChangeTrMain", "Теплообменник трубчатый", "CMainDlg_HEATCHANGETR", nullptr, nullptr, {}},
        {"CHeatChangePLMain", "Теплообменник пластинчатый", "CMainDlg_HEATCHANGEPL", nullptr, nullptr, {}},
        {"CUselPodpMain",
         "Узел подпитки",
         "CMainDlg_USELPODP",
         nullptr,
         nullptr,
         {{"CVault_USELPODP", StringVaultTab, true}}},
        {"CUselRashMain", "Узел с заданным напором", "CMainDlg_USELRASH", nullptr, nullptr, {}},
        {"CKoefVarMain", "Коэффициенты вариации", "CMainDlg_KOEFVAR", nullptr, nullptr, {}},
        {"CUdRashMain", "Удельные расходы", "CMainDlg_UDRASH", nullptr, nullptr, {}},
        {"CExRegionMain", "Район эксплуатации", "CMainDlg_EXREGION", nullptr, nullptr, {}},
        {"CCalcShemeMain", "Расчетная схема", "CMainDlg_CALCSHEME", nullptr, nullptr, {}},
        // Windows of the element kinds whose pages come with other pages.
        {"CObrkMain", "Обратный клапан", "CMainDlg_OBRK", "CDopoln_OBRK", "CArchive_OBRK", {}},
        {"CNasstanMain", "Насосная станция", "CMainDlg_NASSTAN", nullptr, "CArchive_NASSTAN", {}},
        {"CRadiatorMain",
         "Радиаторы системы отопления",
         "CMainDlg_RADIATOR",
         nullptr,
         "CArchive_RADIATOR",
         {}},
        {"CUTP_Main",
         "Участок теплопровода",
         "CMainDlg_UTP",
         nullptr,
         nullptr,
         {{"CIzolDlg_UTP", StringConstructionTab},
          {"CDopoln_UTP", StringRiskFactorsTab},
          {"CArchive_UTP", StringPassportTab}}},
    };
    return layouts;
}

const WindowLayout* findWindowLayout(const std::string& windowClass) {
    // Compares the text of the names, not the pointers, and needs an exact match, case included.
    for (const WindowLayout& layout : pagedWindowLayouts())
        if (windowClass == layout.windowClass)
            return &layout;
    return nullptr;
}

// `key` is a copy here: if the page appends a row and changes the key, the caller does not learn
// of it. A caller that needs the new key has to go through the registry with its own variable.
std::unique_ptr<QWidget> makeRegisteredPage(const char* pageClass, CDatabaseSet* databases, int key) {
    return registeredPage(pageClass, databases, key);
}

// `key` is a copy that serves as the running key of the construction: the main page may change it,
// then the extra and passport pages open on it, then the named pages in their order. The caller's
// variable stays as it was; the outcome is reported through setResultKey.
CPagedElementWindow::CPagedElementWindow(const WindowLayout& layout, CDatabaseSet* databases, int key,
                                         QWidget* parent)
    : CMainPageDialog(databases, key, kTemplate, parent) {
    setObjectName(qs(layout.windowClass));
    // A scheme database that does not open fails the window before any page.
    if (databases)
        databases->database(SchemeDatabase);
    // The main page finds or appends the row; the other pages follow its key.
    std::unique_ptr<QWidget> main =
        layout.mainPage ? registeredPage(layout.mainPage, databases, key) : nullptr;
    // Has to follow the main page, which may have replaced the key with that of a row it appended.
    setResultKey(key);
    const auto pageOnKey = [&](const char* pageClass) -> std::unique_ptr<QWidget> {
        // Factories take the key by reference, so each page gets a scratch copy; a change made by
        // an extra or passport page is dropped and cannot move the window to another record.
        int pageKey = key;
        return pageClass ? registeredPage(pageClass, databases, pageKey) : nullptr;
    };
    std::unique_ptr<QWidget> extra = pageOnKey(layout.extraPage);
    std::unique_ptr<QWidget> passport = pageOnKey(layout.passport);
    std::vector<NamedPage> named;
    for (const NamedPageClass& page : layout.pages) {
        // Again a copy, kept only if the page is declared to take the key. With key 5 and a page
        // that sets 9, takesKey makes the result key 9 and opens the later named pages on 9;
        // without it both stay at 5. The extra and passport pages already exist by then and keep
        // the earlier key.
        int pageKey = key;
        std::unique_ptr<QWidget> made = registeredPage(page.pageClass, databases, pageKey);
        if (page.takesKey) {
            key = pageKey;
            setResultKey(key);
        }
        named.push_back({made.release(), qs(libraryString(page.caption))});
    }
    // The plain pointers must be taken before release() below empties the unique_ptrs. They do not
    // own the pages, and they are null for tabs the layout leaves out.
    mainPage_ = main.get();
    extraPage_ = extra.get();
    passportPage_ = passport.get();
    // Ownership leaves the unique_ptrs here; the named pages were released when they were put in
    // the list.
    AddPages(main.release(), extra.release(), passport.release(), named);
    addWindowCommandsToMenu(*this, layout.windowClass, layout.kind);
}

void registerPropertyPages(WindowClasses& classes) {
    // Each class is paired with its name by hand, and the name must equal the one in the layouts
    // letter for letter. The order of the calls does not matter, since pages are found by name;
    // registering a name twice keeps the later factory. Some pages, such as CMainDlg_NASOS, appear
    // in no layout of the table above but can still be made by name.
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
    registerPage<CCharPoints_HEATSOURCE>(registry, "CCharPoints_HEATSOURCE");
    registerPage<CMainDlg_NASOS>(registry, "CMainDlg_NASOS");
    registerPage<CMainDlg_PRESSREG>(registry, "CMainDlg_PRESSREG");
    registerPage<CMainDlg_RASHREG>(registry, "CMainDlg_RASHREG");
    registerPage<CMainDlg_REGPEREP>(registry, "CMainDlg_REGPEREP");
    registerPage<CMainDlg_HEATCHANGE>(registry, "CMainDlg_HEATCHANGE");
    registerPage<CMainDlg_HEATCHANGEPL>(registry, "CMainDlg_HEATCHANGEPL");
    registerPage<CMainDlg_HEATCHANGETR>(registry, "CMainDlg_HEATCHANGETR");
    registerPage<CElDvig_NASOS>(registry, "CElDvig_NASOS");
    registerPage<CDopoln_UTP>(registry, "CDopoln_UTP");
    registerPage<CIzolDlg_UTP>(registry, "CIzolDlg_UTP");
    // The CArchive_ pages of the layouts have no call of their own above; they are left to this
    // function.
    registerPassportPages(registry);
    registerRealConsumerPages(classes);
    registerHeatSourceWindow(classes);
    // The calculators of the roughness picker and of the mixing-ratio fields.
    setRoughnessCalculator(runRoughnessDialog);
    // The lambda only adapts the signature: the widget it receives is not used, as
    // runMixingRatioDialog takes no parent.
    generic::setMixingRatioDialog([](QWidget*) { return runMixingRatioDialog(); });
    // The standard-pipe, local-resistance and hydraulic-resistance dialogs.
    installPipeSectionCalculators();
    // `layout` must stay a reference: the lambda captures the table element itself and runs long
    // after this loop. With a copy as the loop variable the capture would dangle.
    for (const WindowLayout& layout : pagedWindowLayouts())
        classes.registerClass(
            layout.windowClass, [&layout](const WindowRequest& request) -> std::unique_ptr<ElementWindow> {
                // Runs once per request, so each opening gets a new window with freshly made
                // pages. The parent is cast unchecked and therefore has to be a QWidget.
                auto run = std::make_unique<DialogWindowRun<CPagedElementWindow>>(
                    layout, request.databases, request.key, static_cast<QWidget*>(request.parent));
                // Needs the finished window, so it comes after the construction that opened the
                // pages.
                keepWindowRequest(run->window(), request);
                return run;
            });
}

} // namespace pelta::dialogs
