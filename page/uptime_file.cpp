// The browser host's "/proc/uptime": a file of the in-memory file system
// at that path, which the module's plain open() reads. Written when the
// text is set, removed while the file is missing.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "host.h"
#include "sim.h"

namespace
{

constexpr char kUptimePath[] = "/proc/uptime";

} // namespace

namespace host
{

void uptime_reset()
{
    sim::set_uptime_missing();
}

} // namespace host

namespace sim
{

void set_uptime_text(const std::string &text)
{
    mkdir("/proc", 0777);
    FILE *f = std::fopen(kUptimePath, "wb");
    if (!f)
        return;
    std::fwrite(text.data(), 1, text.size() < 4096 ? text.size() : 4096, f);
    std::fclose(f);
}

void set_uptime_missing()
{
    unlink(kUptimePath);
}

} // namespace sim
