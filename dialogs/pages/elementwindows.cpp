/*
 * Holds the element windows as a table of layouts and turns each layout into a registered window
 * class. registerElementWindows first fills the kind page registry, then gives the window classes
 * one factory per layout. When a factory runs, the CKindElementWindow constructor makes the pages
 * through makePage in build order and hands them on in tab order. The page registry, the row
 * declarer and the layout table are function-local statics, and the factories keep references into
 * that table. The "Все нагрузки" flag lives in the export session; turning it over also writes the
 * profile, and the window then has its pages declare their rows again.
 */
#include "dialogs/pages/elementwindows.h"

#include <QAction>
#include <QMenu>
#include <map>

#include "dialogs/framework/databaseset.h"
#include "dialogs/framework/elementkinds.h"
#include "dialogs/framework/exportsession.h"
#include "dialogs/framework/libraryprofile.h"
#include "dialogs/framework/pagedialog.h"
#include "dialogs/framework/windowcommands.h"
#include "dialogs/generic/generictablepage.h"
#include "dialogs/generic/objectpages.h"
#include "dialogs/pages/generalconsumerpage.h"
#include "dialogs/pages/pageregistry.h"
#include "dialogs/pages/pumpextrapages.h"
#include "dialogs/pages/pumppage.h"

namespace pelta::dialogs {

namespace {

// Built on first use, so a page may register at any point of start-up, whatever the order in which
// other source files initialise their statics.
std::map<std::string, KindPageFactory>& kindPages() {
    static std::map<std::string, KindPageFactory> pages;
    return pages;
}

// Starts as an empty function, which tests false; declareGeneralConsumerRows relies on that to
// tell that no declarer is installed.
GeneralConsumerRows& consumerRows() {
    static GeneralConsumerRows declare;
    return declare;
}

// The closing true is byReference: the page works on the window's own key and may replace it,
// which is how a new key reaches setResultKey.
KindPage mainPage(const char* pageClass) {
    return {pageClass, PageSlot::Main, nullptr, 0, true};
}

// byReference stays false, so the page gets a copy of the key and nothing it writes there reaches
// the window.
KindPage passportPage(const char* pageClass) {
    return {pageClass, PageSlot::Passport};
}

// The caption is kept as a bare pointer and must outlive the layout; the callers pass string
// literals.
KindPage namedPage(const char* pageClass, const char* caption) {
    return {pageClass, PageSlot::Named, caption};
}

// A main page and its passport page "Архив".
KindWindowLayout withPassport(const char* windowClass, const char* kind, const char* main,
                              const char* passport) {
    // With no build order the main page is page 0 and the passport page 1; the final 0 takes the
    // result key right after the main page.
    return {windowClass, kind, {mainPage(main), passportPage(passport)}, {}, 0};
}

// Ten pages of one class, told apart by load number alone. Numbers run from 1 and captions from 0,
// so load 5 takes captions[4], "Паралл.ГВС". All ten sit in the Named slot, so this window has no
// main page to pass on.
KindWindowLayout generalConsumer() {
    static const char* const captions[] = {"Основные",     "Зависимое",     "Независимое", "Вентиляция",
                                           "Паралл.ГВС",   "Смешанная ГВС", "Послед.ГВС",  "Предвкл.ГВС",
                                           "Открытая ГВС", "Перспектива"};
    KindWindowLayout layout{"CObobPotrebMain", "Потребитель обобщенный", {}, {}, 0};
    for (int load = 1; load <= 10; ++load)
        layout.pages.push_back({"CMainDlg_OBOBPOTREB", PageSlot::Named, captions[load - 1], load, true});
    layout.resultKeyAfter = 9; // the key as the tenth page left it
    return layout;
}

// The page of `page`: the kind page registry, then the shared one, else the
// plain generic page of the kind's table in its place.
std::unique_ptr<QWidget> makePage(const KindPage& page, const PageContext& context) {
    if (const auto found = kindPages().find(page.pageClass); found != kindPages().end() && found->second)
        return found->second(context);
    // The shared registry gets only the class, the databases and the key. A page that needs the
    // kind, the main page or a load number has to register as a kind page.
    if (std::unique_ptr<QWidget> made = pageRegistry().create(page.pageClass, context.databases, context.key))
        return made;
    auto standIn = std::make_unique<generic::CMainDlg_ANY2>(context.kind, context.databases, &context.key);
    standIn->setObjectName(QString::fromUtf8(page.pageClass));
    standIn->setProperty("standIn", true);
    if (page.loadNumber > 0)
        standIn->setProperty("loadNumber", page.loadNumber);
    return standIn;
}

// The lambda captures the layout by reference, so the layout must outlive the factory. This holds
// for elements of the static table in kindWindowLayouts, but would not for a temporary layout.
template <typename Window> WindowFactory windowFactory(const KindWindowLayout& layout) {
    return [&layout](const WindowRequest& request) -> std::unique_ptr<ElementWindow> {
        auto run = std::make_unique<DialogWindowRun<Window>>(layout, layout.kind ? layout.kind : request.kind,
                                                             request.databases, request.key,
                                                             static_cast<QWidget*>(request.parent));
        keepWindowRequest(run->window(), request);
        return run;
    };
}

} // namespace

// A second registration under the same class replaces the first. The map is read each time a page
// is made, so a change affects the windows opened after it.
void registerKindPage(const std::string& pageClass, KindPageFactory factory) {
    kindPages()[pageClass] = std::move(factory);
}

// Built once and never changed afterwards, so pointers and references to its elements stay valid;
// findKindWindowLayout and the window factories depend on that.
const std::vector<KindWindowLayout>& kindWindowLayouts() {
    static const std::vector<KindWindowLayout> layouts = {
        // The pump's passport page is made before its two pump pages and shown last.
        {"CNasosMain",
         "Насосный агрегат",
         {mainPage("CMainDlg_NASOS"),
          namedPage("CElDvig_NASOS", "Электродвигатель"),
          {"CExtrParam_NASOS", PageSlot::Named, "Коэффициенты аппроксимации", 0, false, true},
          namedPage("CArchive_NASOS", "Архив")},
         {0, 3, 1, 2},
         0},
        withPassport("CNasstanMain", "Насосная станция", "CMainDlg_NASSTAN", "CArchive_NASSTAN"),
        generalConsumer(),
        {"CObrkMain",
         "Обратный клапан",
         {mainPage("CMainDlg_OBRK"), {"CDopoln_OBRK", PageSlot::Extra}, passportPage("CArchive_OBRK")},
         {},
         0},
        withPassport("CPressMain", "Манометр", "CMainDlg_PRESS", "CArchive_PRESS"),
        withPassport("CPressRegMain", "Регулятор давления", "CMainDlg_PRESSREG", "CArchive_PRESSREG"),
        withPassport("CRadiatorMain", "Радиаторы системы отопления", "CMainDlg_RADIATOR",
                     "CArchive_RADIATOR"),
        withPassport("CRashRegMain", "Регулятор расхода", "CMainDlg_RASHREG", "CArchive_RASHREG"),
        withPassport("CRegPerepMain", "Регулятор перепада давления", "CMainDlg_REGPEREP",
                     "CArchive_REGPEREP"),
        {"CRasTempMain", "Расчетные температуры", {mainPage("CMainDlg_RASTEMP")}, {}, 0},
        {"CSysemTMain",
         "Система теплоснабжения",
         {mainPage("CMainDlg_SYSTEMT"), namedPage("CWorkGraph_SYSTEMT", "Температуры")},
         {},
         0},
        withPassport("CTermoMain", "Термометр", "CMainDlg_TERMO", "CArchive_TERMO"),
        // Any other table, under the kind the window is opened with.
        {kGenericWindow, nullptr, {mainPage("CMainDlg_ANY")}, {}, 0},
    };
    return layouts;
}

const KindWindowLayout* findKindWindowLayout(const std::string& windowClass) {
    for (const KindWindowLayout& layout : kindWindowLayouts())
        if (windowClass == layout.windowClass)
            return &layout;
    return nullptr;
}

// Works in two passes: the first makes the pages in build order, the second places them in layout
// order.
CKindElementWindow::CKindElementWindow(const KindWindowLayout& layout, std::string kind,
                                       CDatabaseSet* databases, int key, QWidget* parent)
    : CMainPageDialog(databases, key, kTemplate, parent), kind_(std::move(kind)) {
    setObjectName(QString::fromUtf8(layout.windowClass));
    // A scheme database that does not open fails the window before any page.
    if (databases)
        databases->database(SchemeDatabase);
    // An empty build order becomes 0, 1, 2 and so on. The pump's {0, 3, 1, 2} makes the main page,
    // then "Архив", the motor page and the coefficients, while the tabs keep the layout's order.
    std::vector<int> order = layout.buildOrder;
    if (order.empty())
        for (std::size_t index = 0; index < layout.pages.size(); ++index)
            order.push_back(static_cast<int>(index));
    // Indexed by layout position, so pages made out of order still land in their places. If a
    // later page throws, the unique_ptrs delete those already made.
    std::vector<std::unique_ptr<QWidget>> made(layout.pages.size());
    QWidget* main = nullptr;
    for (const int index : order) {
        const KindPage& page = layout.pages[index];
        // Only a byReference page sees the constructor's key itself; the others get this copy,
        // made afresh for each page. The main page is null until it has been made, so a
        // takesMainPage page must follow it in the build order.
        int copy = key;
        const PageContext context{databases, page.byReference ? key : copy, kind_,
                                  page.takesMainPage ? main : nullptr, page.loadNumber};
        made[index] = makePage(page, context);
        built_.emplace_back(page.pageClass);
        if (page.slot == PageSlot::Main)
            main = made[index].get();
        // Compares the layout index, not the number of pages made so far. The key is read at this
        // moment, so a replacement by a page built later is not taken into the result.
        if (index == layout.resultKeyAfter)
            setResultKey(key);
    }
    // Indexed by the PageSlot value: Main 0, Extra 1, Passport 2, in the order AddPages takes
    // them. Named would be 3, past the end, and therefore has its own branch. Reordering the enum
    // would put pages in wrong places.
    QWidget* fixed[3] = {nullptr, nullptr, nullptr};
    std::vector<NamedPage> named;
    for (std::size_t index = 0; index < layout.pages.size(); ++index) {
        // A page that was not made stays here as null, so pages_ keeps the layout's indexes and
        // its readers must expect nulls.
        pages_.push_back(made[index].get());
        QWidget* page = made[index].release();
        const KindPage& kindPage = layout.pages[index];
        if (kindPage.slot == PageSlot::Named) {
            if (page)
                named.push_back({page, QString::fromUtf8(kindPage.caption)});
        } else {
            fixed[static_cast<int>(kindPage.slot)] = page;
        }
    }
    AddPages(fixed[0], fixed[1], fixed[2], named);
    addWindowCommandsToMenu(*this, layout.windowClass, kind_);
}

CObobPotrebMain::CObobPotrebMain(const KindWindowLayout& layout, std::string kind, CDatabaseSet* databases,
                                 int key, QWidget* parent)
    : CKindElementWindow(layout, std::move(kind), databases, key, parent) {
    windowMenu()->addSeparator();
    showAll_ = windowMenu()->addAction(QStringLiteral("Все нагрузки"));
    // The action carries its command number, the same one OnSysCommand compares with.
    showAll_->setData(kShowAllLoads);
    showAll_->setCheckable(true);
    showAll_->setChecked(getShowAllLoads() != 0);
}

void CObobPotrebMain::OnSysCommand(int command) {
    if (command != kShowAllLoads) {
        CMainPageDialog::OnSysCommand(command);
        return;
    }
    // The switch turns before the loop, so the rows declared below can already go by the new flag.
    toggleShowAllLoads(showAll_);
    for (QWidget* page : pages()) {
        // Each page declares its own tab again.
        if (auto* general = qobject_cast<CMainDlg_OBOBPOTREB*>(page)) {
            general->declareGeneralConsumerRows(general->tab(), general->combo(), general->grid());
            general->SetupHeader();
            continue;
        }
        auto* loadPage = qobject_cast<CPageDialog*>(page);
        if (!loadPage)
            continue;
        // The result is not needed: the header is set up again whether or not a declarer is
        // installed.
        declareGeneralConsumerRows(2, *loadPage->grid(), loadPage->combo());
        loadPage->SetupHeader();
    }
}

void setShowAllLoads(int flag) {
    exportSession().showAllLoads = flag;
}

int getShowAllLoads() {
    return exportSession().showAllLoads;
}

// The new flag comes from the stored one, not from the mark, because a checkable action may
// already have flipped its own mark when clicked. Zero becomes 1 and any other value 0. A null
// mark is allowed.
int toggleShowAllLoads(QAction* mark) {
    const int flag = getShowAllLoads() ? 0 : 1;
    if (mark)
        mark->setChecked(flag != 0);
    setShowAllLoads(flag);
    libraryProfile().writeInt(kSettingsSection, "IsDop", flag);
    libraryProfile().sync();
    return flag;
}

void setGeneralConsumerRows(GeneralConsumerRows declare) {
    consumerRows() = std::move(declare);
}

// True means only that a declarer ran; what it did with the grid is not reported.
bool declareGeneralConsumerRows(int mode, CEditGrid& grid, CComboWindow* combo) {
    if (!consumerRows())
        return false;
    consumerRows()(mode, grid, combo);
    return true;
}

void registerElementWindows(WindowClasses& classes) {
    // The generic window's page on the kind's table; null for a name that is no table.
    registerKindPage("CMainDlg_ANY", [](const PageContext& context) -> std::unique_ptr<QWidget> {
        return generic::makeGenericObjectPage(context.kind, context.databases, &context.key);
    });
    // The pump's coefficient page links itself with the main page.
    registerKindPage("CExtrParam_NASOS", [](const PageContext& context) -> std::unique_ptr<QWidget> {
        return std::make_unique<CExtrParam_NASOS>(qobject_cast<CMainDlg_NASOS*>(context.mainPage),
                                                  context.databases, context.key);
    });
    registerGeneralConsumerPage();
    for (const KindWindowLayout& layout : kindWindowLayouts()) {
        // This window needs its own type for the extra menu item and its OnSysCommand. The
        // std::string makes the test compare characters, not pointers.
        if (std::string(layout.windowClass) == "CObobPotrebMain")
            classes.registerClass(layout.windowClass, windowFactory<CObobPotrebMain>(layout));
        else
            classes.registerClass(layout.windowClass, windowFactory<CKindElementWindow>(layout));
    }
}

} // namespace pelta::dialogs
