#pragma once
// Picture files offered for import are read through Qt's image readers
// (PNG, JPEG, TIFF, BMP, ICO, GIF, WebP, TGA and whatever else the installed
// plugins provide). Only the first image of a file counts: an animated GIF or
// a multi-page TIFF gives its first frame.
#include <QImage>
#include <QSize>
#include <QString>
#include <QStringList>
#include <filesystem>

namespace tr {

// The filter of the picture-open dialog: one entry for every readable kind
// first, then one entry per kind, e.g. "PNG image (*.png)".
QString pictureFileFilter();

// The file name suffixes of those kinds, lower case and without the dot
// ("png", "jpg", ...): what a picture dropped on a window may end in.
QStringList pictureFileSuffixes();

// The first image of the file; tr::Error with the reader's reason when the
// file cannot be opened or read as a picture.
QImage loadPicture(const std::filesystem::path& path);

// The picture's width and height as its header says, without decoding it;
// an invalid size when the file cannot say. A TGA file (by its extension)
// is read by its own header, so a file without the TGA 2.0 footer, which
// Qt's TGA reader turns down, has its size too.
QSize pictureSize(const std::filesystem::path& path);

} // namespace tr
