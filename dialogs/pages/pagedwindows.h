#pragma once
// The element windows whose pages this library builds, as data: each window
// class with its kind and its tabs in order (main page, extra page, passport
// page, then named pages). A window makes its pages through the page
// registry, where every page class of a layout is registered, and carries
// its class's commands on its "Окно" menu.
//
// The window's result key is the key after its main page (a row that page
// created), or after the named page that takes the key too.

#include <memory>
#include <string>
#include <vector>

#include "dialogs/framework/mainpagedialog.h"
#include "dialogs/framework/windowclasses.h"

namespace pelta::dialogs {

struct NamedPageClass {
    const char* pageClass;
    int caption;           // library string of the tab caption
    bool takesKey = false; // the window's result key follows this page
};

struct WindowLayout {
    const char* windowClass;
    const char* kind;     // the element table
    const char* mainPage; // page classes; null: no such tab
    const char* extraPage;
    const char* passport = nullptr; // the passport page class, "Архив"
    std::vector<NamedPageClass> pages;
};

// The windows of the library's element pages.
const std::vector<WindowLayout>& pagedWindowLayouts();
// The layout of a window class; null when it is none of them.
const WindowLayout* findWindowLayout(const std::string& windowClass);
// The registered page of `pageClass` on `key`; std::logic_error for a class
// nobody registered.
std::unique_ptr<QWidget> makeRegisteredPage(const char* pageClass, CDatabaseSet* databases, int key);

class CPagedElementWindow : public CMainPageDialog {
    Q_OBJECT
public:
    CPagedElementWindow(const WindowLayout& layout, CDatabaseSet* databases, int key,
                        QWidget* parent = nullptr);

    QWidget* mainPage() const { return mainPage_; }
    QWidget* extraPage() const { return extraPage_; }
    QWidget* passportPage() const { return passportPage_; }

private:
    QWidget* mainPage_ = nullptr;
    QWidget* extraPage_ = nullptr;
    QWidget* passportPage_ = nullptr;
};

// Registers the pages of this library with the page registry and their
// windows with `classes`.
void registerPropertyPages(WindowClasses& classes);

} // namespace pelta::dialogs
