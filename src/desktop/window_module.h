#pragma once
// A program's window lives in a module of its own, loaded only when the
// window is asked for. The headless commands (an apply, a mod made from a
// list) then start without loading Qt's widget, GUI and core libraries and
// the fifty libraries behind them, which costs a program about 25 ms of
// page faults and relocations before its first line of work.
//
// The module sits at a path fixed relative to the program's own folder
// (the same in the build tree and in an installed tree, see
// src/desktop/CMakeLists.txt), so a copied or moved installation keeps
// finding it; beside the program is tried as well.
//
// This file is plain C++ and the program links nothing of Qt through it.
#include <string>
#include <vector>

// Marks a module's entry, exported under its plain C name.
#if defined(_WIN32)
#define TR_WINDOW_ENTRY extern "C" __declspec(dllexport)
#else
#define TR_WINDOW_ENTRY extern "C" __attribute__((visibility("default")))
#endif

namespace tr {

// The name of the function every window module exports:
//   extern "C" int tr_window_main(int argc, char** argv)
// It runs the window (and whatever the program does only with Qt) with the
// program's own arguments and returns the exit code.
inline constexpr const char* WindowEntryName = "tr_window_main";

// True when a program's arguments (without its name) ask for its window:
// none, a single path to open, or --screenshot; anything else is a run of a
// command, which a program does without a window (and which ends soon).
bool asksForWindow(const std::vector<std::string>& args);

// Whether a window can be shown at all: an X or Wayland display is named
// (DISPLAY, WAYLAND_DISPLAY), or QT_QPA_PLATFORM asks for a platform that
// needs none of them (offscreen, minimal, vnc, ...). Asked before the module
// loads, because Qt's X and Wayland platforms abort the process when they
// find no display, with a message that tells a user to reinstall.
bool displayAvailable();

// What a program says when its window is asked for and displayAvailable()
// is false: that there is no display, and that its headless commands
// (PROGRAM --help) need none.
std::string noDisplayMessage(const std::string& program);

// The exit code of a program whose window cannot be shown: as a usage error.
inline constexpr int ExitNoDisplay = 2;

// Loads the module named `module` (file name without folder or extension)
// and runs its entry with argc and argv. When it cannot be loaded, prints
// "PROGRAM: cannot load MODULE, which holds the window and the picture
// commands: REASON" to standard error and returns 1.
int runWindowModule(const std::string& program, const std::string& module, int argc, char** argv);

} // namespace tr
