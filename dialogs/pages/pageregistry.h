#pragma once
// The property pages the element windows are made of, one factory per page
// class. A window asks for its pages by class name; a page class nobody has
// registered yet is null here, and the window puts a stand-in in its place.
// Later pages register themselves where they are built.

#include <functional>
#include <map>
#include <memory>
#include <string>

class QWidget;

namespace pelta::dialogs {

class CDatabaseSet;

// Makes one page on the window's database set. `key` is the window's record
// key; a main page may replace it (a row it created) and the window then
// takes the new key.
using PageFactory = std::function<std::unique_ptr<QWidget>(CDatabaseSet* databases, int& key)>;

class PageRegistry {
public:
    // An empty factory takes the class's page away again.
    void registerPage(const std::string& pageClass, PageFactory factory);
    bool hasPage(const std::string& pageClass) const;
    // The page of `pageClass`; null when no factory is registered for it.
    std::unique_ptr<QWidget> create(const std::string& pageClass, CDatabaseSet* databases, int& key) const;

private:
    std::map<std::string, PageFactory> factories_;
};

// The library's page classes.
PageRegistry& pageRegistry();

} // namespace pelta::dialogs
