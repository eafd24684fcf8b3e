#pragma once
// The files the editor opened last, newest first, kept in the user's
// settings (QSettings of the application's organisation and name) so that
// Open can offer them again after a restart. A path is listed once: opening
// it again moves it to the top. The list holds at most Capacity paths; the
// oldest falls off.
#include <QString>
#include <QStringList>

namespace tr {

class RecentFiles {
public:
    // How many paths the list keeps.
    static constexpr int Capacity = 8;

    QStringList paths() const;
    void add(const QString& path);
    void remove(const QString& path);

private:
    void store(const QStringList& paths);
};

} // namespace tr
