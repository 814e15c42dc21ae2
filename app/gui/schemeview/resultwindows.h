#pragma once
// The result views' windows that the scheme view opens: the element data and
// results window and the regime-parameter analysis. They sit above this
// library, so the program installs them; without them the view says the
// window is missing.

#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "results/fieldunits.h"

namespace pelta::dbaccess {
class CDbFile;
}

namespace pelta::app {

class ObjectResultDialog;

// Shows the rows `first` and `second` (-1: none) of the result table
// `table`, on which `cursor` is open, under `caption`.
using ObjectResultWindow =
    std::function<void(QWidget* parent, dbaccess::CDbFile& cursor, const std::string& caption,
                       const std::string& table, int first, int second)>;
void setObjectResultWindow(ObjectResultWindow window);
// The installed window behind the view's result dialog; null when none is installed.
std::unique_ptr<ObjectResultDialog> installedObjectResultDialog();

// The bounds the user states for the numeric fields of the result table
// `table` (`cursor` open on it); none when cancelled.
using ModeAnalysisWindow = std::function<std::optional<std::vector<results::AnalysisCondition>>(
    QWidget* parent, dbaccess::CDbFile& cursor, const std::string& caption, const std::string& table)>;
void setModeAnalysisWindow(ModeAnalysisWindow window);
const ModeAnalysisWindow& modeAnalysisWindow();

// The analysed result tables in the chooser's order: display name and table.
struct AnalysedTable {
    const char* name;
    const char* table;
};
const std::vector<AnalysedTable>& analysedResultTables();

} // namespace pelta::app
