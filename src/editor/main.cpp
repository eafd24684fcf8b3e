// texrigger: the editor window, or one of its headless commands when the
// arguments ask for one (those run before any application object exists,
// so they need no display).
#include "desktop/command_guards.h"
#include "editor/application_identity.h"
#include "editor/data_grid.h"
#include "editor/headless.h"
#include "editor/main_window.h"
#include "editor/resource_listing.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QPixmap>
#include <iostream>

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

int main(int argc, char** argv)
{
    std::vector<std::string> args(argv + 1, argv + argc);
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
