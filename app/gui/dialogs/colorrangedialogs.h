#pragma once
// "Укажите пределы параметров для выделения": the result parameter and the
// limits between which objects take one of three colours, for the supply and
// the return pipe (CColorRangeDlg, pipe sections) or for one group
// (CColorRange3Dlg, consumers). The values of each parameter and the name
// chosen last are kept in the profile; after OK the caller reads them here.

#include <QDialog>

#include <array>
#include <functional>
#include <map>
#include <string>

#include "app/shell/colorranges.h"

class QComboBox;
class QLineEdit;
class QPushButton;

namespace pelta::profile {
class Profile;
}
namespace pelta::prompt {
class Prompter;
}

namespace pelta::app {

class ColourRangeDialog : public QDialog {
    Q_OBJECT
public:
    // Chooses a colour starting from `current` with the custom colours given; invalid when cancelled.
    using ColourChooser = std::function<QColor(QWidget* parent, const QColor& current)>;

    // `helpDatabase`: "Help_Основная.mdb" of the program folder; `resultTable` names its help table.
    ColourRangeDialog(RangeDialogKind kind, profile::Profile& profile, const std::string& helpDatabase,
                      const std::string& resultTable, QWidget* parent = nullptr);

    // After OK: the chosen field (empty when none) and the published ranges.
    const std::string& field() const { return field_; }
    const RangeGroups& ranges() const { return published_; }

    QWidget* control(int id) const;
    void setColourChooser(ColourChooser chooser) { chooseColour_ = std::move(chooser); }
    void setPrompter(prompt::Prompter* prompter) { prompter_ = prompter; }
    // The custom colours of the colour dialog (one set per dialog kind, for the process).
    static std::array<QColor, 16>& customColours(RangeDialogKind kind);

    void accept() override;

private:
    bool takeValues();
    void fillControls();
    void parameterChanged(int index);
    void chooseColour(int group, int limit);
    void paintSamples();

    RangeDialogKind kind_;
    profile::Profile& profile_;
    prompt::Prompter* prompter_ = nullptr;
    RangeGroups working_;
    RangeGroups published_;
    std::string field_;
    std::string lastField_;
    int shownIndex_ = -1;
    ColourChooser chooseColour_;
    std::map<int, QWidget*> controls_;
};

// Dialog 237: supply and return over the pipe-section results.
class CColorRangeDlg : public ColourRangeDialog {
    Q_OBJECT
public:
    CColorRangeDlg(profile::Profile& profile, const std::string& helpDatabase, const std::string& resultTable,
                   QWidget* parent = nullptr)
        : ColourRangeDialog(RangeDialogKind::Pipes, profile, helpDatabase, resultTable, parent) {}
};

// Dialog 5020: one group over the consumer results.
class CColorRange3Dlg : public ColourRangeDialog {
    Q_OBJECT
public:
    CColorRange3Dlg(profile::Profile& profile, const std::string& helpDatabase,
                    const std::string& resultTable, QWidget* parent = nullptr)
        : ColourRangeDialog(RangeDialogKind::Consumers, profile, helpDatabase, resultTable, parent) {}
};

} // namespace pelta::app
