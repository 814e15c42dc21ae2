#include "app/program/dialoglibrary.h"

namespace pelta::app {

namespace {

constexpr int kMapHelpDatabase = 4;

template <typename Function>
bool bind(QLibrary& library, const char* name, Function& function, QString& error) {
    function = reinterpret_cast<Function>(library.resolve(name));
    if (!function && error.isEmpty())
        error = QStringLiteral("в библиотеке нет функции %1").arg(QString::fromLatin1(name));
    return function != nullptr;
}

} // namespace

bool DialogLibrary::load(const std::filesystem::path& file) {
    error_.clear();
    library_.setFileName(QString::fromStdString(file.string()));
    if (!library_.load()) {
        error_ = library_.errorString();
        return false;
    }
    bool bound = bind(library_, "ShowObjectFromName", ShowObjectFromName, error_);
    bound = bind(library_, "ShowOut", ShowOut, error_) && bound;
    bound = bind(library_, "ShowCXEMA", ShowCXEMA, error_) && bound;
    bound = bind(library_, "setHelp", setHelp, error_) && bound;
    bound = bind(library_, "setIsEdit", setIsEdit, error_) && bound;
    bound = bind(library_, "ShowUnvisual", ShowUnvisual, error_) && bound;
    if (!bound) {
        ShowObjectFromName = nullptr;
        ShowOut = nullptr;
        ShowCXEMA = nullptr;
        setHelp = setIsEdit = nullptr;
        ShowUnvisual = nullptr;
        library_.unload();
        return false;
    }
    return true;
}

DialogLibrary& dialogLibrary() {
    static DialogLibrary library;
    return library;
}

int LibraryElementWindows::show(const model::ElementWindowRequest& request) {
    int key = request.row;
    const std::string base = programFolder_.string() + "/";
    const int end = library_.ShowObjectFromName(request.table.c_str(), base.c_str(),
                                                request.databasePath.c_str(), &key, 1, parent_);
    lastKey_ = key;
    return end;
}

int LibraryElementWindows::showElementWindow(const model::ElementWindowRequest& request) {
    if (!library_.isLoaded())
        return model::kWindowCancelled;
    library_.ShowOut(request.resultTable.empty() ? nullptr : request.resultTable.c_str(),
                     request.firstResultKey, request.secondResultKey);
    library_.ShowCXEMA(nullptr, nullptr);
    library_.setIsEdit(1);
    return show(request);
}

int LibraryElementWindows::showGeobaseObjectCard(const model::ElementWindowRequest& request) {
    if (!library_.isLoaded())
        return model::kWindowCancelled;
    library_.ShowOut(nullptr, -1, -1);
    library_.ShowCXEMA(nullptr, nullptr);
    library_.setIsEdit(1);
    library_.setHelp(kMapHelpDatabase);
    return show(request);
}

} // namespace pelta::app
