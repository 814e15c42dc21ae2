/*
 * Resolves the dialog library's functions into the public pointers of one process-wide object,
 * then copies those pointers into the call table of an element-window host. load() has to come
 * before makeElementWindowHost(): the host takes the pointers as they are at that moment, so one
 * made earlier keeps an empty table.
 */
#include "app/program/dialoglibrary.h"

#include "app/program/recordeditor.h"

namespace pelta::app {

namespace {

// Keeps the text of the first miss only, since a later one finds `error` already filled.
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
    // bind() stands left of && so that it runs even after an earlier miss; with the operands
    // swapped, short-circuiting would skip it.
    bound = bind(library_, "ShowOut", ShowOut, error_) && bound;
    bound = bind(library_, "ShowCXEMA", ShowCXEMA, error_) && bound;
    bound = bind(library_, "setHelp", setHelp, error_) && bound;
    bound = bind(library_, "setIsEdit", setIsEdit, error_) && bound;
    bound = bind(library_, "ShowUnvisual", ShowUnvisual, error_) && bound;
    // The pointers are cleared before unload(), which would leave them dangling; isLoaded() looks
    // at ShowObjectFromName alone, so a partial set must not remain.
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

std::unique_ptr<ElementWindowHost> makeElementWindowHost(DialogLibrary& library,
                                                         std::filesystem::path programFolder) {
    ElementLibraryCalls calls;
    if (library.isLoaded()) {
        calls.showOut = library.ShowOut;
        calls.showCxema = library.ShowCXEMA;
        calls.setIsEdit = library.setIsEdit;
        calls.setHelp = library.setHelp;
        calls.showObjectFromName = library.ShowObjectFromName;
        calls.showUnvisual = library.ShowUnvisual;
        calls.editRecord = [](const std::string& path, const std::string& table, int key) {
            // Read at each call, so a record dialog set after the host was made still counts.
            ExportWindows& windows = exportWindows();
            if (!windows.recordDialog)
                return 0;
            return editRecord(path.c_str(), table.c_str(), key, *windows.recordDialog, windows.mainWindow);
        };
    }
    return std::make_unique<ElementWindowHost>(std::move(calls), std::move(programFolder));
}

} // namespace pelta::app
