/*
 * Makes texture records anew from pictures and puts them into dictionaries. The wish read by
 * takeImportShape is settled against a stored record by resolveImportShape, which yields concrete
 * sides, kind and level count; recordFromPicture then resamples, encodes and serialises.
 * ReshapedImport runs that path for one texture and splits preparing from writing, while
 * addTextureFromPicture chooses its own shape and appends. runShapedFolderImport runs the same
 * path for many textures on worker threads, but rebuilds the dictionaries on the calling thread
 * and commits once.
 */
#include "editor/core/reshaped_import.h"

#include "editor/core/headless.h"
#include "editor/core/picture_batch.h"
#include "editor/core/texture_import.h"
#include "edits/dictionary_rewrite.h"
#include "io/error.h"
#include "io/ordered_work.h"
#include "io/text.h"
#include "pixels/import/level_encoders.h"
#include "pixels/import/texture_encoders.h"
#include "pixels/preview/texture_decoder.h"
#include "pixels/preview/tga_file.h"

#include <algorithm>
#include <charconv>
#include <map>

namespace tr {

namespace fs = std::filesystem;

namespace {

// The whole text must be a number from 1 up. "12px" fails because parsing stops before the end,
// "0" and "-3" fail the range test, and a number too big for int comes back as an error code.
int parseCount(const std::string& text, const std::string& what)
{
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || value < 1)
        throw UsageError("Bad " + what + " " + text);
    return value;
}

// The value behind option name, both taken out of args; empty when absent.
std::optional<std::string> takeOption(std::vector<std::string>& args, const std::string& name)
{
    // Starts at 1, so args[0] is never taken for an option. Only the first occurrence is removed;
    // a repeated option stays in args.
    for (size_t k = 1; k < args.size(); ++k) {
        if (args[k] != name)
            continue;
        if (k + 1 == args.size())
            throw UsageError(name + " needs a value");
        std::string value = args[k + 1];
        args.erase(args.begin() + long(k), args.begin() + long(k) + 2);
        return value;
    }
    return std::nullopt;
}

} // namespace

ImportShape takeImportShape(std::vector<std::string>& args)
{
    ImportShape shape;
    if (const auto size = takeOption(args, "--size")) {
        const std::string s = toLowerAscii(*size);
        if (s == "picture") {
            shape.size = ImportShape::Size::Picture;
        } else if (s != "keep") {
            // Splits at the first x: "512x256" gives 512 and 256, while "512x256x2" leaves "256x2"
            // for the height, which parseCount refuses. The text is already in lower case, so
            // "512X256" works too.
            const size_t x = s.find('x');
            if (x == std::string::npos)
                throw UsageError("Bad size " + *size + " (keep, picture or WxH)");
            shape.size = ImportShape::Size::Given;
            shape.width = parseCount(s.substr(0, x), "size");
            shape.height = parseCount(s.substr(x + 1), "size");
        }
    }
    if (const auto kind = takeOption(args, "--kind")) {
        if (toLowerAscii(*kind) != "keep") {
            // A bad kind is a mistake on the command line, so the parser's Error is raised again
            // as a UsageError, like the other bad option values.
            try {
                shape.kind = parseTextureKind(*kind);
            } catch (const Error& e) {
                throw UsageError(e.what());
            }
        }
    }
    if (const auto levels = takeOption(args, "--levels")) {
        const std::string l = toLowerAscii(*levels);
        if (l == "full") {
            shape.levels = ImportShape::Levels::Full;
        } else if (l != "keep") {
            shape.levels = ImportShape::Levels::Given;
            // Only the lower bound can be checked here; the upper one depends on the final size
            // and is left to resolveImportShape.
            shape.levelCount = parseCount(l, "level count");
        }
    }
    return shape;
}

TextureShape resolveImportShape(const TextureRecord& stored, const ImportShape& shape, int pictureWidth,
                                int pictureHeight)
{
    // Must come first: the kept kind below dereferences stored.layout. Callers also rely on it,
    // dereferencing the layout themselves once this function has returned.
    if (!stored.sound() || !stored.layout)
        throw Error("Texture " + stored.name + " cannot be written anew: " +
                    (stored.sound() ? std::string("its kind is unknown") : stored.damage));
    TextureShape out;
    out.kind = shape.kind ? *shape.kind : kindOfLayout(*stored.layout, stored.oneBitAlpha);
    switch (shape.size) {
    case ImportShape::Size::Keep: out.width = stored.width, out.height = stored.height; break;
    case ImportShape::Size::Picture: out.width = pictureWidth, out.height = pictureHeight; break;
    case ImportShape::Size::Given: out.width = shape.width, out.height = shape.height; break;
    }
    checkTextureSides(stored.name, out.kind, out.width, out.height);
    const int most = mostLevelsFor(out.width, out.height);
    switch (shape.levels) {
    // A kept count is cut to what the new size allows: ten levels of a 512x512 texture become
    // seven at 64x64.
    case ImportShape::Levels::Keep: out.levels = std::min(int(stored.levels.size()), most); break;
    case ImportShape::Levels::Full: out.levels = most; break;
    case ImportShape::Levels::Given: out.levels = shape.levelCount; break;
    }
    // A given count is not cut down, so one too large is refused here, as is a kept count of zero
    // from a record without levels.
    if (out.levels < 1 || out.levels > most)
        throw Error("Texture \"" + stored.name + "\" cannot have " + std::to_string(out.levels) + " mip levels at " +
                    std::to_string(out.width) + "x" + std::to_string(out.height) + " pixels: 1 to " +
                    std::to_string(most));
    return out;
}

RecordBytes recordFromPicture(NewTextureRecord like, const TextureShape& shape, const RgbaImage& colour,
                              const RgbaImage* alpha, int depth)
{
    checkTextureSides(like.name, shape.kind, shape.width, shape.height);
    const RasterLayout layout = layoutOfKind(shape.kind);
    std::vector<RgbaImage> levels = makeLevelPictures(colour, shape.width, shape.height, shape.levels);
    if (alpha) {
        // The alpha picture is resampled to the same sides and level count as the colour, so it
        // may have another size and both lists still match level by level and pixel by pixel. Its
        // grey levels replace whatever alpha the colour picture had.
        const std::vector<RgbaImage> alphas = makeLevelPictures(*alpha, shape.width, shape.height, shape.levels);
        for (size_t k = 0; k < levels.size(); ++k)
            for (size_t i = 0; i < levels[k].pixelCount(); ++i)
                levels[k].rgba[4 * i + 3] =
                    greyLevel(alphas[k].rgba[4 * i], alphas[k].rgba[4 * i + 1], alphas[k].rgba[4 * i + 2]);
    }
    // The resulting depth goes into both the encoding target and the record, so the encoded pixels
    // and the depth stated for them agree.
    const KindWords words = kindWordsFor(shape.kind, like.platform, shape.levels, depth);
    TextureTarget target;
    target.layout = layout;
    target.width = shape.width;
    target.height = shape.height;
    target.levelCount = shape.levels;
    target.depth = words.depth;
    target.paletteEntries = paletteEntriesOf(layout);
    // One-bit alpha is taken from the kind, not the layout, and switches keepsAlpha on by itself,
    // whatever layoutHasAlpha says of the layout.
    target.oneBitAlpha = shape.kind == TextureKind::Dxt1Alpha;
    target.keepsAlpha = target.oneBitAlpha || layoutHasAlpha(layout);
    EncodedPixels encoded = encodeTexture(target, std::move(levels));
    like.kind = shape.kind;
    like.width = shape.width;
    like.height = shape.height;
    like.depth = words.depth;
    like.palette = std::move(encoded.palette);
    like.levels = std::move(encoded.levels);
    return writeTextureRecord(like);
}

// Members are initialised in the order the class declares them: index_ needs edit_, and stored_
// needs both. Reordering the declarations would read members before they exist.
ReshapedImport::ReshapedImport(const fs::path& chosen, const std::string& entry, const std::string& texture)
    : edit_(chosen, entry), index_(edit_.indexOf(texture)), stored_(edit_.record(index_))
{}

ReshapedTexture ReshapedImport::prepare(const RgbaImage& colour, const RgbaImage* alpha, const ImportShape& shape) const
{
    const TextureShape made = resolveImportShape(stored_, shape, colour.width, colour.height);
    // A kind kept keeps its depth too (a 4-bit palette packed two to a
    // byte, 888 in three bytes a pixel).
    const bool kindKept = !shape.kind || layoutOfKind(*shape.kind) == *stored_.layout;
    ReshapedTexture out;
    out.record =
        recordFromPicture(newRecordLike(edit_.recordBytes(index_)), made, colour, alpha, kindKept ? stored_.depth : 0);
    // The fresh bytes are read back as a record, so the alpha origin and level 0 reported below
    // describe what will be written, not what was asked for.
    const TextureRecord written = describeTextureRecord(out.record, 0, int64_t(out.record.size()));
    // The texture is made from the pictures alone: a picture without alpha
    // gives an opaque texture, not the stored alpha.
    if (!written.hasAlpha())
        out.alpha = AlphaOrigin::Opaque;
    else if (alpha)
        out.alpha = AlphaOrigin::AlphaPicture;
    else
        out.alpha = opaquePicture(colour) ? AlphaOrigin::Opaque : AlphaOrigin::Picture;
    out.psnr = recordPsnr(out.record, colour);
    out.quality = recordQualityLine(out.record, out.psnr);
    const MipLevel& level = written.levels.front();
    // The record was described from offset 0, so its positions index straight into out.record.
    // Without a palette the decoder gets a null pointer.
    out.levelZero =
        decodeLevelBytes(written, 0, written.paletteEntries > 0 ? out.record.data() + written.palettePos : nullptr,
                         out.record.data() + level.pixelsPos(), size_t(level.size));
    return out;
}

std::string ReshapedImport::write(const ReshapedTexture& prepared) { return edit_.replace(index_, prepared.record); }

std::string importReshaped(const fs::path& chosen, const std::string& entry, const std::string& texture,
                           const RgbaImage& colour, const RgbaImage* alpha, const ImportShape& shape,
                           std::string* quality)
{
    ReshapedImport import(chosen, entry, texture);
    const ReshapedTexture made = import.prepare(colour, alpha, shape);
    // Filled before the write, so the caller has the quality line even if writing throws.
    if (quality)
        *quality = made.quality;
    return import.write(made);
}

bool opaquePicture(const RgbaImage& picture)
{
    // Stops at the first pixel whose alpha is below 255; a picture without pixels counts as
    // opaque.
    for (size_t i = 0; i < picture.pixelCount(); ++i)
        if (picture.rgba[4 * i + 3] != 255)
            return false;
    return true;
}

std::string addTextureFromPicture(const fs::path& chosen, const std::string& entry, const std::string& name,
                                  const RgbaImage& picture, const AddOptions& options)
{
    DictionaryTextureEdit edit(chosen, entry);
    NewTextureRecord like;
    // The first record serves as the template for what the picture cannot supply. Its extension is
    // cleared so that data belonging to that texture is not carried into the new one.
    if (!edit.parts().records.empty()) {
        like = newRecordLike(edit.recordBytes(0));
        like.extension.clear();
    } else {
        like.platform = PlatformGta3;
        like.version = edit.dictionaryVersion();
    }
    like.name = name;
    like.mask = options.mask;
    TextureShape shape;
    // A single pixel with alpha 254 is enough to choose Dxt5 when no kind is given.
    shape.kind = options.kind ? *options.kind : opaquePicture(picture) ? TextureKind::Dxt1 : TextureKind::Dxt5;
    shape.width = picture.width;
    shape.height = picture.height;
    checkTextureSides(name, shape.kind, shape.width, shape.height);
    const int most = mostLevelsFor(shape.width, shape.height);
    shape.levels = options.levels ? *options.levels : most;
    if (shape.levels < 1 || shape.levels > most)
        throw Error("Texture \"" + name + "\" cannot have " + std::to_string(shape.levels) + " mip levels at " +
                    std::to_string(shape.width) + "x" + std::to_string(shape.height) + " pixels: 1 to " +
                    std::to_string(most));
    // No alpha picture is passed, so the picture's own alpha channel is what gets encoded.
    return edit.add(recordFromPicture(std::move(like), shape, picture));
}

namespace {

// One texture of a shaped folder import, made on a worker: its new record,
// or why it refuses its picture.
struct ShapedRecord {
    // Empty means success; the record and psnr are used only then.
    std::string refusal;
    double psnr = 0;
    RecordBytes record;
};

// A dictionary of the import as stored, read once before the workers start.
struct StoredDictionary {
    const std::vector<uint8_t>* bytes = nullptr; // null: it could not be read (problem says why)
    std::optional<DictionaryParts> parts;        // empty: it does not split into records (problem says why)
    std::string problem;
};

} // namespace

// Works in three phases: read and split each dictionary once, make the records on workers, then
// splice them in on the calling thread. A refusal is noted on its own item and the run goes on;
// errors from the final replacing and committing reach the caller.
FolderImportOutcome runShapedFolderImport(const fs::path& chosen, const FolderImportPlan& plan,
                                          const ImportShape& shape, unsigned threads)
{
    DictionaryRewrite rewrite(chosen);
    // Map key and entry index in one. With archive version 0 all matches share entry 0; otherwise
    // the position counted from 1 becomes an index from 0, so position 5 is entry 4.
    const auto entryOf = [&](const FolderMatch& match) {
        return rewrite.archiveVersion() == 0 ? 0 : match.dictionary.pos - 1;
    };
    // A texture's record is taken from its dictionary as stored: the new
    // records of the textures before it, each replacing its own, leave it
    // as it is. So the workers need only these bytes, and only the calling
    // thread rebuilds the dictionaries, in plan order.
    std::map<int, StoredDictionary> stored;
    for (const FolderMatch& match : plan.matched) {
        // Many matches can share a dictionary; only the first one reads it. A failure is kept as
        // text, so it refuses the textures of that dictionary alone.
        const auto [at, fresh] = stored.try_emplace(entryOf(match));
        if (!fresh)
            continue;
        try {
            // Only a pointer is kept, so the entry's bytes must stay in place until the workers
            // are done. It is set before the split, so a dictionary that fails to split still has
            // bytes but no parts.
            at->second.bytes = &rewrite.entryBytes(at->first);
            at->second.parts = splitDictionary(*at->second.bytes);
        } catch (const Error& e) {
            at->second.problem = e.what();
        }
    }
    // Runs on several threads at once and must only read what it shares. Hence stored.at, which
    // never inserts as operator[] could.
    const auto make = [&](size_t i) {
        const FolderMatch& match = plan.matched[i];
        ShapedRecord made;
        try {
            const StoredDictionary& dictionary = stored.at(entryOf(match));
            if (!dictionary.parts)
                throw Error(dictionary.problem);
            const DictionaryParts& parts = *dictionary.parts;
            const int index = match.texture.pos - 1;
            // The name is compared as well as the index, so a plan that no longer fits the
            // dictionary refuses the texture instead of replacing another one.
            if (index < 0 || size_t(index) >= parts.records.size() ||
                !equalsNoCase(parts.records[size_t(index)].name, match.texture.name))
                throw Error("No texture named " + match.texture.name + " in " + match.dictionary.name);
            const DictionaryRecordSpan& span = parts.records[size_t(index)];
            const std::span<const uint8_t> record(dictionary.bytes->data() + span.begin, size_t(span.end - span.begin));
            const TextureRecord was = describeTextureRecord(record, 0, int64_t(record.size()));
            const RgbaImage colour = loadRgbaPicture(match.picture);
            // Resolved for each texture separately: with the picture's size asked for, every
            // texture takes the sides of its own picture.
            const TextureShape shaped = resolveImportShape(was, shape, colour.width, colour.height);
            const bool kindKept = !shape.kind || layoutOfKind(*shape.kind) == *was.layout;
            made.record = recordFromPicture(newRecordLike(record), shaped, colour, nullptr, kindKept ? was.depth : 0);
            made.psnr = recordPsnr(made.record, colour);
        } catch (const Error& e) {
            made.refusal = e.what();
        }
        return made;
    };
    std::map<int, DictionaryBytes> rebuilt; // by entry, as the textures so far left it
    FolderImportOutcome outcome;
    runOrdered(plan.matched.size(), batchThreads(threads), make, [&](size_t i, ShapedRecord made) {
        const FolderMatch& match = plan.matched[i];
        FolderImportOutcome::Item item{&match, std::move(made.refusal)};
        const int entry = entryOf(match);
        const StoredDictionary& dictionary = stored.at(entry);
        // The first match of an entry copies its stored bytes, even if that match was refused. An
        // empty refusal implies the dictionary was read, so rebuilt.at below finds its entry.
        if (dictionary.bytes && !rebuilt.count(entry))
            rebuilt.emplace(entry, DictionaryBytes(dictionary.bytes->begin(), dictionary.bytes->end()));
        if (item.refusal.empty()) {
            try {
                item.psnr = made.psnr;
                DictionaryBytes& bytes = rebuilt.at(entry);
                // Each replacement builds on the result of the one before. If it throws, the
                // assignment does not happen, so the earlier textures stay in and this one is not
                // counted.
                bytes = replaceDictionaryTexture(bytes, match.texture.pos - 1, made.record);
                ++outcome.imported;
            } catch (const Error& e) {
                item.refusal = e.what();
            }
        }
        outcome.items.push_back(std::move(item));
        return true;
    });
    // Nothing imported means no replace and no commit; the outcome carries the refusals and an
    // empty label.
    if (outcome.imported == 0)
        return outcome;
    // Each dictionary is handed over once with all its new textures, and the single commit after
    // the loop makes the run one edit.
    for (auto& [entry, bytes] : rebuilt)
        rewrite.replace(entry, std::move(bytes));
    outcome.label = folderImportLabel(outcome.imported, plan.folderName);
    rewrite.commit(outcome.label);
    return outcome;
}

} // namespace tr
