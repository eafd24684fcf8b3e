// The headless commands, run as the built program on the fixture archive:
// listings row by row, written files byte by byte, and the exit codes and
// messages of failures. Each command form runs the built program at least
// once; the steps that only set up a state or look at it again (imports
// before an undo, the saves an export is compared with, the repeats of a
// table) run the same commands in this process (headless_here.h).
#include "container/mod_package.h"
#include "editor/editor_fixture.h"
#include "formats/archive_directory.h"
#include "formats/texture_dictionary.h"
#include "formats/texture_lookup.h"
#include "pixels/preview/preview_image.h"
#include "sample_game/sample_game.h"

#include "io/text.h"

#include <QColor>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QStringList>
#include "io/text.h"
#include "headless_here.h"
#include "program_run.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <set>
#include <thread>

namespace tr {
namespace {

using test::editorFixture;
using test::fileBytes;
using test::freshFolder;

using testing_support::ProgramRun;

ProgramRun texrigger(const QStringList& arguments) { return testing_support::runProgram("texrigger", arguments); }

// The same command in this process: output, exit code and files as the program's.
ProgramRun texriggerHere(const QStringList& arguments) { return testing_support::runTexriggerHere(arguments); }

QString q(const std::filesystem::path& path) { return QString::fromStdString(path.string()); }

std::vector<std::string> lines(const std::string& text) { return testing_support::outputLines(text); }

TextureEntry textureOf(const std::filesystem::path& data, const std::string& entryName, const std::string& name)
{
    for (ResourceEntry entry : readDirectoryEntries(editorFixture().dir)) {
        if (entry.name != entryName)
            continue;
        if (data == editorFixture().looseTxd)
            entry = ResourceEntry{1, "loose.txd", -1, 0, ""};
        for (const TextureEntry& t : readDictionaryTextures(data, entry.fpos, entry.pos, entry.size))
            if (t.name == name)
                return t;
    }
    ADD_FAILURE() << "no texture " << name;
    return {};
}

// The program killed while it writes a mod (SIGKILL: no handler runs) can
// leave its temporary file; the next --make-mod of that name removes it, and
// the folder then holds the list and the mod, nothing else.
TEST(Headless, WhatAKilledMakeModLeftGoesWithTheNextRun)
{
    const auto& f = editorFixture();
    const std::filesystem::path out = freshFolder("headless-make-mod-killed");
    const TextureEntry t = textureOf(f.img, "road.txd", "road");
    const auto writeList = [&](int rows) {
        std::string list;
        for (int k = 0; k < rows; ++k)
            list += f.img.string() + "|gta3.img|road.txd|road|16|" + std::to_string(t.fpos) + "|" +
                    std::to_string(t.sizeBytes) + "\r\n";
        writeWholeFile(out / "list.txt", list.data(), list.size());
    };
    // Long enough that the killed run is still coding when its temporary
    // file is seen, on a slow machine too.
    writeList(3000);
    const auto temporaryFiles = [&] {
        int n = 0;
        for (const auto& e : std::filesystem::directory_iterator(out))
            n += e.path().extension() == ".part";
        return n;
    };

    QProcess killed;
    killed.setProgram(testing_support::programPath("texrigger"));
    killed.setArguments({"--make-mod", q(out / "list.txt"), q(out / "all.GTA3_Mod")});
    killed.start();
    ASSERT_TRUE(killed.waitForStarted());
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (temporaryFiles() == 0 && killed.state() == QProcess::Running && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    killed.kill();
    killed.waitForFinished();
    ASSERT_EQ(killed.exitStatus(), QProcess::CrashExit) << "killed while it wrote";
    ASSERT_EQ(temporaryFiles(), 1) << "the killed run's temporary file";
    EXPECT_FALSE(std::filesystem::exists(out / "all.GTA3_Mod"));

    // The leftover goes before the next run opens a temporary file of its
    // own, whatever its list holds: a short one makes the same sweep.
    writeList(100);
    const ProgramRun again = texriggerHere({"--make-mod", q(out / "list.txt"), q(out / "all.GTA3_Mod")});
    ASSERT_EQ(again.exitCode, 0) << again.err;
    EXPECT_EQ(temporaryFiles(), 0);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(out), {}), 2) << "the list and the mod";
}

TEST(Headless, ListsTheDirectoryInOpenOrder)
{
    const ProgramRun run = texrigger({"--list", q(editorFixture().dir)});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const std::vector<std::string> rows = lines(run.out);
    ASSERT_EQ(rows.size(), test::namesInOpenOrder().size() + 1);
    EXPECT_EQ(rows[0], "Pos\tName\tFPos\tSize\tExt");
    for (size_t i = 1; i < rows.size(); ++i)
        EXPECT_EQ(rows[i].substr(rows[i].find('\t') + 1, test::namesInOpenOrder()[i - 1].size() + 1),
                  test::namesInOpenOrder()[i - 1] + "\t");
    // Pos 2 is model.dff: second sector run after road.txd, 100 bytes padded to one sector.
    EXPECT_EQ(rows[6].substr(0, 10), "2\tmodel.df");
    EXPECT_EQ(rows[6].substr(rows[6].rfind('\t')), "\tdff");
    EXPECT_EQ(rows[7], "6\tnoext\t" + std::to_string(readDirectoryEntries(editorFixture().dir)[5].fpos) + "\t2048\t");
}

TEST(Headless, ListsTexturesSortedByNameWithEmptyFieldsBlank)
{
    const ProgramRun run = texrigger({"--list", q(editorFixture().dir), "ROAD.TXD"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const std::vector<std::string> rows = lines(run.out);
    ASSERT_EQ(rows.size(), 5u);
    EXPECT_EQ(rows[0], "Pos\tName\tDesc\tType\tDimensions\tSize\tSizeBytes\tFPos\tImagePos\tBits\tLevels\tFormat\tProblem");
    const int32_t fpos = readDirectoryEntries(editorFixture().dir)[0].fpos;
    // a.b, mip, road, Zeta: by name ignoring case.
    EXPECT_EQ(rows[1].substr(0, 5), "2\ta.b");
    const int32_t mip = textureOf(editorFixture().img, "road.txd", "mip").fpos;
    // Three levels of 32, 8 and 2 bytes behind their size words.
    EXPECT_EQ(rows[2], "4\tmip\t\tunknown kind\t4x4\t32\t166\t" + std::to_string(mip) + "\t" +
                           std::to_string(mip + 112) + "\t16\t3\traster format 0x0700, depth 16\t");
    EXPECT_EQ(rows[3], "1\troad\troadm\t32bit\t2x2\t16\t132\t" + std::to_string(fpos + 28) + "\t" +
                           std::to_string(fpos + 140) + "\t32\t1\t8888\t");
    EXPECT_EQ(rows[4].substr(0, 7), "3\tZeta\t");
}

TEST(Headless, FindListsTheTexturesOfEveryDictionaryWhoseNamesContainTheText)
{
    struct Case {
        const char* text;
        int exitCode;
        std::vector<std::string> rows; // after the header
    };
    const Case cases[] = {
        {"ROAD", 0, {"road.txd\troad\t32bit\t2x2"}},
        {"E", 0, {}}, // filled from the run below: sorted, every name holds an e
        {"no such texture", 1, {}},
    };
    for (const Case& c : cases) {
        const QStringList arguments{"--find", q(editorFixture().dir), c.text};
        const ProgramRun run = &c == cases ? texrigger(arguments) : texriggerHere(arguments);
        EXPECT_EQ(run.exitCode, c.exitCode) << c.text << ": " << run.err;
        const std::vector<std::string> rows = lines(run.out);
        ASSERT_FALSE(rows.empty()) << c.text;
        EXPECT_EQ(rows[0], "Dictionary\tTexture\tType\tDimensions");
        const std::vector<std::string> found(rows.begin() + 1, rows.end());
        if (std::string(c.text) != "E") {
            EXPECT_EQ(found, c.rows) << c.text;
            continue;
        }
        ASSERT_GE(found.size(), 3u);
        for (size_t i = 0; i < found.size(); ++i) {
            const std::string dictionary = found[i].substr(0, found[i].find('\t'));
            const std::string texture = found[i].substr(dictionary.size() + 1, found[i].find('\t', dictionary.size() + 1) - dictionary.size() - 1);
            EXPECT_NE(toLowerAscii(texture).find('e'), std::string::npos) << found[i];
            if (i == 0)
                continue;
            const std::string before = found[i - 1].substr(0, found[i - 1].find('\t'));
            EXPECT_LE(compareTextNoCase(before, dictionary), 0) << "by dictionary, case ignored: " << found[i];
        }
    }
}

TEST(Headless, WritesTheSameBytesAsTheCommands)
{
    const auto& f = editorFixture();
    const std::filesystem::path out = freshFolder("headless-out");
    struct Case {
        QStringList arguments;
        std::filesystem::path written;
        std::vector<uint8_t> expected;
        std::string said; // the one line on stdout
        bool asProgram = false; // else in this process (--export-all runs as the program in the cases below)
    };
    const TextureEntry road = textureOf(f.img, "road.txd", "road");
    const TextureEntry palette = textureOf(f.img, "road.txd", "a.b");
    std::vector<uint8_t> model = sample::archive(f.entries).img;
    const ResourceEntry dff = readDirectoryEntries(f.dir)[1];
    model = std::vector<uint8_t>(model.begin() + dff.fpos, model.begin() + dff.fpos + dff.size);
    const std::vector<Case> cases = {
        {{"--save-tga", q(f.dir), "road.txd", "ROAD", q(out / "r.tga")}, out / "r.tga", BuildColourImage(f.img, road),
         "Saved road as " + (out / "r.tga").string(), true},
        {{"--save-tga", q(f.looseTxd), "-", "a.b", q(out / "l.tga")}, out / "l.tga",
         BuildColourImage(f.looseTxd, textureOf(f.looseTxd, "road.txd", "a.b")), "Saved a.b as " + (out / "l.tga").string()},
        {{"--save-alpha", q(f.dir), "road.txd", "a.b", q(out / "x.bmp")}, out / "x.bmp.tga",
         buildAlphaGreyImage(f.img, palette), "Saved the alpha of a.b as " + (out / "x.bmp.tga").string(), true},
        {{"--extract", q(f.dir), "MODEL.DFF", q(out / "m.dff")}, out / "m.dff", model,
         "Extracted model.dff as " + (out / "m.dff").string(), true},
        {{"--export-all", q(f.dir), "alpha", q(out / "all")}, out / "all" / "second8.tga",
         BuildColourImage(f.img, textureOf(f.img, "Alpha.TXD", "second8")), "2 textures written to " + (out / "all").string()},
    };
    for (const Case& c : cases) {
        const ProgramRun run = c.asProgram ? texrigger(c.arguments) : texriggerHere(c.arguments);
        ASSERT_EQ(run.exitCode, 0) << c.arguments.join(' ').toStdString() << ": " << run.err;
        EXPECT_EQ(fileBytes(c.written), c.expected) << c.arguments.join(' ').toStdString();
        EXPECT_EQ(run.out, c.said + "\n");
    }
    // A name whose extension says another kind than the command writes is
    // refused before anything is written.
    for (const auto& [command, name] : std::vector<std::pair<QString, std::string>>{
             {"--save-png", "p.jpg"}, {"--save-tga", "t.png"}}) {
        const QStringList arguments{command, q(f.dir), "road.txd", "road", q(out / name)};
        const ProgramRun refused = command == "--save-png" ? texrigger(arguments) : texriggerHere(arguments);
        EXPECT_EQ(refused.exitCode, 1) << refused.err;
        EXPECT_NE(refused.err.find(" picture, but " + command.toStdString() + " writes "), std::string::npos) << refused.err;
        EXPECT_FALSE(std::filesystem::exists(out / name));
    }
    EXPECT_TRUE(std::filesystem::exists(out / "all" / "first32.tga"));
}

TEST(Headless, ExportAllWritesWhatItCanAndNamesWhatItLeftOut)
{
    const std::filesystem::path out = freshFolder("headless-partial");
    const ProgramRun run = texrigger({"--export-all", q(editorFixture().dir), "road.txd", q(out)});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.err.find("not exported: Texture mip has a kind this editor cannot show (raster format 0x0700, depth 16)"), std::string::npos) << run.err;
    for (const char* name : {"a.b", "road", "Zeta"})
        EXPECT_EQ(fileBytes(out / (std::string(name) + ".tga")),
                  BuildColourImage(editorFixture().img, textureOf(editorFixture().img, "road.txd", name)))
            << name;
    EXPECT_FALSE(std::filesystem::exists(out / "mip.tga"));
}

// Every path below folder, for telling what a command wrote.
std::set<std::filesystem::path> treeOf(const std::filesystem::path& folder)
{
    std::set<std::filesystem::path> paths;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
        paths.insert(entry.path());
    return paths;
}

// Names from the archive that would leave the export folder, name a device
// or a file system cannot hold: each becomes one file or folder inside DIR,
// a line says which, and nothing appears beside DIR.
TEST(Headless, ExportAllWritesHostileNamesAsSafeFilesInsideTheFolder)
{
    struct Case {
        std::string dictionary, texture; // in the archive
        std::string folder, file;        // written under DIR
    };
    const std::vector<Case> cases = {
        {"../x.txd", "../esc", ".._x", ".._esc.tga"},
        {"a/../../../y.txd", "a\\b", "a_.._.._.._y", "a_b.tga"},
        {"...txd", "..", "__", "__.tga"},
        {"/tr-absolute.txd", "/etc/pw", "_tr-absolute", "_etc_pw.tga"},
        {"CON.txd", "nul.x", "_CON", "_nul.x.tga"},
        {"com7.TXD", "LPT9", "_com7", "_LPT9.tga"},
        {"c:d.txd", "t\x01\x7f", "c_d", "t__.tga"},
        {"end. .txd", "dots..", "end__", "dots__.tga"},
        {"a#b.txd", "#3", "a_b", "_3.tga"},
        {"plain.txd", "fine", "plain", "fine.tga"},
    };
    const std::filesystem::path root = freshFolder("headless-hostile");
    std::vector<sample::ArchiveEntry> entries;
    for (const Case& c : cases)
        entries.push_back({c.dictionary, sample::dictionary({sample::colour32Record(c.texture, "", 1, 1, {1, 2, 3, 4})})});
    std::filesystem::create_directories(root / "game");
    sample::writeArchive(root / "game" / "gta3.dir", entries);
    const std::filesystem::path out = root / "out" / "dir";
    std::filesystem::create_directories(out);
    const std::set<std::filesystem::path> before = treeOf(root);

    const ProgramRun run = texrigger({"--export-all", q(root / "game" / "gta3.dir"), "-", q(out)});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    std::set<std::filesystem::path> expected = before;
    for (const Case& c : cases) {
        expected.insert(out / c.folder);
        expected.insert(out / c.folder / c.file);
        // Names are printed escaped, as --list prints them.
        const std::string folderLine = "Dictionary " + tr::escapedCell(c.dictionary) +
                                       " cannot be a folder name as it is and was written to " + c.folder + "\n";
        const std::string fileLine = "Texture " + tr::escapedCell(c.texture) + " cannot be a file name as it is and was written as " +
                                     c.file + "\n";
        const bool renamed = c.dictionary != "plain.txd";
        EXPECT_EQ(run.out.find(folderLine) != std::string::npos, renamed) << run.out;
        EXPECT_EQ(run.out.find(fileLine) != std::string::npos, renamed) << run.out;
    }
    EXPECT_EQ(treeOf(root), expected);
    EXPECT_FALSE(std::filesystem::exists("/tr-absolute"));
    // The folders and files lead back to their textures.
    const ProgramRun back = texrigger({"--import-folder", q(root / "game" / "gta3.dir"), "-", q(out)});
    ASSERT_EQ(back.exitCode, 0) << back.err;
    EXPECT_EQ(lines(back.out).size(), cases.size()) << back.out;
}

// Names equal but for letter case, beside a name like the copy a plain
// "_2" would make: each export file leads back to the texture it came
// from, and "#N" reaches each of them by place.
TEST(Headless, NamesDifferingInCaseExportAndImportBackTextureForTexture)
{
    const std::filesystem::path root = freshFolder("headless-case");
    std::vector<sample::ArchiveEntry> entries;
    uint8_t shade = 1;
    for (const char* dictionary : {"gen.txd", "GEN.txd", "gen_2.txd"}) {
        std::vector<sample::Bytes> records;
        for (const char* texture : {"road", "ROAD", "road_2"}) {
            records.push_back(sample::colour32Record(texture, "", 1, 1, {shade, shade, shade, 255}));
            ++shade;
        }
        entries.push_back({dictionary, sample::dictionary(records)});
    }
    std::filesystem::create_directories(root / "game");
    const std::filesystem::path dir = root / "game" / "gta3.dir";
    sample::writeArchive(dir, entries);
    const std::filesystem::path out = root / "out";
    const ProgramRun run = texrigger({"--export-all", q(dir), "-", q(out)});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(run.out.find("Dictionary GEN.txd has the folder name of a dictionary before it and was written to GEN#2\n"),
              std::string::npos) << run.out;
    EXPECT_NE(run.out.find("Texture ROAD has the name of a texture before it and was written as ROAD#2.tga\n"),
              std::string::npos) << run.out;

    const std::vector<std::string> folders = {"gen", "GEN#2", "gen_2"}, files = {"road", "ROAD#2", "road_2"};
    std::vector<std::string> expectedLines;
    for (size_t d = 0; d < folders.size(); ++d)
        for (size_t t = 0; t < files.size(); ++t) {
            const std::filesystem::path written = out / folders[d] / (files[t] + ".tga");
            const std::string place = "#" + std::to_string(t + 1);
            const std::filesystem::path saved = root / ("saved" + std::to_string(d) + std::to_string(t) + ".tga");
            const QString entry = q("#" + std::to_string(d + 1));
            ASSERT_EQ(texriggerHere({"--save-tga", q(dir), entry, q(place), q(saved)}).exitCode, 0);
            EXPECT_EQ(fileBytes(written), fileBytes(saved)) << written;
            expectedLines.push_back(entries[d].name + "\t" + std::string(t == 0 ? "road" : t == 1 ? "ROAD" : "road_2") +
                                    "\timported\t" + files[t] + ".tga");
        }
    const ProgramRun back = texriggerHere({"--import-folder", q(dir), "-", q(out)});
    ASSERT_EQ(back.exitCode, 0) << back.err;
    std::vector<std::string> said = lines(back.out);
    for (std::string& line : said) // the quality figure, last, is checked elsewhere
        line = line.substr(0, line.rfind('\t'));
    std::sort(said.begin(), said.end());
    std::sort(expectedLines.begin(), expectedLines.end());
    EXPECT_EQ(said, expectedLines);
    EXPECT_EQ(texriggerHere({"--save-tga", q(dir), "gen.txd", "#4", q(root / "none.tga")}).err,
              "texrigger: No texture at place 4 in gen.txd (it holds 3)\n");
}

// Any number of threads writes the same files, byte for byte, and says
// the same lines in the same order as one. The pool hands out one picture
// at a time, so 120 pictures keep four threads taking turns, more of them
// than the 64 four threads may hold waiting; more only cost time. The
// runs are the command's own, in this process (headless_here.h): what is
// compared is the work on several threads, not the program around it.
TEST(Headless, ExportAllWritesTheSameWithOneThreadAndWithFour)
{
    const auto texrigger = testing_support::runTexriggerHere;
    const std::filesystem::path root = freshFolder("headless-jobs");
    sample::makeLargeArchive(root / "large.dir", 40, 12, 120, 30);
    for (const char* format : {"tga", "png"}) {
        std::vector<ProgramRun> runs;
        for (const char* jobs : {"1", "4"}) {
            const std::filesystem::path out = root / (std::string(format) + jobs);
            runs.push_back(texrigger({"--export-all", q(editorFixture().dir), "-", q(out / "fixture"), "--jobs", jobs,
                                      "--format", format}));
            EXPECT_EQ(runs.back().exitCode, 1) << runs.back().err; // the fixture's unknown kind
            const ProgramRun large =
                texrigger({"--export-all", q(root / "large.dir"), "-", q(out / "large"), "--format", format, "--jobs", jobs});
            EXPECT_EQ(large.exitCode, 0) << large.err;
            runs.back().out += large.out;
            runs.back().err += large.err;
        }
        const std::filesystem::path one = root / (std::string(format) + "1"), four = root / (std::string(format) + "4");
        // The closing lines name each run's own folder.
        const auto inOne = [&](std::string text) {
            for (size_t at; (at = text.find(four.string())) != std::string::npos;)
                text.replace(at, four.string().size(), one.string());
            return text;
        };
        EXPECT_EQ(runs[0].out, inOne(runs[1].out));
        EXPECT_EQ(runs[0].err, inOne(runs[1].err));
        std::set<std::filesystem::path> names;
        for (const std::filesystem::path& path : treeOf(one))
            names.insert(path.lexically_relative(one));
        std::set<std::filesystem::path> namesFour;
        for (const std::filesystem::path& path : treeOf(four))
            namesFour.insert(path.lexically_relative(four));
        ASSERT_EQ(names, namesFour);
        EXPECT_GT(names.size(), 120u);
        for (const std::filesystem::path& name : names) {
            if (std::filesystem::is_regular_file(one / name)) {
                EXPECT_EQ(fileBytes(one / name), fileBytes(four / name)) << name;
            }
        }
    }
}

TEST(Headless, FailuresExitNonZeroWithAMessage)
{
    const auto& f = editorFixture();
    const std::filesystem::path out = freshFolder("headless-fail");
    struct Case {
        QStringList arguments;
        int exitCode;
        std::string message;
        bool asProgram = false; // else in this process
    };
    for (const Case& c : std::vector<Case>{
             {{"--list", q(out / "missing.dir")}, 1, "Cannot open file", true},
             {{"--list", q(f.dir), "nosuch.txd"}, 1, "nosuch.txd"},
             {{"--save-tga", q(f.dir), "road.txd", "nosuch", q(out / "n.tga")}, 1, "nosuch"},
             {{"--save-tga", q(f.dir), "road.txd", "mip", q(out / "mip.tga")}, 1, "mip"},
             {{"--save-alpha", q(f.dir), "road.txd", "road", q(out / "a.tga.nope")}, 1, "nope"},
             // A usage error: the message and the command's one usage line.
             {{"--list"}, 2, "texrigger: Wrong number of arguments for --list\n"
                             "usage: texrigger --list PATH [ENTRY] (see texrigger --help)\n", true},
             {{"--extract", q(f.dir), "noext"}, 2, "\nusage: texrigger --extract PATH ENTRY OUT (see texrigger --help)\n"},
             {{"--save-png", q(f.dir)}, 2, "\nusage: texrigger --save-png PATH ENTRY TEXTURE OUT (see texrigger --help)\n"},
             {{"--frobnicate", "x"}, 2, "texrigger: Unknown option --frobnicate\nsee texrigger --help\n", true},
         }) {
        const ProgramRun run = c.asProgram ? texrigger(c.arguments) : texriggerHere(c.arguments);
        EXPECT_EQ(run.exitCode, c.exitCode) << c.arguments.join(' ').toStdString();
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
        if (c.exitCode == 2) {
            EXPECT_TRUE(run.err.ends_with(c.message) && std::count(run.err.begin(), run.err.end(), '\n') == 2)
                << "two lines, not the whole help: " << run.err;
        }
    }
    // Refused and failed commands leave nothing behind.
    EXPECT_FALSE(std::filesystem::exists(out / "n.tga") || std::filesystem::exists(out / "a.tga.nope"));
    const ProgramRun help = texrigger({"--help"});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_NE(help.out.find("--export-all PATH ENTRY DIR"), std::string::npos);
    EXPECT_NE(help.out.find("       texrigger --help\n"), std::string::npos);
}

TEST(Headless, MakeModWritesTheListAsCreateModDoesWithAProgressLinePer100)
{
    const auto& f = editorFixture();
    const std::filesystem::path out = freshFolder("headless-make-mod");
    struct Source {
        std::filesystem::path data;
        std::string dictionary, texture;
    };
    const std::vector<Source> sources = {
        {f.img, "road.txd", "road"}, {f.img, "Alpha.TXD", "second8"}, {f.looseTxd, "road.txd", "Zeta"}};
    std::string list;
    std::vector<std::vector<uint8_t>> expected;
    for (int k = 0; k < 250; ++k) {
        const Source& s = sources[size_t(k) % sources.size()];
        const TextureEntry t = textureOf(s.data, s.dictionary, s.texture);
        const std::string dictionary = s.data == f.looseTxd ? "loose.txd" : s.dictionary;
        list += s.data.string() + "|" + s.data.filename().string() + "|" + dictionary + "|" + t.name + "|" +
                std::to_string(t.bits.value_or(0)) + "|" + std::to_string(t.fpos) + "|" + std::to_string(t.sizeBytes) +
                "\r\n";
        const std::vector<uint8_t> whole = fileBytes(s.data);
        expected.emplace_back(whole.begin() + t.fpos, whole.begin() + t.fpos + t.sizeBytes);
    }
    writeWholeFile(out / "list.txt", list.data(), list.size());

    const ProgramRun run = texrigger({"--make-mod", q(out / "list.txt"), q(out / "all.GTA3_Mod")});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.err, "texrigger: 100 of 250 textures written\ntexrigger: 200 of 250 textures written\n");
    ArchiveComponent compress;
    const std::vector<ModFileRecord> records = readModFileList(compress, out / "all.GTA3_Mod");
    ASSERT_EQ(records.size(), 250u);
    EXPECT_EQ(records[0], (ModFileRecord{"gta3.dir", "road.txd", "road", "pos1", 32}));
    EXPECT_EQ(records[2], (ModFileRecord{"loose.txd", "loose.txd", "Zeta", "pos3", 16}));
    EXPECT_EQ(records[249].ArcName, "pos250");
    for (size_t k : {size_t(0), size_t(1), size_t(2), size_t(249)})
        EXPECT_EQ(readModEntry(compress, out / "all.GTA3_Mod", records[k].ArcName), expected[k]) << k;

    // Failures: nothing at OUT, an existing OUT as it was.
    const std::string bad = list.substr(0, list.find('\n') + 1) + (out / "gone.img").string() + "|gone.img|a.txd|t|8|0|10\r\n";
    writeWholeFile(out / "bad.txt", bad.data(), bad.size());
    writeWholeFile(out / "empty.txt", "", 0);
    const std::vector<uint8_t> before = fileBytes(out / "all.GTA3_Mod");
    struct Case {
        QStringList arguments;
        int exitCode;
        std::string message;
    };
    for (const Case& c : std::vector<Case>{
             {{"--make-mod", q(out / "bad.txt"), q(out / "new.GTA3_Mod")}, 1,
              "Item 2 (texture t of a.txd): Cannot open file " + (out / "gone.img").string()},
             {{"--make-mod", q(out / "bad.txt"), q(out / "all.GTA3_Mod")}, 1, "Item 2"},
             {{"--make-mod", q(out / "empty.txt"), q(out / "new.GTA3_Mod")}, 1, "holds no items"},
             {{"--make-mod", q(out / "missing.txt"), q(out / "new.GTA3_Mod")}, 1, "Cannot open file"},
             {{"--make-mod", q(out / "list.txt"), q(f.img)}, 1, "is the file this command reads from"},
             {{"--make-mod", q(out / "list.txt")}, 2, "usage: texrigger --make-mod LIST.txt OUT.GTA3_Mod"},
         }) {
        // The usage error as the program prints it, the others in this process.
        const ProgramRun failed = c.exitCode == 2 ? texrigger(c.arguments) : texriggerHere(c.arguments);
        EXPECT_EQ(failed.exitCode, c.exitCode) << c.arguments.join(' ').toStdString();
        EXPECT_NE(failed.err.find(c.message), std::string::npos) << failed.err;
    }
    EXPECT_FALSE(std::filesystem::exists(out / "new.GTA3_Mod"));
    EXPECT_EQ(fileBytes(out / "all.GTA3_Mod"), before);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(out), {}), 4) << "three lists and the one mod";
}

// The import forms as a user types them: colour and alpha together for an
// 8-bit texture, the alpha alone for a 32-bit one (whose colours stay).
TEST(Headless, ImportFormsWriteTheirPictures)
{
    const std::filesystem::path out = freshFolder("headless-import");
    const std::filesystem::path dir = out / "gta3.dir";
    const std::vector<uint8_t> bgra = {10, 20, 30, 255, 40, 50, 60, 255, 70, 80, 90, 255, 1, 2, 3, 255};
    sample::writeArchive(dir, {{"tex.txd", sample::dictionary({sample::colour32Record("c32", "", 2, 2, bgra),
                                                              sample::paletted8Record("p8", "", 2, 2, {{1, 2, 3, 4}},
                                                                                      {0, 0, 0, 0})})}});
    QImage grey(2, 2, QImage::Format_RGB32);
    grey.fill(QColor(255, 255, 255));
    grey.setPixel(0, 0, qRgb(0, 0, 0));
    ASSERT_TRUE(grey.save(q(out / "alpha.png")));
    QImage colour(2, 2, QImage::Format_RGB32);
    colour.fill(QColor(200, 10, 10));
    ASSERT_TRUE(colour.save(q(out / "colour.png")));

    ASSERT_EQ(texrigger({"--import-alpha", q(dir), "tex.txd", "c32", q(out / "alpha.png")}).exitCode, 0);
    ASSERT_EQ(texrigger({"--import", q(dir), "tex.txd", "p8", q(out / "colour.png"), q(out / "alpha.png")}).exitCode,
              0);

    const std::vector<uint8_t> img = fileBytes(out / "gta3.img");
    const TextureEntry c32 = locateTexture(dir, "tex.txd", "c32").texture;
    for (size_t p = 0; p < 4; ++p) {
        const size_t at = size_t(*c32.imagePos) + 4 + 4 * p;
        EXPECT_EQ(std::vector<uint8_t>(img.begin() + long(at), img.begin() + long(at) + 3),
                  std::vector<uint8_t>(bgra.begin() + long(4 * p), bgra.begin() + long(4 * p) + 3))
            << "colours stay";
        EXPECT_EQ(img[at + 3] % 17, 0) << "alpha is one of the 16 levels";
    }
    EXPECT_LT(img[size_t(*c32.imagePos) + 4 + 3], 255) << "the black corner lets the background through";
    const TextureEntry p8 = locateTexture(dir, "tex.txd", "p8").texture;
    EXPECT_EQ(img[size_t(*p8.imagePos)], 200) << "palette entry 0 holds the picture's red";
    // The history tells the two alpha imports apart from a colour import.
    EXPECT_EQ(texriggerHere({"--undo", q(dir)}).out, "Undone \"Import p8 with alpha into tex.txd\": restored p8\n");
    EXPECT_EQ(texriggerHere({"--undo", q(dir)}).out, "Undone \"Import alpha of c32 into tex.txd\": restored c32\n");
}

// --history and --undo name the archive by its .dir or its .img, a loose
// dictionary by itself; each import is one line of history, newest first.
TEST(Headless, HistoryListsImportsAndUndoTakesThemBack)
{
    const std::filesystem::path out = freshFolder("headless-undo");
    const std::filesystem::path dir = out / "gta3.dir";
    const std::filesystem::path img = out / "gta3.img";
    sample::writeArchive(dir, {{"tex.txd", sample::dictionary({sample::colour32Record("c32", "", 2, 2, std::vector<uint8_t>(16, 7)),
                                                              sample::paletted8Record("p8", "", 2, 2, {{1, 2, 3, 4}},
                                                                                      {0, 0, 0, 0})})}});
    const std::filesystem::path txd = out / "loose.txd";
    std::filesystem::copy_file(editorFixture().looseTxd, txd);
    QImage picture(2, 2, QImage::Format_RGB32);
    picture.fill(QColor(200, 10, 10));
    ASSERT_TRUE(picture.save(q(out / "colour.png")));
    const std::vector<uint8_t> originalImg = fileBytes(img), originalTxd = fileBytes(txd);

    const ProgramRun empty = texrigger({"--history", q(dir)});
    EXPECT_EQ(empty.exitCode, 0) << empty.err;
    EXPECT_EQ(empty.out, "");

    for (const char* texture : {"c32", "p8"})
        ASSERT_EQ(texriggerHere({"--import", q(dir), "tex.txd", texture, q(out / "colour.png")}).exitCode, 0);
    ASSERT_EQ(texriggerHere({"--import", q(txd), "loose.txd", "road", q(out / "colour.png")}).exitCode, 0);

    for (const std::filesystem::path& path : {dir, img}) {
        const ProgramRun history = texriggerHere({"--history", q(path)}); // the program's --history is the one above
        ASSERT_EQ(history.exitCode, 0) << history.err;
        const std::vector<std::string> rows = lines(history.out);
        ASSERT_EQ(rows.size(), 2u) << history.out;
        // label, YYYY-MM-DD HH:MM:SS, textures, bytes (palette, size word, pixels)
        const QRegularExpression row("^Import (\\w+) into tex.txd\t\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d\t1\t(\\d+)$");
        const QRegularExpressionMatch newest = row.match(QString::fromStdString(rows[0]));
        const QRegularExpressionMatch oldest = row.match(QString::fromStdString(rows[1]));
        ASSERT_TRUE(newest.hasMatch() && oldest.hasMatch()) << history.out;
        EXPECT_EQ(newest.captured(1), "p8");
        EXPECT_EQ(newest.captured(2), "1032");
        EXPECT_EQ(oldest.captured(1), "c32");
        EXPECT_EQ(oldest.captured(2), "20");
    }
    EXPECT_EQ(lines(texriggerHere({"--history", q(txd)}).out).size(), 1u);

    const ProgramRun first = texrigger({"--undo", q(img)});
    EXPECT_EQ(first.exitCode, 0) << first.err;
    EXPECT_EQ(first.out, "Undone \"Import p8 into tex.txd\": restored p8\n");
    const ProgramRun second = texriggerHere({"--undo", q(dir)});
    EXPECT_EQ(second.exitCode, 0) << second.err;
    EXPECT_EQ(second.out, "Undone \"Import c32 into tex.txd\": restored c32\n");
    EXPECT_EQ(fileBytes(img), originalImg);
    EXPECT_EQ(texriggerHere({"--undo", q(txd)}).out, "Undone \"Import road into loose.txd\": restored road\n");
    EXPECT_EQ(fileBytes(txd), originalTxd);

    for (const auto& c : std::vector<std::tuple<QStringList, int, std::string>>{
             {{"--undo", q(dir)}, 1, "There is no edit of " + img.string() + " to undo."},
             {{"--history", q(out / "none.txd")}, 1, "Cannot open file " + (out / "none.txd").string()},
             {{"--undo", q(out / "none.dir")}, 1, "Cannot open file " + (out / "none.img").string()},
             {{"--undo"}, 2, "usage: texrigger --undo PATH (see texrigger --help)"},
             {{"--history", q(dir), q(img)}, 2, "usage: texrigger --history PATH (see texrigger --help)"},
         }) {
        const auto& [arguments, exitCode, message] = c;
        // The usage error of --undo as the program prints it, the others in this process.
        const ProgramRun failed = arguments.size() == 1 ? texrigger(arguments) : texriggerHere(arguments);
        EXPECT_EQ(failed.exitCode, exitCode) << arguments.join(' ').toStdString();
        EXPECT_EQ(failed.out, "");
        EXPECT_NE(failed.err.find(message), std::string::npos) << failed.err;
    }
    EXPECT_EQ(fileBytes(img), originalImg);
}

} // namespace

// The program runs its plain commands itself and needs its module (Qt and
// the window) only for the window and the picture commands: a program
// copied without it still lists, and says what is missing for the rest.
TEST(Headless, PlainCommandsNeedNoWindowModule)
{
    const std::filesystem::path alone = freshFolder("program-alone");
    std::filesystem::copy_file(std::filesystem::path(std::getenv("TR_BIN_DIR")) / "texrigger", alone / "texrigger");
    const auto run = [&](const QStringList& arguments) {
        QProcess process;
        process.setProgram(QString::fromStdString((alone / "texrigger").string()));
        process.setArguments(arguments);
        process.start();
        process.waitForFinished(60000);
        return ProgramRun{process.exitCode(), process.readAllStandardOutput().toStdString(),
                          process.readAllStandardError().toStdString()};
    };
    const ProgramRun listed = run({"--list", q(editorFixture().dir)});
    EXPECT_EQ(listed.exitCode, 0) << listed.err;
    EXPECT_EQ(lines(listed.out), lines(texriggerHere({"--list", q(editorFixture().dir)}).out));

    const ProgramRun picture = run({"--save-png", q(editorFixture().dir), "road.txd", "road", q(alone / "p.png")});
    EXPECT_EQ(picture.exitCode, 1);
    EXPECT_NE(picture.err.find("texrigger: cannot load texrigger-window, which holds the window and the picture "
                               "commands: it is not there"),
              std::string::npos)
        << picture.err;
    EXPECT_FALSE(std::filesystem::exists(alone / "p.png"));
}

} // namespace tr

namespace tr {

// Without a display the window is refused before Qt's platform would abort
// the process: both programs say so, point at --help, and exit 2; the
// headless commands still run.
TEST(Headless, WithoutADisplayTheWindowIsRefusedAndCommandsStillRun)
{
    QProcessEnvironment bare = QProcessEnvironment::systemEnvironment();
    for (const char* variable : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        bare.remove(variable);
    const QString dir = q(editorFixture().dir);
    const std::filesystem::path mod = freshFolder("no-display") / "none.GTA3_Mod";
    for (const auto& [program, arguments] : std::vector<std::pair<QString, QStringList>>{
             {"texrigger", {}}, {"texrigger", {dir}}, {"modsplicer", {}}, {"modsplicer", {q(mod)}}}) {
        const ProgramRun run = testing_support::runProgram(program, arguments, 60000, bare);
        EXPECT_EQ(run.exitCode, 2) << program.toStdString() << ' ' << run.err;
        EXPECT_NE(run.err.find(": there is no display to show the window on"), std::string::npos) << run.err;
        EXPECT_NE(run.err.find("listed by " + program.toStdString() + " --help."), std::string::npos) << run.err;
    }
    const ProgramRun listed = testing_support::runProgram("texrigger", {"--list", dir}, 60000, bare);
    EXPECT_EQ(listed.exitCode, 0) << listed.err;
    const ProgramRun saved = testing_support::runProgram(
        "texrigger", {"--save-png", dir, "road.txd", "road", q(mod.parent_path() / "road.png")}, 60000, bare);
    EXPECT_EQ(saved.exitCode, 0) << saved.err;
}

} // namespace tr
