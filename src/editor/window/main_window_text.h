#pragma once
// Text and path conversions the main window's files share: game names are
// Latin-1 bytes, paths go through the file system's encoding.
#include <QFile>
#include <QString>
#include <filesystem>
#include <string>

namespace tr {

inline QString latin1(const std::string& text) { return QString::fromLatin1(text.data(), qsizetype(text.size())); }

inline std::filesystem::path pathOf(const QString& chosen)
{
    return std::filesystem::path(QFile::encodeName(chosen).toStdString());
}

inline QString shownPath(const std::filesystem::path& path) { return QFile::decodeName(path.string().c_str()); }

} // namespace tr
