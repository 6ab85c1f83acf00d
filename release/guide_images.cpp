// The pictures of the user guide: the module driven in the replacement host
// through the guide's worked example (guide_story.h), one screenshot after
// each press.
//   guide_images --out DIR      writes the pictures into DIR
//   guide_images --check DIR    compares them with the pictures in DIR;
//                               status 1 names each one that differs
// The screen is the host's whole picture at the last sync, so whatever the
// host shows under the module's windows is part of the pictures.
#include <dirent.h>
#include <png.h>

#include <cstdio>
#include <string>
#include <vector>

#include "guide_story.h"
#include "sim.h"

namespace
{

bool read_png(const std::string &path, std::vector<uint32_t> *pixels)
{
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str()))
        return false;
    image.format = PNG_FORMAT_BGRA;
    if (image.width != uint32_t(sim::kScreenW) || image.height != uint32_t(sim::kScreenH)) {
        png_image_free(&image);
        return false;
    }
    pixels->assign(size_t(sim::kScreenW) * sim::kScreenH, 0);
    return png_image_finish_read(&image, nullptr, pixels->data(), 0, nullptr) != 0;
}

// The pixels differ from the screen in so many places (ignoring alpha).
long differences(const std::vector<uint32_t> &pixels)
{
    long n = 0;
    for (int y = 0; y < sim::kScreenH; y++)
        for (int x = 0; x < sim::kScreenW; x++)
            n +=
                ((pixels[size_t(y) * sim::kScreenW + x] ^ sim::screen_pixel(x, y)) & 0xffffff) != 0;
    return n;
}

bool take(const GuideShot &shot, const std::string &dir, bool check)
{
    guide_story_step(shot);
    std::string path = dir + "/" + shot.name + ".png";
    if (!check) {
        bool saved = sim::save_png(path);
        if (!saved)
            std::fprintf(stderr, "guide_images: cannot write %s\n", path.c_str());
        return saved;
    }
    std::vector<uint32_t> pixels;
    if (!read_png(path, &pixels)) {
        std::fprintf(stderr, "guide_images: %s is missing or not a %dx%d picture\n", path.c_str(),
                     sim::kScreenW, sim::kScreenH);
        return false;
    }
    long n = differences(pixels);
    if (n)
        std::fprintf(stderr, "guide_images: %s differs from the module's screen in %ld pixels\n",
                     path.c_str(), n);
    return n == 0;
}

// Every picture in dir is one of the guide's: a stale one would be shipped.
bool only_ours(const std::string &dir)
{
    DIR *d = opendir(dir.c_str());
    if (!d)
        return false;
    bool ok = true;
    for (dirent *e = readdir(d); e; e = readdir(d)) {
        std::string name = e->d_name;
        if (name.size() < 4 || name.compare(name.size() - 4, 4, ".png") != 0)
            continue;
        bool known = false;
        for (size_t i = 0; i < kGuideShotCount; i++)
            known = known || name == std::string(kGuideShots[i].name) + ".png";
        if (!known)
            std::fprintf(stderr, "guide_images: %s/%s is not a picture of the guide\n", dir.c_str(),
                         name.c_str());
        ok = ok && known;
    }
    closedir(d);
    return ok;
}

} // namespace

int main(int argc, char **argv)
{
    std::string mode = argc == 3 ? argv[1] : "";
    if (mode != "--out" && mode != "--check") {
        std::fprintf(stderr, "usage: guide_images --out DIR | --check DIR\n");
        return 2;
    }
    guide_story_begin();
    bool all = true;
    for (size_t i = 0; i < kGuideShotCount; i++)
        all = take(kGuideShots[i], argv[2], mode == "--check") && all;
    if (mode == "--check")
        all = only_ours(argv[2]) && all;
    if (mode == "--out")
        std::printf("guide_images: %zu pictures in %s\n", kGuideShotCount, argv[2]);
    return all ? 0 : 1;
}
