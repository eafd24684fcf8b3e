#pragma once
// The headless commands that read or write picture files through Qt's
// picture readers and writers: --save-png, --save-alpha, --export-all,
// --import, --import-alpha and --import-folder (see headless.h).
#include "editor/core/headless.h"

#include <optional>
#include <string>
#include <vector>

namespace tr {

// Runs one of the picture commands; raises a UsageError for any other.
int runPictureCommand(std::vector<std::string>& arguments);

// Every headless command, those of headless.h and the picture commands.
std::optional<int> runHeadless(const std::vector<std::string>& arguments);

} // namespace tr
