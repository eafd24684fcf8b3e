// Dictionaries rebuilt around one edit: what changes, that nothing else
// does, and the dictionaries and edits that are refused.
#include "formats/dictionary_rebuild.h"
#include "formats/texture_dictionary.h"
#include "formats/texture_record_writer.h"
#include "io/error.h"
#include "io/file.h"
#include "sample_game/sample_game.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

namespace tr {
namespace {

using sample::Bytes;
using L = RasterLayout;

constexpr int32_t DeviceIdShifted = 2 << 16; // San Andreas' Direct3D 9 device id in the count word

// A texture of platform `platform` whose extension chunk holds data.
Bytes recordWithExtension(const std::string& name, uint32_t platform, uint8_t fill)
{
    NewTextureRecord t;
    t.kind = TextureKind::Pal4;
    t.platform = platform;
    t.version = 0x1803ffff;
    t.name = name;
    t.mask = name + "_a";
    t.width = t.height = 8;
    t.palette.assign(32 * 4, fill);
    // One byte per pixel although the kind is Pal4: 64 bytes for 8x8 and 16 for the 4x4 level,
    // behind a palette of 32 colours at 4 bytes. The second level's fill differs by one, so
    // mixed-up levels would show.
    t.levels = {Bytes(64, fill), Bytes(16, uint8_t(fill + 1))};
    // Lies inside the record, unlike Fixture::extension, which belongs to the dictionary. Edits of
    // other records, and of this one's name or mask, have to carry it along unchanged.
    t.extension = Bytes(40, fill);
    return writeTextureRecord(t);
}

// A dictionary together with the pieces it was built from, so that a test can assemble its
// expectation from the pieces instead of from the code it checks.
struct Fixture {
    std::vector<Bytes> records;
    Bytes extension; // the dictionary's own
    Bytes dictionary;
    // The high half of the count word, already shifted into place; 0 except in the San Andreas
    // fixture.
    int32_t countHigh;
};

Fixture fixture(uint32_t platform)
{
    Fixture f;
    // Three records that differ in name, layout and contents, so that a swapped, lost or shifted
    // one cannot pass unnoticed.
    f.records = {sample::kindRecord("first", 16, 16, {L::Dxt5, 3, platform}, 1),
                 recordWithExtension("middle", platform, 0x31),
                 sample::kindRecord("last", 8, 4, {L::Rgb565, 1, platform}, 2)};
    f.extension = Bytes(16, 0xd1);
    f.countHigh = platform == PlatformSanAndreas ? DeviceIdShifted : 0;
    // For San Andreas the word is 3 | 0x20000 = 0x20003. An edit may change the low half but has
    // to keep the high one.
    f.dictionary = sample::dictionaryWithExtension(f.records, int32_t(f.records.size()) | f.countHigh, f.extension);
    return f;
}

// Reads the textures through the dictionary listing and puts them in the form rowOf gives, so that
// both can be compared as text. The mask arrives in desc; without one a row reads like "grown/
// DXT1, 7 levels".
std::vector<std::string> listed(const Bytes& dictionary)
{
    std::vector<std::string> names;
    listDictionaryTextures(std::span<const uint8_t>(dictionary), 0, 1, int64_t(dictionary.size()), "t.txd",
                           [&](const TextureEntry& t) { names.push_back(t.name + "/" + t.desc + " " + t.type); });
    return names;
}

// Describes a record that stands alone, from its own offset 0, with no dictionary around it.
std::string rowOf(const Bytes& record)
{
    const TextureRecord r = describeTextureRecord(record, 0, int64_t(record.size()));
    return r.name + "/" + r.mask + " " + kindTextOf(r);
}

// span.end is one past the record's last byte, and both offsets count from the start of the
// dictionary.
Bytes recordAt(const Bytes& dictionary, const DictionaryRecordSpan& span)
{
    return Bytes(dictionary.begin() + span.begin, dictionary.begin() + span.end);
}

// The fixture does not keep its platform, but a nonzero high half of the count tells it.
uint32_t platformOf(const Fixture& f) { return f.countHigh ? PlatformSanAndreas : PlatformGta3; }

// An edit at an index, and the records it is expected to leave, in order.
struct Edit {
    // Part of the test's name; editCaseName also compares it with "add".
    const char* label;
    // Runs the edit under test on the fixture's dictionary. The index counts from 0.
    std::function<Bytes(const Fixture&, int index)> apply;
    // Builds the wanted records from Fixture::records without calling the rebuild code.
    std::function<std::vector<Bytes>(const Fixture&, int index)> expected;
};

// Larger than the fixture's records, with 7 levels from 64x32 down to 1x1, so that what lies
// behind it moves and the sizes change. Its name is free in the fixture. It is built once for the
// edit and again for the expectation, so equal arguments must give equal bytes.
Bytes replacement(uint32_t platform)
{
    return sample::kindRecord("grown", 64, 32, {L::Dxt1, 7, platform, 0, true}, 9);
}

// Edits that act on the record at the index. Name and mask are zero-padded 32-byte fields at bytes
// 32 and 64 of a record, so rename and remask keep its length and its other bytes; nullopt leaves
// the field it stands for as it was.
const Edit Edits[] = {
    {"replace",
     [](const Fixture& f, int i) {
         return replaceDictionaryTexture(f.dictionary, i, replacement(platformOf(f)));
     },
     [](const Fixture& f, int i) {
         auto r = f.records;
         r[size_t(i)] = replacement(platformOf(f));
         return r;
     }},
    {"remove", [](const Fixture& f, int i) { return removeDictionaryTexture(f.dictionary, i); },
     [](const Fixture& f, int i) {
         auto r = f.records;
         r.erase(r.begin() + i);
         return r;
     }},
    {"rename",
     [](const Fixture& f, int i) { return renameDictionaryTexture(f.dictionary, i, "Renamed", std::nullopt); },
     [](const Fixture& f, int i) {
         auto r = f.records;
         Bytes& target = r[size_t(i)];
         // Clears the whole field first: the 25 bytes behind "Renamed" have to be zero, with
         // nothing left of the old name.
         std::fill(target.begin() + 32, target.begin() + 64, 0);
         std::memcpy(&target[32], "Renamed", 7);
         return r;
     }},
    {"remask",
     [](const Fixture& f, int i) { return renameDictionaryTexture(f.dictionary, i, std::nullopt, "new_mask"); },
     [](const Fixture& f, int i) {
         auto r = f.records;
         Bytes& target = r[size_t(i)];
         // The mask field in the same way, 8 characters and 24 zero bytes; the name in front of it
         // stays.
         std::fill(target.begin() + 64, target.begin() + 96, 0);
         std::memcpy(&target[64], "new_mask", 8);
         return r;
     }},
};

// Adding puts the record behind the last one, whatever the position.
const Edit Adding[] = {
    {"add",
     [](const Fixture& f, int) { return addDictionaryTexture(f.dictionary, replacement(platformOf(f))); },
     [](const Fixture& f, int) {
         auto r = f.records;
         r.push_back(replacement(platformOf(f)));
         return r;
     }},
};

class DictionaryEdit : public ::testing::TestWithParam<std::tuple<Edit, int, uint32_t>> {};

// Gives names such as replace_first_platform8 and add_platform8. The position is left out for add,
// so instantiating add with several indexes would give two tests the same name.
std::string editCaseName(const ::testing::TestParamInfo<DictionaryEdit::ParamType>& info)
{
    const char* const places[] = {"first", "middle", "last"};
    const std::string label = std::get<0>(info.param).label;
    return label + (label == "add" ? "" : std::string("_") + places[std::get<1>(info.param)]) + "_platform" +
           std::to_string(std::get<2>(info.param));
}

// Checks the layout by fixed offsets: the dictionary chunk's head is bytes 0 to 11, the struct
// chunk's head 12 to 23, the count word 24 to 27, and the records start at 28. A chunk's size is
// at offset 4 of its head and leaves out the head's own 12 bytes.
TEST_P(DictionaryEdit, ChangesOnlyItsRecordAndRecomputesCountAndSizes)
{
    const auto& [edit, index, platform] = GetParam();
    const Fixture f = fixture(platform);
    const Bytes result = edit.apply(f, index);
    const std::vector<Bytes> expected = edit.expected(f, index);

    const DictionaryParts parts = splitDictionary(result);
    // Has to stop the test on a mismatch, because the loop below indexes parts.records by the
    // expected count.
    ASSERT_EQ(parts.records.size(), expected.size());
    for (size_t k = 0; k < expected.size(); ++k)
        EXPECT_EQ(recordAt(result, parts.records[k]), expected[k]) << "record " << k;
    EXPECT_EQ(parts.end, int64_t(result.size()));
    EXPECT_EQ(getU32(&result[4]), uint32_t(result.size() - 12)) << "the dictionary chunk's size";
    EXPECT_EQ(getU32(&result[16]), 4u) << "the struct chunk's size";
    // Removing one record leaves 2, or 0x20002 for San Andreas; adding one gives 4 or 0x20004.
    EXPECT_EQ(getU32(&result[24]), uint32_t(expected.size()) | uint32_t(f.countHigh)) << "count and device id";
    // 28 bytes are the 12-byte chunk head and the fixture's 16 bytes of data.
    EXPECT_TRUE(std::equal(f.dictionary.end() - 28, f.dictionary.end(), result.end() - 28))
        << "the dictionary's extension chunk";
    // Bytes 4 to 7 are skipped here and the next line stops before byte 24, because the chunk size
    // and the count are recomputed.
    EXPECT_TRUE(std::equal(f.dictionary.begin(), f.dictionary.begin() + 4, result.begin()));
    EXPECT_TRUE(std::equal(f.dictionary.begin() + 8, f.dictionary.begin() + 24, result.begin() + 8));

    std::vector<std::string> rows;
    for (const Bytes& r : expected)
        rows.push_back(rowOf(r));
    // The listing has to see the same textures in the same order, so the result is not judged by
    // splitDictionary alone.
    EXPECT_EQ(listed(result), rows);
}

// Four edits at three positions on two platforms make 24 tests.
INSTANTIATE_TEST_SUITE_P(Edits, DictionaryEdit,
                         ::testing::Combine(::testing::ValuesIn(Edits), ::testing::Values(0, 1, 2),
                                            ::testing::Values(PlatformGta3, PlatformSanAndreas)),
                         editCaseName);
// Adding ignores its index, so the 2 has no effect on the result.
INSTANTIATE_TEST_SUITE_P(Adding, DictionaryEdit,
                         ::testing::Combine(::testing::ValuesIn(Adding), ::testing::Values(2),
                                            ::testing::Values(PlatformGta3, PlatformSanAndreas)),
                         editCaseName);

TEST(DictionaryRebuild, LeavesOutTheSectorPaddingBehindTheDictionary)
{
    const Fixture f = fixture(PlatformGta3);
    Bytes padded = f.dictionary;
    // Two full sectors, with zeros behind the dictionary's own end as in an archive entry, whose
    // size counts whole sectors.
    padded.resize(4096, 0);
    EXPECT_EQ(removeDictionaryTexture(padded, 2), removeDictionaryTexture(f.dictionary, 2));
    // A rename that changes neither field keeps the dictionary's bytes and merely drops the
    // padding.
    EXPECT_EQ(renameDictionaryTexture(padded, 0, std::nullopt, std::nullopt), f.dictionary);
}

TEST(DictionaryRebuild, AddThenRemoveGivesBackTheDictionaryByteForByte)
{
    // Starts without textures: the first record has to find its place with no other in front of
    // it, and taking it out again has to bring the count back to 0.
    const Bytes empty = sample::dictionarySA({});
    const Bytes one = addDictionaryTexture(empty, replacement(PlatformSanAndreas));
    EXPECT_EQ(listed(one), (std::vector<std::string>{"grown/ DXT1, 7 levels"}));
    EXPECT_EQ(removeDictionaryTexture(one, 0), empty);
    for (uint32_t platform : {PlatformGta3, PlatformSanAndreas}) {
        const Fixture f = fixture(platform);
        // The fixture's own records have indexes 0 to 2, so the added one is at 3.
        EXPECT_EQ(removeDictionaryTexture(addDictionaryTexture(f.dictionary, replacement(platform)), 3), f.dictionary);
    }
}

TEST(DictionaryRebuild, EditsADictionaryHoldingTwoTexturesOfOneNameByPosition)
{
    // twin and Twin count as the same name, since letter case is ignored, and adding the second
    // would be refused. A dictionary that already holds both can still be edited, because the
    // index tells them apart.
    const Bytes twin = sample::kindRecord("Twin", 8, 8, {L::Lum8, 1}, 4);
    const Bytes dictionary = sample::dictionary({sample::kindRecord("twin", 8, 8, {L::Dxt1, 1}, 3), twin});
    const Bytes result = renameDictionaryTexture(dictionary, 0, "single", std::nullopt);
    EXPECT_EQ(listed(result), (std::vector<std::string>{"single/ DXT1", "Twin/ 8bit grey"}));
    EXPECT_EQ(listed(removeDictionaryTexture(dictionary, 1)), (std::vector<std::string>{"twin/ DXT1"}));
}

TEST(DictionaryRebuild, CarriesADamagedRecordWhoseEndIsKnown)
{
    Bytes damaged = sample::kindRecord("broken", 8, 8, {L::Dxt1, 1}, 5);
    // Byte 112 holds the size of mip level 0. An 8x8 DXT1 level has 2 * 2 blocks of 8 bytes, 32 in
    // all, and now claims 8. The chunk size in the record's head is untouched and still tells
    // where the record ends.
    putU32(&damaged[112], 8); // fewer bytes than its blocks need
    const Bytes good = sample::kindRecord("good", 8, 8, {L::Dxt1, 1}, 6);
    const Bytes result = removeDictionaryTexture(sample::dictionary({good, damaged}), 0);
    const DictionaryParts parts = splitDictionary(result);
    ASSERT_EQ(parts.records.size(), 1u);
    // Copied as it is, wrong size included: a record that is merely carried along is neither
    // repaired nor refused.
    EXPECT_EQ(recordAt(result, parts.records[0]), damaged);
}

struct Refusal {
    const char* label;
    // Returns nothing: the edited bytes are dropped, as the call is expected to throw.
    std::function<void(const Fixture&)> edit;
    const char* message;
};

// Overwrites four bytes in its own copy, so the caller's dictionary stays intact. `at` has to
// leave room for the whole word.
Bytes spoiled(Bytes bytes, size_t at, uint32_t word)
{
    putU32(&bytes[at], word);
    return bytes;
}

// Each edit is refused for one reason. Names clash regardless of letter case, as MIDDLE does with
// middle. A name of 32 characters would leave no zero byte in its 32-byte field. A count of 5 at
// byte 24 stands against 3 records. Lengths in the messages include the 12-byte chunk head, so a
// chunk size of 0x100000 = 1048576 is reported as 1048588.
const Refusal Refusals[] = {
    {"add_of_a_taken_name", [](const Fixture& f) {
         addDictionaryTexture(f.dictionary, sample::kindRecord("MIDDLE", 8, 8, {L::Dxt1, 1}, 1));
     }, "already holds a texture named \"middle\" (at index 1); texture \"MIDDLE\" cannot take that name"},
    {"rename_to_a_taken_name",
     [](const Fixture& f) { renameDictionaryTexture(f.dictionary, 0, "Last", std::nullopt); },
     "already holds a texture named \"last\" (at index 2)"},
    {"replace_by_a_taken_name", [](const Fixture& f) {
         replaceDictionaryTexture(f.dictionary, 0, sample::kindRecord("last", 8, 8, {L::Dxt1, 1}, 1));
     }, "already holds a texture named \"last\""},
    {"rename_too_long",
     [](const Fixture& f) { renameDictionaryTexture(f.dictionary, 0, std::string(32, 'x'), std::nullopt); },
     "a name is at most 31 characters"},
    {"rename_empty", [](const Fixture& f) { renameDictionaryTexture(f.dictionary, 0, "", std::nullopt); },
     "an empty name"},
    {"index_past_the_end", [](const Fixture& f) { removeDictionaryTexture(f.dictionary, 3); },
     "The texture dictionary holds 3 textures; there is none at index 3"},
    {"negative_index", [](const Fixture& f) { renameDictionaryTexture(f.dictionary, -1, "x", std::nullopt); },
     "there is none at index -1"},
    {"record_of_the_other_platform", [](const Fixture& f) {
         // The third layout value is the platform: 9 here, against 8 in the fixture.
         addDictionaryTexture(f.dictionary, sample::kindRecord("new", 8, 8, {L::Dxt1, 1, 9}, 1));
     }, "holds textures of platform 8; texture \"new\" is of platform 9"},
    {"damaged_new_record", [](const Fixture& f) {
         // A damaged record is carried along when it is already in the dictionary, but a new one
         // has to be sound.
         addDictionaryTexture(f.dictionary, spoiled(sample::kindRecord("new", 8, 8, {L::Dxt1, 1}, 1), 112, 8));
     }, "cannot take texture \"new\": its record is damaged: its mip level 0 (8x8) holds 8 bytes, 32 needed"},
    {"new_record_with_bytes_behind_it", [](const Fixture& f) {
         Bytes record = sample::kindRecord("new", 8, 8, {L::Dxt1, 1}, 1);
         // The chunk size in the record's head stays the same, so the 4 zero bytes lie behind the
         // record's end: 164 bytes given, 160 claimed.
         record.resize(record.size() + 4);
         addDictionaryTexture(f.dictionary, record);
     }, "its record is 160 bytes by its chunk size, 164 were given"},
    {"no_dictionary_head", [](const Fixture& f) { removeDictionaryTexture(spoiled(f.dictionary, 0, 0x15), 0); },
     "is no texture dictionary"},
    {"count_beyond_its_records", [](const Fixture& f) { removeDictionaryTexture(spoiled(f.dictionary, 24, 5), 0); },
     "claims 5 textures but"},
    {"chunk_size_past_its_bytes",
     [](const Fixture& f) { removeDictionaryTexture(spoiled(f.dictionary, 4, 0x100000), 0); },
     "says by its chunk size that it is 1048588 bytes long, but only"},
    {"record_whose_end_cannot_be_told", [](const Fixture& f) {
         // the middle record's chunk size and first size word both wild
         Bytes d = spoiled(f.dictionary, size_t(28 + f.records[0].size() + 4), 10);
         // The middle record starts at 28 plus the first one's size, and its first size word is at
         // 112 + 128, behind the palette of 32 * 4 bytes. A chunk size of 10 is too small for the
         // record and 0x7fffffff reaches far past the dictionary, so neither the head nor the
         // contents can tell the end.
         removeDictionaryTexture(spoiled(d, size_t(28 + f.records[0].size() + 112 + 128), 0x7fffffff), 0);
     }, "texture \"middle\" at index 1 is damaged and where it ends cannot be told"},
    {"add_behind_a_record_whose_chunk_reaches_past_the_end", [](const Fixture& f) {
         // read to end by its contents; in a grown dictionary its chunk would swallow the new record
         const size_t last = 28 + f.records[0].size() + f.records[1].size();
         // The right chunk size is the record's length less its 12-byte head. 40 more runs over
         // the 28 bytes of the dictionary's extension chunk and 12 bytes past the end.
         addDictionaryTexture(spoiled(f.dictionary, last + 4, uint32_t(f.records[2].size() - 12 + 40)),
                              sample::kindRecord("new", 8, 8, {L::Dxt1, 1}, 1));
     }, "cannot be rebuilt around texture \"last\" at index 2: it is damaged"},
};

class RefusedEdit : public ::testing::TestWithParam<Refusal> {};

TEST_P(RefusedEdit, SaysWhy)
{
    // The expected messages rely on this fixture: platform 8, with first, middle and last at
    // indexes 0, 1 and 2.
    const Fixture f = fixture(PlatformGta3);
    try {
        GetParam().edit(f);
        FAIL() << "edited";
    } catch (const Error& e) {
        // The message may say more around the expected text, so it is searched; on failure it is
        // printed in full.
        EXPECT_NE(std::string(e.what()).find(GetParam().message), std::string::npos) << e.what();
    }
}

// The label ends up in the test's name, so it has to be unique and made of letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Edits, RefusedEdit, ::testing::ValuesIn(Refusals),
                         [](const auto& info) { return std::string(info.param.label); });

} // namespace
} // namespace tr
