/*
 * Builds a property page from its declaration. The constructor binds table, key field and node
 * flags and, for a main page, ensures the row; OnInitDialog later fills the lists and lays out the
 * grid. A derived page supplies its lists through FillLists. It may still change lists, rows and
 * titles before OnInitDialog reads them, but not the binding, which has been copied by then.
 */
#include "dialogs/pages/declaredpage.h"

#include "dialogs/framework/combowindow.h"
#include "dialogs/framework/databaseset.h"
#include "dialogs/framework/librarystrings.h"
#include "dialogs/framework/strovaapp.h"

namespace pelta::dialogs {

namespace {

constexpr int kColumns = 4;
constexpr const char* kTitleSeparator = " : ";

} // namespace

CDeclaredPage::CDeclaredPage(CDatabaseSet* databases, int& key, PageDeclaration declaration, QWidget* parent)
    : CPageDialog(databases, key, kPageTemplate, parent), declaration_(std::move(declaration)) {
    // The binding comes before EnsureRecord, which depends on the table and key field set here.
    pageDatabase = SchemeDatabase;
    tableName = declaration_.table;
    helpTableName = "Help_" + declaration_.table;
    keyFieldName = declaration_.keyField;
    showFirstNode = declaration_.firstNode;
    twoNodes = declaration_.secondNode;
    showOwner = declaration_.connectionNode;
    // A window that may not edit writes nothing, a new row neither.
    if (declaration_.mainPage)
        EnsureRecord(key);
}

void CDeclaredPage::FillLists(ComboLists&) {}

// Copies the first listCount lists; a list filled beyond that number does not reach the page.
void CDeclaredPage::copyLists(const ComboLists& lists) {
    for (int list = 0; list < declaration_.listCount; ++list)
        combo()->SetList(list, lists.list(list));
}

void CDeclaredPage::OnInitDialog() {
    CPageDialog::OnInitDialog();
    combo()->InitLists(declaration_.listCount);
    ComboLists lists;
    FillLists(lists);
    copyLists(lists);

    // Row 0 is left free, so three declared rows give a grid of 4 with fields on rows 1 to 3. A
    // pipe-sign row takes row 1 and shifts them to 2 to 4 in a grid of 5.
    const int first = declaration_.pipeSignTitle ? 2 : 1;
    const int rows = first + static_cast<int>(declaration_.rows.size());
    grid()->SetupGrid(kColumns, rows, combo(), &strovaApp().gridColours(), 1, nullptr);
    if (declaration_.pipeSignTitle)
        SetPipeSignRow(declaration_.pipeSignCodes, declaration_.pipeSignTexts, 1, declaration_.pipeSignTitle);
    int row = first;
    for (const DeclaredRow& declared : declaration_.rows) {
        if (declared.editor == EditorCombo)
            grid()->AddComboRow(valueColumn(), row, declared.field, declared.codes,
                                declared.texts == kSameList ? declared.codes : declared.texts);
        else
            grid()->AddFieldRow(valueColumn(), row, declared.editor, declared.field, declared.action);
        ++row;
    }
    if (declaration_.windowTitle)
        if (QWidget* window = elementWindow())
            window->setWindowTitle(QString::fromStdString(libraryString(declaration_.windowTitle)));
    SetupHeader();
}

int CDeclaredPage::rowOf(const std::string& field) const {
    return grid()->FindFieldRow(field, valueColumn());
}

void CDeclaredPage::RetitleWindow(int titleString) {
    QWidget* window = elementWindow();
    std::string caption;
    // With no window or no caption the old title stays.
    if (!window || !GetCaption(caption) || caption.empty())
        return;
    window->setWindowTitle(QString::fromStdString(libraryString(titleString) + caption + kTitleSeparator +
                                                  libraryString(StringProperties)));
}

} // namespace pelta::dialogs
