// texrigger: one of its headless commands when the arguments ask for one,
// else the editor window. The window and the commands that read or write
// picture files through Qt live in a module loaded only then, so the other
// commands (a listing, a TGA file, a mod, an undo) load no Qt library and
// need no display.
#include "desktop/window_module.h"
#include "editor/core/headless.h"
#include "io/large_heap.h"

#include <iostream>
#include <string>
#include <vector>

int main(int argc, char** argv)
{
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (tr::asksForWindow(args) && !tr::displayAvailable()) {
        std::cerr << tr::noDisplayMessage("texrigger") << '\n';
        return tr::ExitNoDisplay;
    }
    if (!tr::asksForWindow(args)) {
        tr::useLargeHeapPages(); // a run, not a window kept open
        if (!tr::isPictureCommand(args))
            if (const std::optional<int> exitCode = tr::runHeadless(args, nullptr))
                return *exitCode;
    }
    return tr::runWindowModule("texrigger", "texrigger-window", argc, argv);
}
