#pragma once
// CAny2Main: the element window of a kind that has a form description
// "tabs/<kind>.txt" in the base folder. Each tab of the description becomes
// a generic page (described by its field lines, or listing every column of
// the element table when it has none); without a description the window has
// one plain page "Основные". The result page, the host's map pages and the
// scheme page follow as in every element window.
//
// A description that cannot be read (a folder, NUL bytes, no UTF-8) is
// said in a message and the window shows the plain page; titles after the
// 256th are said to be left out.

#include <string>

#include "dialogs/framework/mainpagedialog.h"
#include "dialogs/framework/windowclasses.h"

namespace pelta::dialogs::generic {

class CAny2Main : public CMainPageDialog {
    Q_OBJECT
public:
    CAny2Main(std::string kind, CDatabaseSet* databases, int key, QWidget* parent = nullptr);

    const std::string& kind() const { return kind_; }

private:
    void addDescribedPages();

    std::string kind_;
    int key_; // the record key the pages find or append
};

// Registers CAny2Main for form-described kinds (the kinds without a window
// of their own get the generic kind window, elementwindows.h).
void registerGenericWindows(WindowClasses& classes);

} // namespace pelta::dialogs::generic
