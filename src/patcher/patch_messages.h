#pragma once
// The lines a patch run writes to its log, word for word: users compare
// them with what other players of the same mod report, and the tests check
// them to the space. Placeholders are filled by FillPlaceholders; which
// values come lower-cased is said at each line, and the run does it.
namespace tr::PatchMessage {

// The mod file cannot be read as a texture mod. The run ends here.
inline constexpr const char* ErrorOpeningMod = "Error opening mod-file";
inline constexpr const char* LetsStart = "Let's start modding :)";

// %1: the resolved target path, lower-cased.
inline constexpr const char* CannotFind = "Cannot find %1";
// %1: the target's data file, as found: it exists but may not be written.
inline constexpr const char* ReadOnly = "Cannot write %1: it is read-only";
// Followed directly by the resolved target path, lower-cased.
inline constexpr const char* Indexing = "Indexing ";
// %1: the resolved target path, letter case unchanged.
inline constexpr const char* ErrorParsing = "Error parsing %1";
// "Parsed " + count + " texture" for exactly one, " textures" otherwise.
inline constexpr const char* Parsed = "Parsed ";
inline constexpr const char* TextureSingular = " texture";
inline constexpr const char* TexturePlural = " textures";

// %1 TXDName, %2 ImageName, both lower-cased: the item's target is not open.
inline constexpr const char* SkippingNoTarget = "--> Skipping %1/%2";
// %1 TXDName, %2 ImageName, as stored (two spaces after the first colon).
inline constexpr const char* SkippingNotFound = "--> Skipping:  not found : %1/%2";
// %1 the name read from the target, lower-cased; %2 ImageName as stored.
inline constexpr const char* SkippingNames = "--> Skipping : Names do not match: %1/%2";
// %1 ImageName as stored.
inline constexpr const char* SkippingCompression = "--> Skipping: Compression error at image %1";
// %1 expected length (from the target), %2 length of the mod's bytes.
inline constexpr const char* SkippingSizes = "--> Skipping: Sizes do not match: %1/%2";
// %1 TXDName lower-cased, %2 the name read from the target lower-cased; the
// trailing space is part of the line.
inline constexpr const char* Injecting = "Check OK, Injecting %1/%2 ";
// %1 the texture name, %2 how the mod's record differs from the target's.
inline constexpr const char* SkippingRecord = "--> Skipping: %1: %2";
// %1 TXDName lower-cased, %2 the name read from the target lower-cased: an
// earlier item of the mod gave this texture other bytes.
inline constexpr const char* SkippingNamedTwice =
    "--> Skipping: %1/%2: the mod names this texture twice, with other bytes the second time";
// %1 the texture name: its bytes differ from the CRC-32 Create Mod noted.
inline constexpr const char* SkippingChecksum = "--> Skipping: Checksum error at image %1";
// Instead of Injecting, for a texture whose record holds the mod's bytes
// already (the mod applied again): nothing is written, and nothing is
// appended. %1 and %2 as for Injecting.
inline constexpr const char* AlreadyInPlace = "Check OK, %1/%2 already in place";
// Appended to the last line once the bytes are written.
inline constexpr const char* WrittenOk = " - OK!";

// Lines of this program beyond the classic set: the reason the mod could not
// be read (the line after ErrorOpeningMod), among them a file list whose
// count is not the records it holds, and a write or flush of a target that
// failed.
inline constexpr const char* NoFileList = "The mod holds no file list";
inline constexpr const char* FileListCut = "The file list ends before its record count";
// %1 checksums, %2 records of the file list.
inline constexpr const char* ChecksumsMiscounted = "The mod's checksums are %1 for %2 records";
// %1 the bytes the list claims.
inline constexpr const char* FileListTooLong = "The file list is too long: %1 bytes";
// %1 why its data cannot be expanded.
inline constexpr const char* FileListDamaged = "The file list is damaged: %1";
// %1 records announced, %2 bytes behind the count, %3 bytes per record.
inline constexpr const char* FileListMiscounted =
    "The file list announces %1 records but holds %2 bytes of records behind its count (%3 bytes each)";
// %1 the data file, %2 the reason.
inline constexpr const char* ErrorWriting = "Error writing %1: %2";
// After ErrorOpeningMod: an entry that does not expand, checked before the
// first write. %1 the entry, %2 TXDName, %3 ImageName, %4 why.
inline constexpr const char* EntryDamaged = "Entry %1 of the mod (%2/%3) is damaged (%4). Nothing was written.";
// The %4 of EntryDamaged for bytes that expand but are not those Create Mod noted.
inline constexpr const char* EntryChecksum = "its bytes differ from the checksum the mod notes";

// The undo of a mod ("Undo last mod", --undo): one line per target, then one
// per texture whose old bytes went back. %1 the data file as the run's
// "Error writing" shows it.
inline constexpr const char* UndoneOn = "Undone on %1";
// %1 the texture (the name its bytes were journaled under).
inline constexpr const char* Restored = "Restored %1";
// %1 the data file, %2 why nothing was written there.
inline constexpr const char* CannotUndo = "Cannot undo on %1: %2";

// The last column of --applied and of the window's "Applied mods": whether
// a mod can be taken back alone, or the later edits to take back first.
inline constexpr const char* UndoneAlone = "can be undone alone";
inline constexpr const char* UndoFirst = "undo first: ";

// The line that ends a run's log. %1 written, %2 already in place, %3 skipped.
inline constexpr const char* Summary = "Done: %1 written, %2 already in place, %3 skipped";
// After the summary, per target not found: %1 the target, %2 the folders
// searched, %3 how to choose the game folder.
inline constexpr const char* LookedIn = "%1 was looked for in %2; if the game lies elsewhere, %3";
// %3 of LookedIn in the window and on the command line.
inline constexpr const char* ChooseInWindow = "choose its folder with \"Game folder...\"";
inline constexpr const char* ChooseOnCommandLine = "give its folder with --game-dir DIR";

} // namespace tr::PatchMessage
