/*
 * Keeps the recent paths as one string list in QSettings, building each change on the cleaned list
 * that paths returns.
 */
#include "editor/window/recent_files.h"

#include <QSettings>

namespace tr {

namespace {

const char* const SettingsKey = "MainWindow/recentFiles";

} // namespace

QStringList RecentFiles::paths() const
{
    QStringList paths = QSettings().value(SettingsKey).toStringList();
    // Settings edited by hand may hold blanks, repeats or too many paths.
    paths.removeAll(QString());
    paths.removeDuplicates();
    return paths.mid(0, Capacity);
}

void RecentFiles::add(const QString& path)
{
    QStringList list = paths();
    // Taken out before it is prepended, so a known path moves up: adding C to A, B, C stores C, A,
    // B.
    list.removeAll(path);
    list.prepend(path);
    store(list.mid(0, Capacity));
}

void RecentFiles::remove(const QString& path)
{
    QStringList list = paths();
    list.removeAll(path);
    store(list);
}

void RecentFiles::store(const QStringList& paths) { QSettings().setValue(SettingsKey, paths); }

} // namespace tr
