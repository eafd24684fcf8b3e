// Game files from our generator, then damaged, through the headless
// commands: each damage must end in a clear failure (or, where the damage is
// only unusual, in the right answer), and no failure may change or leave
// behind a file. The first damage of each command runs the built program,
// the others the same command in this process (headless_here.h): what each
// proves is the command's answer to the damage, the program's own exit and
// messages being those of its first run.
#include "case_names.h"
#include "editor/editor_fixture.h"
#include "io/file.h"
#include "sample_game/sample_game.h"

#include <QProcess>
#include <QStringList>
#include "headless_here.h"
#include "program_run.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>

namespace tr {
namespace {

namespace fs = std::filesystem;
using sample::Bytes;

using testing_support::ProgramRun;

// Runs a table of command lines against small files built for each row, and checks the exit code,
// the printed text and the files left in the folder. A row of the table holds a builder, the
// arguments and the expectations; one parameterized test carries out all rows in the same way. The
// order is fixed: build the files, remember the bytes that must stay, run the command, then
// compare. The position of a row matters too, as the first row of a command starts the built
// program and later ones run in this process.
ProgramRun texrigger(const QStringList& arguments) { return testing_support::runProgram("texrigger", arguments); }

// Four bytes a pixel, all 0x5A: pixels32(4) gives the 16 bytes of a 2 x 2 texture.
Bytes pixels32(int count) { return Bytes(size_t(count) * 4, 0x5A); }

// A small archive: one dictionary of two textures and a raw entry.
void writeGoodArchive(const fs::path& folder)
{
    // Only the directory is named here; the cases rely on the data file gta3.img beside it. The
    // raw entry is 3000 bytes of 7, which gives the extract cases something that is not a texture
    // dictionary.
    sample::writeArchive(folder / "gta3.dir",
                         {{"tex.txd", sample::dictionary({sample::colour32Record("one", "", 2, 2, pixels32(4)),
                                                          sample::colour32Record("two", "", 1, 1, pixels32(1))})},
                          {"raw.dff", Bytes(3000, 7)}});
}

// A 32-bit texture of 4 x 4 pixels whose size word claims 16 bytes.
void writeMismatchedTexture(const fs::path& folder)
{
    // The body is the size word followed by the pixels. The first four filler bytes are
    // overwritten with 16, which agrees with the bytes stored but not with 4 x 4 pixels of 4
    // bytes, which need 64.
    Bytes body(4 + 16, 0x33);
    putU32(body.data(), 16);
    writeWholeFile(folder / "odd.txd", sample::dictionary({sample::textureRecord("short", "", 4, 4, 0x00040120, body)}));
}

// A PNG signature and header chunk announcing a picture of the given size,
// and no pixels.
Bytes pngHeaderOnly(uint32_t width, uint32_t height)
{
    // The CRC-32 that PNG puts behind each chunk, worked out bit by bit without a table.
    auto crc = [](const uint8_t* p, size_t n) {
        uint32_t c = 0xFFFFFFFFu;
        for (size_t i = 0; i < n; ++i) {
            c ^= p[i];
            // The term in brackets is all ones when the low bit of c is set and zero otherwise, so
            // the polynomial is applied only for a set bit, without a branch.
            for (int k = 0; k < 8; ++k)
                c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1u)));
        }
        return ~c;
    };
    // PNG stores its numbers with the highest byte first: 13 becomes 0, 0, 0, 13.
    auto be32 = [](Bytes& out, uint32_t v) {
        for (int s = 24; s >= 0; s -= 8)
            out.push_back(uint8_t(v >> s));
    };
    Bytes png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    Bytes ihdr = {'I', 'H', 'D', 'R'};
    be32(ihdr, width);
    be32(ihdr, height);
    ihdr.insert(ihdr.end(), {8, 6, 0, 0, 0}); // 8 bits per channel, RGBA, no interlace
    // The length counts the data alone: 4 bytes of width, 4 of height and the 5 settings. The
    // checksum below also covers the four letters of the chunk type, which is why ihdr holds them.
    be32(png, 13);
    png.insert(png.end(), ihdr.begin(), ihdr.end());
    be32(png, crc(ihdr.data(), ihdr.size()));
    // An image data chunk (a zlib stream of nothing) so a reader gets as far
    // as the picture's size.
    const Bytes idat = {'I', 'D', 'A', 'T', 0x78, 0x9C, 0x03, 0x00, 0x00, 0x00, 0x00, 0x01};
    // Of the 12 bytes in idat, 4 are the chunk type, which leaves a data length of 8.
    be32(png, uint32_t(idat.size() - 4));
    png.insert(png.end(), idat.begin(), idat.end());
    be32(png, crc(idat.data(), idat.size()));
    const Bytes iend = {'I', 'E', 'N', 'D'};
    // The end chunk has no data, so its length is 0 and its checksum covers the type alone.
    be32(png, 0);
    png.insert(png.end(), iend.begin(), iend.end());
    be32(png, crc(iend.data(), iend.size()));
    return png;
}

// An archive whose data file has an undo journal that reads whole: its
// header and no edit yet.
void writeArchiveWithSoundJournal(const fs::path& folder)
{
    writeGoodArchive(folder);
    // The journal is named after the data file with .undo added. These eight bytes with nothing
    // behind them are what the reset case reports as 0 edits; with --force the same file has to be
    // gone from this name afterwards.
    writeWholeFile(folder / "gta3.img.undo", Bytes{'T', 'R', 'U', 'N', 'D', 'O', '1', 0x1A});
}

// One row of the table, filled in by position, so a field added or moved here changes the meaning
// of the rows below.
struct Damage {
    // Must differ from row to row: the test compares it to see whether a row is the first of its
    // command, and the name of the case and of its folder are made from the row.
    const char* what;
    std::function<void(const fs::path& folder)> build;
    // The first argument is the command itself, and rows with the same one form a group of which
    // the first is run as a program.
    QStringList arguments; // "{F}" stands for the case's folder
    int exitCode;
    // Searched for as a part of the output, so a row gives just the words that matter and can
    // leave out paths or figures that vary.
    std::string expected;  // in stderr on failure, in stdout on success
    // Read after build and before the run, so build has to create each file named here.
    std::vector<std::string> untouched; // files whose bytes must stay
    std::vector<std::string> absent;    // files that must not exist afterwards
    // Has a default so that a row can end with the absent files.
    std::vector<std::string> present = {}; // files that must exist afterwards
};

// Holds the table in a local static, built on the first call, so it is ready when the test cases
// are registered before main and the same rows are searched later by the test. Putting a new row
// above the others of its command makes it the one that runs the built program.
const std::vector<Damage>& damages()
{
    static const std::vector<Damage> all = {
        {"extract onto the archive's own data file",
         writeGoodArchive,
         {"--extract", "{F}/gta3.dir", "raw.dff", "{F}/gta3.img"},
         1,
         "is the file this command reads from",
         {"gta3.img"},
         {}},
        // Listed as damaged with the reason; the record behind it still lists.
        {"mipmapped record whose chunk runs past the dictionary",
         [](const fs::path& folder) {
             Bytes txd = sample::dictionary({sample::mipmapped8Record("mip", "", 4, 4, 2, {}),
                                             sample::colour32Record("after", "", 1, 1, pixels32(1))});
             // The first record starts at byte 28 and its size is the second word of its header.
             // The value is still positive as a signed 32-bit number, but adding the record's own
             // offset passes the signed limit, so a careless sum would turn negative instead of
             // looking too large.
             putU32(&txd[28 + 4], 0x7FFFFFF0); // the record's chunk size
             writeWholeFile(folder / "bad.txd", txd);
         },
         {"--list", "{F}/bad.txd", "bad.txd"},
         0,
         "damaged\t4x4\t\t0\t",
         {},
         {}},
        {"entry of 0x100000 sectors listed with its true byte figures",
         [](const fs::path& folder) {
             // Offset and size are counted in sectors of 2048 bytes: 0x100000 of them make
             // 2147483648 bytes, one more than a signed 32-bit number holds. The data file is just
             // 4096 bytes long, which does not matter to a listing.
             writeWholeFile(folder / "far.dir", sample::directoryEntry(0x100000, 0x100000, "far.txd"));
             writeWholeFile(folder / "far.img", Bytes(4096, 1));
         },
         {"--list", "{F}/far.dir"},
         0,
         "1\tfar.txd\t2147483648\t2147483648\ttxd",
         {},
         {}},
        {"extract of an entry beyond the data file",
         [](const fs::path& folder) {
             // The same offset with a size of one sector, hence the 2048 bytes in the message. The
             // data file ends long before it, and the refusal must come before out.txd is created.
             writeWholeFile(folder / "far.dir", sample::directoryEntry(0x100000, 1, "far.txd"));
             writeWholeFile(folder / "far.img", Bytes(4096, 1));
         },
         {"--extract", "{F}/far.dir", "far.txd", "{F}/out.txd"},
         1,
         "Entry far.txd reaches past the end of the data file: it claims 2048 bytes from byte 2147483648, "
         "and the file has 4096 bytes",
         {"far.img"},
         {"out.txd"}},
        {"28 zero bytes are no dictionary",
         [](const fs::path& folder) { writeWholeFile(folder / "zero.txd", Bytes(28, 0)); },
         {"--list", "{F}/zero.txd", "zero.txd"},
         1,
         "is no texture dictionary",
         {},
         {}},
        {"a loose dictionary keeps its long file name",
         [](const fs::path& folder) {
             // The command asks for the name in capitals, so this also shows that the letter case
             // of an entry does not matter.
             writeWholeFile(folder / "infernus_hd_remaster_v2.txd",
                            sample::dictionary({sample::colour32Record("body", "", 1, 1, pixels32(1))}));
         },
         {"--list", "{F}/infernus_hd_remaster_v2.txd", "INFERNUS_HD_REMASTER_V2.TXD"},
         0,
         "1\tbody\t",
         {},
         {}},
        {"control bytes in a texture name are printed escaped",
         [](const fs::path& folder) {
             // Printed raw, the tab would start a new column and the line feed a new line. The
             // expected text has each of them as a backslash sequence and the backslash doubled;
             // the tab at its end is the real column separator.
             writeWholeFile(folder / "odd.txd",
                            sample::dictionary({sample::colour32Record("a\tb\n\x01\\", "", 1, 1, pixels32(1))}));
         },
         {"--list", "{F}/odd.txd", "odd.txd"},
         0,
         "1\ta\\tb\\n\\x01\\\\\t",
         {},
         {}},
        {"a colour picture for a 32-bit texture is refused",
         writeGoodArchive,
         {"--import", "{F}/gta3.dir", "tex.txd", "one", "{F}/no-such-picture.png", "{F}/no-such-alpha.png"},
         1,
         "use --import-alpha",
         {"gta3.img"},
         {}},
        {"an alpha picture alone for an 8-bit texture is refused",
         [](const fs::path& folder) {
             // The picture on the command line is not created, so the expected message, which
             // speaks of the texture, has to come ahead of any complaint about that file.
             writeWholeFile(folder / "pal.txd",
                            sample::dictionary({sample::paletted8Record("p", "", 1, 1, {{1, 2, 3, 4}}, {0})}));
         },
         {"--import-alpha", "{F}/pal.txd", "pal.txd", "p", "{F}/no-such-alpha.png"},
         1,
         "its alpha comes with a colour picture",
         {"pal.txd"},
         {}},
        {"save a texture onto the archive's own data file",
         writeGoodArchive,
         {"--save-tga", "{F}/gta3.dir", "tex.txd", "one", "{F}/gta3.img"},
         1,
         "is the file this command reads from",
         {"gta3.img"},
         {}},
        {"save an alpha channel onto the loose dictionary it comes from",
         [](const fs::path& folder) {
             // A name holding ".tga" is taken as it is, so it can name the source.
             writeWholeFile(folder / "pack.tga.txd",
                            sample::dictionary({sample::colour32Record("one", "", 1, 1, pixels32(1))}));
         },
         {"--save-alpha", "{F}/pack.tga.txd", "pack.tga.txd", "one", "{F}/pack.tga.txd"},
         1,
         "is the file this command reads from",
         {"pack.tga.txd"},
         {}},
        {"a size word that disagrees with width and height is not saved",
         writeMismatchedTexture,
         {"--save-tga", "{F}/odd.txd", "odd.txd", "short", "{F}/short.tga"},
         1,
         "it is 4x4 pixels at 32 bits, which take 64 bytes, but it stores 16 bytes of pixels",
         {},
         {"short.tga"}},
        {"nor is its alpha channel",
         writeMismatchedTexture,
         {"--save-alpha", "{F}/odd.txd", "odd.txd", "short", "{F}/short.tga"},
         1,
         "but it stores 16 bytes of pixels",
         {},
         {"short.tga"}},
        {"a texture with a disagreeing size word is still listed",
         writeMismatchedTexture,
         {"--list", "{F}/odd.txd", "odd.txd"},
         0,
         "short\t\t32bit\t4x4\t16",
         {},
         {}},
        {"a picture too large to decode says so",
         [](const fs::path& folder) {
             // The picture file has 65 bytes and merely claims its size: 60000 x 60000 pixels of 4
             // bytes are 14400000000 bytes, or 13733 MB of 1048576 bytes. The archive must be
             // unchanged after the refusal.
             writeGoodArchive(folder);
             writeWholeFile(folder / "huge.png", pngHeaderOnly(60000, 60000));
         },
         {"--import", "{F}/gta3.dir", "tex.txd", "one", "{F}/huge.png"},
         1,
         "it is 60000x60000 pixels, which take 13733 MB, more than the",
         {"gta3.img"},
         {}},
        {"extract onto the archive's own directory",
         writeGoodArchive,
         {"--extract", "{F}/gta3.dir", "raw.dff", "{F}/gta3.dir"},
         1,
         "gta3.dir is the directory of the archive",
         {"gta3.dir", "gta3.img"},
         {}},
        {"a picture saved as the data file's undo journal",
         writeGoodArchive,
         {"--save-tga", "{F}/gta3.dir", "tex.txd", "one", "{F}/gta3.img.undo"},
         1,
         "gta3.img.undo is the undo journal of",
         {"gta3.img"},
         {"gta3.img.undo"}},
        {"a PNG saved as the journal in other letters",
         writeGoodArchive,
         {"--save-png", "{F}/gta3.dir", "tex.txd", "#2", "{F}/GTA3.IMG.UNDO"},
         1,
         "GTA3.IMG.UNDO is the undo journal of",
         {"gta3.img"},
         {"GTA3.IMG.UNDO", "gta3.img.undo"}},
        {"an export onto a link to the data file",
         [](const fs::path& folder) {
             writeGoodArchive(folder);
             fs::create_directories(folder / "out");
             // The target is relative to the folder of the link, so it leads from out back to the
             // data file. Exporting texture one would write through the link; that picture is
             // refused, while two.tga is still written and the exit code reports the failure.
             fs::create_symlink("../gta3.img", folder / "out" / "one.tga");
         },
         {"--export-all", "{F}/gta3.dir", "tex.txd", "{F}/out"},
         1,
         "one.tga is the file this command reads from",
         {"gta3.img"},
         {},
         {"out/two.tga"}},
        {"a damaged dictionary among good ones",
         [](const fs::path& folder) {
             // The bad entry stands between two good ones, so finding c's picture afterwards
             // proves that the export went on past the failure, although the command ends with
             // exit code 1.
             sample::writeArchive(folder / "gta3.dir",
                                  {{"a.txd", sample::dictionary({sample::colour32Record("one", "", 1, 1, pixels32(1))})},
                                   {"bad.txd", Bytes(3000, 7)},
                                   {"c.txd", sample::dictionary({sample::colour32Record("two", "", 1, 1, pixels32(1))})}});
         },
         {"--export-all", "{F}/gta3.dir", "-", "{F}/out"},
         1,
         "texrigger: not exported: dictionary bad.txd: ",
         {"gta3.img"},
         {},
         {"out/a/one.tga", "out/c/two.tga"}},
        {"two textures of one name are both exported",
         [](const fs::path& folder) {
             // The names differ at most in letter case, and that counts as the same name: the
             // first keeps Wall.tga, the next two get #2 and #3. The clash is noted but is no
             // failure, so the exit code is 0.
             writeWholeFile(folder / "twice.txd",
                            sample::dictionary({sample::colour32Record("Wall", "", 1, 1, pixels32(1)),
                                                sample::colour32Record("wall", "", 2, 2, pixels32(4)),
                                                sample::colour32Record("wall", "", 1, 1, pixels32(1))}));
         },
         {"--export-all", "{F}/twice.txd", "twice.txd", "{F}/out"},
         0,
         "Texture wall has the name of a texture before it and was written as wall#3.tga",
         {"twice.txd"},
         {},
         {"out/Wall.tga", "out/wall#2.tga", "out/wall#3.tga"}},
        // Stepped over by its sound chunk: the texture behind it still lists.
        {"a classic size word past its chunk",
         [](const fs::path& folder) {
             Bytes txd = sample::dictionary({sample::colour32Record("one", "", 1, 1, pixels32(1)),
                                             sample::colour32Record("long", "", 1, 1, pixels32(1)),
                                             sample::colour32Record("after", "", 1, 1, pixels32(1))});
             // A 1 x 1 record takes 132 bytes, so the second one starts at 160 and its size word,
             // 112 bytes further, is at 272. It now claims 12 bytes where one pixel of 4 is
             // stored; the chunk sizes around it stay correct.
             putU32(&txd[28 + 132 + 112], 12); // the second record's size word
             writeWholeFile(folder / "long.txd", txd);
         },
         {"--list", "{F}/long.txd", "long.txd"},
         0,
         "3\tafter\t",
         {},
         {}},
        {"a sound journal is not reset without --force",
         writeArchiveWithSoundJournal,
         {"--journal-reset", "{F}/gta3.dir"},
         1,
         "is sound; a reset would throw away 0 edits that can be undone. Give --force to reset it anyway.",
         {"gta3.img.undo", "gta3.img"},
         {}},
        {"a sound journal is reset with --force",
         writeArchiveWithSoundJournal,
         {"--journal-reset", "{F}/gta3.dir", "--force"},
         0,
         "gta3.img.undo.damaged-",
         {"gta3.img"},
         {"gta3.img.undo"}},
        {"names in the notes of an export are printed escaped",
         [](const fs::path& folder) {
             // The control byte cannot stand in a file name and becomes an underscore. The two
             // results then differ in letter case alone, so the second also gets #2, and the note
             // shows its name with the byte escaped.
             writeWholeFile(folder / "odd.txd",
                            sample::dictionary({sample::colour32Record("x\x01", "", 1, 1, pixels32(1)),
                                                sample::colour32Record("X\x01", "", 1, 1, pixels32(1))}));
         },
         {"--export-all", "{F}/odd.txd", "odd.txd", "{F}/out"},
         0,
         "Texture X\\x01 cannot be a file name as it is and was written as X_#2.tga",
         {"odd.txd"},
         {}},
    };
    return all;
}

class DamagedInput : public ::testing::TestWithParam<Damage> {};

TEST_P(DamagedInput, FailsClearlyAndChangesNothing)
{
    const Damage& d = GetParam();
    // The folder is named by the same object that names the test cases. The index 0 just fills the
    // place TestParamInfo has for it.
    const fs::path folder = test::freshFolder(testing_support::NameFromWhat()(::testing::TestParamInfo<Damage>(d, 0)));
    d.build(folder);
    std::map<std::string, Bytes> before;
    for (const std::string& name : d.untouched)
        before[name] = readWholeFile(folder / name);

    QStringList arguments = d.arguments;
    // Works on the copy, as the row is shared and constant. The placeholder is replaced wherever
    // it stands inside an argument.
    arguments.replaceInStrings("{F}", QString::fromStdString(folder.string()));
    const auto& all = damages();
    // Finds the first row with the same command and asks whether it is this one. The search cannot
    // come back empty, since this row is in the table itself. For --list that is the row of the
    // mipmapped record; the later --list rows run in this process.
    const bool firstOfItsCommand = std::find_if(all.begin(), all.end(), [&](const Damage& e) {
                                       return e.arguments.front() == d.arguments.front();
                                   })->what == std::string(d.what);
    const ProgramRun run = firstOfItsCommand ? texrigger(arguments) : testing_support::runTexriggerHere(arguments);
    EXPECT_EQ(run.exitCode, d.exitCode) << run.err;
    // A failure has to explain itself on stderr, whereas a success is judged by what it printed to
    // stdout.
    const std::string& said = d.exitCode == 0 ? run.out : run.err;
    EXPECT_NE(said.find(d.expected), std::string::npos) << "out: " << run.out << "\nerr: " << run.err;

    // Whole contents are compared, so a file rewritten at the same length would be noticed too.
    for (const auto& [name, bytes] : before)
        EXPECT_EQ(readWholeFile(folder / name), bytes) << name << " changed";
    for (const std::string& name : d.absent)
        EXPECT_FALSE(fs::exists(folder / name)) << name << " was left behind";
    for (const std::string& name : d.present)
        EXPECT_TRUE(fs::exists(folder / name)) << name << " was not written";
    // Looks at the entries directly in the case's folder, where a write given up halfway would
    // show as a .part file.
    for (const auto& entry : fs::directory_iterator(folder))
        EXPECT_NE(entry.path().extension(), ".part") << "temporary file left: " << entry.path();
}

// Registers one test for each row, so a failing row is reported under its own name and the others
// still run.
INSTANTIATE_TEST_SUITE_P(Cases, DamagedInput, ::testing::ValuesIn(damages()), testing_support::NameFromWhat());

} // namespace
} // namespace tr
