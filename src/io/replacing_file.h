#pragma once
// A file written anew under a chosen name without risking what is there.
//
// Commands that write a file (an extracted entry, a TGA, a mod) must not
// leave a cut-off file when they fail half way, nor empty a target that is
// the very file being read. So the bytes go to a temporary file in the
// target's folder (same file system, so the final move is one rename);
// commit() puts them on the disk and moves the file over the name.
// Until then a file of that name stays exactly as it was, and an object
// that goes away uncommitted, because an error is on its way, removes its
// temporary file. A run killed before it could do so leaves its temporary
// file unlocked (the writer's lock on it dies with it), and the next
// ReplacingFile of the same target removes it.
#include "io/file.h"

#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <unordered_set>
#include <vector>

namespace tr {

class ReplacingFile {
public:
    // OpenFile: the temporary file stays open and file() writes to it.
    // ByPath: it is created empty and closed again, for a writer that opens
    // it by temporaryPath() itself, as often as it likes (the archive
    // component opens its archive for every entry it adds); file() is then
    // not available.
    enum class Access { OpenFile, ByPath };

    explicit ReplacingFile(const std::filesystem::path& target, Access access = Access::OpenFile);
    ~ReplacingFile();
    ReplacingFile(const ReplacingFile&) = delete;
    ReplacingFile& operator=(const ReplacingFile&) = delete;

    File& file(); // OpenFile only
    const std::filesystem::path& target() const { return target_; }
    const std::filesystem::path& temporaryPath() const { return temporary_; }

    // Syncs the bytes to disk (a ByPath file is opened for that) and renames the temporary file to the target,
    // replacing it. Raises WriteFailedError when either step fails (the
    // temporary file is then removed and the target untouched).
    void commit();

private:
    void discard() noexcept;
    void releaseLock() noexcept;

    std::filesystem::path target_;
    std::filesystem::path temporary_;
    std::optional<File> file_;
    bool committed_ = false;
    int lock_ = -1; // descriptor holding the temporary file's lock
};

// Writes bytes to target through a ReplacingFile.
void replaceWholeFile(const std::filesystem::path& target, const void* data, size_t size);

// Writes bytes to target once, for files that are copies of game data
// rather than the data (an exported picture): through a temporary file
// renamed over the name like a ReplacingFile, so a failure leaves no
// cut-off file and a link in the target's place is replaced rather than
// written through, but without syncing each file and without looking for
// leftovers of a killed run first (a batch does that once per folder,
// removeLeftoverTemporaries). A crash may lose the newest files; the export
// is made again.
void writeFileOnce(const std::filesystem::path& target, const void* data, size_t size);

// writeFileOnce in two steps, for a batch that writes its files on worker
// threads and names them in order on one: the bytes go to a temporary file
// beside target at once, and place() moves it over the name. Until then
// the temporary file stays locked, so another run's sweep leaves it alone,
// and a StagedFile that goes away unplaced removes it: a stopped batch
// leaves no file it did not place.
class StagedFile {
public:
    // Raises tr::Error "Cannot write TARGET: reason" (and leaves nothing)
    // when the bytes cannot be written.
    StagedFile(const std::filesystem::path& target, const void* data, size_t size);
    ~StagedFile();
    StagedFile(StagedFile&& other) noexcept;
    StagedFile& operator=(StagedFile&& other) noexcept;
    StagedFile(const StagedFile&) = delete;
    StagedFile& operator=(const StagedFile&) = delete;

    const std::filesystem::path& target() const { return target_; }
    // Renames the temporary file to the target, replacing it; raises
    // tr::Error "Cannot write TARGET: reason" when that fails (the
    // temporary file is then removed and the target untouched).
    void place();

private:
    void discard() noexcept;

    std::filesystem::path target_;
    std::filesystem::path temporary_; // empty once placed or discarded
    int descriptor_ = -1;             // holds the temporary file's lock
#ifdef _WIN32
    std::vector<uint8_t> bytes_;
#endif
};

// Removes from folder the temporary files a killed run left for the given
// file names: one listing of the folder for a whole batch.
void removeLeftoverTemporaries(const std::filesystem::path& folder, const std::set<std::string>& names);

// True when both paths name one existing file (the same inode, whatever the
// spelling: "./a.img", a link, another letter case on a folding system).
bool isSameFile(const std::filesystem::path& a, const std::filesystem::path& b);

// The files of an open game that no export may write over: the data file
// a command reads (the .img, or the .txd), the archive's directory beside
// an .img (and the .img beside a .dir), and the undo journal of each
// ("<file>.undo"). The lock that guards a data file is held on the data
// file itself, so there is no lock file to add. They are found once, so a
// batch of thousands of files asks the folder once; a file counts as one of
// them when it is the same file (a link, another spelling) or, not yet
// there, when it has the same folder and a name equal ignoring letter case
// (a journal written by an export would be taken for the history).
class GameFiles {
public:
    explicit GameFiles(const std::filesystem::path& source);
    // Raises tr::Error "<target> is <what it is>; choose another name".
    void refuse(const std::filesystem::path& target) const;
    // The same for a target whose identity the caller found (exists: it
    // is there, as device and inode).
    void refuse(const std::filesystem::path& target, bool exists, unsigned long long device,
                unsigned long long inode) const;
    // The same with the target's folder found already (absolute, lexically
    // normal).
    void refuse(const std::filesystem::path& target, const std::filesystem::path& folder, bool exists,
                unsigned long long device, unsigned long long inode) const;

private:
    struct Protected {
        std::filesystem::path folder; // absolute, lexically normal
        std::string name;             // lower case
        std::string what;
        unsigned long long device = 0, inode = 0;
        bool exists = false;
    };
    void add(const std::filesystem::path& path, std::string what);
    std::vector<Protected> files_;
};

// Raises tr::Error "<output> is the file this command reads from; choose
// another name" when output is source, and the like for the other files of
// its game (GameFiles), so nothing is written over them.
void refuseToOverwriteSource(const std::filesystem::path& output, const std::filesystem::path& source);

// The targets of one command that writes many files: the game's own files
// are refused, and so is a file the command itself wrote before, whether
// by the same name or by one the file system takes for it (another letter
// case on a folding system), instead of one picture replacing another.
class ExportTargets {
public:
    explicit ExportTargets(const std::filesystem::path& source);
    // Raises tr::Error naming target and why it may not be written.
    void claim(const std::filesystem::path& target);
    // Told after target was written, so a later claim knows the file.
    void wrote(const std::filesystem::path& target);

private:
    const std::string& normalNameOf(const std::filesystem::path& target);

    GameFiles game_;
    std::filesystem::path workingFolder_; // empty when it could not be found
    std::string lastTarget_, lastName_;   // the newest target and its normal name
    std::filesystem::path lastFolder_;    // and its normal folder
    std::unordered_set<std::string> names_;                          // absolute, lexically normal
    std::set<std::pair<unsigned long long, unsigned long long>> files_; // device, inode
};

} // namespace tr
