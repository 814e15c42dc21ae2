/*
 * Shows one database row as a grid of parameters and writes accepted edits straight back into that
 * row. initialise() runs OnInitDialog once; after a page has declared its rows, SetupHeader
 * numbers them, fills them through FillGrid and extends the window's title. Values travel from
 * readRow through readCell and the OnFieldLoaded and OnFieldRead hooks into the grid; edits return
 * through OnGridCommit and CommitCell to StoreField or StorePipeSign. Reading and storing share
 * the key kept by SetRecordKey, and the value, name and unit column numbers decide how a cell is
 * treated, so both must be set before the grid is filled.
 */
#include "dialogs/framework/pagedialog.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QResizeEvent>

#include "dialogs/framework/combowindow.h"
#include "dialogs/framework/databaseset.h"
#include "dialogs/framework/exportsession.h"
#include "dialogs/framework/librarystrings.h"
#include "dialogs/framework/showworker.h"
#include "dialogs/framework/strovaapp.h"
#include "dialogs/framework/translateunits.h"
#include "dialogs/reference/referencedata.h"
#include "platform/dao/daoexception.h"
#include "platform/dao/database.h"

namespace pelta::dialogs {

namespace {

QString qs(const std::string& text) {
    return QString::fromStdString(text);
}

// The help table of the pages' row topics, in the units database.
constexpr const char* kRowTopics = "Переченьстрок";
// Doubles as the mark of a finished title: SetupHeader leaves a title alone once it contains this
// text, so a page's base title must not contain it.
constexpr const char* kTitleSeparator = " : ";

// The comparison is exact, so a lower-case or padded code does not count. SetPipeSignRow shows
// kForeignPipeSign for whatever fails here.
bool isPipeSignCode(const std::string& code) {
    return code.empty() || code == " " || code == "П" || code == "О";
}

} // namespace

// Works on UTF-16 units, so the offset from А or а is an index of 0 to 31 into the table. Ё and ё
// lie outside both ranges and pass unchanged, as do digits and Latin letters. "Труба 1" becomes
// "Truba_1"; a capital Я gives "YA", a small one "ya".
std::string transliterateForHelp(const std::string& text) {
    // А..Я in alphabet order; Я is spelt with two letters.
    static const char* const latin[32] = {"A", "B", "W", "G", "D", "E", "G", "Z", "I", "J", "K",
                                          "L", "M", "N", "O", "P", "R", "S", "T", "U", "F", "H",
                                          "C", "C", "C", "C", "Y", "Y", "Y", "E", "U", "YA"};
    QString out;
    for (const QChar c : qs(text)) {
        const char16_t code = c.unicode();
        if (code >= u'А' && code <= u'Я')
            out += QLatin1String(latin[code - u'А']);
        else if (code >= u'а' && code <= u'я')
            out += QLatin1String(latin[code - u'а']).toString().toLower();
        else if (c == QLatin1Char(' '))
            out += QLatin1Char('_');
        else
            out += c;
    }
    return out.toStdString();
}

std::string defaultHelpTopic(const std::string& baseFolder, const std::string& table,
                             const std::string& field) {
    // The cut comes after transliteration, so it counts Latin letters: "Труба 1 участок" becomes
    // "Truba_1_ucastok" and then "Truba_1_". Nothing is put between folder and file name, so
    // baseFolder must bring its own trailing separator.
    const std::string name = qs(transliterateForHelp(table)).left(8).toStdString();
    return baseFolder + "maghelp.chm::" + name + "_" + field + ".htm>Win2";
}

CPageDialog::CPageDialog(CDatabaseSet* databases, int recordNumber, int templateId, QWidget* parent)
    : CDaoDialog(databases, templateId, parent), databases_(databases) {
    // Inside a constructor this virtual call reaches the CPageDialog version, even when a derived
    // page overrides it. Such a page has to set up its own key in its own constructor.
    SetRecordKey(recordNumber);
    helpDatabase = exportSession().helpDatabase;
    databasePath = databases ? databases->databasePath() : getDatabasePath();
    grid_ = new CEditGrid(this);
    grid_->setObjectName(controlName(kGrid));
    grid_->setPage(this);
    combo_ = new CComboWindow(this);
    combo_->setObjectName(controlName(kDropDown));
    combo_->InitLists(1);
    coordinates_ = new QLabel(this);
    coordinates_->setObjectName(controlName(kCoordinatesLabel));
    messages_ = new QListWidget(this);
    messages_->setObjectName(controlName(kMessageList));
    strovaApp().createSharedResources();
    grid_->AttachCombo(combo_);
    grid_->SetColors(strovaApp().gridColours());
    strovaApp().pageCtlColor(*this);
}

// A page without a parent window is its own window(). Null is returned then, so title changes do
// nothing and keyPressEvent cannot send Esc back to the page itself in an endless loop.
QWidget* CPageDialog::elementWindow() const {
    QWidget* top = window();
    return top == this ? nullptr : top;
}

std::string CPageDialog::windowTitleOf() const {
    QWidget* top = elementWindow();
    return top ? top->windowTitle().toStdString() : std::string();
}

void CPageDialog::setWindowTitleOf(const std::string& title) {
    if (QWidget* top = elementWindow())
        top->setWindowTitle(qs(title));
}

void CPageDialog::initialise() {
    if (initialised_)
        return;
    // Set before the call, so an initialise() reached again from within OnInitDialog returns at
    // once instead of declaring the rows twice.
    initialised_ = true;
    OnInitDialog();
}

// The table name is a fallback for a window that has no title yet; a title set by the window or by
// an earlier page stays. tableName must be set before initialise() for this to have effect.
void CPageDialog::OnInitDialog() {
    if (elementWindow() && windowTitleOf().empty())
        setWindowTitleOf(tableName);
}

// Zero stands for column 1 in each argument, because column 0 holds the row numbers. Call this
// before SetupHeader, which places headers and values by these numbers.
void CPageDialog::SetGridColumns(int value, int name, int unit) {
    valueColumn_ = value == 0 ? 1 : value;
    nameColumn_ = name == 0 ? 1 : name;
    unitColumn_ = unit == 0 ? 1 : unit;
}

// Keeps the number and its text in step: StorePipeSign binds the number, while the other reads and
// stores pass the text. setRecordText changes the text alone.
void CPageDialog::SetRecordKey(int number) {
    recordNumber_ = number;
    recordText_ = std::to_string(number);
}

bool CPageDialog::SelectFieldInfo(int& typeCode, int& size, std::string& value, std::string& rule,
                                  const std::string& field) {
    return CDaoWork::SelectFieldInfo(typeCode, size, value, rule, pageDatabase, tableName, field,
                                     keyFieldName, recordText_);
}

// An empty field name marks a row that belongs to no database field; it is refused before the
// database is touched.
bool CPageDialog::StoreField(const std::string& value, const std::string& field) {
    if (field.empty())
        return false;
    return UpdateFieldByKey(value, pageDatabase, tableName, field, keyFieldName, recordText_);
}

bool CPageDialog::StorePipeSign(const std::string& code) {
    // One statement: both signs change or neither; a row that is not there stores nothing.
    CloseRecordset();
    if (!SelectDatabase(pageDatabase))
        return false;
    bool stored = false;
    try {
        // Builds UPDATE table SET pr1 = code, pr2 = code WHERE key = number, with the two sign
        // fields' names taken from the library strings.
        dao::SqlText update("UPDATE ");
        update.table(tableName)
            .sql(" SET ")
            .field(libraryString(StringPr1))
            .sql(" = ")
            .value(dao::Variant(code))
            .sql(", ")
            .field(libraryString(StringPr2))
            .sql(" = ")
            .value(dao::Variant(code))
            .sql(" WHERE ")
            .field(keyFieldName)
            .sql(" = ")
            .value(dao::Variant(recordNumber_));
        // An update that matches no row counts as a failure, so CommitCell then leaves the cell
        // and the title as they were.
        stored = database()->execute(update) > 0;
    } catch (const dao::DaoException& e) {
        showLibraryMessage(e.description());
    }
    // The exception is caught above, so a refused statement also comes through here and the
    // database selected at the start is given back.
    ReleaseDatabase();
    return stored;
}

bool CPageDialog::ReadTextField(std::string& value, const std::string& field) {
    return SelectFieldByKey(value, pageDatabase, tableName, field, keyFieldName, recordText_);
}

// The store comes first, so after a refusal the grid still shows what the record holds.
bool CPageDialog::SetField(const std::string& value, const std::string& field, int column) {
    if (!StoreField(value, field))
        return false;
    grid_->SetTextByName(field, column, value);
    return true;
}

bool CPageDialog::FindOrCreateRecord(int& number) {
    // Works on a copy of the key: when false comes back, neither `number` nor the page's own key
    // has changed.
    int row = recordNumber_;
    if (!FindOrInsertRow(pageDatabase, tableName, keyFieldName, row))
        return false;
    number = row;
    SetRecordKey(row);
    return true;
}

void CPageDialog::OnFieldLoaded(const std::string&, const std::string&) {}

// Runs after OnFieldLoaded, which gets the value as read and cannot change it. What this hook
// leaves in `value` is what goes on to the grid.
void CPageDialog::OnFieldRead(const std::string&, std::string&) {}

// Returning false makes CommitCell stop before anything is stored.
bool CPageDialog::OnFieldEdited(const GridCellInfo&) {
    return true;
}

void CPageDialog::OnPageHook(int) {}

// Reads one field and spreads the result over the cell: value kind, text, and the rule as the
// stored value. A cell without a field name, or whose field cannot be read, is left untouched.
void CPageDialog::readCell(int column, int row) {
    const std::string field = grid_->GetCellFieldName(column, row);
    if (field.empty())
        return;
    int typeCode = 0;
    int size = 0;
    std::string value;
    std::string rule;
    if (!SelectFieldInfo(typeCode, size, value, rule, field))
        return;
    grid_->SetCellValueKinds(column, row, typeCode, size);
    OnFieldLoaded(field, value);
    OnFieldRead(field, value);
    const int kind = grid_->GetCellEditor(column, row);
    // Empty and "0" give the unchecked picture, anything else, such as "1" or "-1", the checked
    // one. The text is then cleared so that it is not drawn beside the picture.
    if (kind == EditorChecked || kind == EditorUnchecked) {
        // A check cell shows its value as its picture.
        grid_->SetCellEditor(column, row, value.empty() || value == "0" ? EditorUnchecked : EditorChecked);
        value.clear();
    }
    grid_->ShowLookupText(column, row, value);
    grid_->SetCell(column, row, value, 0);
    // The rule of the value cell is also put on the row's name and unit cells, so all three carry
    // the same one. Cells of further columns keep their own.
    if (column == valueColumn_) {
        for (const int c : {valueColumn_, nameColumn_, unitColumn_})
            grid_->SetCellStoredValue(c, row, rule);
    } else {
        grid_->SetCellStoredValue(column, row, rule);
    }
}

// The field name in the value column decides about the whole row: without it the further columns
// are not read either.
void CPageDialog::readRow(int row, bool withHelp) {
    const std::string field = grid_->GetCellFieldName(valueColumn_, row);
    if (field.empty())
        return;
    readCell(valueColumn_, row);
    if (withHelp) {
        std::string help;
        std::string unit;
        if (findHelpUnit(helpTableName, field, help, unit)) {
            if (!help.empty())
                grid_->SetCell(nameColumn_, row, help, 0);
            if (!unit.empty())
                grid_->SetCell(unitColumn_, row, unit, 0);
            // Filled after readCell because text and value kind are taken from the cell it has
            // just written. The unit goes in even when it is empty and the unit cell was left
            // alone.
            UnitValueRecord extra;
            extra.value = grid_->GetCellText(row, valueColumn_);
            extra.unit = unit;
            extra.factor = 1.0;
            extra.valueType = grid_->GetCellValueKind(valueColumn_, row);
            grid_->SetCellExtra(valueColumn_, row, extra);
        }
    }
    // Column 0 takes part as well; readCell skips it unless a page has given that cell a field
    // name.
    for (int c = 0; c < grid_->columnCount(); ++c)
        if (c != valueColumn_ && c != nameColumn_ && c != unitColumn_)
            readCell(c, row);
}

// Two columns are required beyond the value column's index: with the default value column 2 the
// grid needs at least 4 columns, 0 to 3, so that unit column 3 exists. Otherwise nothing is read.
// Row 0 is the header, so data starts at 1.
void CPageDialog::FillGrid() {
    if (valueColumn_ < 1 || grid_->columnCount() < valueColumn_ + 2)
        return;
    for (int row = 1; row < grid_->Rows(); ++row)
        readRow(row, true);
}

bool CPageDialog::EnsureRecord(int& number) {
    // The edit check stands first, so a read-only window never reaches the insert.
    return exportSession().isEdit != 0 && FindOrCreateRecord(number);
}

// Reads the values again without the help lookup, so captions and units already in the grid stay.
void CPageDialog::ReloadValues() {
    if (valueColumn_ < 1 || grid_->columnCount() < valueColumn_ + 2)
        return;
    for (int row = 1; row < grid_->Rows(); ++row)
        readRow(row, false);
}

void CPageDialog::SetPipeSignRow(int codeList, int textList, int row, int titleResource) {
    // Kept for CommitCell: a code list number of 0 or more tells it that this page has a pipe-sign
    // row, and the title resource lets it rebuild the title after an edit.
    pipeCodes_ = codeList;
    pipeTexts_ = textList;
    pipeTitle_ = titleResource;
    ComboLists lists;
    fillCommonSupplyReturnCombo(codeList, textList, &lists);
    for (const int list : {codeList, textList})
        combo_->SetList(list, lists.list(list));
    grid_->AddComboRow(valueColumn_, row, {}, codeList, textList);
    grid_->SetCell(nameColumn_, row, kPipeSignCaption, 0);
    std::string pr1;
    std::string pr2;
    ReadTextField(pr1, libraryString(StringPr1));
    ReadTextField(pr2, libraryString(StringPr2));
    // A stored blank reads back empty: both mean the common pipe.
    std::string code = isPipeSignCode(pr1) ? (pr1.empty() ? std::string(" ") : pr1) : kForeignPipeSign;
    // Swaps the code in place for its display text. An empty pr1 is looked up as " ", a pr1 that
    // is no pipe sign as kForeignPipeSign.
    combo_->MapListValue(textList, codeList, code);
    grid_->SetCell(valueColumn_, row, code, 0);
}

// An element with two nodes reads the fields numbered 1, a single node the plain ones. When a read
// fails the arguments may be partly filled, so use them only after true.
bool CPageDialog::GetNode1Key(std::string& kod, std::string& uzel, std::string& pr) {
    const bool two = twoNodes;
    if (!ReadTextField(kod, libraryString(two ? StringKod1 : StringKod)) ||
        !ReadTextField(uzel, libraryString(two ? StringUzel1 : StringUzel)))
        return false;
    // The blank replaces the read of the sign altogether. This applies to the first node;
    // GetNode2Key reads its sign regardless.
    if (noPipeSign) {
        pr = " ";
        return true;
    }
    return ReadTextField(pr, libraryString(two ? StringPr1 : StringPr));
}

bool CPageDialog::GetNode2Key(std::string& kod, std::string& uzel, std::string& pr) {
    return ReadTextField(kod, libraryString(StringKod2)) && ReadTextField(uzel, libraryString(StringUzel2)) &&
           ReadTextField(pr, libraryString(StringPr2));
}

bool CPageDialog::GetOwnerKey(std::string& kod, std::string& uzel, std::string& pr) {
    return ReadTextField(kod, libraryString(StringKodOwner)) &&
           ReadTextField(uzel, libraryString(StringUzelOwner)) &&
           ReadTextField(pr, libraryString(StringPrOwner));
}

// Joins the parts the flags ask for. With both nodes shown and the keys 1 5 П and 1 6 П the text
// is " ( 1 5 П -- 1 6 П ) ". The brackets depend on the flags alone, so they appear even when a
// key cannot be read.
bool CPageDialog::GetCaption(std::string& text) {
    text.clear();
    std::string network;
    std::string trunk;
    std::string kod, uzel, pr;
    if (showFirstNode || twoNodes)
        text += " ( ";
    if (showFirstNode && GetNode1Key(kod, uzel, pr)) {
        text += kod + " " + uzel + " " + pr + " ";
        network = getDistributionNetworkName(kod);
        trunk = getTrunkLineName(kod);
    }
    if (showFirstNode && twoNodes)
        text += "-- ";
    if (twoNodes && GetNode2Key(kod, uzel, pr))
        text += kod + " " + uzel + " " + pr + " ";
    if (showFirstNode || twoNodes)
        text += ") ";
    // An owner with an empty uzel counts as no owner and adds nothing.
    if (showOwner && GetOwnerKey(kod, uzel, pr) && !uzel.empty())
        text += "[" + libraryString(StringJoinNode) + " - " + kod + " " + uzel + " " + pr + " ]";
    // Both names come from the first node's kod, so neither appears unless showFirstNode is set. A
    // distribution network takes precedence over a trunk line.
    if (!network.empty())
        text += " Распредсеть " + network;
    else if (!trunk.empty())
        text += " Магистраль " + trunk;
    return true;
}

void CPageDialog::SetupHeader() {
    for (int row = 1; row < grid_->Rows(); ++row)
        grid_->SetCell(0, row, std::to_string(row), 0);
    const std::pair<int, int> headers[] = {{0, StringNumberHeader},
                                           {nameColumn_, StringNameHeader},
                                           {valueColumn_, StringValueHeader},
                                           {unitColumn_, StringUnitHeader}};
    for (const auto& [column, id] : headers) {
        if (column >= grid_->columnCount())
            continue;
        // A header text the page has set itself is kept; only empty headers get the library's
        // wording.
        const QTableWidgetItem* header = grid_->horizontalHeaderItem(column);
        if (!header || header->text().isEmpty())
            grid_->SetColumnHeader(column, libraryString(id));
    }
    // Values, captions and units must be in place before the columns are fitted to their contents.
    FillGrid();
    grid_->AutoFitColumns();

    std::string caption;
    const std::string title = windowTitleOf();
    // The pages of a window share its title. The separator shows that a caption has been added
    // already, so a second page or a second call does not append another.
    if (GetCaption(caption) && !caption.empty() && title.find(kTitleSeparator) == std::string::npos) {
        // Only the last suffix is dropped: "net.v2.mdb" gives "net.v2".
        const std::string schemeName = QFileInfo(qs(databasePath)).completeBaseName().toStdString();
        setWindowTitleOf(title + caption + kTitleSeparator + schemeName + kTitleSeparator +
                         libraryString(StringProperties));
    }
}

// Number, name and unit cells have no help of their own, so they lead to the value cell of the
// row. Qt's -1 for no current column ends up there too.
int CPageDialog::helpColumn() const {
    const int column = grid_->currentColumn();
    if (column <= 0 || column == nameColumn_ || column == unitColumn_)
        return valueColumn_;
    return column;
}

std::string CPageDialog::currentField() const {
    // Qt counts data rows from 0 and gives -1 for none, whereas the grid's own methods count the
    // header as row 0. Qt row 4 is therefore row 5 here, and no row becomes 0.
    const int row = grid_->currentRow() + 1;
    if (row < 1)
        return {};
    return grid_->GetCellFieldName(helpColumn(), row);
}

// The topic is looked up by table and the text by field, independently: `topic` may be filled even
// when false reports that there is no text.
bool CPageDialog::GetRowHelp(std::string& help, std::string& topic) {
    const std::string field = currentField();
    std::string text;
    if (SelectFieldByText(text, UnitsDatabase, kRowTopics, "help", "stroka", tableName))
        topic = text;
    if (field.empty() ||
        !SelectFieldByText(text, helpDatabase, helpTableName, "HelpShiftF1", "English", field))
        return false;
    help = text;
    return true;
}

// Returns 1 only when StoreField has accepted the text. The pipe-sign row returns 0 even after a
// successful store, because it has already put the sign's text into the cell in place of the code.
int CPageDialog::CommitCell(const GridCellInfo& cell) {
    // A window opened read-only stores nothing.
    if (exportSession().isEdit == 0)
        return 0;
    // Names and units are descriptions, not data of the record. The test also keeps OnFieldEdited
    // from being asked about them.
    if (cell.column == nameColumn_ || cell.column == unitColumn_ || !OnFieldEdited(cell))
        return 0;
    // An empty field name is taken for the pipe-sign row only if SetPipeSignRow has run; on other
    // pages StoreField refuses it.
    if (!cell.fieldName.empty() || pipeCodes_ < 0)
        return StoreField(cell.text, cell.fieldName) ? 1 : 0;
    // The pipe-sign row: the code goes into both pipe signs.
    if (!StorePipeSign(cell.text))
        return 0;
    std::string shown = cell.text;
    combo_->MapListValue(pipeTexts_, pipeCodes_, shown);
    grid_->SetCellText(cell.row, cell.column, shown);
    std::string caption;
    // The sign is part of the key caption, so the title must follow it. It is built afresh from
    // the title resource, as appending to the present title would leave the old sign in it.
    if (GetCaption(caption) && !caption.empty())
        setWindowTitleOf(libraryString(pipeTitle_) + caption + kTitleSeparator +
                         libraryString(StringProperties));
    return 0;
}

void CPageDialog::ShowCellCoordinates(const GridCellInfo& cell) {
    messages_->clear();
    messages_->addItem(qs(cell.fieldName));
    messages_->addItem(
        QStringLiteral("Координаты параметра : колонка = %1 , Строка = %2").arg(cell.column).arg(cell.row));
}

// A non-empty Stand_Razmer fixes the unit and ends the search; when that field is empty or cannot
// be read, Velichina decides.
std::string CPageDialog::unitQuantity() {
    const std::string field = grid_->GetCellFieldName(valueColumn_, grid_->currentRow() + 1);
    if (field.empty())
        return {};
    std::string fixed;
    if (SelectFieldByText(fixed, helpDatabase, helpTableName, "Stand_Razmer", "English", field) &&
        !fixed.empty())
        return {};
    std::string quantity;
    if (!SelectFieldByText(quantity, helpDatabase, helpTableName, "Velichina", "English", field))
        return {};
    return quantity;
}

bool CPageDialog::CanChangeUnits() {
    return exportSession().isEdit != 0 && !unitQuantity().empty();
}

bool CPageDialog::ChangeUnits() {
    if (!CanChangeUnits())
        return false;
    const int row = grid_->currentRow() + 1;
    const std::string field = grid_->GetCellFieldName(valueColumn_, row);
    CTranslateUnits units(databases_, unitQuantity(), grid_->GetCellText(row, valueColumn_),
                          grid_->GetCellValueKind(valueColumn_, row), this);
    if (units.exec() != QDialog::Accepted)
        return false;
    // Stored before it is shown, so a refusal leaves the old text in the grid. Only the value cell
    // is rewritten; the unit cell is not touched here.
    if (!StoreField(units.valueText(), field))
        return false;
    grid_->SetCellText(row, valueColumn_, units.valueText());
    return true;
}

int CPageDialog::OnGridCommit(CEditGrid&, int, const GridCellInfo& cell) {
    return CommitCell(cell);
}

void CPageDialog::OnGridEnter(CEditGrid&, const GridCellInfo& cell) {
    ShowCellCoordinates(cell);
}

void CPageDialog::OnGridOpen(CEditGrid&, const GridCellInfo&) {}

int CPageDialog::OnGridCanUnits(CEditGrid&) {
    return CanChangeUnits() ? 1 : 0;
}

void CPageDialog::OnGridUnits(CEditGrid&) {
    ChangeUnits();
}

void CPageDialog::OnGridAction(CEditGrid&, int kind, int actionCode) {
    // The answer of OnCellAction is not passed on, so a page has to do all its work inside that
    // method.
    if (kind == EditorAction)
        OnCellAction(kCellActionCode, actionCode);
    else if (kind == EditorOpcItem)
        showLibraryMessage("!");
}

void CPageDialog::OnGridAltAction(CEditGrid&, int kind, int) {
    if (kind == EditorOpcItem)
        showLibraryMessage("!");
}

int CPageDialog::OnCellAction(int, int) {
    return 0;
}

void CPageDialog::resizeEvent(QResizeEvent* event) {
    CDaoDialog::resizeEvent(event);
    const int cx = event->size().width();
    const int cy = event->size().height();
    // A page of 400 by 300 gets a grid of 386 by 263 that ends at y 270; the label and the message
    // list start at y 277, leaving a gap of 7 like the side margins.
    grid_->setGeometry(7, 7, cx - 14, cy - 37);
    coordinates_->setGeometry(7, cy - 23, 60, 30);
    messages_->setGeometry(67, cy - 23, cx - 74, 25);
}

void CPageDialog::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        event->accept(); // Enter does not end a page
        return;
    case Qt::Key_Escape:
        if (QWidget* top = elementWindow()) {
            // The page is embedded, so Esc is meant for the window around it. sendEvent delivers
            // at once and does not take ownership, which is why an event on the stack will do.
            QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
            QCoreApplication::sendEvent(top, &escape);
        }
        event->accept();
        return;
    default:
        CDaoDialog::keyPressEvent(event);
    }
}

} // namespace pelta::dialogs
