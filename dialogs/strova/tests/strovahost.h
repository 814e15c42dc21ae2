#pragma once
// A host of libStrova.so for the tests: loads the library with QLibrary,
// resolves its eight functions and answers the windows they open.

#include <QLibrary>
#include <QString>
#include <QStringList>
#include <functional>

class QDialog;

namespace pelta::dialogs::testing {

struct StrovaFunctions {
    int (*ShowObjectFromName)(const char*, const char*, const char*, int*, int, void*) = nullptr;
    int (*ShowOut)(const char*, int, int) = nullptr;
    int (*InitAddTable)() = nullptr;
    int (*AddTable)(const char*, const char*, int) = nullptr;
    int (*setHelp)(int) = nullptr;
    int (*ShowCXEMA)(void*, void*) = nullptr;
    int (*ShowUnvisual)(const char*, const char*, int, int) = nullptr;
    int (*setIsEdit)(int) = nullptr;
};

// What an element window showed.
struct WindowSeen {
    QString windowClass;
    QString workspaceName;
    QString resultTable;
    int helpDatabase = 0;
    int mapPages = 0;
    bool hasSchemePage = false;
    QStringList tabs;
    bool opcEnabled = false;
    QString opcItem;      // after a click on the OPC button, when enabled
    QString opcCell;      // the grid's "Тег OPC" value after Enter on it
    QStringList messages; // message boxes answered before the window
};

// The library from the program folder, loaded once per process; the test
// fails when it does not load or a name does not resolve.
const StrovaFunctions& strova();
QString strovaPath();

// Runs `call`, which opens one window, answers message boxes with OK, ends
// the first element window with `end` and returns what it showed; `result`
// gets the call's result. A call that opens no element window gives an
// empty windowClass.
// With `chooseOpc` the value cell of the grid's row "Тег OPC" gets Enter first.
WindowSeen answerWindow(const std::function<int()>& call, int end, int& result, bool chooseOpc = false);

// A scheme database in a private folder; the program folder of the build as base.
std::string fixtureScheme(const std::string& name);
std::string baseFolder();

} // namespace pelta::dialogs::testing
