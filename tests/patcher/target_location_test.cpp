// Target location as one table: which file a mod's IMGName reaches from
// the search folder, with the game layout's precedence, letter case ignored
// in every step (an exact spelling first), and unsafe names refused.
#include "patcher_fixture.h"
#include "case_names.h"

#include "io/file.h"
#include "patcher/target_location.h"

#include <gtest/gtest.h>

namespace tr {
namespace {

namespace fs = std::filesystem;

// Builds a small folder tree for each row of the table, asks locateTarget for one name from its
// "game" folder, and compares the answer with the row's expectation. The two kinds of path start
// from different folders: a file listed as "txd/hud.txd" is expected as "../txd/hud.txd", and
// "game/models/gta3.dir" as "models/gta3.dir". Rows that leave out the last field have no
// version-two archives.
struct LocationCase {
    const char* what;
    std::vector<std::string> files; // relative to the folder above the search folder "game"
    std::string name;
    std::string shown; // expected, relative to "game"; empty: refused
    std::vector<std::string> versionTwo = {}; // files beginning "VER2", as files above
};

class Locate : public ::testing::TestWithParam<LocationCase> {};

TEST_P(Locate, FindsTheFileTheGameLayoutGives)
{
    const LocationCase& c = GetParam();
    const fs::path root = test::caseFolder("root");
    // Made even when no listed file lies in it, as with "TXD/Hud.Txd", so the search always starts
    // from an existing folder.
    fs::create_directories(root / "game");
    for (const std::string& file : c.files) {
        // A trailing slash asks for a folder, which lets a row place a folder under the very name
        // being looked up.
        if (file.ends_with("/")) {
            fs::create_directories(root / file);
            continue;
        }
        fs::create_directories((root / file).parent_path());
        // The single byte cannot hold the "VER2" beginning, so an .img written here stands for a
        // first-version data file.
        writeWholeFile(root / file, std::vector<uint8_t>{1});
    }
    for (const std::string& file : c.versionTwo) {
        fs::create_directories((root / file).parent_path());
        writeWholeFile(root / file, std::vector<uint8_t>{'V', 'E', 'R', '2', 0, 0, 0, 0});
    }
    const TargetLocation where = locateTarget(root / "game", c.name);
    if (c.shown.empty()) {
        EXPECT_TRUE(where.refused);
        // A refusal hands the name back unchanged; where.path is left unchecked.
        EXPECT_EQ(where.shown, c.name);
        return;
    }
    // Finding nothing is not a refusal: the answer is then the bare name inside the search folder.
    EXPECT_FALSE(where.refused);
    EXPECT_EQ(fs::path(where.shown), fs::path(c.shown));
    // Path equality compares the text and does not resolve "..", so the parent step must still be
    // in the path and the letter case must be that on disk.
    EXPECT_EQ(where.path, root / "game" / c.shown);
}

using namespace std::string_literals;

// Together the rows fix the order: search folder, ../models, ../txd, txd, models. "Gta3.Dir"
// matches neither spelling exactly, so GTA3.DIR wins because 'G' (0x47) sorts before 'g' (0x67).
// The NUL row needs its s suffix: a plain literal would end at the NUL and become "gta3.dir",
// which exists.
INSTANTIATE_TEST_SUITE_P(
    Cases, Locate,
    ::testing::Values(
        LocationCase{"search folder before the layout", {"game/gta3.dir", "models/gta3.dir", "game/models/gta3.dir"},
                     "gta3.dir", "gta3.dir"},
        LocationCase{"models", {"game/models/gta3.dir"}, "gta3.dir", "models/gta3.dir"},
        LocationCase{"parent txd before txd", {"game/txd/hud.txd", "txd/hud.txd"}, "hud.txd", "../txd/hud.txd"},
        LocationCase{"parent models before all others",
                     {"game/models/x.dir", "game/txd/x.dir", "txd/x.dir", "models/x.dir"}, "x.dir",
                     "../models/x.dir"},
        LocationCase{"txd before models", {"game/models/x.dir", "game/txd/x.dir"}, "x.dir", "txd/x.dir"},
        LocationCase{"folders and file in another letter case", {"game/Models/GTA3.DIR"}, "gta3.dir",
                     "Models/GTA3.DIR"},
        LocationCase{"parent folders in another letter case", {"TXD/Hud.Txd"}, "HUD.TXD", "../TXD/Hud.Txd"},
        LocationCase{"exact spelling wins", {"game/models/gta3.dir", "game/models/GTA3.DIR"}, "GTA3.DIR",
                     "models/GTA3.DIR"},
        LocationCase{"first spelling in byte order otherwise", {"game/models/gta3.dir", "game/models/GTA3.DIR"},
                     "Gta3.Dir", "models/GTA3.DIR"},
        LocationCase{"a folder of that name is no target", {"game/gta3.dir/", "game/models/gta3.dir"}, "gta3.dir",
                     "models/gta3.dir"},
        LocationCase{"nothing found gives the bare name", {"game/other.dir"}, "gta3.dir", "gta3.dir"},
        LocationCase{"version-2 archive in models", {}, "gta3.img", "models/gta3.img", {"game/models/gta3.img"}},
        LocationCase{"first-version data files passed over", {"game/gta3.img", "models/GTA3.IMG"}, "gta3.img",
                     "models/gta3.img", {"game/models/gta3.img"}},
        LocationCase{"parent step refused", {"gta3.dir"}, "../gta3.dir", ""},
        LocationCase{"folder refused", {"game/models/gta3.dir"}, "models/gta3.dir", ""},
        LocationCase{"backslash refused", {"game/models/gta3.dir"}, "models\\gta3.dir", ""},
        LocationCase{"drive letter refused", {"game/gta3.dir"}, "C:gta3.dir", ""},
        LocationCase{"absolute path refused", {"game/gta3.dir"}, "/etc/passwd", ""},
        LocationCase{"NUL refused", {"game/gta3.dir"}, "gta3.dir\0.txd"s, ""},
        LocationCase{"empty name refused", {}, "", ""}),
    testing_support::NameFromWhat());

} // namespace
} // namespace tr
