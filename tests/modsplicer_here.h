#pragma once
// The patcher's headless commands run inside the test's own process, as
// headless_here.h runs the editor's: the same commands, log and exit codes
// modsplicer's main() gives (it hands its arguments to runHeadless as
// given), for the steps that set up or look at a game's state. Tests of the
// program itself (its exit code and output as a user sees them, the usage
// text) start the built program.
#include "headless_here.h"
#include "patcher/headless.h"

namespace tr::testing_support {

inline ProgramRun runModsplicerHere(const QStringList& arguments)
{
    return runHere([](const std::vector<std::string>& args) { return patcher::runHeadless(args); }, arguments);
}

} // namespace tr::testing_support
