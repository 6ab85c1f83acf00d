/*
 * Saves the simulated screen as a PNG, then compares it with a stored reference or replaces that
 * reference. Capture and check share nothing but the file on disk, found again by name, so a test
 * may check long after the screen has changed. Both pictures are decoded by the same loader into
 * the same pixel layout, and the comparison works on those bytes.
 */
#include "golden.h"

#include <png.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <vector>

#include "fixture.h"
#include "sim.h"

namespace
{

struct Image {
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<uint8_t> rgba; // four bytes a pixel, rows top first
};

bool load_png(const std::string &path, Image *image, std::string *error)
{
    png_image png;
    // libpng wants the structure zeroed and its version set before the first call.
    std::memset(&png, 0, sizeof png);
    png.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&png, path.c_str())) {
        *error = path + ": " + png.message;
        return false;
    }
    // Set after the header is read, which fills in the file's own format; libpng then converts to
    // four bytes a pixel, and the size computed below depends on it.
    png.format = PNG_FORMAT_RGBA;
    image->width = png.width;
    image->height = png.height;
    image->rgba.assign(PNG_IMAGE_SIZE(png), 0);
    if (!png_image_finish_read(&png, nullptr, image->rgba.data(), 0, nullptr)) {
        *error = path + ": " + png.message;
        png_image_free(&png);
        return false;
    }
    return true;
}

// The runs of a test on each kind of host go side by side: each writes a
// picture of its own, so that none reads another's half-written one.
std::string actual_path(const std::string &name)
{
    const char *lacks = std::getenv("KESMOR_HOST_LACKS");
    std::string kind = lacks && *lacks ? std::string("@") + lacks : "";
    return test_out_dir() + "/" + name + kind + ".actual.png";
}

// Carries no host kind, unlike the actual image: all kinds are held to one picture.
std::string reference_path(const std::string &name)
{
    return std::string(KESMOR_TEST_DATA) + "/golden/" + name + ".png";
}

bool updating()
{
    // Just the exact text "1" counts; "0", "yes" or an empty value still compares.
    const char *flag = std::getenv("KESMOR_UPDATE_GOLDEN");
    return flag && std::strcmp(flag, "1") == 0;
}

bool copy_file(const std::string &from, const std::string &to)
{
    std::ifstream in(from, std::ios::binary);
    std::ofstream out(to, std::ios::binary);
    out << in.rdbuf();
    // An unopened source fails here, and so does an empty one, since inserting no characters sets
    // the output's fail bit.
    return in.good() && out.good();
}

std::string hex(const uint8_t *p)
{
    char text[16];
    std::snprintf(text, sizeof text, "%02x%02x%02x%02x", p[0], p[1], p[2], p[3]);
    return text;
}

// Where the two images first differ, and how many pixels do.
::testing::AssertionResult compare(const Image &want, const Image &got, const std::string &name)
{
    // Must come first: the loop below indexes both images with offsets taken from the reference
    // alone.
    if (want.width != got.width || want.height != got.height)
        return ::testing::AssertionFailure()
               << name << ": size " << got.width << "x" << got.height << ", reference "
               << want.width << "x" << want.height << "; actual in " << actual_path(name);
    // The size stands for "none found yet", as no pixel starts there.
    size_t first = want.rgba.size();
    size_t differing = 0;
    for (size_t i = 0; i < want.rgba.size(); i += 4)
        if (std::memcmp(&want.rgba[i], &got.rgba[i], 4) != 0) {
            if (first == want.rgba.size())
                first = i;
            differing++;
        }
    if (differing == 0)
        return ::testing::AssertionSuccess();
    // Byte offset to pixel: at width 720, offset 5768 is pixel 1442, reported as (2, 2).
    size_t pixel = first / 4;
    return ::testing::AssertionFailure()
           << name << ": " << differing << " pixels differ, first at (" << pixel % want.width
           << ", " << pixel / want.width << "): RGBA " << hex(&got.rgba[first]) << ", reference "
           << hex(&want.rgba[first]) << "; actual in " << actual_path(name);
}

} // namespace

bool golden_capture(const std::string &name)
{
    return sim::save_png(actual_path(name));
}

::testing::AssertionResult golden_check(const std::string &name)
{
    std::string actual = actual_path(name);
    std::string reference = reference_path(name);
    Image got;
    std::string error;
    if (!load_png(actual, &got, &error))
        return ::testing::AssertionFailure() << "no actual image: " << error;
    // Reached once the actual image has decoded, so an unreadable picture never replaces a
    // reference.
    if (updating()) {
        if (!copy_file(actual, reference))
            return ::testing::AssertionFailure() << "cannot write " << reference;
        std::printf("golden reference written: %s\n", reference.c_str());
        return ::testing::AssertionSuccess();
    }
    Image want;
    if (!load_png(reference, &want, &error)) {
        return ::testing::AssertionFailure()
               << "no reference (" << error << "); actual in " << actual
               << "; run with KESMOR_UPDATE_GOLDEN=1 to take it as the reference";
    }
    return compare(want, got, name);
}

::testing::AssertionResult golden_matches(const std::string &name)
{
    // Stopping here keeps an image left by an earlier run from being checked in place of this one.
    if (!golden_capture(name))
        return ::testing::AssertionFailure() << "the host could not save " << actual_path(name);
    return golden_check(name);
}
