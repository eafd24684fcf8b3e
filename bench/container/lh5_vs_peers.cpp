// LH5 speed and size beside the LHA programs Debian ships, timed as whole
// processes on files of a few MB each so start-up hardly counts.
//
// Corpus (generated here, about 20 MB of texture records plus a few MB of
// ordinary files found on the machine): texture records of 64 KB to 1 MB
// each, concatenated per kind into one file: 8-bit paletted indices (noisy
// and flat), 16-bit and 32-bit BGRA (noisy and flat); text and a binary.
//
// Columns: our compressed size and jlha's (-lh5-), compression MB/s of ours,
// jlha's and gzip -6's and our speed over each of those two (the ratios:
// above 1 we are faster), expansion MB/s of ours, lhasa, 7-Zip and bsdtar
// and ours over the fastest of them, all measured
// as MB of original data per CPU second (user + system) of the whole process
// tree, the median of five runs: on a shared machine wall time mostly
// measures the neighbours. Pass --wall to time by the clock instead. The
// peers expand our own stream, wrapped in a level-0 LHA header.
//
// Usage: bench-lh5-peers [--wall] [WORK_DIR]   (default: a folder under /tmp)
#include "container/lha_member.h"
#include "io/file.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <sys/resource.h>
#include <vector>

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

namespace {

constexpr int kRuns = 5; // timing runs per command; the median counts

// CPU seconds (user + system) that the children of this process used so far.
double childCpu()
{
    rusage u{};
    getrusage(RUSAGE_CHILDREN, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// Median time of a whole command (shell included): by default the
// CPU time the processes used (other load on the machine barely changes
// it), or with --wall the clock time.
bool useCpu = true;

double seconds(const std::string& command)
{
    std::vector<double> times;
    for (int i = 0; i < kRuns; ++i) {
        const double c0 = childCpu();
        const auto t0 = std::chrono::steady_clock::now();
        if (std::system(command.c_str()) != 0) {
            std::fprintf(stderr, "failed: %s\n", command.c_str());
            return -1;
        }
        const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        times.push_back(useCpu ? childCpu() - c0 : wall);
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

// Built by appending: GCC 12 warns falsely (-Wrestrict) on "'" + s + "'".
std::string q(const fs::path& p)
{
    std::string quoted(1, '\'');
    quoted += p.string();
    quoted += '\'';
    return quoted;
}

enum class Kind { Paletted8, Paletted8Flat, Bgra16, Bgra32, Bgra32Flat };

// One texture record's pixel bytes: smooth gradients with noise, or flat
// areas with a few edges, as game textures are.
Bytes textureRecord(Kind kind, size_t size, std::mt19937& rng)
{
    Bytes v(size);
    const size_t width = 256;
    for (size_t i = 0; i < size; ++i) {
        const uint32_t r = rng();
        switch (kind) {
        case Kind::Paletted8: {
            const size_t px = i, x = px % width, y = px / width;
            v[i] = uint8_t((x / 8 + y / 8) % 64 + (r % 7 == 0 ? r % 5 : 0));
            break;
        }
        case Kind::Paletted8Flat: v[i] = uint8_t((i / width / 32) % 4 * 3 + ((i % width) > 200)); break;
        case Kind::Bgra16: {
            const size_t px = i / 2, x = px % width, y = px / width;
            const unsigned c = unsigned((x >> 3) | ((y >> 2) & 63) << 5 | ((x + y) >> 4 & 31) << 11) ^ (r & 1);
            v[i] = uint8_t(i % 2 ? c >> 8 : c);
            break;
        }
        case Kind::Bgra32: {
            const size_t px = i / 4, x = px % width, y = px / width;
            const int ch = int(i % 4);
            v[i] = ch == 3 ? 0xFF : uint8_t(x * (ch + 1) / 2 + y / 3 + (r & 3));
            break;
        }
        case Kind::Bgra32Flat: {
            const size_t px = i / 4;
            const int ch = int(i % 4);
            v[i] = ch == 3 ? 0xFF : uint8_t(((px / width / 64) % 3) * 60 + ch * 20);
            break;
        }
        }
    }
    return v;
}

Bytes textureCorpus(Kind kind, size_t total, uint32_t seed)
{
    std::mt19937 rng(seed);
    Bytes all;
    while (all.size() < total) {
        const size_t size = size_t(64 << 10) << (rng() % 5); // 64 KB .. 1 MB
        const Bytes rec = textureRecord(kind, size, rng);
        all.insert(all.end(), rec.begin(), rec.end());
    }
    return all;
}

Bytes ordinaryText(size_t total)
{
    Bytes all;
    for (const char* dir : {"/usr/share/common-licenses", "/usr/share/doc/cmake", "/usr/include/c++/12/bits"}) {
        std::error_code ec;
        for (const auto& e : fs::recursive_directory_iterator(dir, ec)) {
            if (all.size() >= total)
                return all;
            if (!e.is_regular_file() || e.path().extension() == ".gz")
                continue;
            const Bytes b = tr::readWholeFile(e.path());
            all.insert(all.end(), b.begin(), b.end());
        }
    }
    return all;
}

Bytes ordinaryBinary(size_t total)
{
    Bytes all;
    for (const char* p : {"/usr/bin/cmake", "/usr/bin/gdb", "/usr/bin/ctest"}) {
        if (all.size() >= total || !fs::exists(p))
            continue;
        const Bytes b = tr::readWholeFile(p);
        all.insert(all.end(), b.begin(), b.begin() + long(std::min(b.size(), total - all.size())));
    }
    return all;
}

Bytes lh5Archive(const std::string& name, const Bytes& packed, const Bytes& original)
{
    return tr::lha::level0Archive("-lh5-", name, packed, original);
}

// Packed size of jlha's first member (level-2 header).
int64_t jlhaPackedSize(const fs::path& archive)
{
    const Bytes a = tr::readWholeFile(archive);
    if (a.size() < 26)
        return -1;
    const std::string method(a.begin() + 2, a.begin() + 7);
    return method == "-lh5-" ? int64_t(tr::getU32(&a[7])) : -1;
}

} // namespace

int main(int argc, char** argv)
{
    const fs::path coder = fs::absolute(fs::path(argv[0])).parent_path() / "coder";
    int arg = 1;
    if (argc > arg && std::string(argv[arg]) == "--wall") {
        useCpu = false;
        ++arg;
    }
    const fs::path dir = argc > arg ? fs::path(argv[arg]) : fs::temp_directory_path() / "bench-lh5-peers";
    fs::create_directories(dir);

    struct Item {
        std::string name;
        Bytes bytes;
    };
    std::vector<Item> items = {
        {"tex8-noisy", textureCorpus(Kind::Paletted8, 4 << 20, 1)},
        {"tex8-flat", textureCorpus(Kind::Paletted8Flat, 4 << 20, 2)},
        {"tex16", textureCorpus(Kind::Bgra16, 4 << 20, 3)},
        {"tex32-noisy", textureCorpus(Kind::Bgra32, 4 << 20, 4)},
        {"tex32-flat", textureCorpus(Kind::Bgra32Flat, 4 << 20, 5)},
        {"text", ordinaryText(4 << 20)},
        {"binary", ordinaryBinary(4 << 20)},
    };

    std::printf("%-12s %8s %9s %9s %7s %7s %7s %7s %7s %7s %7s %7s %7s %7s %7s\n", "file", "MB", "ours", "jlha",
                "size%", "c-ours", "c-jlha", "c-gzip6", "c/jlha", "c/gzip6", "x-ours", "x-lhasa", "x-7zz", "x-bsdtar",
                "x/best");
    std::printf("%-12s %8s %9s %9s %7s %7s %7s %7s %7s %7s %7s %7s %7s %7s %7s\n", "", "", "bytes", "bytes", "vs jlha",
                "MB/s", "MB/s", "MB/s", "ratio", "ratio", "MB/s", "MB/s", "MB/s", "MB/s", "ratio");
    for (const Item& it : items) {
        if (it.bytes.empty())
            continue;
        const fs::path in = dir / it.name, packed = dir / (it.name + ".lh5"), out = dir / (it.name + ".out"),
                       ours = dir / (it.name + ".ours.lzh"), theirs = dir / (it.name + ".jlha.lzh");
        tr::writeWholeFile(in, it.bytes);
        const double mb = double(it.bytes.size()) / 1e6;
        const std::string size = std::to_string(it.bytes.size());

        const double cOurs = seconds(q(coder) + " compress LH5 " + q(in) + " " + q(packed));
        const Bytes stream = tr::readWholeFile(packed);
        tr::writeWholeFile(ours, lh5Archive(it.name, stream, it.bytes));
        // Every expander writes to /dev/null while timed, as the peers' -p / -so
        // modes do; the round trip is checked by one run into a file.
        const double xOurs = seconds(q(coder) + " expand LH5 " + size + " " + q(packed) + " /dev/null");
        seconds(q(coder) + " expand LH5 " + size + " " + q(packed) + " " + q(out));
        if (tr::readWholeFile(out) != it.bytes)
            std::fprintf(stderr, "%s: round trip differs!\n", it.name.c_str());
        const double cJlha = seconds("cd " + q(dir) + " && rm -f " + q(theirs) + " && jlha co5q " + q(theirs) + " " +
                                     it.name + " >/dev/null 2>&1");
        const int64_t jlhaSize = jlhaPackedSize(theirs);
        const double cGzip = seconds("gzip -6 -c " + q(in) + " > /dev/null");
        const double xLhasa = seconds("lhasa pq " + q(ours) + " > /dev/null");
        const double x7z = seconds("7zz e -so " + q(ours) + " > /dev/null 2>&1");
        const double xTar = seconds("bsdtar -xOf " + q(ours) + " > /dev/null");

        auto rate = [&](double s) { return s > 0 ? mb / s : 0.0; };
        // Speed of ours over the peer's: above 1 we are faster.
        auto ratio = [&](double ourSeconds, double theirSeconds) {
            return ourSeconds > 0 && theirSeconds > 0 ? theirSeconds / ourSeconds : 0.0;
        };
        const double xBestPeer = std::min({xLhasa > 0 ? xLhasa : 1e9, x7z > 0 ? x7z : 1e9, xTar > 0 ? xTar : 1e9});
        std::printf("%-12s %8.2f %9zu %9lld %+6.2f%% %7.1f %7.1f %7.1f %7.2f %7.2f %7.1f %7.1f %7.1f %7.1f %7.2f\n",
                    it.name.c_str(), mb, stream.size(), (long long)jlhaSize,
                    jlhaSize > 0 ? (double(stream.size()) / double(jlhaSize) - 1) * 100 : 0.0, rate(cOurs),
                    rate(cJlha), rate(cGzip), ratio(cOurs, cJlha), ratio(cOurs, cGzip), rate(xOurs), rate(xLhasa),
                    rate(x7z), rate(xTar), ratio(xOurs, xBestPeer));
        std::fflush(stdout);
    }
    return 0;
}
