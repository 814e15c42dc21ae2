/*
 * Keeps a table from class names to window factories and makes a window by trying the class first
 * and the fallback second. Factories have to be registered in the shared table before create() is
 * called.
 */
#include "dialogs/framework/windowclasses.h"

#include <stdexcept>

namespace pelta::dialogs {

void WindowClasses::registerClass(const std::string& windowClass, WindowFactory factory) {
    // Registering a name again replaces its earlier factory.
    factories_[windowClass] = std::move(factory);
}

std::unique_ptr<ElementWindow> WindowClasses::create(const WindowRequest& request) const {
    if (const auto found = factories_.find(request.windowClass); found != factories_.end())
        return found->second(request);
    if (fallback_)
        return fallback_(request);
    throw std::logic_error("no window class " + request.windowClass);
}

void WindowClasses::clear() {
    factories_.clear();
    fallback_ = {};
}

WindowClasses& windowClasses() {
    static WindowClasses classes;
    return classes;
}

} // namespace pelta::dialogs
