// The receiver's heap as the module sees it: every block is accounted,
// a free of anything that is not a live block is counted and ignored, and
// allocations can be made to fail on demand.
//
// Blocks come from the PC's heap with a guard after them and are filled
// with a pattern, so a module that relies on fresh memory being zero or
// writes past its block shows it. Freed blocks wait in a short quarantine
// before they go back, so that a double free is seen as one even when the
// module allocates again in between.
#include <cstdlib>
#include <cstring>
#include <deque>
#include <unordered_map>

#include "host.h"
#include "sim.h"

namespace host
{
namespace
{

constexpr uint8_t kFreshByte = 0xA5;
constexpr uint8_t kGuardByte = 0x5A;
constexpr uint32_t kGuard = 16;
constexpr size_t kQuarantine = 1024;
constexpr uint32_t kMaxBlock = 64u << 20; // more than the receiver's whole heap

struct Heap {
    std::unordered_map<const void *, uint32_t> live; // block -> size
    std::deque<void *> quarantine;
    sim::MemStats stats;
    uint32_t overruns = 0;
    uint32_t attempts = 0;  // allocations asked for since reset
    uint32_t fail_at = 0;   // attempt number that fails; 0: not armed
    uint32_t fail_from = 0; // first attempt of those that all fail; 0: not armed
    uint32_t fail_also = 0; // a second attempt that fails (mem_fail_also); 0: not armed
    ~Heap();                // gives every block back to the PC's heap at exit
};

Heap &heap()
{
    static Heap h;
    return h;
}

bool guard_intact(const uint8_t *block, uint32_t size)
{
    for (uint32_t k = 0; k < kGuard; k++)
        if (block[size + k] != kGuardByte)
            return false;
    return true;
}

void quarantine(Heap &h, void *block)
{
    h.quarantine.push_back(block);
    if (h.quarantine.size() > kQuarantine) {
        std::free(h.quarantine.front());
        h.quarantine.pop_front();
    }
}

bool refused(Heap &h)
{
    h.attempts++;
    bool at = (h.fail_at && h.attempts == h.fail_at) || (h.fail_also && h.attempts == h.fail_also);
    bool from = h.fail_from && h.attempts >= h.fail_from;
    return at || from;
}

void give_back(Heap &h)
{
    for (auto &block : h.live)
        std::free(const_cast<void *>(block.first));
    h.live.clear();
    for (void *block : h.quarantine)
        std::free(block);
    h.quarantine.clear();
}

Heap::~Heap()
{
    give_back(*this);
}

} // namespace

void memory_reset()
{
    Heap &h = heap();
    give_back(h);
    h.stats = sim::MemStats{};
    h.overruns = 0;
    h.attempts = 0;
    h.fail_at = h.fail_from = h.fail_also = 0;
}

void *sim_TAP_MemAlloc(uint32_t size)
{
    Call{OP_TAP_MemAlloc}.u(size);
    Heap &h = heap();
    uint8_t *block = nullptr;
    if (!refused(h) && size <= kMaxBlock)
        block = static_cast<uint8_t *>(std::malloc(size_t(size) + kGuard));
    if (!block) {
        h.stats.failed++;
        return nullptr;
    }
    std::memset(block, kFreshByte, size);
    std::memset(block + size, kGuardByte, kGuard);
    h.live[block] = size;
    sim::MemStats &s = h.stats;
    s.allocs++;
    s.blocks++;
    s.bytes += size;
    if (s.blocks > s.peak_blocks)
        s.peak_blocks = s.blocks;
    if (s.bytes > s.peak_bytes)
        s.peak_bytes = s.bytes;
    return block;
}

int32_t sim_TAP_MemFree(const void *block)
{
    Call{OP_TAP_MemFree}.p(block);
    if (!block)
        return 0; // like free(NULL): nothing to give back, and no fault
    Heap &h = heap();
    auto it = h.live.find(block);
    if (it == h.live.end()) {
        h.stats.bad_frees++;
        return 0;
    }
    uint32_t size = it->second;
    uint8_t *bytes = static_cast<uint8_t *>(const_cast<void *>(block));
    if (!guard_intact(bytes, size))
        h.overruns++;
    h.live.erase(it);
    h.stats.frees++;
    h.stats.blocks--;
    h.stats.bytes -= size;
    quarantine(h, bytes);
    return 1;
}

void sim_TAP_MemSet(void *block, uint8_t value, uint32_t count)
{
    Call{OP_TAP_MemSet}.p(block).u(value).u(count);
    if (block)
        std::memset(block, value, count);
}

void sim_TAP_MemCpy(void *dst, const void *src, uint32_t count)
{
    Call{OP_TAP_MemCpy}.p(dst).p(src).u(count);
    if (dst && src)
        std::memmove(dst, src, count);
}

} // namespace host

namespace sim
{

MemStats mem_stats()
{
    return host::heap().stats;
}

void mem_fail_nth(uint32_t n)
{
    host::Heap &h = host::heap();
    h.fail_at = n ? h.attempts + n : 0;
}

void mem_fail_from(uint32_t n)
{
    host::Heap &h = host::heap();
    h.fail_from = n ? h.attempts + n : 0;
}

void mem_fail_also(uint32_t n)
{
    host::Heap &h = host::heap();
    h.fail_also = n ? h.attempts + n : 0;
}

void mem_fail_off()
{
    host::Heap &h = host::heap();
    h.fail_at = h.fail_from = h.fail_also = 0;
}

uint32_t mem_overruns()
{
    return host::heap().overruns;
}

} // namespace sim
