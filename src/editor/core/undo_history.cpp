/*
 * Reads a data file's undo journal for its newest edit and turns edits and undo results into the
 * lines and the question shown to the user.
 */
#include "editor/core/undo_history.h"

#include <ctime>

namespace tr {

std::optional<JournalEdit> newestEdit(const std::filesystem::path& dataFile)
{
    JournalContents contents = readJournal(dataFile);
    if (contents.edits.empty())
        return std::nullopt;
    // The last element is the newest edit; contents is a local about to die, so its edit can be
    // moved out.
    return std::move(contents.edits.back());
}

std::string undoQuestion(const JournalEdit& edit) { return "Undo \"" + edit.label + "\"?"; }

std::string localTimeText(int64_t seconds)
{
    const std::time_t t = std::time_t(seconds);
    std::tm local{};
#ifdef _WIN32
    // The two platforms swap the argument order and report success differently: localtime_s
    // returns 0, localtime_r a non-null pointer.
    const bool converted = localtime_s(&local, &t) == 0;
#else
    const bool converted = localtime_r(&t, &local) != nullptr;
#endif
    // A time that cannot be converted is shown as its raw number of seconds.
    if (!converted)
        return std::to_string(seconds);
    char text[32];
    const size_t n = std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
    return std::string(text, n);
}

std::string historyLine(const JournalEdit& edit, const std::string& printedLabel)
{
    return printedLabel + '\t' + localTimeText(edit.time) + '\t' + std::to_string(edit.ranges.size()) + '\t'
           + std::to_string(edit.bytes());
}

std::string undoneLine(const UndoResult& result)
{
    std::string line = "Undone \"" + result.edit.label + "\": ";
    if (result.restored.empty())
        return line + "no texture needed restoring, each held its old bytes already";
    line += "restored ";
    for (size_t i = 0; i < result.restored.size(); ++i)
        line += (i ? ", " : "") + result.restored[i];
    return line;
}

} // namespace tr
