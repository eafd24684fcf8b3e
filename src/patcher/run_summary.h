#pragma once
// The lines that close a run's log, in the window and on the command line:
// what the run did in numbers, and for each target it did not find the
// folders it looked in and how to point it at the game.
#include "patcher/patch_run.h"

#include <filesystem>
#include <string>
#include <vector>

namespace tr {

// howToChoose: PatchMessage::ChooseInWindow or ChooseOnCommandLine.
std::vector<std::string> closingLines(const PatchOutcome& outcome, const std::filesystem::path& searchFolder,
                                      const char* howToChoose);

} // namespace tr
