/*
 * Lists a target's directory, then walks its dictionaries and gives each texture a table row and a
 * look-up key. IndexDirectory has to run first, since it sets the data file and the entries that
 * the texture walk goes through. The walk leaves the data file open, and readData works through
 * that same handle until it is released. The vectors for record ends and owning entries run
 * parallel to the texture table, so one row number serves all three.
 */
#include "patcher/target_index.h"

#include "formats/archive_directory.h"
#include "formats/texture_dictionary.h"
#include "io/error.h"
#include "io/text.h"
#include "table/row_binding.h"

#include <algorithm>

namespace tr {

namespace fs = std::filesystem;

namespace {

const RowBindings<DirIndexEntry>& dirBindings()
{
    static const RowBindings<DirIndexEntry> all = {
        {DirIndexField::Pos, FieldType::Integer, 0, &DirIndexEntry::pos},
        {DirIndexField::Name, FieldType::Text, DirectoryNameWidth, &DirIndexEntry::name},
        {DirIndexField::Size, FieldType::Text, DirIndexSizeWidth, &DirIndexEntry::size},
        {DirIndexField::String, FieldType::Integer, 0, {}},
        {DirIndexField::NewPos, FieldType::Integer, 0, {}},
        {DirIndexField::FPos, FieldType::LargeInteger, 0, &DirIndexEntry::fpos},
    };
    return all;
}

std::vector<FieldDef> textureIndexFields()
{
    std::vector<FieldDef> fields = textureTableFields();
    fields.push_back({std::string(TextureIndexField::Kombi.name), FieldType::Text, KombiWidth});
    return fields;
}

std::string kombiOf(std::string_view txdName, std::string_view imageName)
{
    std::string key;
    key.reserve(txdName.size() + 1 + imageName.size());
    key.append(txdName).append(".").append(imageName);
    return key;
}

} // namespace

void NamedDictionaries::addLookup(std::string_view txdName, std::string_view imageName)
{
    const std::string key = toLowerAscii(kombiOf(txdName, imageName));
    // Each part of the key that ends just before a dot is a possible dictionary name: "a.txd" with
    // "b.c" gives the key "a.txd.b.c" and so the names "a", "a.txd" and "a.txd.b".
    for (size_t dot = key.find('.'); dot != std::string::npos; dot = key.find('.', dot + 1))
        names_.emplace(key, 0, dot);
}

bool NamedDictionaries::reaches(std::string_view entryName) const
{
    return names_.contains(toLowerAscii(entryName));
}

TargetIndex::TargetIndex()
    : dirIndex_(fieldsOf(dirBindings()), DirIndexReserve), textureIndex_(textureIndexFields(), TextureIndexReserve)
{
}

void TargetIndex::IndexDirectory(const fs::path& path)
{
    // Everything keyed by row or entry number is emptied together, because a leftover from the
    // last target would point into the wrong rows.
    dirIndex_.clear();
    textureIndex_.clear();
    data_.reset();
    entries_.clear();
    recordEnd_.clear();
    dictionaryOf_.clear();
    byKombi_.clear();
    dataSize_ = 0;
    recordEnd_.reserve(TextureIndexReserve);
    byKombi_.reserve(TextureIndexReserve);
    loose_ = resourceKindOf(path) == ResourceKind::LooseDictionary;
    dataFile_ = dataFileFor(path);

    entries_ = readDirectoryEntries(path);
    for (const ResourceEntry& e : entries_)
        appendRowOf(dirIndex_, dirBindings(), DirIndexEntry{e.pos, e.name, std::to_string(e.size), e.fpos});
    dirIndex_.first();
}

void TargetIndex::IndexTextures(PatchReporter& progress) { indexTextures(progress, nullptr); }

void TargetIndex::IndexTextures(PatchReporter& progress, const NamedDictionaries& only)
{
    indexTextures(progress, &only);
}

void TargetIndex::indexTextures(PatchReporter& progress, const NamedDictionaries* only)
{
    data_.emplace(dataFile_, File::Mode::Read);
    const int64_t fileSize = data_->size();
    dataSize_ = fileSize;
    progress.setProgressRange(dirIndex_.count());
    std::string kombi;
    for (size_t i = 0; i < entries_.size(); ++i) {
        const ResourceEntry& entry = entries_[i];
        if (!containsNoCase(entry.name, ".txd") || (only && !only->reaches(entry.name)))
            continue;
        // An entry may claim more than the file holds, so its end is cut to the file's length.
        const int64_t end = std::min(fileSize, entry.fpos + entry.size);
        const size_t firstRow = recordEnd_.size();
        const auto row = [&](const TextureEntry& texture) {
            // A row starts with its dictionary's end as its record's end, and the next texture
            // corrects it: in a dictionary ending at 9000 with records at 2100 and 5000, the first
            // row changes from 9000 to 5000 and the second keeps 9000. The test against firstRow
            // keeps a new dictionary from altering the last row of the one before.
            if (recordEnd_.size() > firstRow)
                recordEnd_.back() = texture.fpos;
            kombi.assign(entry.name).append(".").append(texture.name);
            textureIndex_.append();
            setTextureFields(textureIndex_, texture);
            textureIndex_.set(TextureIndexField::Kombi, kombi);
            textureIndex_.post();
            // Lower-cased only after the row is posted, so the table keeps the stored spelling
            // while the map key ignores case.
            for (char& c : kombi)
                c = lowerAscii(c);
            // emplace leaves an existing key alone, so of several textures with the same key the
            // first row stays the one found.
            byKombi_.emplace(kombi, textureIndex_.count() - 1);
            recordEnd_.push_back(end);
            dictionaryOf_.push_back(i);
        };
        listDictionaryTextures(*data_, fileSize, entry.fpos, entry.pos, entry.size, entry.name, row);
        progress.setProgressPosition(int(i) + 1);
    }
    progress.setProgressPosition(0);
}

void TargetIndex::readData(int64_t offset, void* buffer, size_t count)
{
    if (!data_)
        throw Error("The data file " + dataFile_.string() + " is not open");
    // The count is compared with the bytes left instead of being added to the offset, which could
    // overflow: of 100 bytes, 20 from offset 90 are refused because only 10 remain.
    if (offset < 0 || offset > dataSize_ || int64_t(count) > dataSize_ - offset)
        throw ReadPastEndError();
    data_->readAt(offset, buffer, count);
}

std::optional<int> TargetIndex::findKombi(std::string_view txdName, std::string_view imageName) const
{
    const auto found = byKombi_.find(toLowerAscii(kombiOf(txdName, imageName)));
    if (found == byKombi_.end())
        return std::nullopt;
    return found->second;
}

// A row number outside the index raises std::out_of_range.
int64_t TargetIndex::recordEnd(int textureRow) const { return recordEnd_.at(size_t(textureRow)); }

} // namespace tr
