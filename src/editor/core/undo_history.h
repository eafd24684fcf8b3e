#pragma once
// The editor's view of a data file's undo journal: whether there is an edit
// to take back, the newest one's label for the question before undo, and
// the lines the headless --undo and --history print. The journal itself
// (what is kept, how undo checks and restores) lives in src/journal.
#include "journal/edit_journal.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace tr {

// The newest edit readable from the data file's journal; nothing when there
// is no journal or it holds no edit.
std::optional<JournalEdit> newestEdit(const std::filesystem::path& dataFile);

// The question "Undo import" asks: Undo "<label>"?
std::string undoQuestion(const JournalEdit& edit);

// Seconds since 1970 UTC as local time, "YYYY-MM-DD HH:MM:SS".
std::string localTimeText(int64_t seconds);

// One line of --history (without the line end): label, local time, texture
// count and bytes, tab-separated. printedLabel is the edit's label as it is
// to be printed (names from game files may hold tabs and line ends, which
// the caller escapes).
std::string historyLine(const JournalEdit& edit, const std::string& printedLabel);

// The line --undo prints (without the line end): the edit taken back and
// the textures whose old bytes went back.
std::string undoneLine(const UndoResult& result);

} // namespace tr
