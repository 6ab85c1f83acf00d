// What the fuzz targets share: a failure that stops the run at once, the
// receiver's disk and a reader of the input. A failure traps: the module's own abort() parks the
// application thread for good, so libFuzzer would only see a timeout.
#ifndef KESMOR_FUZZ_FUZZ_SUPPORT_H
#define KESMOR_FUZZ_FUZZ_SUPPORT_H

#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>

#include <string>

#include "sim.h"

namespace fuzz
{

[[noreturn]] inline void fail(const char *target, const char *what, const std::string &detail)
{
    fprintf(stderr, "%s fuzz: %s\n%s\n", target, what, detail.c_str());
    __builtin_trap();
}

// Points the host's disk at the folder KESMOR_FUZZ_DISK names (fuzz/run.sh
// gives each target one of its own, in memory when it can), else at a
// fresh temporary folder.
inline void use_disk(const char *target)
{
    const char *given = getenv("KESMOR_FUZZ_DISK");
    std::string folder = std::string("/tmp/kesmor-fuzz-") + target + "-XXXXXX";
    if (!given && !mkdtemp(&folder[0]))
        fail(target, "no temporary folder", folder);
    sim::set_disk_root(given ? given : folder);
}

// The input read from its start; every read past its end gives 0 bytes.
class Bytes
{
  public:
    Bytes(const uint8_t *data, size_t size) : data_(data), size_(size) {}
    bool more() const
    {
        return at_ < size_;
    }
    uint32_t byte()
    {
        return at_ < size_ ? data_[at_++] : 0;
    }
    // Four bytes, the first the most significant.
    uint32_t word()
    {
        uint32_t w = 0;
        for (int i = 0; i < 4; i++)
            w = w << 8 | byte();
        return w;
    }
    // n bytes (at most 4), the first the least significant.
    uint32_t take(int n)
    {
        uint32_t v = 0;
        for (int i = 0; i < n; i++)
            v |= static_cast<uint32_t>(byte()) << (8 * i);
        return v;
    }
    std::string rest() const
    {
        return more() ? std::string(reinterpret_cast<const char *>(data_ + at_), size_ - at_)
                      : std::string();
    }

  private:
    const uint8_t *data_;
    size_t size_;
    size_t at_ = 0;
};

} // namespace fuzz

#endif
