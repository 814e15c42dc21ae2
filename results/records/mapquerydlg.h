#pragma once
// The field-condition grid of the map's object search: one row per column of
// the layer's table (number, column name, value), only the value column
// editable. OK builds the conditions from the rows whose value is not empty,
// in row order; in mode -1 the caption then holds their text
// ("[column] LIKE '*value*'" joined by " AND ").

#include <QString>

#include <string>
#include <vector>

#include "gis/map/digitalmap.h"
#include "results/records/recordgriddialog.h"

namespace pelta::results {

class CMapQueryDlg : public RecordGridDialog {
    Q_OBJECT
public:
    // `values`: the current record's value of each column, shown unless the mode is -1.
    CMapQueryDlg(QWidget* parent, const std::vector<std::string>& columns, const QString& caption, int mode,
                 const std::vector<std::string>& values = {});

    // The conditions of the rows with a value, in row order.
    std::vector<gismap::FieldCondition> conditions() const;
    // The window's caption, and after OK in mode -1 the condition text.
    const QString& caption() const { return caption_; }
    void accept() override;

private:
    std::vector<std::string> columns_;
    QString caption_;
    int mode_;
};

// Runs the grid over a table's columns; the conditions after OK, none after a cancel.
std::optional<std::vector<gismap::FieldCondition>> askMapConditions(QWidget* parent, const std::string& table,
                                                                    const std::vector<std::string>& columns);

} // namespace pelta::results
