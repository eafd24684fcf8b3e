// make-sample-game DIR: writes the sample game folder used by run.sh, the
// GUI tests and manual trials.
#include "sample_game.h"

#include <cstdio>
#include <exception>
#include <string_view>

int main(int argc, char** argv)
{
    const std::string_view arg = argc == 2 ? argv[1] : "";
    if (arg == "-h" || arg == "--help") {
        std::printf("usage: make-sample-game DIR\n");
        return 0;
    }
    // An option taken for a folder would leave a folder named "--x" behind.
    if (argc != 2 || arg.empty() || arg.front() == '-') {
        std::fprintf(stderr, "usage: make-sample-game DIR\n");
        return 2;
    }
    try {
        tr::sample::makeSampleGame(argv[1]);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "make-sample-game: %s\n", e.what());
        return 1;
    }
    return 0;
}
