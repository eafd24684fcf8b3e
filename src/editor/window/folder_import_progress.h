#pragma once
// The window's folder import under way: the import runs on a thread of its
// own (its workers beside it) while the window keeps drawing and shows a
// progress window with the pictures imported of all and the time left,
// updated a few times a second. Stop ends the import after the picture
// being handled; what was done is still written, as one edit. The progress
// window appears only once the import has run for a moment, as the other
// commands' progress does (command_progress.h).
#include "editor/core/folder_import.h"

#include <QString>
#include <chrono>
#include <cstddef>

class QWidget;

namespace tr {

// "About 12 s left", "About 3 min left": the time the remaining pictures
// take at the pace of those done; empty while nothing is done to tell it.
QString timeLeftText(size_t done, size_t total, std::chrono::milliseconds elapsed);

// "12 of 340 pictures imported", with the time left on a second line.
QString folderImportProgressText(size_t done, size_t total, std::chrono::milliseconds elapsed);

// How often the progress window is brought up to date, in milliseconds.
inline constexpr int FolderImportProgressEveryMs = 250;

// Runs the plan's import (runFolderImport) with the progress window over
// parent, returning when the import's thread is done; an error of the
// import (a record changed meanwhile) is raised here, on the window's
// thread.
FolderImportOutcome importFolderShowingProgress(QWidget* parent, const FolderImportPlan& plan);

} // namespace tr
