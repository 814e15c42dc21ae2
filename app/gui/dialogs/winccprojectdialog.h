#pragma once
// "Укажите данные проекта WinCC": the archive settings that every archive
// user reads (the machine and project of the archive, the outdoor temperature
// tag, the deviation database and the analysis workbook). The caller presets
// them from the profile and writes them back after OK (runArchiveSettingsCommand).

#include <QDialog>
#include <functional>
#include <map>
#include <optional>

#include "app/runs/archivetemperatures.h"

class QLineEdit;

namespace pelta::profile {
class Profile;
}

namespace pelta::app {

class CWinCCProjectDlg : public QDialog {
    Q_OBJECT
public:
    CWinCCProjectDlg(const ArchiveSettings& settings, const std::string& provider, QWidget* parent = nullptr);

    // After OK: the five texts as edited.
    ArchiveSettings settings() const;
    // Controls by their number (1310, 1311, 1335, 1321, 1323, the buttons 1293 and 1324).
    QWidget* control(int id) const { return controls_.at(id); }

    // Choosers of the two files (tests); empty: the file dialogs. The argument is the current path.
    using FileChooser = std::function<std::optional<QString>(const QString& current)>;
    FileChooser chooseDatabase;
    FileChooser chooseAnalysisFile;

    void OnChooseDatabase();
    void OnChooseAnalysisFile();

private:
    QLineEdit* edit(int id) const;
    std::map<int, QWidget*> controls_;
};

// Command 14083 "База измеренных данных": the dialog with the profile's
// settings; after OK all five are written back. True when written.
bool runArchiveSettingsCommand(profile::Profile& profile, QWidget* parent,
                               const std::function<void(CWinCCProjectDlg&)>& prepare = {});

} // namespace pelta::app
