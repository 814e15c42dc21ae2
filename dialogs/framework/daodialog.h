#pragma once
// CDaoDialog: a dialog of the library that works on its window's databases
// (a CDaoWork of its own) and can tell the help of its current row. The help
// dialogs, the unit dialog and the pickers derive from it; the element
// window asks its pages for help through GetRowHelp.

#include <QString>

class QBoxLayout;
class QPushButton;
#include <string>

#include "dialogs/framework/autocreatedialog.h"
#include "dialogs/framework/daowork.h"

namespace pelta::dialogs {

class CDaoDialog : public CAutoCreateDialog, public CDaoWork {
    Q_OBJECT
public:
    CDaoDialog(CDatabaseSet* databases, int templateId, QWidget* parent);
    // The long help and the help topic of the current row; false when there is none.
    virtual bool GetRowHelp(std::string& help, std::string& topic);
};

// The object name of a control: "ctl" and its id.
QString controlName(int id);

// The accepting and the cancelling button of the library's look at the end
// of `layout` (named "ok" and "cancel"); the accepting one.
QPushButton* addOkCancelButtons(QDialog& dialog, QBoxLayout& layout, const QString& ok,
                                const QString& cancel);

// The text shown where no help is found.
inline constexpr const char* kNoHelp = "Нет помощи";

} // namespace pelta::dialogs
