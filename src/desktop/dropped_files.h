#pragma once
// What a drag carries, as both programs' windows read it: only files on
// this machine count (a file manager offers them as file: URLs); a drag of
// several files is taken by its first file that fits, in the order the
// drag lists them. Suffixes are compared without regard to letter case,
// since game files often come in capitals.
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

class QMimeData;

namespace tr {

// True when path ends in "." followed by one of suffixes (given without
// the dot), letter case ignored.
bool hasSuffix(const QString& path, const QStringList& suffixes);

// The first local file of the drag for which fits is true, or nothing.
std::optional<QString> firstDroppedFile(const QMimeData* data, const std::function<bool(const QString&)>& fits);

} // namespace tr
