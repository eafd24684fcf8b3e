// Picture files of every kind the import must read, written at test time.
#include "pixels/import/picture_loader.h"

#include "io/error.h"
#include "io/file.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <QImageWriter>
#include <QStringList>
#include <QtGlobal>
#include <cstdlib>

namespace fs = std::filesystem;

namespace {

fs::path scratch()
{
    const char* dir = std::getenv("TR_TEST_TMP");
    fs::path p = fs::path(dir ? dir : fs::temp_directory_path().string()) / "loader";
    fs::create_directories(p);
    return p;
}

QImage sample(int w, int h)
{
    QImage img(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            img.setPixel(x, y, qRgb(x * 20, y * 30, 90));
    return img;
}

// An uncompressed 24-bit TGA, bottom row first, as Qt's writers cannot make one.
std::vector<uint8_t> tga(int w, int h)
{
    std::vector<uint8_t> bytes(18 + size_t(3 * w * h));
    bytes[2] = 2;
    tr::putU16(&bytes[12], uint16_t(w));
    tr::putU16(&bytes[14], uint16_t(h));
    bytes[16] = 24;
    for (size_t i = 18; i < bytes.size(); ++i)
        bytes[i] = uint8_t(i);
    return bytes;
}

// The classic one-pixel GIF.
const std::vector<uint8_t> OnePixelGif = {'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0x80, 0, 0, 0xFF, 0xFF, 0xFF, 0, 0, 0,
                                          0x21, 0xF9, 4, 1, 0, 0, 0, 0, 0x2C, 0, 0, 0, 0, 1, 0, 1, 0, 0, 2, 2, 0x44,
                                          1, 0, 0x3B};

class WrittenByQt : public ::testing::TestWithParam<const char*> {};

TEST_P(WrittenByQt, FirstImageIsReadAtItsSize)
{
    const fs::path file = scratch() / (std::string("picture.") + GetParam());
    QImageWriter writer(QString::fromStdString(file.string()), GetParam());
    ASSERT_TRUE(writer.write(sample(7, 5))) << writer.errorString().toStdString();
    const QImage img = tr::loadPicture(file);
    EXPECT_EQ(img.width(), 7);
    EXPECT_EQ(img.height(), 5);
}

INSTANTIATE_TEST_SUITE_P(Kinds, WrittenByQt, ::testing::Values("png", "jpg", "bmp", "tiff", "webp", "ico"));

TEST(loadPicture, ReadsHandMadeTgaAndGif)
{
    const fs::path t = scratch() / "picture.tga";
    tr::writeWholeFile(t, tga(8, 4)); // Qt wants more bytes than a header and a footer
    const QImage fromTga = tr::loadPicture(t);
    EXPECT_EQ(fromTga.size(), QSize(8, 4));
    EXPECT_EQ(fromTga.pixel(0, 3) & 0xFFFFFF, 0x141312u); // first stored pixel B=18 G=19 R=20 is the bottom row
    const fs::path g = scratch() / "picture.gif";
    tr::writeWholeFile(g, OnePixelGif);
    EXPECT_EQ(tr::loadPicture(g).size(), QSize(1, 1));
}

// A TGA without the 2.0 footer (as this editor writes them) is read without
// a word from Qt on stderr, and its size comes from its own header.
QStringList qtMessages;
void recordMessage(QtMsgType, const QMessageLogContext&, const QString& message) { qtMessages << message; }

TEST(loadPicture, ReadsATgaWithoutFooterQuietlyAndKnowsItsSize)
{
    const fs::path t = scratch() / "quiet.tga";
    tr::writeWholeFile(t, tga(8, 4));
    qtMessages.clear();
    const QtMessageHandler previous = qInstallMessageHandler(recordMessage);
    const QImage image = tr::loadPicture(t);
    const QSize size = tr::pictureSize(t);
    qInstallMessageHandler(previous);
    EXPECT_EQ(image.size(), QSize(8, 4));
    EXPECT_EQ(size, QSize(8, 4));
    EXPECT_TRUE(qtMessages.isEmpty()) << qtMessages.join('\n').toStdString();

    // A PNG under a .tga name is still read, by its bytes.
    const fs::path png = scratch() / "png-inside.tga";
    ASSERT_TRUE(sample(3, 2).save(QString::fromStdString(png.string()), "png"));
    EXPECT_EQ(tr::loadPicture(png).size(), QSize(3, 2));
}

TEST(loadPicture, MissingAndUnreadableFilesRaiseErrors)
{
    const fs::path missing = scratch() / "nowhere.png";
    try {
        tr::loadPicture(missing);
        FAIL() << "no error";
    } catch (const tr::CannotOpenError& e) {
        EXPECT_EQ(std::string(e.what()), "Cannot open file " + missing.string());
    } catch (const tr::Error& e) {
        ADD_FAILURE() << "not a cannot-open error: " << e.what();
    }
    const fs::path junk = scratch() / "junk.png";
    tr::writeWholeFile(junk, std::vector<uint8_t>(100, 0x5A));
    EXPECT_THROW(tr::loadPicture(junk), tr::Error);

    // A FIFO would hold the reader up until another program wrote to it.
    const fs::path fifo = scratch() / "waiting.png";
    fs::remove(fifo);
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    for (const fs::path& notAFile : {fifo, scratch()}) {
        try {
            tr::loadPicture(notAFile);
            ADD_FAILURE() << "no error for " << notAFile;
        } catch (const tr::Error& e) {
            EXPECT_EQ(std::string(e.what()), "Cannot read the picture " + notAFile.string() + ": it is " +
                                                 (notAFile == fifo ? "a FIFO" : "a folder") + ", not a file");
        }
    }
}

TEST(PictureFileFilter, OneEntryForAllFirstThenOnePerKind)
{
    const QString filter = tr::pictureFileFilter();
    const QStringList entries = filter.split(";;");
    ASSERT_GT(entries.size(), 8);
    EXPECT_TRUE(entries[0].startsWith("All pictures ("));
    for (const char* pattern : {"*.png", "*.jpg", "*.jpeg", "*.tif", "*.bmp", "*.ico", "*.gif", "*.webp", "*.tga"}) {
        EXPECT_TRUE(entries[0].contains(pattern)) << pattern;
        int found = 0;
        for (int i = 1; i < entries.size(); ++i)
            found += entries[i].contains(QString(pattern) + " ") || entries[i].contains(QString(pattern) + ")");
        EXPECT_EQ(found, 1) << pattern;
    }
}

} // namespace

