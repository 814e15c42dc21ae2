#pragma once
// The dialog library libStrova.so as pelta loads it at start-up: its six
// functions that pelta calls, bound by name, and the scheme model's element
// windows opened through them.

#include <QLibrary>
#include <QString>
#include <filesystem>

#include "model/elementwindows.h"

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

// The element windows of the scheme model, shown by the dialog library: the
// result context first, no scheme page, then the window of the row; the
// library's key written back into the request's row on OK. Without the
// library a window counts as cancelled.
class LibraryElementWindows : public model::ElementWindows {
public:
    LibraryElementWindows(DialogLibrary& library, std::filesystem::path programFolder, QWidget* parent)
        : library_(library), programFolder_(std::move(programFolder)), parent_(parent) {}
    int showElementWindow(const model::ElementWindowRequest& request) override;
    int showGeobaseObjectCard(const model::ElementWindowRequest& request) override;
    // The row the last window ended on.
    int lastKey() const { return lastKey_; }

private:
    int show(const model::ElementWindowRequest& request);

    DialogLibrary& library_;
    std::filesystem::path programFolder_;
    QWidget* parent_;
    int lastKey_ = -1;
};

} // namespace pelta::app
