// make_clip <path> <kind> <seconds>: writes a test clip whose frames carry
// their numbers as bar codes (for tests outside C++, such as the
// emulator's and the owner's page's browser tests); kinds.h names the kinds.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "clip.h"
#include "kinds.h"

int main(int argc, char **argv)
{
    int seconds = argc == 4 ? std::atoi(argv[3]) : 0;
    clips::Recipe recipe = {};
    if (seconds <= 0 || !clips::kind(argv[2], seconds, &recipe)) {
        std::fprintf(stderr, "usage: make_clip <path> %s <seconds>\n", clips::kind_names());
        return 2;
    }
    std::string error;
    if (!clips::make(argv[1], recipe, &error)) {
        std::fprintf(stderr, "make_clip: %s\n", error.c_str());
        return 1;
    }
    std::printf("%s: %s, %d s at %d frames per second\n", argv[1], clips::name(recipe), seconds,
                recipe.fps);
    return 0;
}
