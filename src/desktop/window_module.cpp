#include "desktop/window_module.h"

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace tr {

namespace {

namespace fs = std::filesystem;

using WindowEntry = int (*)(int, char**);

// The running program's folder, from the system (argv[0] may be a bare
// name found on PATH, or a link to the program); argv[0] when the system
// does not say (no /proc) and it names a path.
fs::path programFolder(const char* argv0)
{
    std::error_code error;
#if defined(_WIN32)
    std::wstring buffer(32768, L'\0');
    buffer.resize(GetModuleFileNameW(nullptr, buffer.data(), DWORD(buffer.size())));
    if (!buffer.empty())
        return fs::path(buffer).parent_path();
#else
    const fs::path self = fs::read_symlink("/proc/self/exe", error);
    if (!error)
        return self.parent_path();
#endif
    const fs::path given = argv0 ? fs::path(argv0) : fs::path();
    if (!given.has_parent_path())
        return {};
    const fs::path real = fs::canonical(given, error);
    return error ? fs::absolute(given, error).parent_path() : real.parent_path();
}

std::vector<fs::path> candidates(const std::string& module, const char* argv0)
{
#if defined(_WIN32)
    const std::string file = module + ".dll";
#else
    const std::string file = module + ".so";
#endif
    const fs::path folder = programFolder(argv0);
    if (folder.empty())
        return {};
    return {(folder / TR_MODULE_DIR_FROM_BIN / file).lexically_normal(), folder / file};
}

} // namespace

bool asksForWindow(const std::vector<std::string>& args)
{
    return args.empty() || args[0] == "--screenshot" || (args.size() == 1 && !args[0].starts_with("-"));
}

bool displayAvailable()
{
    const auto named = [](const char* variable) {
        const char* value = std::getenv(variable);
        return value && *value;
    };
    if (named("DISPLAY") || named("WAYLAND_DISPLAY"))
        return true;
    // "xcb" and "wayland" (also "wayland-egl", "xcb:option") need the
    // display missing here; any other platform brings its own.
    const char* platform = std::getenv("QT_QPA_PLATFORM");
    if (!platform || !*platform)
        return false;
    const std::string name(platform);
    return !name.starts_with("xcb") && !name.starts_with("wayland");
}

std::string noDisplayMessage(const std::string& program)
{
    return program + ": there is no display to show the window on (neither DISPLAY nor WAYLAND_DISPLAY is set).\n" +
           program + ": the commands that need no display are listed by " + program + " --help.";
}

int runWindowModule(const std::string& program, const std::string& module, int argc, char** argv)
{
    const std::vector<fs::path> places = candidates(module, argc > 0 ? argv[0] : nullptr);
    std::string reason = "it is not there";
    for (const fs::path& path : places)
        reason += (&path == &places.front() ? " (looked for " : " and ") + path.string();
    if (!places.empty())
        reason += ")";
    for (const fs::path& path : places) {
        std::error_code error;
        if (!fs::is_regular_file(path, error))
            continue;
#if defined(_WIN32)
        HMODULE handle = LoadLibraryW(path.c_str());
        auto entry = handle ? reinterpret_cast<WindowEntry>(GetProcAddress(handle, WindowEntryName)) : nullptr;
        if (!entry) {
            reason = "cannot load " + path.string();
            continue;
        }
#else
        // The module is kept loaded until the process ends: Qt's objects and
        // their destructors at exit live in it.
        void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        auto entry = handle ? reinterpret_cast<WindowEntry>(dlsym(handle, WindowEntryName)) : nullptr;
        if (!entry) {
            const char* why = dlerror();
            reason = why ? why : "cannot load " + path.string();
            continue;
        }
#endif
        return entry(argc, argv);
    }
    std::cerr << program << ": cannot load " << module << ", which holds the window and the picture commands: "
              << reason << '\n';
    return 1;
}

} // namespace tr
