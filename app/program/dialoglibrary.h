#pragma once
// The dialog library libStrova.so as pelta loads it at start-up: its six
// functions that pelta calls, bound by name, and the element-window host
// made of them.

#include <QLibrary>
#include <QString>
#include <filesystem>

#include "app/gui/schemeview/elementwindowhost.h"

class QWidget;

namespace pelta::app {

class DialogLibrary {
public:
    using ShowObjectFromNameFunction = int (*)(const char* kind, const char* baseFolder,
                                               const char* databasePath, int* key, int endDao, void* parent);
    using ShowOutFunction = int (*)(const char* table, int key, int secondKey);
    using ShowCxemaFunction = int (*)(void* document, void* data);
    using IntFunction = int (*)(int value);
    using ShowUnvisualFunction = int (*)(const char* baseFolder, const char* databasePath, int endDao,
                                         int unused);

    // Loads the library and binds its functions; false (with errorString)
    // when it does not load or lacks one of them, and nothing stays bound.
    bool load(const std::filesystem::path& file);
    bool isLoaded() const { return ShowObjectFromName != nullptr; }
    QString errorString() const { return error_; }

    ShowObjectFromNameFunction ShowObjectFromName = nullptr;
    ShowOutFunction ShowOut = nullptr;
    ShowCxemaFunction ShowCXEMA = nullptr;
    IntFunction setHelp = nullptr;
    IntFunction setIsEdit = nullptr;
    ShowUnvisualFunction ShowUnvisual = nullptr;

private:
    QLibrary library_;
    QString error_;
};

// pelta's loaded dialog library.
DialogLibrary& dialogLibrary();

// The element-window host over the library's functions, with pelta's record
// editor for the end code 3. Without the library every window counts as cancelled.
std::unique_ptr<ElementWindowHost> makeElementWindowHost(DialogLibrary& library,
                                                         std::filesystem::path programFolder);

} // namespace pelta::app
