// Prints, for each texture kind, the PSNR of our level encoder and of
// ImageMagick's encoder for the same kind, both against the same picture
// resampled to the texture's size, and the time each took.
//
// The pictures are generated (smooth gradients, noise, a photo-like scene of
// soft fields, hard shapes and grain, a cartoon of flat areas with smooth
// edges, each with an alpha channel), and any picture files given on the
// command line join them. ImageMagick gets the resampled picture as a PNG:
//   DXT1 / DXT5   convert in.png -define dds:compression=dxt1|dxt5 -define dds:mipmaps=0 out.dds
//                 (the blocks decoded with squish)
//   PAL4 / PAL8   convert in.png -dither FloydSteinberg -colors 16|256 out.png
// The direct-colour layouts have no ImageMagick counterpart; their PSNR is
// printed beside the aim (40 dB for 32-bit, 30 dB for 16-bit layouts), with
// alpha where the layout keeps more than one bit of it, and LUM8's against
// the picture's grey. PSNR is the import's quality figure: over R, G, B for
// an opaque kind, and where the kind keeps alpha over the colours weighted
// by alpha and the alpha itself (what is seen, see importedLevelPsnr).
// Our time is the best of three runs of the encoder alone; ImageMagick's is
// one whole convert run (process start and PNG reading and writing
// included), so it is shown only for scale.
//
// Usage: bench-level-encoders SCRATCH_DIR [PICTURE...]
// ImageMagick's "convert" must be on the PATH (scripts/install-deps.sh bench).
// Build and run from the source folder:
//   cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DTR_BENCH=ON -DTR_TESTS=OFF -DTR_GUI=OFF
//   cmake --build build-bench --target bench-level-encoders
//   QT_QPA_PLATFORM=offscreen build-bench/bin/bench-level-encoders build-bench/bench-scratch
#include "pixels/import/bspline_resampler.h"
#include "pixels/import/level_encoders.h"

#include <QImage>
#include <squish.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using tr::RasterLayout;
using tr::RgbaImage;

namespace {

constexpr int SourceWidth = 640, SourceHeight = 480; // generated pictures, before resampling
constexpr std::pair<int, int> Targets[] = {{256, 256}, {128, 64}};
constexpr int DdsHeaderBytes = 128; // "DDS " and the 124-byte header; no DX10 header for DXT1/5
constexpr int DdsFourCCOffset = 84;  // the pixel format's FourCC, "DXT1" ...

struct Named {
    std::string name;
    RgbaImage picture;
};

uint32_t nextRandom(uint32_t& seed)
{
    seed = seed * 1664525u + 1013904223u;
    return seed >> 8;
}

// Smooth random field in 0..1: octaves of bilinearly interpolated grids.
std::vector<float> valueNoise(int w, int h, uint32_t seed, int cells, int octaves)
{
    std::vector<float> out(size_t(w) * size_t(h), 0.0f);
    float amplitude = 1.0f, total = 0.0f;
    for (int o = 0; o < octaves; ++o, cells *= 2, amplitude *= 0.5f) {
        const int gw = cells + 2, gh = cells * h / w + 3;
        std::vector<float> grid(size_t(gw) * size_t(gh));
        for (float& g : grid)
            g = float(nextRandom(seed) & 0xffff) / 65535.0f;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const float fx = float(x) * float(cells) / float(w), fy = float(y) * float(cells) / float(w);
                const int ix = int(fx), iy = int(fy);
                const float tx = fx - float(ix), ty = fy - float(iy);
                auto at = [&](int i, int j) { return grid[size_t(j) * size_t(gw) + size_t(i)]; };
                const float v = (at(ix, iy) * (1 - tx) + at(ix + 1, iy) * tx) * (1 - ty)
                                + (at(ix, iy + 1) * (1 - tx) + at(ix + 1, iy + 1) * tx) * ty;
                out[size_t(y) * size_t(w) + size_t(x)] += amplitude * v;
            }
        total += amplitude;
    }
    for (float& v : out)
        v /= total;
    return out;
}

uint8_t clampByte(double v) { return uint8_t(std::clamp(std::lround(v), 0L, 255L)); }

std::vector<Named> generatedPictures()
{
    const int w = SourceWidth, h = SourceHeight;
    std::vector<Named> out;
    {
        RgbaImage p(w, h);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                uint8_t* q = p.pixel(x, y);
                const double dx = x - w / 2.0, dy = y - h / 2.0, r = std::sqrt(dx * dx + dy * dy) / (h / 2.0);
                q[0] = clampByte(255.0 * x / w);
                q[1] = clampByte(255.0 * y / h);
                q[2] = clampByte(128 + 127 * std::sin(x * 0.02 + y * 0.013));
                q[3] = clampByte(255 * (1.2 - r));
            }
        out.push_back({"gradient", std::move(p)});
    }
    {
        RgbaImage p(w, h);
        uint32_t seed = 12345;
        for (uint8_t& v : p.rgba)
            v = uint8_t(nextRandom(seed));
        out.push_back({"noise", std::move(p)});
    }
    {
        // Soft coloured fields, a few hard-edged shapes and fine grain: what
        // a photograph asks of a coder. Alpha: a soft-edged blob.
        RgbaImage p(w, h);
        const std::vector<float> red = valueNoise(w, h, 1, 4, 5), green = valueNoise(w, h, 2, 4, 5),
                                 blue = valueNoise(w, h, 3, 3, 5), light = valueNoise(w, h, 4, 8, 4),
                                 cover = valueNoise(w, h, 5, 3, 3);
        uint32_t seed = 99;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const size_t i = size_t(y) * size_t(w) + size_t(x);
                double r = 255 * red[i] * (0.5 + light[i]), g = 255 * green[i] * (0.5 + light[i]),
                       b = 255 * blue[i] * (0.5 + light[i]);
                if ((x - 200) * (x - 200) + (y - 300) * (y - 300) < 80 * 80) {
                    r = 0.3 * r + 180;
                    g *= 0.4;
                    b *= 0.4;
                }
                if (x > 380 && x < 560 && y > 60 && y < 200) {
                    r *= 0.3;
                    g *= 0.3;
                    b = 0.4 * b + 120;
                }
                const double grain = double(int(nextRandom(seed) % 13) - 6);
                uint8_t* q = p.pixel(x, y);
                q[0] = clampByte(r + grain);
                q[1] = clampByte(g + grain);
                q[2] = clampByte(b + grain);
                q[3] = clampByte(255 * (cover[i] - 0.35) * 4);
            }
        out.push_back({"photo-like", std::move(p)});
    }
    {
        // Flat areas of a few colours with smooth edges, like HUD art and signs.
        RgbaImage p(w, h);
        const uint8_t colours[6][3] = {{230, 200, 40}, {30, 30, 40}, {200, 40, 40}, {40, 120, 200}, {240, 240, 240}, {60, 160, 70}};
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const double a = std::sin(x * 0.031) + std::cos(y * 0.027) + 0.5 * std::sin((x + y) * 0.05);
                const double band = (a + 2.5) * 1.2;
                const int k = std::clamp(int(band), 0, 5), next = std::min(k + 1, 5);
                const double t = std::clamp((band - k - 0.9) * 10.0, 0.0, 1.0); // a 1/10-band soft edge
                uint8_t* q = p.pixel(x, y);
                for (int c = 0; c < 3; ++c)
                    q[c] = clampByte(colours[k][c] * (1 - t) + colours[next][c] * t);
                q[3] = k == 0 ? 0 : 255;
            }
        out.push_back({"cartoon", std::move(p)});
    }
    return out;
}

RgbaImage fromQImage(const QImage& image)
{
    const QImage rgba = image.convertToFormat(QImage::Format_RGBA8888);
    RgbaImage out(rgba.width(), rgba.height());
    for (int y = 0; y < out.height; ++y)
        std::copy_n(rgba.constScanLine(y), size_t(out.width) * 4, out.pixel(0, y));
    return out;
}

QImage toQImage(const RgbaImage& image, bool withAlpha)
{
    QImage out(image.width, image.height, QImage::Format_RGBA8888);
    for (int y = 0; y < image.height; ++y)
        std::copy_n(image.pixel(0, y), size_t(image.width) * 4, out.scanLine(y));
    return withAlpha ? out : out.convertToFormat(QImage::Format_RGB888);
}

RgbaImage opaque(RgbaImage image)
{
    for (size_t i = 0; i < image.pixelCount(); ++i)
        image.rgba[4 * i + 3] = 255;
    return image;
}

RgbaImage decodeDxt(const uint8_t* blocks, RasterLayout layout, int w, int h)
{
    const int flags = layout == RasterLayout::Dxt1 ? squish::kDxt1 : layout == RasterLayout::Dxt3 ? squish::kDxt3 : squish::kDxt5;
    RgbaImage out(w, h);
    squish::DecompressImage(out.rgba.data(), w, h, blocks, flags);
    return out;
}

// Bit replication of a field of n bits to 8.
uint8_t widen(int q, int bits) { return uint8_t(std::lround(q * 255.0 / ((1 << bits) - 1))); }

RgbaImage decodeDirect(const std::vector<uint8_t>& bytes, RasterLayout layout, int w, int h)
{
    RgbaImage out(w, h);
    for (size_t i = 0; i < out.pixelCount(); ++i) {
        uint8_t* q = out.rgba.data() + 4 * i;
        const uint16_t v = i * 2 + 1 < bytes.size() ? uint16_t(bytes[2 * i] | bytes[2 * i + 1] << 8) : 0;
        switch (layout) {
        case RasterLayout::Argb1555: q[0] = widen(v >> 10 & 31, 5); q[1] = widen(v >> 5 & 31, 5); q[2] = widen(v & 31, 5); q[3] = widen(v >> 15, 1); break;
        case RasterLayout::Rgb555: q[0] = widen(v >> 10 & 31, 5); q[1] = widen(v >> 5 & 31, 5); q[2] = widen(v & 31, 5); q[3] = 255; break;
        case RasterLayout::Rgb565: q[0] = widen(v >> 11, 5); q[1] = widen(v >> 5 & 63, 6); q[2] = widen(v & 31, 5); q[3] = 255; break;
        case RasterLayout::Argb4444: q[0] = widen(v >> 8 & 15, 4); q[1] = widen(v >> 4 & 15, 4); q[2] = widen(v & 15, 4); q[3] = widen(v >> 12, 4); break;
        case RasterLayout::Lum8: q[0] = q[1] = q[2] = bytes[i]; q[3] = 255; break;
        case RasterLayout::Bgra8888: q[0] = bytes[4 * i + 2]; q[1] = bytes[4 * i + 1]; q[2] = bytes[4 * i]; q[3] = bytes[4 * i + 3]; break;
        case RasterLayout::Bgr888: q[0] = bytes[4 * i + 2]; q[1] = bytes[4 * i + 1]; q[2] = bytes[4 * i]; q[3] = 255; break;
        default: break;
        }
    }
    return out;
}

RgbaImage decodePaletted(const tr::PalettedLevels& levels, int w, int h)
{
    RgbaImage out(w, h);
    for (size_t i = 0; i < out.pixelCount(); ++i)
        std::copy_n(levels.palette.begin() + 4 * levels.levels[0][i], 4, out.rgba.begin() + std::ptrdiff_t(4 * i));
    return out;
}

RgbaImage grey(const RgbaImage& image)
{
    RgbaImage out = image;
    for (size_t i = 0; i < out.pixelCount(); ++i) {
        uint8_t* q = out.rgba.data() + 4 * i;
        q[0] = q[1] = q[2] = uint8_t((299 * q[0] + 587 * q[1] + 114 * q[2] + 500) / 1000);
        q[3] = 255;
    }
    return out;
}

constexpr int Repeats = 3; // our timings are the best of this many runs

double secondsOf(const std::function<void()>& run)
{
    const auto t0 = Clock::now();
    run();
    return std::chrono::duration<double>(Clock::now() - t0).count();
}

double bestSecondsOf(const std::function<void()>& run)
{
    double best = 1e30;
    for (int i = 0; i < Repeats; ++i)
        best = std::min(best, secondsOf(run));
    return best;
}

bool runConvert(const std::string& args)
{
    const std::string command = "convert " + args + " >/dev/null 2>&1";
    return std::system(command.c_str()) == 0;
}

// Appended piece by piece: "'" + p.string() + "'" draws a false overlap
// warning from the compiler's inlined copy.
std::string quoted(const fs::path& p)
{
    std::string quoted(1, '\'');
    quoted += p.string();
    quoted += '\'';
    return quoted;
}

struct Row {
    double ours = 0, theirs = -1; // PSNR in dB; theirs < 0: no ImageMagick counterpart or it failed
    double oursSeconds = 0, theirsSeconds = 0;
};

// What each kind is measured over: alpha where the kind keeps it.
struct Kind {
    const char* name;
    RasterLayout layout;
    int depth;
    bool alpha;
    double aim; // dB, for kinds without an ImageMagick counterpart
};

constexpr Kind Kinds[] = {
    {"DXT1", RasterLayout::Dxt1, 16, false, 0},      {"DXT5", RasterLayout::Dxt5, 32, true, 0},
    {"DXT3", RasterLayout::Dxt3, 32, true, 0},       {"PAL4", RasterLayout::Palette4, 4, false, 0},
    {"PAL8", RasterLayout::Palette8, 8, false, 0},   {"PAL8+A", RasterLayout::Palette8, 8, true, 0},
    {"1555", RasterLayout::Argb1555, 16, false, 30}, // colour: one bit cannot carry a soft alpha to 30 dB
    {"565", RasterLayout::Rgb565, 16, false, 30},
    {"4444", RasterLayout::Argb4444, 16, true, 30},  {"555", RasterLayout::Rgb555, 16, false, 30},
    {"LUM8", RasterLayout::Lum8, 8, false, 40},      {"888", RasterLayout::Bgr888, 32, false, 40},
    {"8888", RasterLayout::Bgra8888, 32, true, 40},
};

Row measure(const Kind& kind, const RgbaImage& reference, const fs::path& scratch)
{
    Row row;
    const int w = reference.width, h = reference.height;
    const RgbaImage wanted = kind.alpha ? reference : opaque(reference);
    RgbaImage ours;
    if (tr::isDxt(kind.layout)) {
        std::vector<uint8_t> blocks;
        row.oursSeconds = bestSecondsOf([&] { blocks = tr::encodeDxtLevel(wanted, kind.layout, false); });
        ours = decodeDxt(blocks.data(), kind.layout, w, h);
    } else if (tr::isPalette(kind.layout)) {
        tr::PalettedLevels levels;
        row.oursSeconds = bestSecondsOf([&] { levels = tr::encodePalettedLevels({wanted}, kind.layout, 8, kind.alpha); });
        ours = decodePaletted(levels, w, h);
    } else {
        std::vector<uint8_t> bytes;
        row.oursSeconds = bestSecondsOf([&] { bytes = tr::encodeDirectLevel(wanted, kind.layout, kind.depth); });
        ours = decodeDirect(bytes, kind.layout, w, h);
    }
    row.ours = kind.layout == RasterLayout::Lum8 ? tr::psnr(grey(wanted), ours, false) : tr::importedLevelPsnr(wanted, ours, kind.alpha);

    const fs::path in = scratch / "in.png";
    toQImage(wanted, kind.alpha).save(QString::fromStdString(in.string()));
    if (tr::isDxt(kind.layout)) {
        const fs::path out = scratch / "out.dds";
        const char* name = kind.layout == RasterLayout::Dxt1 ? "dxt1" : kind.layout == RasterLayout::Dxt3 ? "dxt3" : "dxt5";
        bool ok = false;
        row.theirsSeconds = secondsOf([&] {
            ok = runConvert(quoted(in) + " -define dds:compression=" + name + " -define dds:mipmaps=0 " + quoted(out));
        });
        std::ifstream file(out, std::ios::binary);
        const std::vector<uint8_t> dds{std::istreambuf_iterator<char>(file), {}};
        const size_t need = size_t(DdsHeaderBytes) + size_t(tr::levelBytes(kind.layout, 0, w, h));
        // A DDS whose pixel format is not the asked FourCC (IM falls back to
        // another coder when it lacks one) is not counted.
        const std::string fourCC = std::string("DXT") + name[3];
        if (ok && dds.size() >= need && std::string(dds.begin() + DdsFourCCOffset, dds.begin() + DdsFourCCOffset + 4) == fourCC) {
            row.theirs = tr::importedLevelPsnr(wanted, decodeDxt(dds.data() + DdsHeaderBytes, kind.layout, w, h), kind.alpha);
        }
    } else if (tr::isPalette(kind.layout)) {
        const fs::path out = scratch / "out.png";
        const int colours = kind.layout == RasterLayout::Palette4 ? 16 : 256;
        bool ok = false;
        row.theirsSeconds = secondsOf([&] {
            ok = runConvert(quoted(in) + " -dither FloydSteinberg -colors " + std::to_string(colours) + " " + quoted(out));
        });
        const QImage back(QString::fromStdString(out.string()));
        if (ok && !back.isNull()) {
            const RgbaImage theirs = kind.alpha ? fromQImage(back) : opaque(fromQImage(back));
            row.theirs = tr::importedLevelPsnr(wanted, theirs, kind.alpha);
        }
    }
    return row;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: bench-level-encoders SCRATCH_DIR [PICTURE...]\n");
        return 2;
    }
    const fs::path scratch = argv[1];
    fs::create_directories(scratch);
    std::vector<Named> pictures = generatedPictures();
    for (int i = 2; i < argc; ++i) {
        const QImage image(QString::fromLocal8Bit(argv[i]));
        if (image.isNull()) {
            std::fprintf(stderr, "cannot read %s\n", argv[i]);
            continue;
        }
        pictures.push_back({fs::path(argv[i]).filename().string(), fromQImage(image)});
    }

    std::printf("%-14s %-8s %-6s %9s %9s %9s %10s %10s\n", "picture", "size", "kind", "ours dB", "IM dB", "aim dB",
                "ours ms", "IM ms");
    std::map<std::string, std::pair<double, double>> worstMargin; // kind -> (worst ours - IM, worst ours - aim)
    for (const Named& named : pictures)
        for (auto [w, h] : Targets) {
            const RgbaImage reference = tr::resampleBSpline(named.picture, w, h);
            for (const Kind& kind : Kinds) {
                const Row row = measure(kind, reference, scratch);
                const std::string size = std::to_string(w) + "x" + std::to_string(h);
                char theirs[16] = "-", aim[16] = "-", theirsMs[16] = "-";
                if (row.theirs >= 0) {
                    std::snprintf(theirs, sizeof theirs, "%.2f", row.theirs);
                    std::snprintf(theirsMs, sizeof theirsMs, "%.1f", 1000 * row.theirsSeconds);
                }
                if (kind.aim > 0)
                    std::snprintf(aim, sizeof aim, "%.0f", kind.aim);
                std::printf("%-14s %-8s %-6s %9.2f %9s %9s %10.2f %10s\n", named.name.c_str(), size.c_str(), kind.name,
                            std::min(row.ours, 99.0), theirs, aim, 1000 * row.oursSeconds, theirsMs);
                auto [it, fresh] = worstMargin.try_emplace(kind.name, 1e9, 1e9);
                if (row.theirs >= 0)
                    it->second.first = std::min(it->second.first, row.ours - row.theirs);
                if (kind.aim > 0)
                    it->second.second = std::min(it->second.second, row.ours - kind.aim);
            }
        }
    std::printf("\nworst margin per kind (ours minus ImageMagick, ours minus aim; >= 0 meets the aim)\n");
    for (const Kind& kind : Kinds) {
        const auto& m = worstMargin[kind.name];
        std::printf("%-6s %9s %9s\n", kind.name, m.first < 1e8 ? std::to_string(m.first).substr(0, 6).c_str() : "-",
                    m.second < 1e8 ? std::to_string(m.second).substr(0, 6).c_str() : "-");
    }
    return 0;
}
