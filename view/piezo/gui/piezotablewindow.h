#pragma once
// The piezometric table window: a snapshot of a graph's profile as a table of
// 19 columns, two header rows (the equal captions of row 0 spanned) and a
// supply and a return row per section, filled row by row only as they are
// shown, so a long direction opens at once. Copies itself as text and exports
// itself into the piezometric workbook.

#include <QAbstractTableModel>
#include <QTableView>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/fs/folders.h"
#include "view/piezo/piezoprofile.h"
#include "view/piezo/piezotable.h"

namespace pelta::piezo {

// The cells of the table over a profile kept by value.
class PiezoTableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit PiezoTableModel(QObject* parent = nullptr) : QAbstractTableModel(parent) {}
    void ShowProfile(PiezoProfile profile, bool doubleGraph);
    const PiezoProfile& profile() const { return profile_; }
    bool doubleGraph() const { return double_; }
    std::string cellText(int row, int column) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

private:
    PiezoProfile profile_;
    bool double_ = false;
    // The texts of the last data row asked for: a row is built once for all its cells.
    mutable int cachedRow_ = -1;
    mutable PiezoRow cached_;
};

// Writes the piezometric workbook of `profile` into `outputFolder`: a copy of
// the template of `programFolder`'s "excel/xls" with the data rows from
// `firstRow` and the picture (PNG, may be empty) on sheet 2; the viewer gets
// the file. Empty on success, else why not (no template, a damaged template,
// a file that cannot be written).
std::string exportPiezoWorkbook(const PiezoProfile& profile, bool doubleGraph, int firstRow,
                                const std::vector<unsigned char>& picture, const std::string& outputFolder,
                                const std::function<void(const std::string&)>& viewer,
                                const std::filesystem::path& programFolder = fs::programFolder());

namespace piezotablecommand {
inline constexpr int copy = 57634;
inline constexpr int exportWorkbook = 14109;
} // namespace piezotablecommand

class PiezoTableWindow : public QTableView {
    Q_OBJECT
public:
    explicit PiezoTableWindow(QWidget* parent = nullptr);
    // Keeps a copy of the profile and the flag, writes the headers and rows.
    void ShowProfile(const PiezoProfile& profile, bool doubleGraph);
    PiezoTableModel* tableModel() const { return model_; }
    // The table as text (tabs, CR LF), as the copy puts it on the clipboard.
    std::string tableText() const;
    void CopyText();
    // Writes the workbook from row 16; the viewer gets it. Empty on success,
    // else why not.
    std::string ExportWorkbook(const std::string& outputFolder,
                               const std::filesystem::path& programFolder = fs::programFolder());

    // Where the export writes, who is told the path of each workbook written,
    // and who is told why an export failed.
    std::string workbookFolder;
    std::function<void(const std::string&)> viewer;
    std::function<void(const std::string&)> failed;

private:
    void spanHeaders();
    PiezoTableModel* model_;
};

} // namespace pelta::piezo
