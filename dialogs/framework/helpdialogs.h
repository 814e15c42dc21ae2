#pragma once
// The help of the library's windows: the dialog base that takes its grid's
// column captions and help from a help table (CDialogWitthHelp), the help
// window with its two pages (CHelpWnd, CHelpShiftF1), the editor of one help
// row (CHelpEditDialog) and the field-display settings (CFiltr). The editor
// and the settings write the user's copy of the help database, and only
// while the library's edit permission is on.

#include <optional>
#include <string>
#include <vector>

#include "dialogs/framework/daodialog.h"
#include "dialogs/framework/editgrid.h"
#include "dialogs/reference/helptables.h"

class QLineEdit;
class QTreeWidget;

class QPlainTextEdit;
class QPushButton;
class QTabWidget;

namespace pelta::dialogs {

class CComboWindow;
class CCoolButton;

// Where a dialog's help comes from: a help database of its window's set and
// the help table in it.
struct HelpSource {
    int database = 0;
    std::string table;
};

class CDialogWitthHelp : public CDaoDialog, public GridPage {
    Q_OBJECT
public:
    static constexpr int kHelpButton = 88;
    static constexpr int kGrid = 90;
    static constexpr int kDropDown = 96;

    CDialogWitthHelp(CDatabaseSet* databases, int templateId, std::optional<HelpSource> help,
                     QWidget* parent);

    // Captions of the columns from the help table (Russu of the field bound
    // to each header cell); the help button is enabled only with a help source.
    virtual void TranslateHeaders();
    // Shows the help window with the current column's help.
    virtual void OnHelpButton();
    bool GetRowHelp(std::string& help, std::string& topic) override;

    void OnGridEnter(CEditGrid& grid, const GridCellInfo& cell) override;
    int OnGridCommit(CEditGrid&, int, const GridCellInfo&) override { return 0; }

    CEditGrid* grid() const { return grid_; }
    CCoolButton* helpButton() const { return helpButton_; }
    CComboWindow* dropDown() const { return combo_; }
    int currentColumn() const { return currentColumn_; }

protected:
    CEditGrid* grid_;
    CCoolButton* helpButton_;
    CComboWindow* combo_;
    std::optional<HelpSource> help_;
    int currentColumn_ = 1;
};

// One page of the help window: a read-only text.
class CHelpShiftF1 : public CAutoCreateDialog {
    Q_OBJECT
public:
    CHelpShiftF1(const QString& text, QWidget* parent);
    QPlainTextEdit* text() const { return text_; }

protected:
    void accept() override {}
    void reject() override;

private:
    QPlainTextEdit* text_;
};

// "Окно Помощи": the tabs "Элемент" and "Объект".
class CHelpWnd : public QDialog {
    Q_OBJECT
public:
    CHelpWnd(const QString& first, const QString& second, QWidget* parent);
    QTabWidget* tabs() const { return tabs_; }
    CHelpShiftF1* page(int index) const { return pages_[index]; }

private:
    QTabWidget* tabs_;
    CHelpShiftF1* pages_[2];
};

// Shows the help window modally with the two texts.
void showHelpWindow(const std::string& first, const std::string& second, QWidget* parent);

// "Редактировать помощь": the help row of one field.
class CHelpEditDialog : public QDialog {
    Q_OBJECT
public:
    CHelpEditDialog(QWidget* parent, std::string english, std::string helpPath, std::string helpTable);
    QLineEdit* edit(int id) const;
    QPlainTextEdit* longHelp() const { return longHelp_; }
    void accept() override;

private:
    std::string helpPath_;
    std::string helpTable_;
    HelpRowText row_;
    QLineEdit* english_;
    QLineEdit* name_;
    QLineEdit* help_;
    QLineEdit* unit_;
    QLineEdit* russu_;
    QPlainTextEdit* longHelp_;
};

// "Список свойств объекта": which fields of a table are shown.
class CFiltr : public QDialog {
    Q_OBJECT
public:
    static constexpr int kList = 103;
    static constexpr int kCheckAll = 372;
    static constexpr int kClearAll = 373;

    CFiltr(QWidget* parent, std::string dataPath, std::string dataTable, std::string helpPath,
           std::string helpTable);
    QTreeWidget* list() const { return list_; }
    const std::vector<FieldDisplayEntry>& entries() const { return entries_; }
    // Opens the help editor of an item's field, then loads the list again.
    void editItem(int row);
    void accept() override;

private:
    void load();

    std::string dataPath_;
    std::string dataTable_;
    std::string helpPath_;
    std::string helpTable_;
    std::vector<FieldDisplayEntry> entries_;
    QTreeWidget* list_;
};

} // namespace pelta::dialogs
