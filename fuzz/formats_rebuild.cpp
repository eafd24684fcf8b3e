// Feeds arbitrary bytes to the dictionary rebuild as the editor hands it a
// dictionary: every edit at every position. A dictionary may be refused
// with a tr::Error; but what a rebuild returns is a dictionary the reader
// lists whole and the rebuild takes again, or the rebuild is at fault.
#include "formats/dictionary_rebuild.h"
#include "formats/texture_dictionary.h"
#include "formats/texture_record_writer.h"
#include "io/error.h"

#include <cstdint>
#include <cstdlib>
#include <span>

namespace {

const tr::RecordBytes& newRecord(uint32_t platform)
{
    static const auto make = [](uint32_t p) {
        tr::NewTextureRecord t;
        t.kind = tr::TextureKind::Dxt1;
        t.platform = p;
        t.name = "fuzz_new";
        t.width = t.height = 4;
        t.levels = {tr::RecordBytes(8, 0x5a), tr::RecordBytes(8, 0xa5), tr::RecordBytes(8, 0x33)};
        return tr::writeTextureRecord(t);
    };
    static const tr::RecordBytes gta3 = make(tr::PlatformGta3), sanAndreas = make(tr::PlatformSanAndreas);
    return platform == tr::PlatformSanAndreas ? sanAndreas : gta3;
}

// A rebuilt dictionary must split and list with the count it claims.
void mustBeWhole(const tr::DictionaryBytes& rebuilt)
{
    try {
        const tr::DictionaryParts parts = tr::splitDictionary(rebuilt);
        size_t rows = 0;
        tr::listDictionaryTextures(std::span<const uint8_t>(rebuilt), 0, 1, int64_t(rebuilt.size()), "fuzz.txd",
                                   [&](const tr::TextureEntry&) { ++rows; });
        if (rows != parts.records.size())
            std::abort();
    } catch (const tr::Error&) {
        std::abort();
    }
}

template <typename Edit>
void attempt(Edit&& edit)
{
    tr::DictionaryBytes rebuilt;
    try {
        rebuilt = edit();
    } catch (const tr::Error&) {
        return;
    }
    mustBeWhole(rebuilt);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::span<const uint8_t> bytes(data, size);
    tr::DictionaryParts parts;
    try {
        parts = tr::splitDictionary(bytes);
    } catch (const tr::Error&) {
        return 0;
    }
    const int count = int(std::min<size_t>(parts.records.size(), 8));
    for (uint32_t platform : {tr::PlatformGta3, tr::PlatformSanAndreas})
        attempt([&] { return tr::addDictionaryTexture(bytes, newRecord(platform)); });
    for (int k = 0; k < count; ++k) {
        attempt([&] { return tr::removeDictionaryTexture(bytes, k); });
        attempt([&] { return tr::renameDictionaryTexture(bytes, k, "renamed", "mask"); });
        for (uint32_t platform : {tr::PlatformGta3, tr::PlatformSanAndreas})
            attempt([&] { return tr::replaceDictionaryTexture(bytes, k, newRecord(platform)); });
        const tr::DictionaryRecordSpan& r = parts.records[size_t(k)];
        try {
            tr::newRecordLike(bytes.subspan(size_t(r.begin), size_t(r.end - r.begin)));
        } catch (const tr::Error&) {
        }
    }
    return 0;
}
