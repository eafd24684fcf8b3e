// A file written anew replaces its target only when it is complete; until
// then, and after any failure, the target is as it was and no temporary
// file is left behind.
#include "io/error.h"
#include "io/replacing_file.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <stdexcept>

namespace tr {
namespace {

namespace fs = std::filesystem;

// Gives each test an empty folder named after it, so that counting its files is exact whatever an
// earlier run left. It must be called from a running test, because outside one there is no current
// test info to take the name from.
fs::path freshFolder()
{
    const char* tmp = std::getenv("TR_TEST_TMP");
    fs::path dir = (tmp ? fs::path(tmp) : fs::temp_directory_path() / "tr-io-tests")
                   / ::testing::UnitTest::GetInstance()->current_test_info()->name();
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir;
}

// Counts every entry directly in the folder. Temporary files stand beside their target, so one
// left behind raises the count.
size_t filesIn(const fs::path& folder) { return size_t(std::distance(fs::directory_iterator(folder), {})); }

// The two contents differ in length as well as in bytes, so a target only partly overwritten or
// not cut to size would equal neither.
const std::vector<uint8_t> OldBytes = {1, 2, 3};
const std::vector<uint8_t> NewBytes = {9, 8, 7, 6};

TEST(ReplacingFile, CommitReplacesTheTargetWhole)
{
    const fs::path folder = freshFolder();
    const fs::path target = folder / "out.bin";
    writeWholeFile(target, OldBytes);
    {
        ReplacingFile out(target);
        out.file().write(NewBytes.data(), NewBytes.size());
        EXPECT_EQ(readWholeFile(target), OldBytes) << "the target is untouched until commit";
        // A rename works only within one file system, so the temporary file has to stand in the
        // target's own folder.
        EXPECT_EQ(out.temporaryPath().parent_path(), folder);
        out.commit();
    }
    EXPECT_EQ(readWholeFile(target), NewBytes);
    EXPECT_EQ(filesIn(folder), 1u);
}

TEST(ReplacingFile, AnUncommittedFileLeavesNothingBehind)
{
    const fs::path folder = freshFolder();
    const fs::path kept = folder / "kept.bin";
    writeWholeFile(kept, OldBytes);
    try {
        ReplacingFile out(kept);
        out.file().write(NewBytes.data(), NewBytes.size());
        // Unwinding destroys the writer before the handler is entered, so the checks below see
        // what its destructor left.
        throw Error("failed half way");
    } catch (const Error&) {
    }
    EXPECT_EQ(readWholeFile(kept), OldBytes);
    { ReplacingFile never(folder / "new.bin"); }
    // With no commit, a target that did not exist before must not appear, not even empty.
    EXPECT_FALSE(fs::exists(folder / "new.bin"));
    EXPECT_EQ(filesIn(folder), 1u);
}

TEST(ReplacingFile, AFileWrittenByPathCommitsAndDiscardsAlike)
{
    const fs::path folder = freshFolder();
    const fs::path target = folder / "out.bin";
    writeWholeFile(target, OldBytes);
    {
        ReplacingFile out(target, ReplacingFile::Access::ByPath);
        EXPECT_TRUE(fs::exists(out.temporaryPath())) << "the name is taken at once";
        // In this mode the caller writes through the path, so asking for the open file is a misuse
        // and raises a logic error, not an I/O one.
        EXPECT_THROW(out.file(), std::logic_error);
        writeWholeFile(out.temporaryPath(), NewBytes);
        EXPECT_EQ(readWholeFile(target), OldBytes);
        out.commit();
    }
    EXPECT_EQ(readWholeFile(target), NewBytes);
    EXPECT_EQ(filesIn(folder), 1u);

    {
        // The contents swap roles here: the target now holds the new bytes, so an abandoned file
        // that was committed after all would show as the old ones.
        ReplacingFile abandoned(target, ReplacingFile::Access::ByPath);
        writeWholeFile(abandoned.temporaryPath(), OldBytes);
    }
    EXPECT_EQ(readWholeFile(target), NewBytes);
    EXPECT_EQ(filesIn(folder), 1u);

    {
        ReplacingFile vanished(target, ReplacingFile::Access::ByPath);
        // With its temporary file gone, commit has nothing to put in place. It must raise an error
        // and leave the target's bytes alone.
        fs::remove(vanished.temporaryPath());
        EXPECT_THROW(vanished.commit(), Error) << "a writer that lost its file commits nothing";
    }
    EXPECT_EQ(readWholeFile(target), NewBytes);
}

// A run killed half way cannot remove its temporary file; the next writer
// of the same target does, but only files no living writer holds, and only
// the target's own.
TEST(ReplacingFile, TheNextWriterRemovesWhatADeadRunLeftAndNothingElse)
{
    const fs::path folder = freshFolder();
    const fs::path target = folder / "out.bin";
    // Leftovers are recognised by the target's full name, a number made of digits only, and the
    // ending ".part".
    const std::vector<std::string> dead = {"out.bin.123456789.part", "out.bin.7.part"};
    // Each of these misses the pattern in one way: no number, a letter in the number, another
    // target, something after the ending, or the target itself.
    const std::vector<std::string> others = {"out.bin.part", "out.bin.12x.part", "other.bin.5.part",
                                             "out.bin.5.part.keep", "out.bin"};
    for (const std::string& name : dead)
        writeWholeFile(folder / name, OldBytes);
    for (const std::string& name : others)
        writeWholeFile(folder / name, OldBytes);

    // Constructing the writer already does the cleaning; nothing has been written or committed
    // when the names are checked.
    ReplacingFile alive(target);
    for (const std::string& name : dead)
        EXPECT_FALSE(fs::exists(folder / name)) << name;
    for (const std::string& name : others)
        EXPECT_TRUE(fs::exists(folder / name)) << name;
    {
        // A second writer of the same target also looks for leftovers. The first one's temporary
        // file fits the pattern but is still held, so it must survive.
        ReplacingFile second(target);
        EXPECT_TRUE(fs::exists(alive.temporaryPath())) << "a living writer's file stays";
        EXPECT_NE(second.temporaryPath(), alive.temporaryPath());
    }
    alive.file().write(NewBytes.data(), NewBytes.size());
    alive.commit();
    EXPECT_EQ(readWholeFile(target), NewBytes);
    // Both dead files are gone, the second writer discarded its own, and the first became out.bin,
    // which is already among the five others.
    EXPECT_EQ(filesIn(folder), others.size());
}

TEST(ReplacingFile, AFolderThatCannotBeWrittenFailsBeforeAnyByte)
{
    const fs::path folder = freshFolder();
    // The missing folder is not created on the way. The constructor itself raises the error, so a
    // caller learns of it before producing any data.
    EXPECT_THROW(ReplacingFile(folder / "no-such-folder" / "out.bin"), CannotOpenError);
}

TEST(ReplacingFile, RefusesAnOutputThatIsItsOwnSource)
{
    const fs::path folder = freshFolder();
    const fs::path source = folder / "gta3.img";
    writeWholeFile(source, OldBytes);
    try {
        // The extra "." makes the two paths differ as text while they lead to one file, so
        // comparing the spellings alone would let this through.
        refuseToOverwriteSource(folder / "." / "gta3.img", source);
        FAIL() << "no refusal";
    } catch (const Error& e) {
        EXPECT_NE(std::string(e.what()).find("is the file this command reads from"), std::string::npos) << e.what();
    }
    EXPECT_NO_THROW(refuseToOverwriteSource(folder / "other.img", source)) << "a new name is fine";
    EXPECT_EQ(readWholeFile(source), OldBytes);
}

// Each file of the game, by any spelling or link, and whether the
// refusal names it for what it is; other names beside them are free.
TEST(ReplacingFile, RefusesEveryFileOfTheOpenGame)
{
    const fs::path folder = freshFolder();
    writeWholeFile(folder / "gta3.img", OldBytes);
    writeWholeFile(folder / "GTA3.DIR", OldBytes);
    // The link shares no part of its name with the archive, so only the identity of the file
    // behind it can give it away.
    fs::create_hard_link(folder / "GTA3.DIR", folder / "linked");
    const GameFiles game(folder / "gta3.img");
    // The journals do not exist here and are refused by name alone. The folder "sub" does not
    // exist either, so ".." has to be resolved in the path's text, and GTA3.img is matched
    // whatever its letter case. The directory is on disk as GTA3.DIR, yet gta3.dir is refused too.
    const std::pair<fs::path, std::string> refused[] = {
        {folder / "gta3.img", "is the file this command reads from"},
        {folder / "sub" / ".." / "GTA3.img", "is the file this command reads from"},
        {folder / "gta3.img.undo", "is the undo journal of"},
        {folder / "gta3.dir", "is the directory of the archive"},
        {folder / "linked", "is the directory of the archive"},
        {folder / "GTA3.DIR.undo", "is the undo journal of"},
    };
    for (const auto& [target, why] : refused) {
        try {
            game.refuse(target);
            ADD_FAILURE() << "no refusal of " << target;
        } catch (const Error& e) {
            EXPECT_NE(std::string(e.what()).find(why), std::string::npos) << e.what();
        }
    }
    // A journal's name adds ".undo" to the full file name, as in gta3.img.undo, so gta3.undo is
    // free.
    for (const char* free : {"gta3.tga", "gta3.img.tga", "gta3.undo", "other.dir"})
        EXPECT_NO_THROW(game.refuse(folder / free)) << free;
}

// A batch may not write one file twice: not by the same name, nor by a
// name that leads to a file it wrote (a link here, another letter case on
// a folding file system).
TEST(ReplacingFile, ABatchRefusesAFileItWroteUnderAnyName)
{
    const fs::path folder = freshFolder();
    writeWholeFile(folder / "gta3.img", OldBytes);
    ExportTargets targets(folder / "gta3.img");
    // The order for each output is claim, write, then wrote. The claim refuses before any byte is
    // written, and wrote comes once the file exists, so that later claims can be compared with the
    // file itself.
    targets.claim(folder / "a.tga");
    writeFileOnce(folder / "a.tga", NewBytes.data(), NewBytes.size());
    targets.wrote(folder / "a.tga");
    EXPECT_EQ(readWholeFile(folder / "a.tga"), NewBytes);
    // b.tga was never claimed, but it is now a second name of the file just written, and writing
    // to it would count as writing that file twice.
    fs::create_hard_link(folder / "a.tga", folder / "b.tga");
    EXPECT_THROW(targets.claim(folder / "a.tga"), Error);
    EXPECT_THROW(targets.claim(folder / "." / "a.tga"), Error);
    EXPECT_THROW(targets.claim(folder / "b.tga"), Error);
    EXPECT_NO_THROW(targets.claim(folder / "A.tga")) << "another file on this file system";
    // The three are gta3.img, a.tga and its link b.tga; claiming A.tga created no file.
    EXPECT_EQ(filesIn(folder), 3u) << "no temporary file stays";
}

} // namespace
} // namespace tr
