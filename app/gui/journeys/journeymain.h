#pragma once
// The main of a journey executable. Run by CTest (one test a run) or by hand,
// it makes a program folder of its own from the build's (databases and data
// copied, the programs and the dialog library hard-linked), a home folder for
// the profiles, and runs itself again from that folder as a child: pelta and
// libStrova.so take the folder of the running executable for the program
// folder, so both see the copy and nothing of the build's folder is written.
// The child runs the tests under a QApplication; the parent waits for it a
// bounded time and reports a crash (the signal) or a hang, then removes the
// folders (PELTA_JOURNEY_KEEP=1 keeps them). Listing the tests needs no child.

#include <filesystem>

#include "testsupport/programfolder.h"

namespace pelta::journey {

int journeyMain(int argc, char** argv);

// How a file of the build's program folder goes into a copy: the programs that
// take their own folder for the program folder are hard-linked, data copied.
testing::ProgramEntry programEntryOf(const std::filesystem::path& path);

} // namespace pelta::journey
