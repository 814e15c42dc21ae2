/*
 * Gives the library its C interface: some exports store their arguments in the shared export
 * session, the two window calls pass theirs on and return the end code. A host therefore calls the
 * setters first and the window call after them, since the window reads what they left. One static
 * object fills the import table and registers the windows while the library loads, before the host
 * can call an export.
 */
#include "dialogs/strova/strovaexports.h"

#include <QMessageBox>
#include <QString>

#include "dialogs/framework/exportsession.h"
#include "dialogs/framework/peltaimports.h"
#include "dialogs/framework/pickers.h"
#include "dialogs/framework/qttranslations.h"
#include "dialogs/framework/showworker.h"
#include "dialogs/framework/strovaapp.h"
#include "dialogs/framework/windowclasses.h"
#include "dialogs/generic/genericwindow.h"
#include "dialogs/pages/elementwindows.h"
#include "dialogs/pages/pagedwindows.h"
#include "dialogs/pumps/pumpwindows.h"
#include "dialogs/reference/referencewindows.h"
#include "dialogs/trees/treepages.h"

// The host's exports, resolved from the program that loaded the library;
// null in a host that exports neither.
extern "C" {
// Weak, so a host without a definition leaves a null address instead of stopping the load; whoever
// calls through the import table has to test the pointer first.
__attribute__((weak)) void* getPeltaDlg(void* parent, void* document, void* data);
__attribute__((weak)) const char* OpcVar();
__attribute__((weak)) void* peltaPrompter();
}

namespace {

using namespace pelta::dialogs;

// Binds the host's calls and the windows once, when the library loads. The
// export state goes with the library when it is unloaded.
struct LibraryLoad {
    LibraryLoad() {
        peltaImports().getPeltaDlg = &getPeltaDlg;
        peltaImports().OpcVar = &OpcVar;
        peltaImports().peltaPrompter = &peltaPrompter;
        useHostPrompter();
        registerPropertyPages(windowClasses());
        generic::registerGenericWindows(windowClasses());
        registerElementWindows(windowClasses());
        registerObjectTrees(windowClasses());
        pumps::registerPumpWindowCommands();
        registerReferenceData();
        registerPickerCommands();
        // Qt's own texts in Russian also when the host program did not load them.
        setWindowPreparation([] {
            // Runs when a window is prepared and not at load, when the host may not have made its
            // QApplication yet.
            installQtTranslations();
            strovaApp().createSharedResources();
        });
        setMessageSink([](const std::string& text) {
            QMessageBox::warning(nullptr, QStringLiteral("Strova"), QString::fromStdString(text));
        });
    }
};

// Nothing reads this object; it exists for what its constructor does.
const LibraryLoad libraryLoad;

// A std::string must not be built from a null pointer, so null becomes empty: ShowOut(null, ...)
// and ShowOut("", ...) store the same context.
std::string textOf(const char* text) {
    return text ? std::string(text) : std::string();
}

constexpr int kConfigured = 3;

} // namespace

#define STROVA_EXPORT __attribute__((visibility("default")))

extern "C" {

STROVA_EXPORT int ShowObjectFromName(const char* kind, const char* baseFolder, const char* databasePath,
                                     int* key, int endDao, void* parent) {
    return showObjectFromName(kind, baseFolder, databasePath, key, endDao, parent);
}

STROVA_EXPORT int ShowOut(const char* table, int key, int secondKey) {
    exportSession().result = ResultContext{textOf(table), key, secondKey};
    return kConfigured;
}

STROVA_EXPORT int InitAddTable() {
    exportSession().extraPages.clear();
    return kConfigured;
}

// Entries add up until InitAddTable empties the list. No limit is applied here: 25 calls store 25
// entries.
STROVA_EXPORT int AddTable(const char* first, const char* second, int value) {
    exportSession().extraPages.push_back(AddTableEntry{textOf(first), textOf(second), value});
    return kConfigured;
}

STROVA_EXPORT int setHelp(int helpDatabase) {
    exportSession().helpDatabase = helpDatabase;
    return 0;
}

// Only the two addresses are stored, so the host must keep what they point to alive, or pass null
// before it goes.
STROVA_EXPORT int ShowCXEMA(void* document, void* data) {
    exportSession().scheme = SchemeContext{document, data};
    return kConfigured;
}

// The last argument is ignored, but callers that resolve the function by name pass four.
STROVA_EXPORT int ShowUnvisual(const char* baseFolder, const char* databasePath, int endDao, int) {
    return showUnvisual(baseFolder, databasePath, endDao);
}

STROVA_EXPORT int setIsEdit(int isEdit) {
    exportSession().isEdit = isEdit;
    return 0;
}
}
