// Prints, per picture and target size, the PSNR of our 256-colour, 16-colour
// and 16-grey-level results against our resampled true-colour picture, the
// same figures for ImageMagick's and pngquant's reductions, how closely our
// resampling agrees with ImageMagick's -filter Spline, and wall times.
//
// Usage: bench-import-quality SCRATCH_DIR PICTURE...
// ImageMagick's "convert" and "pngquant" must be on the PATH.
#include "pixels/import/bspline_resampler.h"
#include "pixels/import/error_diffusion.h"
#include "pixels/import/picture_loader.h"
#include "pixels/import/prepared_picture.h"

#include <QImage>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int Repeats = 3; // timings are the best of this many runs
// Side lengths in pixels: each picture is squashed to a square of each size. The summary loop at
// the end of main repeats these values, so a size added here needs adding there too.
constexpr int Targets[] = {64, 256, 512};

// Keeps the shortest of the runs, since other load on the machine can only lengthen a run. The
// callable really runs Repeats times, so it must be repeatable; whatever it assigns or writes is
// left from the last run.
double bestSeconds(const std::function<void()>& run)
{
    double best = 1e30;
    for (int i = 0; i < Repeats; ++i) {
        const auto t0 = Clock::now();
        run();
        best = std::min(best, std::chrono::duration<double>(Clock::now() - t0).count());
    }
    return best;
}

// Identical pictures have no error and an infinite PSNR, so 99 stands in and keeps the means
// finite. For example, a mean squared error of 65.025 gives 65025 / 65.025 = 1000, which is 30 dB.
double psnrFromMse(double mse) { return mse <= 0 ? 99.0 : 10.0 * std::log10(255.0 * 255.0 / mse); }

// PSNR over R, G, B of an image against the reference.
double psnrRgb(const QImage& image, const tr::RgbaImage& reference)
{
    // One known layout of four bytes per pixel lets the loop compare byte by byte, even when the
    // PNG read back is palette based. An unreadable file arrives as a null image of width 0, fails
    // the size check and yields -1, which no real comparison of the same size is likely to give.
    const QImage rgb = image.convertToFormat(QImage::Format_RGBA8888);
    if (rgb.width() != reference.width || rgb.height() != reference.height)
        return -1;
    double sum = 0;
    for (int y = 0; y < reference.height; ++y) {
        const uint8_t* p = rgb.constScanLine(y);
        const uint8_t* q = reference.pixel(0, y);
        // x counts bytes, not pixels: every fourth one is alpha and is left out, hence the divisor
        // of 3 per pixel below.
        for (int x = 0; x < reference.width * 4; ++x) {
            if (x % 4 == 3)
                continue;
            const double d = double(p[x]) - double(q[x]);
            sum += d * d;
        }
    }
    return psnrFromMse(sum / (3.0 * double(reference.pixelCount())));
}

double psnrGrey(const tr::PreparedPicture& grey, const tr::RgbaImage& reference)
{
    double sum = 0;
    // There is no size check here: the grey picture must have been prepared at the reference's
    // size. Its bytes are read as grey values, not as palette indices.
    for (size_t i = 0; i < reference.pixelCount(); ++i) {
        const uint8_t* q = reference.rgba.data() + 4 * i;
        // The reference grey is rounded to a whole level first, so the fraction that a byte cannot
        // hold is not counted as error.
        const double d = double(grey.pixels[i]) - std::round(tr::greyOf(q[0], q[1], q[2]));
        sum += d * d;
    }
    return psnrFromMse(sum / double(reference.pixelCount()));
}

QImage toQImage(const tr::RgbaImage& image)
{
    QImage out(image.width, image.height, QImage::Format_RGB888);
    // Copied row by row because QImage pads RGB888 scan lines to a multiple of 4 bytes: a row of 5
    // pixels has 15 bytes but takes 16.
    for (int y = 0; y < image.height; ++y) {
        uint8_t* q = out.scanLine(y);
        const uint8_t* p = image.pixel(0, y);
        for (int x = 0; x < image.width; ++x, p += 4, q += 3)
            std::copy(p, p + 3, q);
    }
    return out;
}

bool run(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()) == 0; }

// Appended piece by piece: "'" + p.string() + "'" draws a false overlap
// warning from the compiler's inlined copy.
std::string quote(const fs::path& p)
{
    std::string quoted(1, '\'');
    quoted += p.string();
    quoted += '\'';
    return quoted;
}

// One picture at one target size; main also uses it to add up sums for the means. The first line
// of fields is in dB, the second in seconds.
struct Row {
    double ours256, ours16, oursGrey, im256, im16, pq256, pq16, agreement;
    double tOurs256, tOurs16, tIm256, tPq256;
};

// ImageMagick's time over ours for the same 256-colour preparation: above 1
// we are faster (aim 3.5 at 512).
double speedRatio(double theirs, double ours) { return ours > 0 ? theirs / ours : 0.0; }

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s SCRATCH_DIR PICTURE...\n", argv[0]);
        return 2;
    }
    const fs::path scratch = argv[1];
    fs::create_directories(scratch);
    std::printf("%-26s %5s | %6s %6s %6s | %6s %6s | %6s %6s | %6s | %8s %8s %8s %8s | %7s\n", "picture", "size",
                "our256", "our16", "grey16", "IM256", "IM16", "pq256", "pq16", "rs dB", "t our256", "t our16",
                "t IM256", "t rs+pq", "IM/our");
    std::vector<Row> rows;
    // Runs parallel to rows: rowTarget[i] is the size of rows[i], so both must be appended
    // together.
    std::vector<int> rowTarget;
    for (int a = 2; a < argc; ++a) {
        const fs::path picture = argv[a];
        QImage source;
        try {
            source = tr::loadPicture(picture);
        } catch (const std::exception& e) {
            std::fprintf(stderr, "skipped %s: %s\n", picture.c_str(), e.what());
            continue;
        }
        const tr::RgbaImage rgba = tr::toRgba(source);
        for (int target : Targets) {
            Row r{};
            // The common reference for every PSNR in this row, ours and the other tools' alike.
            const tr::RgbaImage resampled = tr::resampleBSpline(rgba, target, target);
            tr::PreparedPicture p256, p16, pGrey;
            // PreparePicture is handed the path rather than the decoded picture, so the time is
            // set against a convert run that also starts from the file.
            r.tOurs256 = bestSeconds([&] { p256 = tr::PreparePicture(picture, target, target, tr::Reduction::Colour256); });
            r.tOurs16 = bestSeconds([&] { p16 = tr::PreparePicture(picture, target, target, tr::Reduction::Colour16); });
            pGrey = tr::PreparePicture(picture, target, target, tr::Reduction::Grey);
            r.ours256 = psnrRgb(tr::toImage(p256), resampled);
            r.ours16 = psnrRgb(tr::toImage(p16), resampled);
            r.oursGrey = psnrGrey(pGrey, resampled);

            // The "!" makes ImageMagick ignore the aspect ratio. Without it a 640x480 picture
            // would come out as 256x192 for target 256, and psnrRgb would return -1.
            const std::string size = std::to_string(target) + "x" + std::to_string(target) + "!";
            // "[0]" takes only the first frame, since an animated file would otherwise be written
            // as several numbered outputs.
            const std::string im = "convert " + quote(picture) + "[0] -alpha off -filter Spline -resize " + size;
            const fs::path imResampled = scratch / "im-resampled.png";
            run(im + " -depth 8 " + quote(imResampled));
            r.agreement = psnrRgb(QImage(QString::fromStdString(imResampled.string())), resampled);
            const fs::path im256 = scratch / "im256.png", im16 = scratch / "im16.png";
            r.tIm256 = bestSeconds([&] { run(im + " -dither FloydSteinberg -colors 256 " + quote(im256)); });
            run(im + " -dither FloydSteinberg -colors 16 " + quote(im16));
            r.im256 = psnrRgb(QImage(QString::fromStdString(im256.string())), resampled);
            r.im16 = psnrRgb(QImage(QString::fromStdString(im16.string())), resampled);

            const fs::path ourResampled = scratch / "our-resampled.png";
            // pngquant cannot resize, so it gets our resampled picture, and its PSNR reflects the
            // colour reduction alone. The file must be written before the runs below.
            toQImage(resampled).save(QString::fromStdString(ourResampled.string()));
            const fs::path pq256 = scratch / "pq256.png", pq16 = scratch / "pq16.png";
            const double tPq = bestSeconds([&] {
                // --force lets the second and third timed runs overwrite the output of the first.
                run("pngquant --force --floyd=1 --output " + quote(pq256) + " 256 " + quote(ourResampled));
            });
            run("pngquant --force --floyd=1 --output " + quote(pq16) + " 16 " + quote(ourResampled));
            // Resizing alone, timed so that pngquant's total also covers getting from the source
            // file to the target size.
            const double tImResample = bestSeconds([&] { run(im + " " + quote(imResampled)); });
            r.tPq256 = tImResample + tPq;
            r.pq256 = psnrRgb(QImage(QString::fromStdString(pq256.string())), resampled);
            r.pq16 = psnrRgb(QImage(QString::fromStdString(pq16.string())), resampled);

            std::printf(
                "%-26s %5d | %6.2f %6.2f %6.2f | %6.2f %6.2f | %6.2f %6.2f | %6.2f | %8.4f %8.4f %8.4f %8.4f | %7.2f\n",
                picture.filename().string().substr(0, 26).c_str(), target, r.ours256, r.ours16, r.oursGrey, r.im256,
                r.im16, r.pq256, r.pq16, r.agreement, r.tOurs256, r.tOurs16, r.tIm256, r.tPq256,
                speedRatio(r.tIm256, r.tOurs256));
            std::fflush(stdout);
            rows.push_back(r);
            rowTarget.push_back(target);
        }
    }
    // 0 selects the rows of all sizes.
    for (int target : {0, 64, 256, 512}) {
        Row m{};
        int n = 0;
        for (size_t i = 0; i < rows.size(); ++i) {
            if (target != 0 && rowTarget[i] != target)
                continue;
            const Row& r = rows[i];
            m.ours256 += r.ours256; m.ours16 += r.ours16; m.oursGrey += r.oursGrey;
            m.im256 += r.im256; m.im16 += r.im16; m.pq256 += r.pq256; m.pq16 += r.pq16;
            m.agreement += r.agreement; m.tOurs256 += r.tOurs256; m.tOurs16 += r.tOurs16;
            m.tIm256 += r.tIm256; m.tPq256 += r.tPq256;
            ++n;
        }
        // Nothing was measured, for instance because every picture was skipped; this also avoids
        // dividing by zero.
        if (n == 0)
            continue;
        // The last column divides the summed times, so slow pictures weigh more than in a mean of
        // ratios: 2 s and 1 s against our 1 s and 0.1 s give 3 / 1.1 = 2.73, not the mean of 2 and
        // 10.
        std::printf("%-26s %5s | %6.2f %6.2f %6.2f | %6.2f %6.2f | %6.2f %6.2f | %6.2f | %8.4f %8.4f %8.4f %8.4f | %7.2f\n",
                    "MEAN", target ? std::to_string(target).c_str() : "all", m.ours256 / n, m.ours16 / n,
                    m.oursGrey / n, m.im256 / n, m.im16 / n, m.pq256 / n, m.pq16 / n, m.agreement / n,
                    m.tOurs256 / n, m.tOurs16 / n, m.tIm256 / n, m.tPq256 / n, speedRatio(m.tIm256, m.tOurs256));
    }
    return 0;
}
