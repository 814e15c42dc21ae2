#include "dialogs/generic/genericwindow.h"

#include "dialogs/framework/databaseset.h"
#include "dialogs/framework/elementkinds.h"
#include "dialogs/framework/librarystrings.h"
#include "dialogs/framework/showworker.h"
#include "dialogs/framework/windowcommands.h"
#include "dialogs/generic/formdescription.h"
#include "dialogs/generic/generictablepage.h"
#include "dialogs/generic/objectpages.h"
#include "platform/dao/daoexception.h"
#include "platform/dao/database.h"

namespace pelta::dialogs::generic {

namespace {

QString qs(const std::string& text) {
    return QString::fromStdString(text);
}

// The window of `request`, keeping what it was opened with.
template <typename Window> std::unique_ptr<ElementWindow> openWindow(const WindowRequest& request) {
    auto run = std::make_unique<DialogWindowRun<Window>>(request.kind, request.databases, request.key,
                                                         static_cast<QWidget*>(request.parent));
    run->window().setObjectName(qs(request.windowClass));
    keepWindowRequest(run->window(), request);
    return run;
}

} // namespace

CAny2Main::CAny2Main(std::string kind, CDatabaseSet* databases, int key, QWidget* parent)
    : CMainPageDialog(databases, key, kTemplate, parent), kind_(std::move(kind)), key_(key) {
    addDescribedPages();
    setResultKey(key_);
}

void CAny2Main::addDescribedPages() {
    CDatabaseSet* set = databases();
    const std::string baseFolder = set ? set->baseFolder() : std::string();
    std::vector<NamedPage> pages;
    const auto file = findFormDescription(baseFolder, kind_);
    std::optional<FormDescription> description;
    if (file) {
        std::string problem;
        description = loadFormDescription(*file, problem);
        if (!description)
            showLibraryMessage("Описание формы \"" + file->string() + "\" не прочитано: " + problem +
                               ".\nОкно показывает все поля таблицы \"" + kind_ + "\".");
    }
    if (description) {
        for (const FormTab& tab : description->tabs) {
            CMainDlg_ANY2* page = tab.fieldLines.empty()
                                      ? new CMainDlg_ANY2(kind_, set, &key_)
                                      : new CMainDlg_ANY2(kind_, set, &key_, tab.fieldLines);
            pages.push_back({page, qs(tab.caption)});
        }
        if (description->leftOut > 0)
            showLibraryMessage("В описании формы \"" + file->string() + "\" больше " +
                               std::to_string(kMaxTabs) +
                               " вкладок: " + std::to_string(description->leftOut) + " не показаны.");
    } else {
        pages.push_back({new CMainDlg_ANY2(kind_, set, &key_), qs(libraryString(StringMainTab))});
    }
    AddPages(nullptr, nullptr, nullptr, pages);
}

void registerGenericWindows(WindowClasses& classes) {
    registerMapObjectPages();
    classes.registerClass(kFormDescribedWindow,
                          [](const WindowRequest& request) -> std::unique_ptr<ElementWindow> {
                              return openWindow<CAny2Main>(request);
                          });
}

} // namespace pelta::dialogs::generic
