/*
 * Maps page class names to factories in one registry shared by the whole program and created on
 * first use; registering a name again replaces its factory.
 */
#include "dialogs/pages/pageregistry.h"

#include <QWidget>

namespace pelta::dialogs {

void PageRegistry::registerPage(const std::string& pageClass, PageFactory factory) {
    factories_[pageClass] = std::move(factory);
}

bool PageRegistry::hasPage(const std::string& pageClass) const {
    const auto found = factories_.find(pageClass);
    return found != factories_.end() && found->second;
}

std::unique_ptr<QWidget> PageRegistry::create(const std::string& pageClass, CDatabaseSet* databases,
                                              int& key) const {
    const auto found = factories_.find(pageClass);
    // An entry may hold an empty factory, and calling that would throw std::bad_function_call.
    if (found == factories_.end() || !found->second)
        return nullptr;
    return found->second(databases, key);
}

PageRegistry& pageRegistry() {
    static PageRegistry registry;
    return registry;
}

} // namespace pelta::dialogs
