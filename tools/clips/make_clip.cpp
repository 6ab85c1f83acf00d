// make_clip <path> broadcast|download <seconds>: writes a test clip whose
// frames carry their numbers as bar codes (for tests outside C++, such as
// the emulator's browser tests).
#include <cstdio>
#include <cstdlib>
#include <string>

#include "clip.h"

int main(int argc, char **argv)
{
    std::string kind = argc == 4 ? argv[2] : "";
    int seconds = argc == 4 ? std::atoi(argv[3]) : 0;
    if ((kind != "broadcast" && kind != "download") || seconds <= 0) {
        std::fprintf(stderr, "usage: make_clip <path> broadcast|download <seconds>\n");
        return 2;
    }
    clips::Recipe recipe =
        kind == "broadcast" ? clips::broadcast(seconds) : clips::download(seconds);
    std::string error;
    if (!clips::make(argv[1], recipe, &error)) {
        std::fprintf(stderr, "make_clip: %s\n", error.c_str());
        return 1;
    }
    std::printf("%s: %s, %d s at %d frames per second\n", argv[1], clips::name(recipe), seconds,
                recipe.fps);
    return 0;
}
