// The whole simulated receiver back to its power-on state.
#include "host.h"
#include "sim.h"

namespace sim
{

void reset()
{
    host::log_reset();
    host::memory_reset();
    host::clock_reset();
    host::uptime_reset();
    host::osd_reset();
    host::font_reset();
    host::playback_reset();
    host::disk_reset();
    host::video_reset();
    host::ops_reset();
}

} // namespace sim
