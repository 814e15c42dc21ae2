#pragma once
// The element windows of the kinds whose windows are nothing but their pages,
// and the generic window CAnyMain, as data: each window class with its pages
// in tab order, the order in which they are made, and the page after which
// the window takes its result key. A window makes each page through the kind
// page registry (pages that need the main page, a load number or the kind),
// then the shared page registry; a page class nobody has registered yet is
// the plain generic page of the kind's table under the page's caption.
//
// The generalised consumer's window also carries "Все нагрузки" on its
// window menu: the switch is written to the library's profile and every load
// page declares its rows again.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "dialogs/framework/mainpagedialog.h"
#include "dialogs/framework/windowclasses.h"

namespace pelta::dialogs {

class CComboWindow;
class CEditGrid;

// What a page of a kind's window is made with.
struct PageContext {
    CDatabaseSet* databases = nullptr;
    int& key;                // the window's key; a main page (and a load page) may replace it
    const std::string& kind; // the element table
    QWidget* mainPage;       // the window's main page, once made
    int loadNumber = 0;      // 1-10 on the generalised consumer's load pages
};

using KindPageFactory = std::function<std::unique_ptr<QWidget>(const PageContext& context)>;

// Pages that need more than the set and the key register here; an empty
// factory takes the class's page away again.
void registerKindPage(const std::string& pageClass, KindPageFactory factory);

// Where a page of a kind's window goes.
enum class PageSlot { Main, Extra, Passport, Named };

struct KindPage {
    const char* pageClass;
    PageSlot slot = PageSlot::Named;
    const char* caption = nullptr; // named pages
    int loadNumber = 0;
    bool byReference = false;   // gets the window's key itself (main and load pages)
    bool takesMainPage = false; // made on the window's main page
};

struct KindWindowLayout {
    const char* windowClass;
    const char* kind;            // null: the kind the window is opened with (CAnyMain)
    std::vector<KindPage> pages; // in tab order within their slots
    std::vector<int> buildOrder; // indexes into pages; empty: tab order
    int resultKeyAfter = 0;      // the index of the page after which the key is taken
};

// The twelve windows of the kinds and CAnyMain.
const std::vector<KindWindowLayout>& kindWindowLayouts();
const KindWindowLayout* findKindWindowLayout(const std::string& windowClass);

class CKindElementWindow : public CMainPageDialog {
    Q_OBJECT
public:
    CKindElementWindow(const KindWindowLayout& layout, std::string kind, CDatabaseSet* databases, int key,
                       QWidget* parent = nullptr);

    const std::string& kind() const { return kind_; }
    // The pages in the layout's order.
    const std::vector<QWidget*>& pages() const { return pages_; }
    // The page classes in the order they were made.
    const std::vector<std::string>& buildOrder() const { return built_; }

private:
    std::string kind_;
    std::vector<QWidget*> pages_;
    std::vector<std::string> built_;
};

// The generalised consumer's window: "Все нагрузки" (370) on its window menu.
class CObobPotrebMain : public CKindElementWindow {
    Q_OBJECT
public:
    static constexpr int kShowAllLoads = 370;

    CObobPotrebMain(const KindWindowLayout& layout, std::string kind, CDatabaseSet* databases, int key,
                    QWidget* parent = nullptr);
    void OnSysCommand(int command) override;
    QAction* showAllLoadsAction() const { return showAll_; }

private:
    QAction* showAll_;
};

// The "Все нагрузки" switch of the generalised consumer's pages; it starts
// from the profile's Settings/IsDop at every element window.
void setShowAllLoads(int flag);
int getShowAllLoads();
// Turns the switch over, whatever the menu did to its mark: the flag, the
// mark and the library profile's Settings/IsDop. Returns the new flag.
int toggleShowAllLoads(QAction* mark);
// Declares the rows of a generalised-consumer page's grid again (mode 2
// after the switch changed). False while no declarer is installed: the page
// then only refills its rows.
using GeneralConsumerRows = std::function<void(int mode, CEditGrid& grid, CComboWindow* combo)>;
void setGeneralConsumerRows(GeneralConsumerRows declare);
bool declareGeneralConsumerRows(int mode, CEditGrid& grid, CComboWindow* combo);

// Registers the windows of the layouts with `classes`, the generic kind
// window among them.
void registerElementWindows(WindowClasses& classes);

} // namespace pelta::dialogs
