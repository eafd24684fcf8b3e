// modsplicer: one of its headless commands when the arguments ask for one,
// else the patcher window, which lives in a module loaded only then (so a
// headless run loads no Qt library and needs no display).
#include "desktop/window_module.h"
#include "io/large_heap.h"
#include "patcher/headless.h"

#include <iostream>
#include <string>
#include <vector>

int main(int argc, char** argv)
{
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (tr::asksForWindow(args) && !tr::displayAvailable()) {
        std::cerr << tr::noDisplayMessage("modsplicer") << '\n';
        return tr::ExitNoDisplay;
    }
    if (!tr::asksForWindow(args)) {
        tr::useLargeHeapPages(); // a run, not a window kept open
        if (const std::optional<int> exitCode = tr::patcher::runHeadless(args))
            return *exitCode;
    }
    return tr::runWindowModule("modsplicer", "modsplicer-window", argc, argv);
}
