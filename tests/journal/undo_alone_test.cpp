// An older edit taken back while later edits stay: allowed exactly when no
// later edit shares its bytes, its change of length or its companion
// ranges, byte-exact to the file the later edits alone would have made,
// refused with nothing written otherwise; the undone edit leaves the
// history, later undos and numbering respect it, and a kill before its mark
// is finished by running the undo again.
#include "io/error.h"
#include "io/file.h"
#include "journal/edit_journal.h"

#include "case_folder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <random>

namespace tr {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

fs::path freshFolder() { return test::caseFolder("tr-journal-tests"); }

Bytes noise(size_t count, uint32_t seed) { return test::noiseBytes(count, seed); }

constexpr size_t DataSize = 10000;
constexpr size_t DirSize = 64;

// One edit: data ranges, an optional new length, an optional companion range.
struct EditShape {
    std::vector<std::pair<int64_t, size_t>> writes;
    std::optional<int64_t> length;
    std::optional<std::pair<int64_t, size_t>> companion;
};

struct Files {
    Bytes data, dir;
    bool operator==(const Files&) const = default;
};

struct Game {
    fs::path data, dir;
    explicit Game(const fs::path& folder) : data(folder / "gta3.img"), dir(folder / "gta3.dir")
    {
        writeWholeFile(data, noise(DataSize, 1));
        writeWholeFile(dir, noise(DirSize, 2));
    }
    Files files() const { return {readWholeFile(data), readWholeFile(dir)}; }

    // Applies the edit through the journal, and the same to model.
    void edit(const std::string& label, const EditShape& shape, uint32_t seed, Files& model) const
    {
        JournaledWrite w(data, label);
        for (const auto& [offset, count] : shape.writes) {
            Bytes bytes = noise(count, seed++);
            if (model.data.size() < size_t(offset) + count)
                model.data.resize(size_t(offset) + count);
            std::copy(bytes.begin(), bytes.end(), model.data.begin() + offset);
            w.add(offset, std::move(bytes), label);
        }
        if (shape.length) {
            w.setLength(*shape.length);
            model.data.resize(size_t(*shape.length));
        }
        if (shape.companion) {
            Bytes bytes = noise(shape.companion->second, seed++);
            std::copy(bytes.begin(), bytes.end(), model.dir.begin() + shape.companion->first);
            w.addCompanion(dir, shape.companion->first, std::move(bytes), label + " row");
        }
        ASSERT_FALSE(w.commit().alreadyInPlace);
    }
};

std::vector<std::string> labels(const fs::path& data)
{
    std::vector<std::string> out;
    for (const JournalEdit& e : readJournal(data).edits)
        out.push_back(e.label);
    return out;
}

struct PairCase {
    const char* name;
    EditShape first, second;
    bool firstAlone; // the first can be undone while the second stays
};

const PairCase pairCases[] = {
    {"Disjoint", {{{100, 300}}, {}, {}}, {{{5000, 600}}, {}, {}}, true},
    {"Touching", {{{100, 300}}, {}, {}}, {{{400, 100}}, {}, {}}, true},
    {"SharedBytes", {{{100, 300}}, {}, {}}, {{{399, 10}}, {}, {}}, false},
    {"SecondCoversFirst", {{{1000, 10}}, {}, {}}, {{{0, 5000}}, {}, {}}, false},
    {"FirstGrowsSecondInside", {{{DataSize, 700}}, {}, {}}, {{{200, 50}}, {}, {}}, true},
    {"FirstInsideSecondGrows", {{{200, 50}}, {}, {}}, {{{DataSize + 100, 300}}, {}, {}}, true},
    {"BothGrow", {{{DataSize, 700}}, {}, {}}, {{{DataSize + 700, 10}}, {}, {}}, false},
    {"FirstCutsSecondInside", {{}, DataSize - 500, {}}, {{{100, 10}}, {}, {}}, true},
    {"FirstCutsSecondBehindTheCut", {{}, DataSize - 500, {}}, {{{DataSize - 500, 10}}, DataSize - 490, {}}, false},
    {"CompanionRowsShared", {{{100, 10}}, {}, {{8, 8}}}, {{{5000, 10}}, {}, {{12, 8}}}, false},
    {"CompanionRowsApart", {{{100, 10}}, {}, {{8, 8}}}, {{{5000, 10}}, {}, {{16, 8}}}, true},
};

class UndoAlone : public ::testing::TestWithParam<PairCase> {};

TEST_P(UndoAlone, OnlyWhenNoLaterEditSharesItsBytes)
{
    const PairCase& c = GetParam();
    const Game game(freshFolder());
    const Files original = game.files();
    Files both = original;
    game.edit("first", c.first, 10, both);
    game.edit("second", c.second, 20, both);
    ASSERT_EQ(game.files(), both);

    const JournalContents history = readJournal(game.data);
    ASSERT_EQ(history.edits.size(), 2u);
    EXPECT_EQ(editsInTheWay(history, 0).empty(), c.firstAlone);
    EXPECT_TRUE(editsInTheWay(history, 1).empty());

    if (!c.firstAlone) {
        try {
            undoEdit(game.data, "first");
            ADD_FAILURE() << "undone though the later edit shares its bytes";
        } catch (const Error& e) {
            EXPECT_NE(std::string(e.what()).find("\"second\""), std::string::npos) << e.what();
        }
        EXPECT_EQ(game.files(), both) << "a refused undo wrote";
        EXPECT_EQ(labels(game.data), (std::vector<std::string>{"first", "second"}));
        undoEdit(game.data, "second");
        undoEdit(game.data, "first");
    } else {
        const UndoResult first = undoEdit(game.data, "first");
        EXPECT_EQ(first.edit.label, "first");
        EXPECT_EQ(labels(game.data), (std::vector<std::string>{"second"}));
        // What is left is the second edit over the original, byte for byte.
        fs::create_directories(game.data.parent_path() / "alone");
        const Game alone(game.data.parent_path() / "alone");
        Files model = alone.files();
        alone.edit("second", c.second, 20, model);
        EXPECT_EQ(game.files(), alone.files());
        undoEdit(game.data, "second");
    }
    EXPECT_EQ(game.files(), original);
    EXPECT_FALSE(fs::exists(journalPathFor(game.data))) << "a history of undone edits stays behind";
}

INSTANTIATE_TEST_SUITE_P(Pairs, UndoAlone, ::testing::ValuesIn(pairCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A kill after the old bytes are back but before the undone mark is whole:
// the edit still stands, and its undo run again finds its old bytes in
// place and marks it. Later edits number on past it, the history and the
// newest-first undo pass over it.
TEST(UndoAlone, AKillBeforeTheMarkIsFinishedByUndoingAgain)
{
    for (const int64_t markKept : {int64_t(0), int64_t(10)}) {
        SCOPED_TRACE(markKept);
        const Game game(freshFolder());
        const Files original = game.files();
        Files model = original;
        game.edit("a", {{{100, 300}}, {}, {}}, 1, model);
        game.edit("b", {{{5000, 300}}, {}, {}}, 2, model);
        const int64_t before = int64_t(fs::file_size(journalPathFor(game.data)));
        undoEdit(game.data, "a");
        fs::resize_file(journalPathFor(game.data), uint64_t(before + markKept));
        EXPECT_EQ(readJournal(game.data).edits.size(), 2u) << "the edit is still in the history";

        const UndoResult again = undoEdit(game.data, "a");
        EXPECT_TRUE(again.restored.empty());
        EXPECT_EQ(again.alreadyOld, 1);
        EXPECT_EQ(labels(game.data), (std::vector<std::string>{"b"}));

        game.edit("c", {{{8000, 100}}, {}, {}}, 3, model);
        const JournalContents history = readJournal(game.data);
        ASSERT_EQ(history.edits.size(), 2u);
        EXPECT_GT(history.edits[1].number, history.edits[0].number);
        EXPECT_EQ(history.edits[1].number, 3u) << "a number of the undone edit given again";
        EXPECT_EQ(undoNewestEdit(game.data).edit.label, "c");
        EXPECT_EQ(undoNewestEdit(game.data).edit.label, "b");
        EXPECT_THROW(undoNewestEdit(game.data), Error);
        EXPECT_EQ(game.files(), original);
    }
}

TEST(UndoAlone, AnUnknownLabelOrAnUndoneEditIsRefused)
{
    const Game game(freshFolder());
    Files model = game.files();
    game.edit("a", {{{100, 300}}, {}, {}}, 1, model);
    game.edit("b", {{{5000, 300}}, {}, {}}, 2, model);
    undoEdit(game.data, "a");
    const Files after = game.files();
    EXPECT_THROW(undoEdit(game.data, "a"), Error);
    EXPECT_THROW(undoEdit(game.data, "nothing"), Error);
    EXPECT_EQ(game.files(), after);
}

} // namespace
} // namespace tr
