// make-sample-game DIR: writes the sample game folder used by run.sh, the
// GUI tests and manual trials.
#include "sample_game.h"

#include <cstdio>
#include <exception>

int main(int argc, char** argv)
{
    if (argc != 2) {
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
