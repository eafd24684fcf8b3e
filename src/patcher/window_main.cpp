// The patcher's window module: the window, started by modsplicer when its
// arguments ask for no headless command (see desktop/window_module.h).
// A single path starts the window and applies that mod, as opening a mod
// file from the desktop does.
#include "desktop/window_module.h"
#include "patcher/application_identity.h"
#include "patcher/headless.h"
#include "patcher/patcher_window.h"

#include <QApplication>
#include <QFile>
#include <QPixmap>

namespace {

std::filesystem::path pathArgument(const std::string& argument)
{
    return std::filesystem::path(QFile::decodeName(argument.c_str()).toStdString());
}

// --screenshot FILE MOD: applies MOD in the window and saves a picture of
// it. For the pictures of the documentation; not part of the usage text.
int screenshot(tr::PatcherWindow& window, const std::vector<std::string>& args)
{
    if (args.size() != 3)
        return tr::patcher::ExitUsage;
    window.applyChosen(pathArgument(args[2]));
    QApplication::processEvents();
    return window.grab().save(QString::fromStdString(args[1])) ? 0 : 1;
}

} // namespace

TR_WINDOW_ENTRY int tr_window_main(int argc, char** argv)
{
    const std::vector<std::string> args(argv + 1, argv + argc);
    QApplication application(argc, argv);
    tr::applyPatcherIdentity();
    tr::PatcherWindow window;
    window.show();
    if (!args.empty() && args[0] == "--screenshot")
        return screenshot(window, args);
    if (args.size() == 1)
        window.applyLater(pathArgument(args[0]));
    return application.exec();
}
