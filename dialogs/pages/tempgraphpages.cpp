/*
 * Shows water temperature schedules as tables and charts, and copies, saves and prints them. One
 * base class does the table export and another the chart drawing; the pages add where their data
 * come from. The computed pages read the records of the window CTempGraph, which runs the schedule
 * first and creates its pages after that. The stored pages go through loadStoredGraph to the
 * database; an edit in their table is written back with an UPDATE, after which the owning window
 * is told to refresh.
 */
#include "dialogs/pages/tempgraphpages.h"

#include <QApplication>
#include <QBuffer>
#include <QCheckBox>
#include <QClipboard>
#include <QDesktopServices>
#include <QFile>
#include <QFileDialog>
#include <QGroupBox>
#include <QHeaderView>
#include <QImage>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QSvgGenerator>
#include <QUrl>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>

#include "dbaccess/twips.h"
#include "dialogs/consumers/tempschedulerun.h"
#include "dialogs/framework/combowindow.h"
#include "dialogs/framework/databaseset.h"
#include "dialogs/framework/exportsession.h"
#include "dialogs/framework/pickers.h"
#include "dialogs/framework/showworker.h"
#include "dialogs/framework/strovaapp.h"
#include "dialogs/framework/valuetexts.h"
#include "platform/dao/recordset.h"
#include "platform/fs/tempfolder.h"
#include "platform/text/numtext.h"

namespace pelta::dialogs {

using consumers::ScheduleKind;
using consumers::TempScheduleRecord;

namespace {

constexpr const char* kGraphTable = "TG_Развернутый температурный график";
constexpr const char* kNormTable = "TN_График нормативных температур";
constexpr const char* kSourceTable = "Источник тепла";
constexpr const char* kNoClipboard = "Невозможно открыть буфер обмена";
constexpr const char* kNoCopy = "Невозможно скопировать данные в буфер обмена";
constexpr int kTitleHeightTwips = 1600;
constexpr int kColumnTwips = 1600;
constexpr int kColumn1Twips = 1650;

// One hook serves the whole program. While it is empty, chooseColumns opens the real dialog; a
// function set here answers in its place.
ColumnChooser& columnChooser() {
    static ColumnChooser chooser;
    return chooser;
}

// The same arrangement for opening the printed table: an empty hook means the desktop's own
// program is used.
DocumentOpener& documentOpener() {
    static DocumentOpener opener;
    return opener;
}

// The private folder of the printed tables, kept for the session.
const std::filesystem::path& printFolder() {
    // Created at the first print. If the constructor throws, the static counts as not initialised
    // and the next call tries again; PrintToFile catches the exception.
    static fs::TempFolder folder("pelta-tables");
    return folder.path();
}

QString qs(const std::string& text) {
    return QString::fromStdString(text);
}

std::string escapeHtml(const std::string& text) {
    return QString::fromStdString(text).toHtmlEscaped().toStdString();
}

// Titles of the result columns of the stored graph by kind code, with their fields.
struct StoredColumn {
    const char* field;
    int titleKind;  // the kind whose title list names it
    int titleIndex; // its index there
};

// Gives the columns of the stored table for a kind code, in display order. Column 0 is tn in each
// list, which Reload and fieldOfColumn rely on. An entry such as {"tg", 1, 5} takes its title from
// place 5 of the list of kind 1.
std::vector<StoredColumn> storedColumns(const std::string& tip) {
    // Titles: heating 0 outdoor, 1 relative, 2 supply, 3 return, 4 mixing, 5 wind, 6 indoor; raised 5 hot
    // water.
    if (tip == "О")
        return {{"tn", 0, 0}, {"Q_otn", 0, 1}, {"t1", 0, 2},  {"t2", 0, 3},
                {"t3", 0, 4}, {"tv", 0, 5},    {"t_bn", 0, 6}};
    if (tip == "П")
        return {{"tn", 0, 0}, {"t1", 0, 2}, {"t2", 0, 3}, {"tv", 0, 5}, {"t_bn", 0, 6}, {"tg", 1, 5}};
    // Also the answer for an empty or unknown code, so the table has columns even when the kind
    // could not be read.
    return {{"tn", 0, 0}, {"t1", 0, 2}, {"t2", 0, 3}, {"t3", 0, 4}, {"tv", 0, 5}};
}

// Picks the member by field name, and a name not listed above ends at tg. The outdoor temperature
// tn is the key beside the row and not part of it, so callers must handle column 0 themselves.
double storedValue(const StoredGraphRow& row, const std::string& field) {
    if (field == "Q_otn")
        return row.Q_otn;
    if (field == "t1")
        return row.t1;
    if (field == "t2")
        return row.t2;
    if (field == "t3")
        return row.t3;
    if (field == "tv")
        return row.tv;
    if (field == "t_bn")
        return row.t_bn;
    return row.tg;
}

// A null is read as 0, so later code cannot tell an unset temperature from a real zero.
double readDouble(const dao::Recordset& rs, int index) {
    const dao::Variant& v = rs.value(index);
    return v.isNullish() ? 0.0 : v.toDouble();
}

QFont chartFont() {
    // The static makes the substitution happen once, however often a chart is painted.
    static const bool substituted = [] {
        QFont::insertSubstitution(QStringLiteral("Times New Roman"), QStringLiteral("Liberation Serif"));
        return true;
    }();
    (void)substituted;
    QFont font(QStringLiteral("Times New Roman"));
    // Set in pixels, not points, because the labels are placed at fixed pixel positions. On a
    // printer the painter's scale enlarges text and positions together.
    font.setPixelSize(14);
    font.setWeight(QFont::Normal);
    font.setStyleHint(QFont::Serif, QFont::PreferQuality);
    return font;
}

// Here x and y are the top left corner of the text, not its baseline.
void drawTextAt(QPainter& painter, int x, int y, const QString& text) {
    painter.drawText(QRect(x, y, 400, 18), Qt::AlignLeft | Qt::AlignTop, text);
}

void copyMenu(QWidget* owner, QPushButton* button,
              const std::vector<std::pair<QString, std::function<void()>>>& items) {
    // The menu lives on the stack. exec returns after the choice, and the chosen action has run by
    // then, so the captured callbacks need not outlive the call.
    QMenu menu(owner);
    for (const auto& [caption, action] : items)
        menu.addAction(caption, owner, action);
    menu.exec(button->mapToGlobal(QPoint(button->width(), 0)));
}

} // namespace

void setColumnChooser(ColumnChooser chooser) {
    columnChooser() = std::move(chooser);
}

void setDocumentOpener(DocumentOpener opener) {
    documentOpener() = std::move(opener);
}

// --- CTempGraphDialog --------------------------------------------------------------------

CTempGraphDialog::CTempGraphDialog(int templateId, QWidget* parent) : CAutoCreateDialog(templateId, parent) {
    // Removes the window type a dialog has by default, so that the dialog can sit as a page inside
    // another window.
    setWindowFlags(Qt::Widget);
    resize(811, 310);
    grid_ = new CEditGrid(this);
    grid_->setPage(this);
    combo_ = new CComboWindow(this);
    button_ = new QPushButton(QStringLiteral("Копировать >>>"), this);
    button_->setObjectName(QStringLiteral("button180"));
    button_->resize(106, 23);
    connect(button_, &QPushButton::clicked, this, [this] { showCopyMenu(); });
}

// The lookup takes a pointer that is not const, hence the cast. The window found supplies the
// title line of the exports.
QWidget* CTempGraphDialog::GetOwnerWindow() const {
    return findOwnerWindow<CMainPageDialog>(const_cast<CTempGraphDialog*>(this));
}

void CTempGraphDialog::resizeEvent(QResizeEvent* event) {
    CAutoCreateDialog::resizeEvent(event);
    const int cx = width();
    const int cy = height();
    // Keeps a margin of 7 pixels around the grid and 30 below it for the button. At 811 by 310 the
    // grid is 797 by 273 and the button stands at 698, 285. The lower bound of 0 covers a page
    // smaller than its margins.
    grid_->setGeometry(7, 7, std::max(cx - 14, 0), std::max(cy - 37, 0));
    button_->move(cx - button_->width() - 7, cy - 25);
}

void CTempGraphDialog::showCopyMenu() {
    copyMenu(this, button_,
             {{QStringLiteral("В буфер обмена"), [this] { OnCopyToClipboard(); }},
              {QStringLiteral("В файл..."), [this] { OnSaveToFile(); }},
              {QStringLiteral("На принтер через проводник"), [this] { OnPrint(); }}});
}

// Returns 0 when the column choice is cancelled. The text already holds the title line by then, so
// a caller must test the result and not the text.
int CTempGraphDialog::WriteSpreadsheetText(std::string& text) {
    text = titleLine();
    std::vector<int> columns;
    if (!chooseColumns(columns, true))
        return 0;
    writeRows(text, columns);
    return 1;
}

int CTempGraphDialog::WriteHtml(std::string& text) {
    text = "<html>\r<head> <meta charset=\"utf-8\"> " + titleLine() +
           "</head> <body><table width=\"75%\" border=\"1\">";
    std::vector<int> columns;
    if (!chooseColumns(columns, true))
        return 0;
    writeHtmlRows(text, columns);
    return 1;
}

std::string CTempGraphDialog::titleLine() const {
    const QWidget* owner = GetOwnerWindow();
    return owner ? owner->windowTitle().toStdString() + ".\r" : std::string();
}

// Offers the grid's columns as pairs of title and index and takes back what the chooser leaves in
// the list. Without asking, the result is each column in grid order. On cancel, columns is empty
// and the result false.
bool CTempGraphDialog::chooseColumns(std::vector<int>& columns, bool ask) {
    columns.clear();
    ColumnList list;
    for (int c = 0; c < grid_->columnCount(); ++c) {
        list.texts.push_back(grid_->GetCellText(0, c));
        list.data.push_back(c);
    }
    if (ask) {
        bool chosen;
        if (columnChooser()) {
            chosen = columnChooser()(list, this);
        } else {
            CColumnChoose dialog(&list, this);
            chosen = dialog.exec() == QDialog::Accepted;
        }
        if (!chosen)
            return false;
    }
    columns = list.data;
    return true;
}

// Starts at grid row 0, so the titles form the first line. Cells are parted by tabs and lines end
// in a carriage return and line feed; columns 0 and 2 give "a", a tab, "c" and the line end.
void CTempGraphDialog::writeRows(std::string& text, const std::vector<int>& columns) const {
    for (int row = 0; row < grid_->Rows(); ++row)
        for (std::size_t i = 0; i < columns.size(); ++i) {
            text += grid_->GetCellText(row, columns[i]);
            text += i + 1 < columns.size() ? "\t" : "\r\n";
        }
}

void CTempGraphDialog::writeHtmlRows(std::string& text, const std::vector<int>& columns) const {
    for (int row = 0; row < grid_->Rows(); ++row) {
        text += "<tr>";
        // Cell texts are escaped, since a "<" or "&" in a title would otherwise be read as markup.
        for (int column : columns)
            text += "<td>" + escapeHtml(grid_->GetCellText(row, column)) + "</td>";
        text += "</tr>";
    }
}

void CTempGraphDialog::OnCopyToClipboard() {
    QClipboard* clipboard = QApplication::clipboard();
    if (!clipboard) {
        showLibraryMessage(kNoClipboard);
        return;
    }
    std::string text;
    // A cancelled column choice copies nothing.
    if (WriteSpreadsheetText(text) == 0)
        return;
    // Allocated without an owner because the clipboard takes ownership in setMimeData.
    auto* data = new QMimeData;
    data->setText(qs(text));
    clipboard->setMimeData(data);
    // setMimeData reports no result, so the text is read back to find out whether the copy took
    // place.
    if (clipboard->text() != qs(text))
        showLibraryMessage(kNoCopy);
}

// The file's suffix outweighs the chosen filter: "table.htm" is written as HTML even with filter
// 0, and "table.xls" as tabbed text even with filter 1. With another suffix or none, filter 1
// means HTML.
bool CTempGraphDialog::SaveToFile(const QString& path, int filterIndex) {
    const QString suffix = QFileInfo(path).suffix().toLower();
    bool html = filterIndex == 1;
    if (suffix == QStringLiteral("xls"))
        html = false;
    else if (suffix == QStringLiteral("htm") || suffix == QStringLiteral("html"))
        html = true;
    std::string text;
    // The content is made before the file is opened. Opening truncates, so a cancelled column
    // choice would otherwise destroy an existing file.
    if ((html ? WriteHtml(text) : WriteSpreadsheetText(text)) == 0)
        return false;
    QFile file(path);
    // A write can succeed into the buffer and fail later on the disk. The flush brings that
    // failure out here, and the incomplete file is removed.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        file.write(text.data(), static_cast<qint64>(text.size())) != static_cast<qint64>(text.size()) ||
        !file.flush()) {
        file.close();
        file.remove();
        showLibraryMessage("Не удалось записать файл " + path.toStdString());
        return false;
    }
    return true;
}

void CTempGraphDialog::OnSaveToFile() {
    const QString xls = QStringLiteral("Файлы таблиц (*.xls)");
    QString selected;
    const QString path =
        QFileDialog::getSaveFileName(this, QString(), QStringLiteral("table"),
                                     xls + QStringLiteral(";;Гипертекстовые файлы (*.htm)"), &selected);
    if (!path.isEmpty())
        SaveToFile(path, selected == xls ? 0 : 1);
}

// Writes the table as HTML and has another program open it for printing. The result is the file's
// path, or an empty string after a cancelled choice or a failure. The name is fixed, so each print
// overwrites the one before.
QString CTempGraphDialog::PrintToFile() {
    std::string text;
    if (WriteHtml(text) == 0)
        return {};
    std::filesystem::path path;
    try {
        path = printFolder() / "Temp.htm";
    } catch (const std::exception& e) {
        showLibraryMessage(e.what());
        return {};
    }
    const QString name = QString::fromStdString(path.string());
    QFile file(name);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        file.write(text.data(), static_cast<qint64>(text.size())) != static_cast<qint64>(text.size()))
        return {};
    // Closed before the opener runs, so that the other program finds the complete content on disk.
    file.close();
    if (documentOpener())
        documentOpener()(name);
    else
        QDesktopServices::openUrl(QUrl::fromLocalFile(name));
    return name;
}

void CTempGraphDialog::OnPrint() {
    PrintToFile();
}

int CTempGraphDialog::OnGridCommit(CEditGrid&, int, const GridCellInfo& cell) {
    return OnCellEdited(cell.column, cell.row, cell.text);
}

// The default takes no edit, which is what the page of input data uses. Overrides return 1 for an
// accepted value.
int CTempGraphDialog::OnCellEdited(int, int, const std::string&) {
    return 0;
}

// The row count includes the title row, so callers pass their data rows plus one. There may be
// fewer titles than columns. Column 1 gets its own width, so a table needs at least two columns.
void CTempGraphDialog::setupTable(int columns, int rows, const std::vector<std::string_view>& titles) {
    grid_->SetupGrid(columns, rows, combo_, &strovaApp().gridColours(), 2, nullptr);
    // The long titles wrap in a title row 1600 twips high.
    grid_->horizontalHeader()->setDefaultAlignment(Qt::Alignment(Qt::AlignCenter | Qt::TextWordWrap));
    grid_->horizontalHeader()->setFixedHeight(dbaccess::twipsToPixels(kTitleHeightTwips, logicalDpiY()));
    for (int c = 0; c < columns && c < static_cast<int>(titles.size()); ++c) {
        grid_->SetColumnHeader(c, std::string(titles[static_cast<std::size_t>(c)]));
        if (QTableWidgetItem* title = grid_->horizontalHeaderItem(c))
            title->setTextAlignment(Qt::AlignCenter | Qt::TextWordWrap);
    }
    for (int c = 0; c < columns; ++c)
        grid_->SetColWidth(c, kColumnTwips);
    grid_->SetColWidth(1, kColumn1Twips);
}

// --- CMain_TempGraph ---------------------------------------------------------------------

CMain_TempGraph::CMain_TempGraph(QWidget* parent) : CTempGraphDialog(270, parent) {
    setObjectName(QStringLiteral("CMain_TempGraph"));
}

void CMain_TempGraph::OnInitDialog() {
    auto* owner = findOwnerWindow<CTempGraph>(this);
    // The flag is set after the owner has been found, so a call made before the page has its
    // window does nothing and a later one can still fill the table. Once filled, the table is not
    // filled again and edits are kept.
    if (initialised_ || !owner || !owner->current())
        return;
    initialised_ = true;
    TempScheduleRecord& record = *owner->current();
    setupTable(record.columnCount, record.resultRowCount() + 1, consumers::scheduleColumnTitles(record.kind));
    FillCells(record);
}

void CMain_TempGraph::FillCells(TempScheduleRecord& record) {
    const auto columns = record.columns();
    const int rows = record.resultRowCount();
    for (int j = 0; j < static_cast<int>(columns.size()); ++j) {
        // In a heating schedule the first two columns show two decimals; the other columns, and
        // the other kinds throughout, show one.
        const int places = record.kind == ScheduleKind::Heating && j < 2 ? 2 : 1;
        // Bounded by the row count and by the column's own length, because a column may be shorter
        // than the table. Value i goes to grid row i + 1, below the title.
        for (int i = 0; i < rows && i < static_cast<int>(columns[j].size()); ++i) {
            grid()->SetCellValueKinds(j, i + 1, 5, 20);
            grid()->SetCellEditor(j, i + 1, EditorNumber);
            grid()->SetCell(j, i + 1, roundToText(columns[j][i], places), 0);
        }
    }
}

int CMain_TempGraph::OnCellEdited(int column, int row, const std::string& text) {
    auto* owner = findOwnerWindow<CTempGraph>(this);
    if (!owner || !owner->current())
        return 0;
    auto columns = owner->current()->columns();
    // Row 0 is the title row, so grid row 1 stands for element 0. An edit outside the schedule's
    // columns or rows is refused.
    if (column < 0 || column >= static_cast<int>(columns.size()) || row < 1 ||
        row > static_cast<int>(columns[static_cast<std::size_t>(column)].size()))
        return 0;
    columns[static_cast<std::size_t>(column)][static_cast<std::size_t>(row - 1)] = std::atof(text.c_str());
    return 1;
}

// --- CIsh_TempGraph ----------------------------------------------------------------------

CIsh_TempGraph::CIsh_TempGraph(QWidget* parent) : CTempGraphDialog(270, parent) {
    setObjectName(QStringLiteral("CIsh_TempGraph"));
}

void CIsh_TempGraph::OnInitDialog() {
    auto* owner = findOwnerWindow<CTempGraph>(this);
    if (initialised_ || !owner || !owner->current())
        return;
    initialised_ = true;
    const TempScheduleRecord& record = *owner->current();
    // The kind of schedule decides how many inputs there are; one more row is added for the
    // titles.
    const int rows = consumers::inputTableRowCount(record.kind);
    grid()->SetupGrid(4, rows + 1, combo(), &strovaApp().gridColours(), 2, nullptr);
    for (int r = 1; r <= rows; ++r)
        grid()->SetCell(0, r, longToText(r), 0);
    static const char* const titles[] = {"№  ", "Наименование                                          ",
                                         "Значение    ", "Ед.изм.        "};
    // Fills in a title only where the header is still empty, so one that is already there is kept.
    for (int c = 0; c < 4; ++c)
        if (grid()->GetCellText(0, c).empty())
            grid()->SetColumnHeader(c, titles[c]);
    const std::vector<std::string> values = consumers::inputTableValues(record);
    // Names, units and values are three parallel lists. Each is checked by its own length, and a
    // missing entry becomes an empty cell.
    for (int r = 1; r <= rows; ++r) {
        const auto i = static_cast<std::size_t>(r - 1);
        grid()->SetCell(1, r, i < record.inputNames.size() ? record.inputNames[i] : std::string(), 0);
        grid()->SetCell(3, r, i < record.inputUnits.size() ? record.inputUnits[i] : std::string(), 0);
        grid()->SetCell(2, r, i < values.size() ? values[i] : std::string(), 0);
    }
    grid()->AutoFitColumns();
}

// Exports the four columns without asking, so this version cannot be cancelled and returns 1 in
// each case.
int CIsh_TempGraph::WriteSpreadsheetText(std::string& text) {
    text = titleLine();
    std::vector<int> columns;
    chooseColumns(columns, false);
    writeRows(text, columns);
    return 1;
}

int CIsh_TempGraph::WriteHtml(std::string& text) {
    text = "<html>\r<head> <meta charset=\"utf-8\"> " + titleLine() +
           "</head> <body><table width=\"75%\" border=\"1\">";
    std::vector<int> columns;
    chooseColumns(columns, false);
    writeHtmlRows(text, columns);
    text += "</table>\r</body>\r</html>";
    return 1;
}

// --- The stored graph --------------------------------------------------------------------

StoredGraph loadStoredGraph(CDaoWork& work, int nomer) {
    // Works in two queries: the source's nomer leads through kod_ist to the graph code kod_tg, and
    // the code selects the rows. When the first finds nothing, kod_tg stays empty and so do the
    // rows, which callers can tell from a graph that has a code but no rows.
    StoredGraph graph;
    if (!work.SelectDatabase(SchemeDatabase))
        return graph;
    dao::SqlText codeQuery;
    codeQuery.sql("SELECT ")
        .table(kNormTable)
        .sql(".")
        .field("kod_tg")
        .sql(" FROM ")
        .table(kNormTable)
        .sql(", ")
        .table(kSourceTable)
        .sql(" WHERE ")
        .table(kNormTable)
        .sql(".")
        .field("kod_ist")
        .sql(" = ")
        .table(kSourceTable)
        .sql(".")
        .field("kod_ist")
        .sql(" AND ")
        .table(kSourceTable)
        .sql(".")
        .field("nomer")
        .sql(" = ")
        .value(static_cast<std::int32_t>(nomer));
    if (work.OpenRecordset(codeQuery, dao::RecordsetType::Snapshot) && work.recordset() &&
        !work.recordset()->isEOF()) {
        const dao::Variant& code = work.recordset()->value(0);
        if (!code.isNullish())
            graph.kod_tg = static_cast<int>(code.toDouble());
    }
    // Closed before the same work object opens its second recordset.
    work.CloseRecordset();
    if (graph.kod_tg) {
        dao::SqlText rowsQuery;
        // The readDouble indexes below follow this field list, 0 for tn and 1 to 7 for the row's
        // members. A field added in the middle shifts the indexes after it.
        rowsQuery.sql("SELECT [tn],[Q_otn],[t1],[t2],[t3],[tv],[t_bn],[tg] FROM ")
            .table(kGraphTable)
            .sql(" WHERE ")
            .field("kod_tg")
            .sql(" = ")
            .value(static_cast<std::int32_t>(*graph.kod_tg));
        if (work.OpenRecordset(rowsQuery, dao::RecordsetType::Snapshot))
            for (dao::Recordset* rs = work.recordset(); rs && !rs->isEOF(); rs->moveNext()) {
                StoredGraphRow row{readDouble(*rs, 1), readDouble(*rs, 2), readDouble(*rs, 3),
                                   readDouble(*rs, 4), readDouble(*rs, 5), readDouble(*rs, 6),
                                   readDouble(*rs, 7)};
                graph.rows.emplace_back(readDouble(*rs, 0), row);
            }
        work.CloseRecordset();
    }
    work.ReleaseDatabase();
    return graph;
}

CMain_TempGraph2::CMain_TempGraph2(CDatabaseSet* databases, const std::string&, const std::string& sourceCode,
                                   int nomer, QWidget* parent)
    : CTempGraphDialog(276, parent), CDaoWork(databases), sourceCode_(sourceCode), nomer_(nomer) {
    setObjectName(QStringLiteral("CMain_TempGraph2"));
    // The data come from the database and not from the owner window, so the page can be filled
    // while it is still being constructed.
    Reload();
}

// Keeps kod_tg_ along with the rows, because OnCellEdited needs it to address the graph it
// changes.
void CMain_TempGraph2::LoadRows() {
    rows_.clear();
    const StoredGraph graph = loadStoredGraph(*this, nomer_);
    kod_tg_ = graph.kod_tg;
    for (const auto& [tn, row] : graph.rows)
        rows_.emplace(tn, row); // a second row of an equal tn is ignored
}

// Returns an empty name for column 0 and for columns outside the table. OnCellEdited takes an
// empty name as a refusal.
std::string CMain_TempGraph2::fieldOfColumn(int column) const {
    const auto columns = storedColumns(tip_);
    if (column < 1 || column >= static_cast<int>(columns.size()))
        return {};
    return columns[static_cast<std::size_t>(column)].field;
}

void CMain_TempGraph2::Reload() {
    // Cleared first, so that a failed lookup leaves the default column set and not the kind of the
    // previous load.
    tip_.clear();
    SelectField(tip_, SchemeDatabase, kNormTable, "tip",
                [code = sourceCode_](dao::SqlText& q) { q.field("kod_ist").sql(" = ").value(code); });
    LoadRows();
    const auto columns = storedColumns(tip_);
    std::vector<std::string_view> titles;
    for (const StoredColumn& c : columns)
        titles.push_back(consumers::scheduleColumnTitles(
            static_cast<ScheduleKind>(c.titleKind))[static_cast<std::size_t>(c.titleIndex)]);
    // Drops the old rows before the table is laid out again, since the new graph may have other
    // columns and fewer rows.
    grid()->setRowCount(0);
    setupTable(static_cast<int>(columns.size()), static_cast<int>(rows_.size()) + 1, titles);
    int row = 1;
    for (const auto& [tn, values] : rows_) {
        for (int c = 0; c < static_cast<int>(columns.size()); ++c) {
            const double value =
                c == 0 ? tn : storedValue(values, columns[static_cast<std::size_t>(c)].field);
            grid()->SetCellValueKinds(c, row, 5, 20);
            grid()->SetCellEditor(c, row, EditorNumber);
            grid()->SetCell(c, row, roundToText(value, 1), 0);
        }
        ++row;
    }
}

int CMain_TempGraph2::OnCellEdited(int column, int row, const std::string& text) {
    // Column 0 is the row's key: refused.
    const std::string field = fieldOfColumn(column);
    // A window that may not edit writes nothing.
    if (exportSession().isEdit == 0 || !kod_tg_ || field.empty() || row < 1 || row >= grid()->Rows())
        return 0;
    // The key is taken back from the row's first cell and turned into a whole number, so a cell
    // showing -5 addresses the rows with tn = -5.
    const int tn = static_cast<int>(std::atof(grid()->GetCellText(row, 0).c_str()));
    const double value = std::atof(text.c_str());
    dao::SqlText update;
    update.sql("UPDATE ")
        .table(kGraphTable)
        .sql(" SET ")
        .field(field)
        .sql(" = ")
        .value(value)
        .sql(" WHERE ")
        .field("tn")
        .sql(" = ")
        .value(static_cast<std::int32_t>(tn))
        .sql(" AND ")
        .field("kod_tg")
        .sql(" = ")
        .value(static_cast<std::int32_t>(*kod_tg_));
    if (!ExecuteSql(update, SchemeDatabase))
        return 0;
    // Reached after a successful update only. The other views of this graph hold their own copies
    // of the rows and would go on showing the old value.
    if (auto* window = findOwnerWindow<HeatSourceGraphWindow>(this))
        window->RefreshGraphPages(2);
    return 1;
}

// --- Charts ------------------------------------------------------------------------------

TempChartBase::TempChartBase(QWidget* parent) : CAutoCreateDialog(kTemplate, parent) {
    setWindowFlags(Qt::Widget);
    resize(811, 310);
    auto* lines = new QGroupBox(QStringLiteral("Линии"), this);
    lines->setGeometry(690, 10, 115, 110);
    const char* captions[] = {"Подающая", "Обратная", "Смешанная", "Ветер"};
    // The box index is the series index used throughout: 0 supply, 1 return, 2 mixed, 3 wind. Both
    // chart pages and DrawChart depend on this order.
    for (int i = 0; i < 4; ++i) {
        auto* box = new QCheckBox(QString::fromUtf8(captions[i]), lines);
        box->setObjectName(QStringLiteral("box%1").arg(kLineBoxes[static_cast<std::size_t>(i)]));
        box->setGeometry(8, 20 + 22 * i, 100, 20);
        box->setChecked(true);
        lineBoxes_[static_cast<std::size_t>(i)] = box;
    }
    button_ = new QPushButton(QStringLiteral("Копировать >>>"), this);
    button_->setObjectName(QStringLiteral("button180"));
    button_->resize(114, 23);
    connect(button_, &QPushButton::clicked, this, [this] { showCopyMenu(); });
    // Without tracking, move events arrive while a button is held down, and the readout needs no
    // others.
    setMouseTracking(false);
}

void TempChartBase::resizeEvent(QResizeEvent* event) {
    CAutoCreateDialog::resizeEvent(event);
    button_->move(width() - button_->width() - 7, height() - 25);
}

// Without a mixing line its box is hidden, and DrawChart skips series 2 whatever its visible flag
// says.
void TempChartBase::setMixing(bool on) {
    mixing_ = on;
    if (!on)
        lineBoxes_[2]->hide();
}

// The comparisons are strict, so a point on an axis or on the frame counts as outside.
bool TempChartBase::inside(QPoint p) {
    return p.x() > kLeft && p.x() < kRight && p.y() > kTop && p.y() < kBottom;
}

// Derives the scale as degrees per pixel. The X range covers each series including the hidden
// ones, so switching a line off does not move the axis. The Y range is fixed at 0 to 200 degrees.
void TempChartBase::computeScale() {
    bool any = false;
    double lo = 0, hi = 0;
    for (ChartSet* set : sets())
        for (const ChartSeries& s : *set)
            for (int i = 0; i < s.count(); ++i) {
                const double x = s.x[static_cast<std::size_t>(i)];
                // The first value replaces the starting zero. Without that, temperatures from -30
                // to -10 would get a range ending at 0.
                lo = any ? std::min(lo, x) : x;
                hi = any ? std::max(hi, x) : x;
                any = true;
            }
    xmin_ = lo;
    xmax_ = hi;
    kx_ = (xmax_ - xmin_) / (kRight - kLeft);
    ymin_ = 0;
    ky_ = 200.0 / (kBottom - kTop);
}

// The X axis runs backwards: the coldest value lies at the right edge and the warmest at the left.
// Y grows upwards, with 0 at kBottom and 200 at kTop.
QPoint TempChartBase::mapPoint(double x, double y) const {
    // All outdoor temperatures equal: the middle of the X axis.
    const int px = kx_ > 0 ? static_cast<int>(kRight - (x - xmin_) / kx_) : (kLeft + kRight) / 2;
    return {px, static_cast<int>(kBottom - (y - ymin_) / ky_)};
}

// The one drawing routine for screen, bitmap, SVG and printer, which keeps the four alike. It
// works in fixed coordinates and restores the painter, so callers may scale before it and draw
// over it afterwards.
void TempChartBase::DrawChart(QPainter& painter) {
    painter.save();
    painter.setFont(chartFont());
    // A QRect made from two points includes both corners, hence the -1.
    painter.fillRect(QRect(QPoint(kBackLeft, kBackTop), QPoint(kBackRight - 1, kBackBottom - 1)), Qt::white);
    painter.setPen(QPen(Qt::black, 2, Qt::SolidLine, Qt::FlatCap));
    painter.drawLine(kLeft, kTop, kLeft, kBottom);
    painter.drawLine(kLeft, kBottom, kRight, kBottom);
    painter.setPen(Qt::black);
    drawTitle(painter);
    // Must come before the labels and lines, which use the scale.
    computeScale();
    painter.setPen(QPen(QColor(180, 180, 180), 1));
    // Vertical lines stand 20 pixels apart and horizontal ones 14. Each second line reaches 5
    // pixels past its axis; on the X axis these longer lines fall on the 40 pixel step of the
    // labels.
    for (int i = 1; i <= 27; ++i) {
        const int t = i % 2 == 0 ? 5 : 0;
        if (i <= 17)
            painter.drawLine(kLeft - t, kBottom - 14 * i, kRight, kBottom - 14 * i);
        painter.drawLine(kLeft + 20 * i, kTop, kLeft + 20 * i, kBottom + t);
    }
    painter.setPen(Qt::black);
    const std::vector<std::string> xs = xLabels();
    for (std::size_t l = 0; l < xs.size(); ++l)
        drawTextAt(painter, kLeft + 40 * static_cast<int>(l) - 10, kBottom + 7, qs(xs[l]));
    drawTextAt(painter, kRight, kBottom + 7, QStringLiteral("T возд., 'С"));
    const std::vector<std::string> ys = yLabels();
    for (std::size_t w = 0; w < ys.size(); ++w)
        drawTextAt(painter, kLeft - 30, kBottom - 7 - 14 * static_cast<int>(w), qs(ys[w]));
    drawTextAt(painter, kLeft - 30, kTop - 14, QStringLiteral("T воды, 'С"));
    painter.setRenderHint(QPainter::Antialiasing, false);
    for (ChartSet* set : sets())
        for (int k = 0; k < 4; ++k) {
            const ChartSeries& s = (*set)[static_cast<std::size_t>(k)];
            // One point makes no line, so a series needs at least two. Neighbouring points are
            // joined in the order in which they are stored.
            if (!s.visible || s.count() < 2 || (k == 2 && !mixing_))
                continue;
            painter.setPen(QPen(s.colour, s.width, Qt::SolidLine, Qt::RoundCap));
            for (int i = 0; i + 1 < s.count(); ++i)
                painter.drawLine(
                    mapPoint(s.x[static_cast<std::size_t>(i)], s.y[static_cast<std::size_t>(i)]),
                    mapPoint(s.x[static_cast<std::size_t>(i + 1)], s.y[static_cast<std::size_t>(i + 1)]));
        }
    painter.restore();
}

std::vector<std::string> TempChartBase::xLabels() {
    // Computed again here so that the labels are right even when nothing has been drawn yet.
    computeScale();
    bool rows = false;
    for (ChartSet* set : sets())
        for (const ChartSeries& s : *set)
            rows = rows || s.count() > 0;
    // A chart without rows has no X range: no X labels.
    std::vector<std::string> labels;
    // Labels start at the warm left end and fall to the right, one for every 40 pixels. With a
    // maximum of 10 and 0.1 degrees per pixel they read 10, 6, 2, -2 and so on.
    if (rows)
        for (int l = 0; l <= 13; ++l)
            labels.push_back(
                text::formatC("%4d", static_cast<int>(text::roundHalfAway(xmax_ - 40 * l * kx_))));
    return labels;
}

std::vector<std::string> TempChartBase::yLabels() const {
    std::vector<std::string> labels;
    for (int w = 0; w <= 16; ++w)
        labels.push_back(text::formatC("%4d", static_cast<int>(text::roundHalfAway(ymin_ + 14 * w * ky_))));
    return labels;
}

QImage TempChartBase::chartImage() {
    // One pixel larger than the last coordinate, so that kBackRight and kBackBottom still lie
    // inside the image.
    QImage image(kBackRight + 1, kBackBottom + 1, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    DrawChart(painter);
    painter.end();
    return image;
}

QImage TempChartBase::screenImage() {
    QImage image(size(), QImage::Format_RGB32);
    // The format has no transparency, so the window colour is filled in first and the widget, with
    // its boxes and button, is rendered over it.
    image.fill(palette().window().color());
    QPainter painter(&image);
    render(&painter);
    painter.end();
    return image;
}

QByteArray TempChartBase::chartSvg() {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    QSvgGenerator generator;
    generator.setOutputDevice(&buffer);
    generator.setSize(QSize(kBackRight + 1, kBackBottom + 1));
    generator.setViewBox(QRect(0, 0, kBackRight + 1, kBackBottom + 1));
    generator.setTitle(documentName());
    QPainter painter(&generator);
    DrawChart(painter);
    // Ending the painter completes the SVG document in the buffer. Returning the bytes earlier
    // would give an unfinished file.
    painter.end();
    return bytes;
}

void TempChartBase::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    DrawChart(painter);
    painter.setFont(chartFont());
    painter.setPen(Qt::black);
    // An empty text means there is no readout. The two texts are set and cleared together, so
    // testing one is enough.
    if (!readoutX_.empty()) {
        drawTextAt(painter, 620, 190, QStringLiteral("Т возд.,'C:"));
        drawTextAt(painter, 620, 210, qs(readoutX_));
        drawTextAt(painter, 620, 230, QStringLiteral("Т воды, 'C:"));
        drawTextAt(painter, 620, 250, qs(readoutY_));
    }
    // The crosshair is an overlay: the chart below is repainted each time.
    if (dragging_ && last_.x() >= 0) {
        // An X of -1 in last_ means no position yet, so a press without a move shows the numbers
        // but no crosshair.
        painter.setPen(QPen(Qt::black, 1, Qt::DotLine));
        if (last_.x() >= kLeft && last_.x() <= kRight)
            painter.drawLine(last_.x(), kTop, last_.x(), kBottom);
        if (last_.y() >= kTop && last_.y() <= kBottom)
            painter.drawLine(kLeft, last_.y(), kRight, last_.y());
    }
}

// The inverse of mapPoint. With a minimum of -30 and 0.1 degrees per pixel, a point 50 pixels left
// of the right edge reads -25.
void TempChartBase::writeReadout(QPoint p) {
    readoutX_ = text::formatC("%6.0lf", xmin_ + (kRight - p.x()) * kx_);
    readoutY_ = text::formatC("%6.0lf", ymin_ + (kBottom - p.y()) * ky_);
}

// Dragging starts even when the press is outside the plot; the readout then appears once the
// pointer moves in.
void TempChartBase::pressAt(QPoint p) {
    if (inside(p))
        writeReadout(p);
    dragging_ = true;
    update();
}

void TempChartBase::moveTo(QPoint p) {
    // Outside the plot the last position and its readout stay as they are until the pointer
    // returns or the button is released.
    if (!dragging_ || !tracksMoves() || !inside(p))
        return;
    writeReadout(p);
    last_ = p;
    update();
}

// The place of release decides about the numbers: inside the plot they are cleared, outside they
// stay on the page. The crosshair disappears either way.
void TempChartBase::releaseAt(QPoint p) {
    dragging_ = false;
    if (inside(p)) {
        readoutX_.clear();
        readoutY_.clear();
    }
    last_ = QPoint(-1, -1);
    update();
}

void TempChartBase::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        pressAt(event->position().toPoint());
        // The grab brings the moves and the release here even when the pointer leaves the widget,
        // so a drag does not stay open. mouseReleaseEvent gives it back.
        grabMouse();
    }
}

void TempChartBase::mouseMoveEvent(QMouseEvent* event) {
    moveTo(event->position().toPoint());
}

void TempChartBase::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton)
        return;
    releaseMouse();
    releaseAt(event->position().toPoint());
}

void TempChartBase::showCopyMenu() {
    copyMenu(this, button_,
             {{QStringLiteral("На принтер"), [this] { OnPrint(); }},
              {QStringLiteral("В буфер обмена"), [this] { OnCopyToClipboard(); }},
              {QStringLiteral("В файл..."), [this] { OnSaveToFile(); }}});
}

QString TempChartBase::documentName() const {
    return QStringLiteral("График температур");
}

// Gives the whole-number enlargement for the printer, measured on the height in landscape and on
// the width in portrait. A portrait page 3.5 times as wide as kBackRight gives 3. The lower bound
// of 1 keeps a small page from scaling the chart to nothing.
int TempChartBase::printFactor(int pageWidth, int pageHeight, bool landscape) {
    return std::max(landscape ? pageHeight / kBackBottom : pageWidth / kBackRight, 1);
}

bool TempChartBase::PrintTo(QPrinter& printer) {
    const QRect page = printer.pageLayout().paintRectPixels(printer.resolution());
    const int k = printFactor(page.width(), page.height(),
                              printer.pageLayout().orientation() == QPageLayout::Landscape);
    // Set before begin, because the print job starts there and takes its name with it.
    printer.setDocName(documentName());
    QPainter painter;
    if (!painter.begin(&printer)) {
        showLibraryMessage("Error StartDoc");
        return false;
    }
    // DrawChart keeps its screen coordinates; the scale turns them into printer pixels.
    painter.scale(k, k);
    DrawChart(painter);
    if (!painter.end()) {
        showLibraryMessage("Error EndDoc");
        return false;
    }
    return true;
}

void TempChartBase::OnPrint() {
    QPrinter printer(QPrinter::HighResolution);
    QPrintDialog dialog(&printer, this);
    // The chart is one page drawn straight to the printer, so the choices of file, selection and
    // page range are taken out of the dialog.
    dialog.setOption(QAbstractPrintDialog::PrintToFile, false);
    dialog.setOption(QAbstractPrintDialog::PrintSelection, false);
    dialog.setOption(QAbstractPrintDialog::PrintPageRange, false);
    if (dialog.exec() == QDialog::Accepted)
        PrintTo(printer);
}

void TempChartBase::OnCopyToClipboard() {
    QClipboard* clipboard = QApplication::clipboard();
    if (!clipboard) {
        showLibraryMessage(kNoClipboard);
        return;
    }
    auto* data = new QMimeData;
    // The clipboard gets the chart in two forms, a bitmap for programs that take pictures and an
    // SVG for those that can scale it. The check below looks for the SVG to see whether the copy
    // arrived.
    data->setImageData(chartImage());
    data->setData(QStringLiteral("image/svg+xml"), chartSvg());
    clipboard->setMimeData(data);
    if (!clipboard->mimeData() || !clipboard->mimeData()->hasFormat(QStringLiteral("image/svg+xml")))
        showLibraryMessage(kNoCopy);
}

bool TempChartBase::SaveToFile(const QString& path) {
    const QByteArray svg = chartSvg();
    QFile file(path);
    // The number of bytes written is compared and the buffer flushed, so a full disk is reported
    // here and not lost when the file closes.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(svg) != svg.size() ||
        !file.flush()) {
        showLibraryMessage("Не удалось записать файл " + path.toStdString());
        return false;
    }
    return true;
}

void TempChartBase::OnSaveToFile() {
    const QString path =
        QFileDialog::getSaveFileName(this, QString(), fileName(), QStringLiteral("Рисунки SVG (*.svg)"));
    if (!path.isEmpty())
        SaveToFile(path);
}

// --- CGraph_TempGraph --------------------------------------------------------------------

namespace {

// Indexed by series like the line boxes, and used by both chart pages, so a line has the same
// colour in each.
const std::array<QColor, 4> kColours = {QColor(255, 0, 0), QColor(128, 128, 255), QColor(0, 213, 106),
                                        QColor(200, 200, 0)};

// Copies a schedule's columns into the four series. The table gives, for each kind, the column of
// supply, return, mixed and wind, since the kinds order their columns differently: the supply is
// column 2 in a heating schedule and column 1 in the others.
void fillSet(ChartSet& set, TempScheduleRecord& record, int width) {
    static const int kColumns[3][4] = {{2, 3, 4, 5}, {1, 2, 5, 3}, {1, 3, 2, 4}};
    const int row = record.kind == ScheduleKind::Heating ? 0 : record.kind == ScheduleKind::Raised ? 1 : 2;
    const auto columns = record.columns();
    const int n = record.resultRowCount();
    for (int k = 0; k < 4; ++k) {
        ChartSeries& s = set[static_cast<std::size_t>(k)];
        // Starts from a fresh series, which also resets the visible flag. A series whose column is
        // missing stays empty but keeps its colour.
        s = ChartSeries{};
        s.colour = kColours[static_cast<std::size_t>(k)];
        s.width = width;
        const auto column = static_cast<std::size_t>(kColumns[row][k]);
        if (columns.size() <= column)
            continue;
        // X is column 0 for each series. Both axes are cut to the result rows and to the length of
        // their own column.
        s.x.assign(columns[0].begin(), columns[0].begin() + std::min<std::size_t>(n, columns[0].size()));
        s.y.assign(columns[column].begin(),
                   columns[column].begin() + std::min<std::size_t>(n, columns[column].size()));
    }
}

} // namespace

CGraph_TempGraph::CGraph_TempGraph(QWidget* parent) : TempChartBase(parent) {
    setObjectName(QStringLiteral("CGraph_TempGraph"));
    auto* group = new QGroupBox(QStringLiteral("Графики"), this);
    group->setGeometry(690, 130, 115, 66);
    quality_ = new QCheckBox(QStringLiteral("Качественный"), group);
    quality_->setObjectName(QStringLiteral("box122"));
    quality_->setGeometry(8, 20, 105, 20);
    norm_ = new QCheckBox(QStringLiteral("Нормативный"), group);
    norm_->setObjectName(QStringLiteral("box125"));
    norm_->setGeometry(8, 42, 105, 20);
    quality_->setChecked(true);
    norm_->setChecked(true);
    // The index is captured by value, so each box keeps its own series number after the loop.
    for (int i = 0; i < 4; ++i)
        connect(lineBoxes_[static_cast<std::size_t>(i)], &QCheckBox::clicked, this,
                [this, i] { OnLineBox(i); });
    connect(quality_, &QCheckBox::clicked, this, [this] { OnSetBox(0); });
    connect(norm_, &QCheckBox::clicked, this, [this] { OnSetBox(1); });
}

void CGraph_TempGraph::OnInitDialog() {
    auto* owner = findOwnerWindow<CTempGraph>(this);
    // Both records are needed, since the page draws the current schedule and the uncut one over
    // each other.
    if (initialised_ || !owner || !owner->current() || !owner->uncut())
        return;
    initialised_ = true;
    loadSets(*owner->current(), *owner->uncut());
}

void CGraph_TempGraph::loadSets(TempScheduleRecord& current, TempScheduleRecord& uncut) {
    fillSet(sets_[0], current, 2);
    fillSet(sets_[1], uncut, 1);
    for (std::size_t i = 0; i < 3; ++i) {
        titleNames_[i] = i < current.inputNames.size() ? current.inputNames[i] : std::string();
        titleValues_[i] = i < current.headers.size() ? current.headers[i] : std::string();
    }
    for (int k = 0; k < 4; ++k)
        lineBoxes_[static_cast<std::size_t>(k)]->setChecked(true);
    quality_->setChecked(true);
    norm_->setChecked(true);
    setMixing(true);
    // For this kind fillSet puts the hot water column into series 2, which is not a mixing
    // temperature, so the line and its box are switched off.
    if (current.kind == ScheduleKind::Raised) {
        sets_[0][2].visible = false;
        sets_[1][2].visible = false;
        setMixing(false);
    }
    computeScale();
    update();
}

// Changes the line in those sets whose own box is ticked, then adjusts the set boxes. If the wind
// was the last visible line of a set, clearing it also clears that set's box. setChecked does not
// emit clicked, so the two handlers do not call each other.
void CGraph_TempGraph::OnLineBox(int series) {
    if (series == 2 && !mixingAvailable())
        return;
    const bool on = lineBoxes_[static_cast<std::size_t>(series)]->isChecked();
    if (quality_->isChecked())
        sets_[0][static_cast<std::size_t>(series)].visible = on;
    if (norm_->isChecked())
        sets_[1][static_cast<std::size_t>(series)].visible = on;
    auto anyVisible = [](const ChartSet& set) {
        return std::any_of(set.begin(), set.end(), [](const ChartSeries& s) { return s.visible; });
    };
    quality_->setChecked(anyVisible(sets_[0]));
    norm_->setChecked(anyVisible(sets_[1]));
    update();
}

// Applies the set's box to the lines whose boxes are ticked. Afterwards a line box stays ticked as
// long as one of the two sets still shows the line, so switching off one set leaves the boxes of
// the other as they were.
void CGraph_TempGraph::OnSetBox(int set) {
    const bool on = setBox(set)->isChecked();
    for (int k = 0; k < 4; ++k) {
        if (k == 2 && !mixingAvailable())
            continue;
        if (lineBoxes_[static_cast<std::size_t>(k)]->isChecked())
            sets_[static_cast<std::size_t>(set)][static_cast<std::size_t>(k)].visible = on;
    }
    for (int k = 0; k < 4; ++k) {
        const auto i = static_cast<std::size_t>(k);
        const bool visible = (k != 2 || mixingAvailable()) ? (sets_[0][i].visible || sets_[1][i].visible)
                                                           : sets_[1][i].visible;
        lineBoxes_[i]->setChecked(visible);
    }
    update();
}

// Draws the first three inputs as name and value in reverse order, the third one leftmost.
void CGraph_TempGraph::drawTitle(QPainter& painter) {
    const int y = kTop - 21;
    const int x = kLeft - 20;
    drawTextAt(painter, x + 50, y, qs(titleNames_[2] + " : " + titleValues_[2]));
    drawTextAt(painter, x + 350, y, qs(titleNames_[1] + " : " + titleValues_[1]));
    drawTextAt(painter, x + 500, y, qs(titleNames_[0] + " : " + titleValues_[0]));
}

QString CGraph_TempGraph::fileName() const {
    return titleValues_[0].empty() && !findOwnerWindow<CTempGraph>(const_cast<CGraph_TempGraph*>(this))
               ? QStringLiteral("graph.svg")
               : qs(titleValues_[0]) + QStringLiteral(".svg");
}

QString CGraph_TempGraph::documentName() const {
    return QStringLiteral("График температур ") + qs(titleValues_[0]);
}

// --- CGraph_TempGraph2 -------------------------------------------------------------------

CGraph_TempGraph2::CGraph_TempGraph2(CDatabaseSet* databases, const std::string&, const std::string&,
                                     int nomer, QWidget* parent)
    : TempChartBase(parent), CDaoWork(databases), nomer_(nomer) {
    setObjectName(QStringLiteral("CGraph_TempGraph2"));
    auto* group = new QGroupBox(QStringLiteral("Графики"), this);
    group->setGeometry(690, 130, 115, 66);
    // Shown as in the schedule window, without a function here.
    int y = 20;
    for (const char* caption : {"Качественный", "Нормативный"}) {
        auto* box = new QCheckBox(QString::fromUtf8(caption), group);
        box->setGeometry(8, y, 105, 20);
        box->setChecked(true);
        y += 22;
    }
    for (QCheckBox* box : lineBoxes_)
        connect(box, &QCheckBox::clicked, this, [this] { OnLineBox(); });
    LoadRows();
    applyRows();
}

void CGraph_TempGraph2::LoadRows() {
    const StoredGraph graph = loadStoredGraph(*this, nomer_);
    kod_tg_ = graph.kod_tg;
    for (int k = 0; k < 4; ++k) {
        ChartSeries& s = set_[static_cast<std::size_t>(k)];
        // A fresh series drops the old points, so a Reload replaces the data and does not add to
        // it.
        s = ChartSeries{};
        s.colour = kColours[static_cast<std::size_t>(k)];
        for (const auto& [tn, row] : graph.rows) {
            s.x.push_back(tn);
            s.y.push_back(k == 0 ? row.t1 : k == 1 ? row.t2 : k == 2 ? row.t3 : row.tv);
        }
    }
}

void CGraph_TempGraph2::applyRows() {
    for (int k = 0; k < 4; ++k)
        lineBoxes_[static_cast<std::size_t>(k)]->setChecked(set_[static_cast<std::size_t>(k)].visible);
    const std::vector<double>& t3 = set_[2].y;
    // Decides from the data whether there is a mixing line, leaving out the first row: 0, 45, 40
    // has one, while 0, 0, 0 and 70, 0, 0 have none. Nulls were read as 0, so an unfilled column
    // counts as none.
    const bool mixing =
        t3.size() > 1 && std::any_of(t3.begin() + 1, t3.end(), [](double v) { return v != 0; });
    if (!mixing) {
        set_[2].visible = false;
        setMixing(false);
    }
    computeScale();
    update();
}

void CGraph_TempGraph2::Reload() {
    LoadRows();
    applyRows();
}

// Takes each flag straight from its box. Without mixing the hidden box of series 2 may still be
// ticked, but DrawChart leaves that line out.
void CGraph_TempGraph2::OnLineBox() {
    for (int k = 0; k < 4; ++k)
        set_[static_cast<std::size_t>(k)].visible = lineBoxes_[static_cast<std::size_t>(k)]->isChecked();
    update();
}

// --- CTempGraph --------------------------------------------------------------------------

CTempGraph::CTempGraph(TempScheduleRecord* real, TempScheduleRecord* uncut, QWidget* parent)
    : CMainPageDialog(nullptr, 0, kTemplate, parent), current_(uncut), uncut_(uncut) {
    setObjectName(QStringLiteral("CTempGraph"));
    // current_ starts as the uncut record, so this run computes that one; the second run computes
    // the real one, which then stays current. If either fails, ok_ is false and no pages are
    // created.
    ok_ = RunSchedule();
    if (ok_) {
        current_ = real;
        ok_ = RunSchedule();
    }
    if (!ok_)
        return;
    // Created without a parent and handed to AddPages. The pages look for this window as their
    // owner, so they are initialised after they have been added.
    chart_ = new CGraph_TempGraph;
    table_ = new CMain_TempGraph;
    inputs_ = new CIsh_TempGraph;
    AddPages(nullptr, nullptr, nullptr,
             {{chart_, QStringLiteral("График")},
              {table_, QStringLiteral("Таблица")},
              {inputs_, QStringLiteral("Исходные данные")}});
    chart_->OnInitDialog();
    table_->OnInitDialog();
    inputs_->OnInitDialog();
    UpdateCaption();
}

bool CTempGraph::RunSchedule() {
    if (!current_)
        return false;
    // Taken from the record before the run and used by UpdateCaption.
    kindText_ = std::string(consumers::scheduleKindText(current_->kind));
    const consumers::ScheduleRun run = consumers::RunSchedule(*current_);
    if (!run.computed()) {
        // A run can fail without a message; the caller then learns it from the result alone.
        if (!run.message.empty())
            showLibraryMessage(run.message);
        return false;
    }
    return true;
}

void CTempGraph::UpdateCaption() {
    if (!current_)
        return;
    // The third header is the schedule's name in the caption. A shorter list gives an empty name
    // and avoids reading past its end.
    const std::string name = current_->headers.size() > 2 ? current_->headers[2] : std::string();
    setWindowTitle(qs("Температурный график : " + name + " ( " + kindText_ + " )"));
}

} // namespace pelta::dialogs
