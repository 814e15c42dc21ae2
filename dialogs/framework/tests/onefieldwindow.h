#pragma once
// A small element window for tests: one page with one signed-number row, a
// field of a table keyed by "nomer", opened as the show dispatch opens windows.

#include <string>

#include "dialogs/framework/mainpagedialog.h"
#include "dialogs/framework/pagedialog.h"
#include "dialogs/framework/strovaapp.h"
#include "dialogs/framework/windowclasses.h"
#include "dialogs/framework/windowcommands.h"

namespace pelta::dialogs::testing {

class OneFieldPage : public CPageDialog {
public:
    static constexpr int kFieldRow = 1;
    OneFieldPage(CDatabaseSet* databases, int key, const std::string& table, const std::string& field)
        : CPageDialog(databases, key) {
        setObjectName(QStringLiteral("oneFieldPage"));
        tableName = table;
        helpTableName = "Help_" + table;
        keyFieldName = "nomer";
        grid()->SetupGrid(4, 2, combo(), &strovaApp().gridColours(), 1, nullptr);
        grid()->AddFieldRow(2, kFieldRow, EditorSignedNumber, field, 0);
    }

protected:
    void OnInitDialog() override {
        CPageDialog::OnInitDialog();
        SetupHeader();
    }
};

// With `commands`, the window's menu has the commands of its class.
class OneFieldWindow : public CMainPageDialog {
public:
    OneFieldWindow(const WindowRequest& request, const std::string& table, const std::string& field,
                   bool commands = false)
        : CMainPageDialog(request.databases, request.key, kTemplate, static_cast<QWidget*>(request.parent)) {
        AddPages(new OneFieldPage(request.databases, request.key, table, field), nullptr, nullptr);
        if (commands)
            addWindowCommandsToMenu(*this, request.windowClass, request.kind);
    }
};

} // namespace pelta::dialogs::testing
