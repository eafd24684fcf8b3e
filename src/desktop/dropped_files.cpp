/*
 * Tests paths by suffix and picks one local file out of a drag's URLs.
 */
#include "desktop/dropped_files.h"

#include <QFileInfo>
#include <QMimeData>
#include <QUrl>

namespace tr {

bool hasSuffix(const QString& path, const QStringList& suffixes)
{
    // suffix() gives what follows the last dot: "skin.tar.GZ" yields "GZ", and a name without a
    // dot is refused.
    const QString suffix = QFileInfo(path).suffix();
    return !suffix.isEmpty() && suffixes.contains(suffix, Qt::CaseInsensitive);
}

std::optional<QString> firstDroppedFile(const QMimeData* data, const std::function<bool(const QString&)>& fits)
{
    if (!data || !data->hasUrls())
        return std::nullopt;
    for (const QUrl& url : data->urls()) {
        if (!url.isLocalFile())
            continue;
        const QString path = url.toLocalFile();
        if (!path.isEmpty() && fits(path))
            return path;
    }
    return std::nullopt;
}

} // namespace tr
