// The archive component on real files in the test's scratch folder: header
// and entry layout, additions, the store fallback, the walk's rules, the
// failure table and the key rules.
#include "container/container_errors.h"
#include "container/lh5_test_support.h"
#include "container/outcome.h"
#include "container/rle_lzh_harness.h"
#include "container/archive_component.h"
#include "io/file.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <typeinfo>

namespace tr::test {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

class ArchiveComponentTest : public testing::Test {
protected:
    void SetUp() override
    {
        const char* tmp = std::getenv("TR_TEST_TMP");
        dir_ = fs::path(tmp ? tmp : fs::temp_directory_path().string()) / "archive_component";
        fs::create_directories(dir_);
        path_ = dir_ / (std::string(testing::UnitTest::GetInstance()->current_test_info()->name()) + ".mod");
        fs::remove(path_);
    }

    void add(const Bytes& data, const std::string& name, int method = methodLH5)
    {
        MemoryStream s(data);
        tc_.AppendStreamEntry(path_, s, name, method);
    }
    Bytes extract(const std::string& name)
    {
        MemoryStream out;
        tc_.ExtractStreamEntry(path_, out, name);
        return out.bytes();
    }
    Bytes file() const { return readWholeFile(path_); }
    void writeFile(const Bytes& b) const { writeWholeFile(path_, b); }

    fs::path dir_, path_;
    ArchiveComponent tc_;
};

TEST_F(ArchiveComponentTest, FirstEntryCreatesTheHeaderAndEntryLayout)
{
    const Bytes list = makeText(600);
    add(list, "filelist");
    const Bytes f = file();
    ASSERT_GE(f.size(), 21u + 25u + 8u);
    EXPECT_EQ(std::string(f.begin(), f.begin() + 8), std::string("VORK\x1A" "LH5"));
    EXPECT_EQ(getU32(&f[8]), 600u);      // TotalUncompressedSize
    EXPECT_EQ(f[12], 1);                 // caMulti
    EXPECT_EQ(getU32(&f[13]), 0u);       // Reserved
    EXPECT_EQ(getU32(&f[17]), 0u);       // LockFlag
    const EntryHeader e = ArchiveComponent::decodeEntryHeader(&f[21]);
    EXPECT_EQ(e.NameLength, 8);
    EXPECT_EQ(e.Reserved1, 0);
    EXPECT_EQ(e.Reserved2, 0);
    EXPECT_EQ(e.UncompressedSize, 600);
    EXPECT_EQ(e.Method, methodLH5);
    EXPECT_EQ(e.Checksum, byteSum(list));
    EXPECT_EQ(e.LockFlag, 0);
    EXPECT_EQ(std::string(f.begin() + 46, f.begin() + 54), "filelist");
    EXPECT_EQ(f.size(), size_t(54 + e.CompressedSize));
    EXPECT_EQ(extract("filelist"), list);
}

TEST_F(ArchiveComponentTest, SecondEntryAppendsAndTouchesOnlyTheTotal)
{
    add(makeText(300), "filelist");
    const Bytes before = file();
    add(makeSample(Sample::Texture32, 5000), "pos1", methodNON);
    const Bytes after = file();
    ASSERT_GT(after.size(), before.size());
    EXPECT_EQ(getU32(&after[8]), 5300u);
    EXPECT_TRUE(std::equal(before.begin() + 12, before.end(), after.begin() + 12));
    EXPECT_TRUE(std::equal(before.begin(), before.begin() + 8, after.begin())) << "signature and ID kept";
    EXPECT_EQ(extract("pos1"), makeSample(Sample::Texture32, 5000));
}

TEST_F(ArchiveComponentTest, LaterAdditionsKeepTheArchiveMethodId)
{
    add(Bytes(10, 1), "a", methodNON);
    add(makeText(2000), "b", methodLH5);
    const Bytes f = file();
    EXPECT_EQ(std::string(f.begin() + 5, f.begin() + 8), "NON");
    EXPECT_EQ(extract("b"), makeText(2000));
}

TEST_F(ArchiveComponentTest, AnArchiveHeldOpenGetsTheSameBytesAsOneOpenedPerEntry)
{
    // Mixed methods, a stored fallback and an empty entry, in an order
    // that makes each append find its header where the last one left it.
    struct Item {
        Bytes data;
        const char* name;
        int method;
    };
    const std::vector<Item> items = {{makeText(700), "filelist", methodLH5},
                                     {makeSample(Sample::Texture32, 3000), "pos1", methodLH5},
                                     {Bytes{}, "pos2", methodLH5},
                                     {makeSample(Sample::Noise, 900), "pos3", methodLZH},
                                     {Bytes(40, 9), "pos4", methodRLE}};
    for (const Item& item : items)
        add(item.data, item.name, item.method);

    const fs::path held = dir_ / "held.mod";
    File file(held, File::Mode::Create);
    for (const Item& item : items) {
        MemoryStream s(item.data);
        tc_.AppendStreamEntry(file, s, item.name, item.method);
    }
    file.flush();
    EXPECT_EQ(readWholeFile(held), this->file());
    EXPECT_THROW(
        {
            MemoryStream s(Bytes(1));
            tc_.AppendStreamEntry(file, s, "x", 9);
        },
        Error);
}

TEST_F(ArchiveComponentTest, AnArchiveChangedBetweenHeldAppendsIsReadAgain)
{
    // An entry added by path between two additions through the held file:
    // the held file's next addition must find the archive's new end and
    // total, not the ones it left.
    const Bytes a = makeText(500), b = makeSample(Sample::Texture16, 2000), c = makeSample(Sample::Noise, 300);
    add(a, "a");
    add(b, "b");
    add(c, "c");
    const Bytes expected = file();

    const fs::path held = dir_ / "changed.mod";
    fs::remove(held);
    File file(held, File::Mode::Create);
    MemoryStream sa(a), sb(b), sc(c);
    tc_.AppendStreamEntry(file, sa, "a", methodLH5);
    ArchiveComponent other;
    other.AppendStreamEntry(held, sb, "b", methodLH5);
    tc_.AppendStreamEntry(file, sc, "c", methodLH5);
    file.flush();
    EXPECT_EQ(readWholeFile(held), expected);
}

// FNV-1a: a fingerprint of a whole archive in one number.
uint64_t fingerprint(const Bytes& bytes)
{
    uint64_t h = 14695981039346656037ull;
    for (uint8_t b : bytes)
        h = (h ^ b) * 1099511628211ull;
    return h;
}

TEST_F(ArchiveComponentTest, ArchivesKeepTheirBytes)
{
    // Every kind of entry a mod can hold, held open, held open with the
    // header written once at the end, and by path: the bytes are pinned, so
    // no change of how an archive is written may change what it holds.
    const std::vector<std::pair<Bytes, int>> entries = {
        {makeText(1200), methodLH5},          {makeSample(Sample::Texture32, 40000), methodLH5},
        {Bytes{}, methodLH5},                  {makeSample(Sample::Noise, 3000), methodLH5},
        {makeSample(Sample::Paletted8, 900), methodRLE}, {Bytes(70, 3), methodNON}};
    int k = 0;
    for (const auto& [data, method] : entries) {
        add(data, "pos" + std::to_string(++k), method);
    }
    EXPECT_EQ(fingerprint(file()), 0x185ae131fdc9cc4cull);

    for (const bool deferred : {false, true}) {
        SCOPED_TRACE(deferred ? "header deferred" : "header per entry");
        const fs::path held = dir_ / "pinned.mod";
        fs::remove(held);
        {
            File out(held, File::Mode::Create);
            if (deferred)
                tc_.deferArchiveHeader(out);
            k = 0;
            for (const auto& [data, method] : entries) {
                MemoryStream s(data);
                tc_.AppendStreamEntry(out, s, "pos" + std::to_string(++k), method);
            }
            if (deferred) {
                // Until the finish the header counts nothing: no reader
                // meets an entry the writer has not finished with.
                out.flush();
                File in(held, File::Mode::Read);
                FileStream stream(in);
                EXPECT_TRUE(tc_.listEntries(stream).empty());
                tc_.finishArchive(out);
            }
        }
        EXPECT_EQ(readWholeFile(held), file());
    }
}

TEST_F(ArchiveComponentTest, AForgottenDeferralLeavesTheNextHeldFileWritingItsHeader)
{
    // A writer that gives its file up after an error: the component must
    // not carry that file's end or deferral over to the next file.
    const Bytes a = makeText(400), b = makeSample(Sample::Texture16, 1500);
    add(a, "a");
    add(b, "b");
    const Bytes expected = file();
    const fs::path held = dir_ / "forgotten.mod";
    for (int round = 0; round < 2; ++round) {
        fs::remove(held);
        File out(held, File::Mode::Create);
        MemoryStream sa(a), sb(b);
        if (round == 0) {
            tc_.deferArchiveHeader(out);
            tc_.AppendStreamEntry(out, sa, "a", methodLH5);
            tc_.forgetArchive(out);
            continue;
        }
        tc_.AppendStreamEntry(out, sa, "a", methodLH5);
        tc_.AppendStreamEntry(out, sb, "b", methodLH5);
        out.flush();
        EXPECT_EQ(readWholeFile(held), expected);
    }
}

TEST_F(ArchiveComponentTest, EmptyStreamGivesAnEmptyLh5Entry)
{
    add({}, "empty");
    const EntryHeader e = ArchiveComponent::decodeEntryHeader(&file()[21]);
    EXPECT_EQ(e.UncompressedSize, 0);
    EXPECT_EQ(e.CompressedSize, 0);
    EXPECT_EQ(e.Method, methodLH5);
    EXPECT_EQ(e.Checksum, 0u);
    EXPECT_EQ(tc_.compressionRatio(), 100);
    EXPECT_TRUE(extract("empty").empty());
}

TEST_F(ArchiveComponentTest, DataThatDoesNotShrinkIsStoredWithoutLeftovers)
{
    for (size_t size : {1u, 300u, 20000u}) {
        fs::remove(path_);
        const Bytes noise = makeSample(Sample::Noise, size, uint32_t(size));
        add(noise, "pos7");
        const Bytes f = file();
        const EntryHeader e = ArchiveComponent::decodeEntryHeader(&f[21]);
        EXPECT_EQ(e.Method, methodNON);
        EXPECT_EQ(e.CompressedSize, int32_t(size));
        EXPECT_EQ(f.size(), 21 + 25 + 4 + size) << "no bytes of the failed attempt remain";
        EXPECT_TRUE(std::equal(noise.begin(), noise.end(), f.begin() + 50));
        EXPECT_EQ(extract("pos7"), noise);
    }
}

TEST_F(ArchiveComponentTest, SourceIsTakenFromItsPositionToItsEnd)
{
    const Bytes data = makeText(4000);
    MemoryStream s(data);
    s.seek(1000);
    tc_.AppendStreamEntry(path_, s, "x", methodLH5);
    EXPECT_EQ(s.position(), 4000);
    EXPECT_EQ(extract("x"), Bytes(data.begin() + 1000, data.end()));
}

TEST_F(ArchiveComponentTest, NamesMatchIgnoringAsciiCaseOnly)
{
    add(makeText(100), "filelist");
    add(Bytes{1, 2, 3}, "\xC4pos", methodNON);
    EXPECT_EQ(extract("FILELIST"), makeText(100));
    EXPECT_EQ(extract("FileList"), makeText(100));
    EXPECT_TRUE(extract("filelis").empty());
    EXPECT_TRUE(extract("nothere").empty());
    EXPECT_EQ(extract("\xC4POS"), (Bytes{1, 2, 3}));
    EXPECT_TRUE(extract("\xE4pos").empty()) << "bytes outside A-Z must match exactly";
}

TEST_F(ArchiveComponentTest, EntriesOfOneNameExpandInFileOrderIntoOneStream)
{
    add(Bytes{1, 2}, "dup", methodNON);
    add(makeText(500), "other");
    add(makeText(700, 9), "DUP");
    Bytes expected{1, 2};
    const Bytes second = makeText(700, 9);
    expected.insert(expected.end(), second.begin(), second.end());
    EXPECT_EQ(extract("dup"), expected);
}

TEST_F(ArchiveComponentTest, OneWalkListsTheEntriesThatExpandAsExtractDoes)
{
    add(Bytes{1, 2}, "dup", methodNON);
    add(makeText(500), "other");
    add(makeText(700, 9), "DUP");
    File file(path_, File::Mode::Read);
    FileStream in(file);
    const std::vector<ArchiveComponent::ListedEntry> listed = tc_.listEntries(in);
    ASSERT_EQ(listed.size(), 3u);
    EXPECT_EQ(listed[0].name, "dup");
    EXPECT_EQ(listed[2].name, "DUP");
    EXPECT_EQ(listed[1].header.UncompressedSize, 500);
    EXPECT_EQ(listed[1].archiveMethodId, "NON"); // the first addition made the archive
    // Expanded in any order from the one walk, each gives its own bytes.
    MemoryStream other, dup;
    tc_.expandListedEntry(in, listed[1], other);
    tc_.expandListedEntry(in, listed[0], dup);
    tc_.expandListedEntry(in, listed[2], dup);
    EXPECT_EQ(other.bytes(), extract("other"));
    EXPECT_EQ(dup.bytes(), extract("dup"));
}

TEST_F(ArchiveComponentTest, MissingNameLeavesTheDestinationAlone)
{
    add(makeText(100), "filelist");
    MemoryStream out(Bytes{9, 9});
    out.seek(1);
    tc_.ExtractStreamEntry(path_, out, "pos1");
    EXPECT_EQ(out.bytes(), (Bytes{9, 9}));
    EXPECT_EQ(out.position(), 1);
}

TEST_F(ArchiveComponentTest, TotalSizeBoundsTheWalk)
{
    add(makeText(100), "a");
    // An incomplete later entry, as a failed addition leaves it: not counted.
    Bytes f = file();
    EntryHeader e;
    e.NameLength = 1;
    e.UncompressedSize = 3;
    e.CompressedSize = 3;
    uint8_t raw[25];
    ArchiveComponent::encodeEntryHeader(e, raw);
    f.insert(f.end(), raw, raw + 25);
    f.push_back('a');
    f.insert(f.end(), {7, 7, 7});
    writeFile(f);
    EXPECT_EQ(extract("a"), makeText(100));
}

TEST_F(ArchiveComponentTest, ShortFilesHoldNoEntriesAndAreStartedAnew)
{
    writeFile(Bytes{'V', 'O', 'R', 'K'});
    EXPECT_TRUE(extract("a").empty());
    add(makeText(50), "a");
    const Bytes f = file();
    EXPECT_EQ(std::string(f.begin(), f.begin() + 5), std::string("VORK\x1A"));
    EXPECT_EQ(extract("a"), makeText(50));
}

struct HeaderFault {
    const char* what;
    std::function<void(Bytes&)> damage;
    const std::type_info* kind;
    std::string message;
};

TEST_F(ArchiveComponentTest, HeaderFaultsRaiseTheirClassOnAddAndExtract)
{
    const std::vector<HeaderFault> faults = {
        {"signature", [](Bytes& f) { f[0] = 'v'; }, &typeid(EInvalidHeader), "Can't recognize compressed file header"},
        {"signature end byte", [](Bytes& f) { f[4] = 0; }, &typeid(EInvalidHeader),
         "Can't recognize compressed file header"},
        {"archive type 0", [](Bytes& f) { f[12] = 0; }, &typeid(EInvalidHeaderArchiveType),
         "Archive type must be caMulti"},
        {"method ABC", [](Bytes& f) { f[5] = 'A', f[6] = 'B', f[7] = 'C'; }, &typeid(EUnrecognizedCompressionMethod),
         "Unrecognized compression method: \"ABC\" in header"},
        {"method lh5", [](Bytes& f) { f[5] = 'l'; }, &typeid(EUnrecognizedCompressionMethod),
         "Unrecognized compression method: \"lH5\" in header"},
    };
    for (const HeaderFault& fault : faults) {
        SCOPED_TRACE(fault.what);
        fs::remove(path_);
        add(makeText(100), "a");
        Bytes f = file();
        fault.damage(f);
        writeFile(f);
        for (bool adding : {false, true}) {
            try {
                if (adding)
                    add(Bytes{1}, "b");
                else
                    extract("a");
                ADD_FAILURE() << "no exception";
            } catch (const Error& e) {
                EXPECT_TRUE(typeid(e) == *fault.kind) << e.what();
                EXPECT_EQ(e.what(), fault.message);
            }
            EXPECT_EQ(file(), f) << "the file stays unchanged";
        }
    }
    EXPECT_THROW(ArchiveComponent().ExtractStreamEntry(dir_ / "missing.mod", *std::make_unique<MemoryStream>(), "a"),
                 CannotOpenError);
}

TEST_F(ArchiveComponentTest, RecognizeHandlerTurnsUnknownIdsIntoCustom)
{
    add(makeText(100), "a");
    Bytes f = file();
    f[5] = 'X';
    writeFile(f);
    tc_.OnRecognize = [](const std::string& id, bool& ok) { ok = id == "XH5"; };
    EXPECT_EQ(extract("a"), makeText(100)) << "the entry's own Method byte still decides";
}

// Damage inside an entry: each row changes the file after one LH5 entry of
// 30000 bytes of text was written, and names what extracting it comes to.
struct EntryDamage {
    const char* what;
    std::function<void(Bytes& file, size_t data, size_t end)> damage;
    Outcome outcome;
};

TEST_F(ArchiveComponentTest, DamagedEntriesEndInTheirExceptions)
{
    const Bytes text = makeText(30000);
    add(text, "a");
    const Bytes good = file();
    const size_t data = 21 + 25 + 1;
    const size_t end = good.size();
    auto flip = [](size_t at) { return [at](Bytes& f, size_t, size_t) { f[at] ^= 0x5A; }; };
    const std::vector<EntryDamage> rows = {
        // The first block's code tables: the lengths no longer fill the code space.
        {"data byte 3 changed", flip(data + 3), raises<ELZHBadDecodeTable>()},
        {"data byte 5 changed", flip(data + 5), raises<ELZHBadDecodeTable>()},
        // Symbols: they still decode, to other bytes.
        {"data byte 100 changed", flip(data + 100), raises<EBadChecksum>()},
        {"middle byte changed", flip(end / 2), raises<EBadChecksum>()},
        {"last but one byte changed", flip(end - 2), raises<EBadChecksum>()},
        // No read error for either: the expander stops at the first block
        // header that would lie behind the real bits, short of the length,
        // long before the frame's bound on reads past the end.
        {"data cut in half", [](Bytes& f, size_t, size_t e) { f.resize(e / 2); }, raises<EBadChecksum>()},
        {"hostile UncompressedSize", [](Bytes& f, size_t, size_t) { putU32(&f[21 + 8], 0x7FFFFFFF); },
         raises<EBadChecksum>()},
        // A size reaching past the end of the last entry reads what is there.
        {"CompressedSize past the file end", [](Bytes& f, size_t, size_t) { putU32(&f[21 + 12], 0x7FFFFFF0); },
         succeedsWith(text)},
    };
    // (The block size bytes are left alone: the expander stops at the entry's
    // length whatever the block claims, so they may change harmlessly.)
    for (const EntryDamage& row : rows) {
        SCOPED_TRACE(row.what);
        Bytes f = good;
        row.damage(f, data, end);
        writeFile(f);
        MemoryStream out;
        expectOutcome(
            [&] {
                tc_.ExtractStreamEntry(path_, out, "a");
                return out.bytes();
            },
            row.outcome);
        EXPECT_LE(out.bytes().size(), text.size() + 256) << "bytes written stay bounded";
    }

    Bytes f = good;
    putU32(&f[21 + 17], getU32(&f[21 + 17]) + 1);
    writeFile(f);
    MemoryStream out;
    EXPECT_THROW(tc_.ExtractStreamEntry(path_, out, "a"), EBadChecksum);
    EXPECT_EQ(out.bytes(), text) << "bytes already written stay";
}

TEST_F(ArchiveComponentTest, StoredEntryWithChecksumZeroIsAccepted)
{
    add(Bytes{5, 6, 7}, "s", methodNON);
    Bytes f = file();
    putU32(&f[21 + 17], 0);
    writeFile(f);
    EXPECT_EQ(extract("s"), (Bytes{5, 6, 7}));
    putU32(&f[21 + 17], 1);
    writeFile(f);
    EXPECT_THROW(extract("s"), EBadChecksum);
}

TEST_F(ArchiveComponentTest, NegativeOrUnknownFieldsNeitherCrashNorLoop)
{
    add(makeText(100), "a");
    add(makeText(100), "b");
    const Bytes good = file();
    const size_t second = 21 + 25 + 1 + getU32(&good[21 + 12]);
    const Bytes text = makeText(100);
    struct Case {
        const char* what;
        size_t offset;
        uint32_t value;
        int width;
        Outcome a; // extracting the first entry
        Outcome b; // extracting the second
    };
    const Case cases[] = {
        // The walk stops at the first entry: neither name is found.
        {"negative name length", 21, 0xFFFF, 2, succeedsWith({}), succeedsWith({})},
        {"negative compressed size", 21 + 12, uint32_t(-47), 4, succeedsWith({}), succeedsWith({})},
        // The walk stops at the second entry's header, before expanding it,
        // although its name matches: a negative size ends the walk wherever
        // it is met.
        {"second entry's compressed size points back", second + 12, uint32_t(-int64_t(second)), 4,
         succeedsWith(text), succeedsWith({})},
        // Method 9 has no coder: nothing is expanded, and the sum of nothing
        // is not the entry's checksum. The second entry is not disturbed.
        {"unknown method byte", 21 + 16, 9, 1, raises<EBadChecksum>(), succeedsWith(text)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes f = good;
        if (c.width == 1)
            f[c.offset] = uint8_t(c.value);
        else if (c.width == 2)
            putU16(&f[c.offset], uint16_t(c.value));
        else
            putU32(&f[c.offset], c.value);
        writeFile(f);
        expectOutcome([&] { return extract("a"); }, c.a);
        expectOutcome([&] { return extract("b"); }, c.b);
    }
}

TEST_F(ArchiveComponentTest, LockedEntriesNeedTheKey)
{
    ArchiveComponent locked;
    locked.Key = 0x01020304;
    const Bytes text = makeText(5000);
    MemoryStream src(text);
    locked.AppendStreamEntry(path_, src, "k", methodLH5);
    const Bytes f = file();
    EXPECT_EQ(getU32(&f[17]), 2u);
    const EntryHeader e = ArchiveComponent::decodeEntryHeader(&f[21]);
    EXPECT_EQ(e.LockFlag, 2);
    EXPECT_EQ(e.Checksum, byteSum(text) + 0x01020304u);

    MemoryStream out;
    locked.ExtractStreamEntry(path_, out, "k");
    EXPECT_EQ(out.bytes(), text);
    EXPECT_THROW(extract("k"), EInvalidKey) << "a component without a key";
    ArchiveComponent wrong;
    wrong.Key = 77;
    MemoryStream junk;
    EXPECT_THROW(wrong.ExtractStreamEntry(path_, junk, "k"), EInvalidKey);
}

TEST_F(ArchiveComponentTest, CustomMethodCallsTheHandlers)
{
    tc_.OnCompress = [](Stream& dest, Stream& source, std::string& id, int32_t& size, int32_t& sum) {
        uint8_t b;
        size = 0;
        while (source.readSome(&b, 1) == 1) {
            const uint8_t x = b ^ 0xFF;
            dest.write(&x, 1);
            sum += b;
            ++size;
        }
        id = "ZZZ";
    };
    tc_.OnExpand = [](Stream& dest, Stream& source, int32_t srcSize, int32_t, const std::string& id,
                      int32_t& sum) {
        EXPECT_EQ(id, "ZZZ");
        for (int32_t i = 0; i < srcSize; ++i) {
            uint8_t b;
            source.readSome(&b, 1);
            b ^= 0xFF;
            dest.write(&b, 1);
            sum += b;
        }
    };
    tc_.OnRecognize = [](const std::string&, bool& ok) { ok = true; };
    add(Bytes{1, 2, 3}, "c", methodCUS);
    const Bytes f = file();
    EXPECT_EQ(std::string(f.begin() + 5, f.begin() + 8), "ZZZ");
    EXPECT_EQ(f[21 + 16], methodCUS);
    EXPECT_EQ(extract("c"), (Bytes{1, 2, 3}));
}

TEST_F(ArchiveComponentTest, WriteFailureWhileAddingIsDiskFull)
{
    if (!fs::exists("/dev/full"))
        GTEST_SKIP() << "no /dev/full";
    MemoryStream s(makeSample(Sample::Noise, 200000));
    try {
        tc_.AppendStreamEntry("/dev/full", s, "pos1", methodLH5);
        ADD_FAILURE() << "no exception";
    } catch (const EInsufficientDiskSpace& e) {
        EXPECT_STREQ(e.what(), "Disk protected or full during compression");
    }
}

TEST_F(ArchiveComponentTest, AddingWithoutAHandlerStoresAnEmptyCustomEntry)
{
    add(Bytes{1, 2, 3}, "c", methodCUS);
    const EntryHeader e = ArchiveComponent::decodeEntryHeader(&file()[21]);
    EXPECT_EQ(e.Method, methodCUS);
    EXPECT_EQ(e.CompressedSize, 0);
    EXPECT_EQ(e.UncompressedSize, 3);
}

} // namespace
} // namespace tr::test
