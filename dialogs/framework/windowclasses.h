#pragma once
// The element windows the library can make, one factory per window class.
// The show workers ask for a window by its class name; a class whose window
// has not been registered gets the fallback factory.

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>

namespace pelta::dialogs {

class CDatabaseSet;

// What a window is made with.
struct WindowRequest {
    std::string windowClass;
    std::string kind; // the element kind (generic and form windows)
    CDatabaseSet* databases = nullptr;
    int key = 0;            // the record key the caller passed
    void* parent = nullptr; // the parent window (a QWidget), may be null
};

// One modal element window.
class ElementWindow {
public:
    virtual ~ElementWindow() = default;
    // Runs the window; its end code (1 OK, 2 Cancel, 2005 "Таблица", 2006 "Отчет").
    virtual int runModal() = 0;
    // The key of the record the window ended on.
    virtual int resultKey() const = 0;
};

// An element window over a dialog `Window` that runs with exec() and ends on
// GetResultKey(); the constructor's arguments go to the dialog.
template <typename Window> class DialogWindowRun : public ElementWindow {
public:
    template <typename... Args>
    explicit DialogWindowRun(Args&&... args) : window_(std::forward<Args>(args)...) {}
    int runModal() override { return window_.exec(); }
    int resultKey() const override { return window_.GetResultKey(); }
    Window& window() { return window_; }

private:
    Window window_;
};

using WindowFactory = std::function<std::unique_ptr<ElementWindow>(const WindowRequest&)>;

class WindowClasses {
public:
    void registerClass(const std::string& windowClass, WindowFactory factory);
    void setFallback(WindowFactory factory) { fallback_ = std::move(factory); }
    bool hasClass(const std::string& windowClass) const { return factories_.count(windowClass) != 0; }
    // The window of the request's class; throws std::logic_error when neither
    // the class nor a fallback is registered.
    std::unique_ptr<ElementWindow> create(const WindowRequest& request) const;
    void clear();

private:
    std::map<std::string, WindowFactory> factories_;
    WindowFactory fallback_;
};

// The library's window classes.
WindowClasses& windowClasses();

} // namespace pelta::dialogs
