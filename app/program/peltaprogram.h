#pragma once
// pelta brought up as the program brings it up: the prompter and the login
// of the start, the result views' windows, the main frame on the program
// folder with the scheme of the command line, pelta's windows for the
// exports and object cards, and the dialog library loaded from the program
// folder with its element-window host. main() and the journeys of the test
// suite both start the program through it, so nothing differs between them.

#include <memory>
#include <optional>
#include <string>

namespace pelta::app {

class MainFrame;

struct ProgramStart {
    // The scheme named on the command line.
    std::optional<std::string> file;
    // The user of an unattended start, whose password is the first line of
    // standard input; its prompts go to standard error.
    std::optional<std::string> unattendedUser;
};

// What every start of pelta sets in the process, once the application
// object is made: the C numeric locale and the application's names.
void setUpProgramProcess();

class PeltaProgram {
public:
    explicit PeltaProgram(ProgramStart start);
    // Takes the element-window host and the exports' windows down before the frame goes.
    ~PeltaProgram();
    PeltaProgram(const PeltaProgram&) = delete;
    PeltaProgram& operator=(const PeltaProgram&) = delete;

    // Logs in, opens the frame and loads the dialog library; false when the
    // program must end.
    bool start();
    // Null until start() has made it.
    MainFrame* mainFrame() const;

private:
    struct Parts;
    ProgramStart start_;
    std::unique_ptr<Parts> parts_;
};

} // namespace pelta::app
