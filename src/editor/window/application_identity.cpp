/*
 * Fills Qt's process-wide names and icon from the header's constants; a QSettings built without
 * arguments before this runs would miss the editor's own file.
 */
#include "editor/window/application_identity.h"

#include "desktop/user_dialogs.h"

#include <QGuiApplication>
#include <QIcon>

namespace tr {

void applyEditorIdentity()
{
    QCoreApplication::setOrganizationName(OrganisationName);
    QCoreApplication::setApplicationName(EditorProgramName);
    QGuiApplication::setDesktopFileName(EditorProgramName);
    QGuiApplication::setWindowIcon(QIcon(EditorIconResource));
    setApplicationTitle(EditorApplicationTitle);
}

} // namespace tr
