#pragma once
// The editor's headless commands run inside the test's own process, for
// the tests about what a command does to the files rather than about the
// program around it: the same command table, messages and exit codes the
// built program runs (its main() hands the arguments to runHeadless as
// given), without starting a sanitized program each time. Tests of the
// program itself, of a second process holding a file's lock, or of a
// process killed mid-edit run the built program (program_run.h).
#include "editor/core/picture_commands.h"
#include "program_run.h"

#include <QStringList>

#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace tr::testing_support {

// One program's headless entry point run on arguments as its main() hands
// them over, what it prints captured as the program's outputs would be.
// Output to std::cout and std::cerr is all the commands print; the
// streams are the process's own, so one run at a time.
template <typename Runner>
ProgramRun runHere(Runner&& runner, const QStringList& arguments)
{
    std::vector<std::string> args;
    for (const QString& a : arguments)
        args.push_back(a.toLocal8Bit().toStdString());
    std::ostringstream out, err;
    struct Captured {
        std::ostream& stream;
        std::streambuf* const kept;
        Captured(std::ostream& s, std::ostringstream& into) : stream(s), kept(s.rdbuf(into.rdbuf())) {}
        ~Captured() { stream.rdbuf(kept); }
    };
    std::optional<int> exitCode;
    {
        const Captured capturedOut(std::cout, out), capturedErr(std::cerr, err);
        exitCode = runner(args);
    }
    return {exitCode.value_or(-1), out.str(), err.str()};
}

inline ProgramRun runTexriggerHere(const QStringList& arguments)
{
    return runHere([](const std::vector<std::string>& args) { return runHeadless(args); }, arguments);
}

} // namespace tr::testing_support
