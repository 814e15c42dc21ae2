#pragma once
// What the piezometric graph asks of the program around it: the prompts and
// dialogs of the application, a place for its table windows, and the scheme
// view it was opened from. The program installs one per graph window; tests
// install a recording stand-in.

#include <QColor>
#include <QFont>
#include <QString>

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "model/nodekey.h"

class QWidget;

namespace pelta::prompt {
class Prompter;
}

namespace pelta::piezo {

// How the choice of a saved result ended.
struct SavedResultChoice {
    enum class End { Cancelled, Chosen, Delete };
    End end = End::Cancelled;
    int index = -1; // into the names offered; -1: none chosen
};

class PiezoHost {
public:
    virtual ~PiezoHost() = default;
    virtual prompt::Prompter& prompter() = 0;
    // The choose-one-item dialog with its delete button over the saved results.
    virtual SavedResultChoice chooseSavedResult(const std::vector<std::string>& names) = 0;
    // The display-information dialog over the five info rows; true on OK.
    virtual bool editInfoRows(std::array<bool, 5>& rows) = 0;
    // The font dialog; none when cancelled.
    virtual std::optional<std::pair<QFont, QColor>> chooseFont(const QFont& font, QColor colour) = 0;
    // Shows a new window (the piezometric table) beside the graph.
    virtual void showWindow(QWidget* window) = 0;
    // Asks for a new direction, then rebuilds this graph along it; false when
    // the scheme is gone.
    virtual bool chooseDirection() = 0;
    // Shows the section between two nodes in the scheme view; false when it is gone.
    virtual bool showSectionInScheme(const model::NodeKey& from, const model::NodeKey& to) = 0;
    // Hands a written workbook to the desktop's viewer.
    virtual void showWorkbook(const std::string& path) = 0;
};

} // namespace pelta::piezo
