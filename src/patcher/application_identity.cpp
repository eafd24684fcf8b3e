/*
 * Hands the patcher's names and icon to Qt's static application setters, so that default-built
 * QSettings objects and windows pick them up without being told.
 */
#include "patcher/application_identity.h"

#include "patcher/patcher_window.h"

#include <QGuiApplication>
#include <QIcon>

namespace tr {

void applyPatcherIdentity()
{
    QCoreApplication::setOrganizationName(PatcherOrganisationName);
    QCoreApplication::setApplicationName(PatcherProgramName);
    QGuiApplication::setApplicationDisplayName(PatcherWindow::Caption);
    QGuiApplication::setDesktopFileName(PatcherProgramName);
    QGuiApplication::setWindowIcon(QIcon(PatcherIconResource));
}

} // namespace tr
