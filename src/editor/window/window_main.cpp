// The editor's window module, loaded by texrigger when its arguments ask for
// the window or for a command that reads or writes picture files through
// Qt (see desktop/window_module.h): those commands run here without a
// window; otherwise the editor window starts, opening PATH when given.
#include "desktop/command_guards.h"
#include "desktop/window_module.h"
#include "editor/window/application_identity.h"
#include "editor/window/data_grid.h"
#include "editor/window/main_window.h"
#include "editor/core/picture_commands.h"
#include "editor/core/resource_listing.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QPixmap>

namespace {

std::filesystem::path pathArgument(const char* argument)
{
    return std::filesystem::path(QFile::decodeName(argument).toStdString());
}

// --screenshot FILE PATH [ENTRY [TEXTURE]]: opens PATH, selects the entry and
// texture, shows the alpha view and saves a picture of the window. For the
// pictures of the documentation; not part of the usage text.
int screenshot(tr::MainWindow& window, const std::vector<std::string>& args)
{
    if (args.size() < 3)
        return tr::ExitUsage;
    tr::runCommand(&window, [&] {
        window.openPath(args[2]);
        if (args.size() > 3)
            window.directoryGrid()->selectRow(tr::findRowNoCase(window.RxM(), tr::ResourceField::Name, args[3]));
        if (args.size() > 4)
            window.textureGrid()->selectRow(tr::findRowNoCase(window.QueryTXD(), tr::TextureField::Name, args[4]));
        window.action("BtnAlpha")->trigger();
    });
    QApplication::processEvents();
    return window.grab().save(QString::fromStdString(args[1])) ? tr::ExitOk : tr::ExitFailure;
}

} // namespace

TR_WINDOW_ENTRY int tr_window_main(int argc, char** argv)
{
    const std::vector<std::string> args(argv + 1, argv + argc);
    const bool takePicture = !args.empty() && args[0] == "--screenshot";
    if (!takePicture)
        if (const std::optional<int> exitCode = tr::runHeadless(args))
            return *exitCode;

    QApplication application(argc, argv);
    tr::applyEditorIdentity();
    tr::MainWindow window;
    window.show();
    if (takePicture)
        return screenshot(window, args);
    if (args.size() == 1)
        tr::runCommand(&window, [&] { window.openPath(pathArgument(argv[1])); });
    return application.exec();
}
