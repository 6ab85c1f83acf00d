// A build without FFmpeg's libraries: no file can be decoded, and asking
// for one says why. The screen keeps its stand-in picture.
#include "video.h"

namespace host
{
namespace video
{

std::unique_ptr<Decoder> Decoder::open(const std::string &path, std::string *error)
{
    *error = path + ": this build of the replacement host plays no video files (FFmpeg's "
                    "libavformat, libavcodec, libswscale and libavutil were not found when it "
                    "was built); the stand-in picture is shown";
    return nullptr;
}

bool available()
{
    return false;
}

} // namespace video
} // namespace host
