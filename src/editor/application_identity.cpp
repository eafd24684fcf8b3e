/*
 * Gives Qt one string as both application name and desktop file name, and sets the title
 * separately.
 */
#include "editor/application_identity.h"

#include "desktop/user_dialogs.h"

#include <QGuiApplication>

namespace tr {

void applyEditorIdentity()
{
    QCoreApplication::setApplicationName(EditorProgramName);
    QGuiApplication::setDesktopFileName(EditorProgramName);
    setApplicationTitle(EditorApplicationTitle);
}

} // namespace tr
