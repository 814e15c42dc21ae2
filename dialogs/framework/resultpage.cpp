/*
 * Shows calculation results in two dialogs. COutDialog fills its grid once, in the constructor:
 * fill takes the column names from the table definition and the rows from readResultPage, and
 * rowMap_ remembers which column position each grid row shows. GetRowHelp goes the other way, from
 * the current row through rowMap_ and columns_ to the name whose help is read. CNagrSum shows five
 * load sums with check boxes, and Recompute adds up the checked ones after each click or edit.
 */
#include "dialogs/framework/resultpage.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QResizeEvent>
#include <QVBoxLayout>
#include <optional>

#include "dbaccess/fontprofile.h"
#include "dialogs/controls/coolcontrols.h"
#include "dialogs/controls/coolstyle.h"
#include "dialogs/framework/daodialog.h"
#include "dialogs/framework/editgrid.h"
#include "dialogs/framework/libraryprofile.h"
#include "dialogs/framework/strovaapp.h"
#include "dialogs/framework/valuetexts.h"
#include "dialogs/reference/referencedata.h"
#include "platform/dao/daoexception.h"
#include "platform/dao/database.h"
#include "platform/text/numtext.h"
#include "platform/text/utf8.h"

namespace pelta::dialogs {

namespace {

QString qs(const std::string& text) {
    return QString::fromStdString(text);
}

// The comparison ignores case, so "pt_out" gets the PT_OUT template too.
int resultTemplate(const std::string& table) {
    return text::toUpper(table) == "PT_OUT" ? COutDialog::kPtOutTemplate : COutDialog::kOtherTemplate;
}

// The grid font of the library's profile; none when it keeps no face name.
std::optional<QFont> gridFont(const QFont& base) {
    QFont font = base;
    dbaccess::FontDescription stored;
    dbaccess::ColourRef colour = 0;
    if (dbaccess::readFontProfileIfSet(libraryProfile(), "Font Grid", stored, colour) &&
        !stored.faceName.empty()) {
        font.setFamily(qs(stored.faceName));
        // The height is kept in ten-thousandths of a point.
        const double points = stored.height / 10000.0;
        // A stored 120000 gives 12 points; zero or a negative height falls back to 10, as Qt
        // accepts only positive point sizes.
        font.setPointSizeF(points > 0 ? points : 10);
        // The stored weight becomes a plain yes or no: 400 gives regular text, 700 bold.
        font.setBold(stored.weight > 500);
        font.setItalic(stored.italic != 0);
        font.setUnderline(stored.underline != 0);
        font.setStrikeOut(stored.strikeOut != 0);
        return font;
    }
    return std::nullopt;
}

} // namespace

// The base class is initialised before the members, so resultTemplate still reads the table name
// before it is moved into table_.
COutDialog::COutDialog(QWidget* parent, dao::Database* results, std::string table, std::string helpBase,
                       int firstKey, int secondKey)
    : CAutoCreateDialog(resultTemplate(table), parent), table_(std::move(table)),
      helpBase_(std::move(helpBase)), firstKey_(firstKey), secondKey_(secondKey) {
    // A lone second key moves into first place: keys -1 and 7 become 7 and -1.
    if (firstKey_ == -1) {
        firstKey_ = secondKey_;
        secondKey_ = -1;
    }
    setObjectName(QStringLiteral("COutDialog"));
    const std::string base = getBaseFolder();
    files_ = {libraryFilePath(base, "Help_Основная.mdb"), libraryFilePath(base, "Единицы.mdb")};
    grid_ = new CEditGrid(this);
    grid_->setObjectName(controlName(90));
    label_ = new QLabel(QStringLiteral("Свойства:"), this);
    label_->setObjectName(controlName(143));
    list_ = new QListWidget(this);
    list_->setObjectName(controlName(103));
    // Reads files_, the reordered keys and grid_, so it has to come after all of them are set.
    fill(results);
    strovaApp().pageCtlColor(*this);
    resize(720, 420);
}

// Without a database the grid is left as created, and columns_ and rowMap_ stay empty.
void COutDialog::fill(dao::Database* results) {
    if (!results)
        return;
    try {
        for (const dao::FieldDef& field : results->tableDef(table_).fields)
            columns_.push_back(field.name);
    } catch (const dao::DaoException&) {
        // The page is still filled without the names; only the row help then gets an empty column
        // name.
        columns_.clear();
    }
    data_ = readResultPage(*results, table_, helpBase_, firstKey_, secondKey_, files_);
    const bool two = data_.twoRecords;
    const int columns = two ? 5 : 4;
    // When no rows come back, the grid still gets one blank row per result column; the header row
    // is added on top in SetupGrid.
    const int rows = data_.rows.empty() ? data_.resultColumns : static_cast<int>(data_.rows.size());
    // Without a font in the profile only the size is set, to 10 points.
    const std::optional<QFont> font = gridFont(grid_->font());
    grid_->SetupGrid(columns, rows + 1, nullptr, &strovaApp().gridColours(), font ? 0 : 2,
                     font ? &*font : nullptr);
    if (font)
        grid_->setFont(*font);
    const std::vector<const char*> headers =
        two ? std::vector<const char*>{"№", "Наименование", "Значение", "Значение", "Ед.изм."}
            : std::vector<const char*>{"№", "Наименование", "Значение", "Ед.изм."};
    for (int c = 0; c < columns; ++c)
        grid_->SetCellText(0, c, headers[static_cast<std::size_t>(c)]);
    int gridRow = 1;
    for (const ResultRow& row : data_.rows) {
        // Keys start at 1 because grid row 0 holds the headers. The position is stored since it,
        // not the grid row, is the index into columns_.
        rowMap_[gridRow] = row.position;
        grid_->SetCellText(gridRow, 0, std::to_string(row.position));
        grid_->SetCellText(gridRow, 1, row.caption);
        grid_->SetCellText(gridRow, 2, row.first);
        if (two)
            grid_->SetCellText(gridRow, 3, row.second);
        // The unit goes in the last column, 3 with one record and 4 with two.
        grid_->SetCellText(gridRow, columns - 1, row.unit);
        ++gridRow;
    }
    const std::vector<int> widths =
        two ? std::vector<int>{500, 6500, 1200, 1200, 1000} : std::vector<int>{500, 7300, 1200, 1200};
    for (int c = 0; c < columns; ++c)
        grid_->SetColWidth(c, widths[static_cast<std::size_t>(c)]);
    grid_->setCurrentCell(0, 2);
    if (!data_.title.empty())
        setWindowTitle(qs(data_.title));
}

// Returns 0 for a row that is not in the map, which GetRowHelp treats as no column.
int COutDialog::rowColumn(int gridRow) const {
    auto found = rowMap_.find(gridRow);
    return found == rowMap_.end() ? 0 : found->second;
}

bool COutDialog::GetRowHelp(std::string& help, std::string& topic) {
    // The current row is one less than its key in rowMap_: current row 0 looks up key 1. With no
    // current row, -1 becomes 0, which has no entry.
    const int position = rowColumn(grid_->currentRow() + 1);
    // The bounds check also covers an empty columns_, so an unknown row or a missing definition
    // asks for help with an empty column name.
    const std::string column = position > 0 && position < static_cast<int>(columns_.size())
                                   ? columns_[static_cast<std::size_t>(position)]
                                   : std::string();
    readResultRowHelp(files_, helpBase_, column, help, topic);
    return true;
}

void COutDialog::resizeEvent(QResizeEvent* event) {
    CAutoCreateDialog::resizeEvent(event);
    const int cx = event->size().width();
    const int cy = event->size().height();
    // At 720 by 420 the grid spans 7 to 713 across and 7 to 390 down; the list below starts at 67,
    // after the label, and ends at the same 713.
    grid_->setGeometry(7, 7, cx - 14, cy - 37);
    label_->setGeometry(7, cy - 23, 60, 30);
    list_->setGeometry(67, cy - 23, cx - 74, 25);
}

// CNagrSum

CNagrSum::CNagrSum(QWidget* parent, const std::string& schemePath) : CAutoCreateDialog(kTemplate, parent) {
    setObjectName(QStringLiteral("CNagrSum"));
    setWindowTitle(QStringLiteral("Суммарная расчетная нагрузка по системе"));
    // The order matters: index i ties a caption to its sum, its check box and its edit, including
    // the control ids in kChecks and kSums.
    const std::array<const char*, 5> captions = {"На отопление", "На вентиляцию", "В закрытой системе ГВ",
                                                 "В открытой ГВ из подачи", "В открытой ГВ из обратки"};
    const std::array<double, 5> sums = consumerLoadSums(schemePath.empty() ? getDatabasePath() : schemePath);
    auto* layout = new QVBoxLayout(this);
    auto* grid = new QGridLayout;
    for (std::size_t i = 0; i < sums.size(); ++i) {
        checks_[i] = new QCheckBox(QString::fromUtf8(captions[i]), this);
        checks_[i]->setObjectName(controlName(kChecks[i]));
        checks_[i]->setChecked(true);
        sums_[i] = new CCoolEdit(this);
        sums_[i]->setObjectName(controlName(kSums[i]));
        sums_[i]->setText(qs(realToDisplayText(sums[i])));
        grid->addWidget(checks_[i], static_cast<int>(i), 0);
        grid->addWidget(sums_[i], static_cast<int>(i), 1);
        // Connected after the initial check and text are set, because Recompute reads all five
        // pairs and totalEdit_, which do not exist yet. clicked is emitted for user clicks, not
        // for setChecked, so checking a box from code needs its own Recompute call.
        connect(checks_[i], &QCheckBox::clicked, this, [this] { Recompute(); });
        connect(sums_[i], &QLineEdit::textChanged, this, [this] { Recompute(); });
    }
    totalEdit_ = new QLineEdit(this);
    totalEdit_->setObjectName(controlName(kTotal));
    grid->addWidget(new QLabel(QStringLiteral("Всего :"), this), 5, 0);
    grid->addWidget(totalEdit_, 5, 1);
    layout->addLayout(grid);
    addOkCancelButtons(*this, *layout, QStringLiteral("Принять"), QStringLiteral("Отменить"));
    // Gives the first total, now that every control it reads exists.
    Recompute();
    strovaApp().pageCtlColor(*this);
    applyCoolLook(*this);
}

// Adds the numbers as they stand in the edits, not the sums first read, so a value typed over
// counts at once. With 1.5 and 2 checked and 4 unchecked the total is 3.5.
void CNagrSum::Recompute() {
    total_ = 0;
    for (std::size_t i = 0; i < sums_.size(); ++i)
        if (checks_[i]->isChecked())
            total_ += text::parseDouble(sums_[i]->text().toStdString());
    // The total is rewritten without a textChanged signal from its edit. Text typed there is not
    // read back, and the next recompute replaces it.
    const QSignalBlocker block(totalEdit_);
    totalEdit_->setText(qs(realToDisplayText(total_)));
}

} // namespace pelta::dialogs
