#pragma once
// The object-parameters window: for one measured object, the archived values
// of its measured quantities at a moment the user gives, with their help
// names and the user's units, in a read-only grid ("Копировать" puts the
// grid on the clipboard as tab-separated text, Shift+F1 shows the field's
// help).

#include <QDialog>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

class QAction;

namespace pelta::archive {
class ArchiveSource;
}
namespace pelta::dao {
class Database;
}
namespace pelta::profile {
class Profile;
}
namespace pelta::prompt {
class Prompter;
}
namespace pelta::results {
class CEditFlexGrid;
}

namespace pelta::app {

class CObjectParamsDlg : public QDialog {
    Q_OBJECT
public:
    struct Sources {
        archive::ArchiveSource* archive = nullptr; // opened (or failed) by the caller; null: none
        // The moment (seconds since 1970) the user gives; none when cancelled. Empty: the time dialog.
        std::function<std::optional<std::int64_t>(QWidget* parent)> chooseMoment;
        std::filesystem::path helpDatabase;  // "Help_Основная.mdb"
        std::filesystem::path unitsDatabase; // "Единицы.mdb", the user's copy first
        std::filesystem::path programFolder; // for the field help
    };

    // `secondKey` -1: one value column; a first key of -1 takes the second.
    CObjectParamsDlg(QWidget* parent, dao::Database& scheme, const std::string& table, const QString& title,
                     long firstKey, long secondKey, Sources sources);

    // Asks the moment and fills the grid; false without an archive or when the moment is cancelled.
    bool Fill();
    results::CEditFlexGrid* grid() const { return grid_; }
    // The grid's rows 1 to the last as the clipboard gets them.
    std::string copyText() const;
    void OnCopy();
    void OnFieldHelp();
    QAction* copyAction() const { return copyAction_; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    dao::Database& scheme_;
    std::string table_;
    long firstKey_;
    long secondKey_;
    Sources sources_;
    results::CEditFlexGrid* grid_;
    QAction* copyAction_;
    std::vector<int> rowColumns_; // grid row -> the table column shown there; -1 none
};

// Tool 12797: the window for record `key` of `table`, with the archive of the
// profile's settings (its failure shown through `prompter`) and the time
// dialog; a cancelled time closes it before it shows.
void showObjectParams(QWidget* parent, dao::Database& scheme, const std::string& table, long key,
                      const profile::Profile& profile, prompt::Prompter& prompter);

} // namespace pelta::app
