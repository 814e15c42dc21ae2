/*
 * Shows one shapefile record read-only in the record dialog's grid. The constructor opens the
 * reader, tries the record, hides the buttons it does not need and lets fillGrid turn names and
 * values into rows. The reader and the success flag are kept apart, so field names still appear
 * when only the record fails. After that, resizeEvent alone moves things, working from the size it
 * saved the time before.
 */
#include "results/records/shaperecorddlg.h"

#include <QPushButton>
#include <QResizeEvent>

#include "dbaccess/valuetext.h"
#include "exchange/shapefile.h"
#include "gis/map/digitalmap.h"
#include "results/records/editflexgrid.h"

namespace pelta::results {

std::string shapefileOfCurrentLayer(const gismap::CDigitalMap& map) {
    const gismap::CMapLayer* layer = map.currentLayer();
    return layer && layer->isShapefile ? layer->name : std::string();
}

CShapeRecordDlg::CShapeRecordDlg(QWidget* parent, int, const gismap::CDigitalMap& map, const QString& caption,
                                 int record)
    : CShapeRecordDlg(parent, shapefileOfCurrentLayer(map), caption, record) {}

CShapeRecordDlg::CShapeRecordDlg(QWidget* parent, const std::string& shapefile, const QString& caption,
                                 int record)
    : RecordGridDialog(parent) {
    setObjectName(QStringLiteral("CShapeRecordDlg"));
    // A file that does not open, or a record that does not read, leaves the
    // fields the reader knows with empty values, and says nothing.
    if (!shapefile.empty()) {
        try {
            reader_ = std::make_unique<exchange::CShapeReader>(shapefile);
            // The caller counts records from 0 and the reader from 1, so record 0 is read as 1; a
            // negative number leaves recordRead_ false.
            if (record >= 0)
                recordRead_ = reader_->ReadRecord(record + 1);
        } catch (const exchange::ShapeFileError&) {
            recordRead_ = false;
        }
    }
    // The record dialog's other buttons have no meaning for a map object.
    for (QPushButton* button : {deleteButton(), schemeButton(), elevatorButton(), tubeButton()}) {
        button->hide();
        button->setEnabled(false);
    }
    // The card only shows the record: no column opens an editor.
    grid()->firstEditableColumn = 2;
    grid()->lastEditableColumn = 1;
    setSizeGripEnabled(true);
    fillGrid();
    setWindowTitle(caption);
}

// Defined here because the header only forward-declares CShapeReader, and unique_ptr needs the
// complete type to delete it.
CShapeRecordDlg::~CShapeRecordDlg() = default;

void CShapeRecordDlg::fillGrid() {
    CEditFlexGrid& table = *grid();
    const int fields = reader_ ? reader_->fieldCount() : 0;
    table.setColumnCount(3);
    table.setRowCount(fields + 1);
    for (int field = 1; field <= fields; ++field) {
        table.setCellText(field, 0, QString::number(field));
        table.setCellText(field, 1, QString::fromStdString(reader_->GetFieldName(field)));
        const auto& values = reader_->values();
        // Fields count from 1 and values from 0, so field 3 needs at least three values and takes
        // values[2]; a shorter record leaves the rest blank.
        const bool known = recordRead_ && static_cast<std::size_t>(field) <= values.size();
        table.setCellText(field, 2,
                          known ? QString::fromStdString(
                                      dbaccess::variantToText(values[static_cast<std::size_t>(field - 1)]))
                                : QString());
        table.item(field, 2)->setTextAlignment(Qt::AlignLeft | Qt::AlignTop);
    }
    const int widths[] = {500, 2800, 3900};
    for (int column = 0; column < 3; ++column)
        table.setColumnWidthTwips(column, widths[column]);
    table.applyGridColours();
    table.markFixedCells();
    // Without fields there is only the header row, and no row 1 to select.
    if (fields > 0)
        table.setCurrentCell(1, 2);
}

void CShapeRecordDlg::resizeEvent(QResizeEvent* event) {
    RecordGridDialog::resizeEvent(event);
    const QSize size = event->size();
    grid()->setGeometry(8, 8, size.width() - 10, size.height() - 45);
    // The first event has no earlier size to compare with, so the children stay put. Later, going
    // from 640 x 400 to 700 x 420 moves each of them by (60, 20).
    if (previousSize_.isValid() && !previousSize_.isEmpty()) {
        const QPoint shift(size.width() - previousSize_.width(), size.height() - previousSize_.height());
        // Child windows are left out because their position is not relative to the dialog.
        for (QWidget* child : findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
            if (child != grid() && !child->isWindow())
                child->move(child->pos() + shift);
    }
    previousSize_ = size;
}

} // namespace pelta::results
