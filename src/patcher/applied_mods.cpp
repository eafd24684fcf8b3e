/*
 * Turns the undo journals found next to data files into a list of applied mods and imports, and
 * takes mods back by label. The folder search yields data files, each journal is read into a
 * history, and both the listing and the undo calls walk those histories. Nothing is cached between
 * calls. Histories only choose what to try: every undo goes through undoEdit, which reads the
 * journal again under its own lock and may refuse.
 */
#include "patcher/applied_mods.h"

#include "io/error.h"
#include "io/placeholders.h"
#include "io/text.h"
#include "patcher/patch_messages.h"
#include "patcher/target_location.h"

#include <algorithm>
#include <ctime>
#include <map>
#include <system_error>

namespace tr {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view ModSuffix = ".gta3_mod";
constexpr std::string_view JournalSuffix = ".undo";

struct FileHistory {
    JournaledFile file;
    JournalContents contents;
};

// One bad journal does not stop the others: a throw costs only that file its history. A null
// problems drops the messages.
std::vector<FileHistory> histories(const fs::path& searchFolder, std::vector<std::string>* problems)
{
    std::vector<FileHistory> out;
    for (const JournaledFile& file : journaledDataFiles(searchFolder)) {
        try {
            JournalContents contents = readJournal(file.dataFile);
            if (!contents.problem.empty() && problems)
                problems->push_back(file.shown + ": " + contents.problem);
            // A journal with a reported problem is kept too, with the edits that could be read
            // from it.
            out.push_back({file, std::move(contents)});
        } catch (const std::exception& error) {
            if (problems)
                problems->push_back(file.shown + ": " + error.what());
        }
    }
    return out;
}

} // namespace

bool isImportLabel(const std::string& label)
{
    // The length test comes first because the subtraction would wrap on a shorter label.
    // "Road.GTA3_Mod" has 13 characters, so its last 9 are compared and it is no import.
    return label.size() < ModSuffix.size() ||
           !equalsNoCase(std::string_view(label).substr(label.size() - ModSuffix.size()), ModSuffix);
}

std::string shownLabel(const std::string& label) { return isImportLabel(label) ? "import: " + label : label; }

std::string editTimeText(int64_t seconds)
{
    const std::time_t t = std::time_t(seconds);
    std::tm local{};
    // A time that cannot be converted is shown as its plain number of seconds.
    if (localtime_r(&t, &local) == nullptr)
        return std::to_string(seconds);
    char text[32];
    const size_t n = std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
    return n ? std::string(text, n) : std::to_string(seconds);
}

std::vector<JournaledFile> journaledDataFiles(const fs::path& searchFolder)
{
    std::vector<JournaledFile> found;
    std::error_code ec;
    for (const fs::path& folder : existingSearchedFolders(searchFolder)) {
        std::vector<fs::path> journals;
        for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
            const std::string name = it->path().filename().string();
            // The symlink test is separate because is_regular_file follows links. A file named
            // only ".undo" has no data file name left and is passed over.
            if (name.size() > JournalSuffix.size() && name.ends_with(JournalSuffix) &&
                it->is_regular_file(ec) && !it->is_symlink(ec))
                journals.push_back(it->path());
        }
        // Directory order is unspecified; sorting keeps the rows, and the file that gives a mod
        // its number, the same from run to run.
        std::sort(journals.begin(), journals.end());
        for (const fs::path& journal : journals) {
            fs::path dataFile = journal;
            // Only the last extension goes: "a.img.undo" becomes "a.img".
            dataFile.replace_extension();
            if (!fs::is_regular_file(dataFile, ec))
                continue;
            // lexically_relative gives an empty path when one side is absolute and the other is
            // not; the full path is shown then.
            const fs::path relative = dataFile.lexically_relative(searchFolder.empty() ? fs::path(".") : searchFolder);
            found.push_back({dataFile, (relative.empty() ? dataFile : relative).string()});
        }
    }
    return found;
}

AppliedState appliedMods(const fs::path& searchFolder)
{
    AppliedState state;
    std::map<std::string, AppliedMod> byLabel;
    for (const FileHistory& h : histories(searchFolder, &state.problems)) {
        const std::vector<JournalEdit>& edits = h.contents.edits;
        // Newest first, so the first edit met for a label is its newest on this file. With edits
        // A, B, A the last A counts and the first is skipped.
        for (size_t i = edits.size(); i-- > 0;) {
            const JournalEdit& edit = edits[i];
            AppliedMod& mod = byLabel[edit.label];
            if (std::find(mod.files.begin(), mod.files.end(), h.file.shown) != mod.files.end())
                continue; // an older edit of the same label on this file: its newest counts
            if (mod.files.empty())
                mod.number = edit.number;
            mod.label = edit.label;
            mod.import = isImportLabel(edit.label);
            mod.time = std::max(mod.time, edit.time);
            mod.textures += int(edit.ranges.size());
            mod.files.push_back(h.file.shown);
            for (size_t k : editsInTheWay(h.contents, i)) {
                const std::string later = shownLabel(edits[k].label);
                if (std::find(mod.inTheWay.begin(), mod.inTheWay.end(), later) == mod.inTheWay.end())
                    mod.inTheWay.push_back(later);
            }
        }
    }
    for (auto& [label, mod] : byLabel)
        state.mods.push_back(std::move(mod));
    // Mods equal in time and number stay in label order, as the map gave them.
    std::stable_sort(state.mods.begin(), state.mods.end(), [](const AppliedMod& a, const AppliedMod& b) {
        return a.time != b.time ? a.time > b.time : a.number > b.number;
    });
    return state;
}

std::string appliedRow(const AppliedMod& mod)
{
    std::string inTheWay;
    for (const std::string& later : mod.inTheWay)
        inTheWay += (inTheWay.empty() ? "" : ", ") + later;
    return escapedCell(shownLabel(mod.label)) + '\t' + editTimeText(mod.time) + '\t' + std::to_string(mod.textures) +
           '\t' + (mod.alone() ? std::string(PatchMessage::UndoneAlone) : PatchMessage::UndoFirst + escapedCell(inTheWay));
}

namespace {

// One undo of label on a data file, logged as the undo of a mod logs it.
bool undoLogged(const JournaledFile& file, const std::string& label, PatchReporter& reporter)
{
    // A refusal becomes a log line and false, so the caller goes on with the next undo.
    try {
        const UndoResult result = undoEdit(file.dataFile, label);
        reporter.logLine(FillPlaceholders(PatchMessage::UndoneOn, {file.shown}));
        for (const std::string& texture : result.restored)
            reporter.logLine(FillPlaceholders(PatchMessage::Restored, {texture}));
        return true;
    } catch (const std::exception& error) {
        reporter.logLine(FillPlaceholders(PatchMessage::CannotUndo, {file.shown, std::string(error.what())}));
        return false;
    }
}

} // namespace

UndoOutcome undoAppliedMod(const std::string& label, const fs::path& searchFolder, PatchReporter& reporter)
{
    UndoOutcome outcome;
    outcome.modRead = true;
    for (const FileHistory& h : histories(searchFolder, nullptr)) {
        const auto& edits = h.contents.edits;
        // One undo per file, however many edits there carry the label.
        if (std::none_of(edits.begin(), edits.end(), [&](const JournalEdit& e) { return e.label == label; }))
            continue;
        ++outcome.targets;
        outcome.undone += undoLogged(h.file, label, reporter) ? 1 : 0;
    }
    return outcome;
}

UndoOutcome undoAllMods(const fs::path& searchFolder, PatchReporter& reporter)
{
    UndoOutcome outcome;
    outcome.modRead = true;
    for (const FileHistory& h : histories(searchFolder, nullptr)) {
        const auto& edits = h.contents.edits;
        // Later edits go first, so they no longer block those under them. Targets count edits
        // here, not files: with mod A, import X over its bytes, then mod B, B is undone and A
        // refused, giving two targets and one undone.
        for (size_t i = edits.size(); i-- > 0;) {
            if (isImportLabel(edits[i].label))
                continue;
            ++outcome.targets;
            outcome.undone += undoLogged(h.file, edits[i].label, reporter) ? 1 : 0;
        }
    }
    return outcome;
}

} // namespace tr
