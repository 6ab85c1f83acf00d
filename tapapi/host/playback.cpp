// What the receiver plays and records.
//
// The play record that TAP_Hdd_GetPlayInfo reports is the model's state
// itself: a play_* call writes it whole, and virtual time then moves its
// current block (and, for a recording in progress, its total) onwards.
// A test that pokes the record through sim::play_info() is reported
// exactly what it wrote until time passes; advancing then goes on from the
// poked current block and, for a recording in progress, writes the slot's
// total into totalBlock again.
#include <cstring>

#include "host.h"
#include "sim.h"

namespace host
{
namespace
{

constexpr uint8_t kSlots = 5;
constexpr uint8_t kModeFinished = 2;
constexpr uint16_t kFinishedId = 1;
constexpr uint32_t kNoPosition = 0xFFFFFFFFu;
constexpr uint32_t kMaxStep = 1u << 20; // ticks per step, so products fit 64 bits

struct Slot {
    uint16_t id;
    uint32_t seconds; // recorded so far; 0: records nothing
    uint32_t bps;
    uint32_t carry; // ticks beyond the whole seconds
    uint32_t limit; // the slot stops growing at this many seconds; 0: never
    uint32_t blocks() const
    {
        return seconds * bps;
    }
};

enum class Kind { Nothing, Finished, InProgress };

struct Playback {
    TYPE_PlayInfo info;
    Kind kind;
    uint8_t slot;      // the slot played while kind is InProgress
    uint64_t rate_num; // blocks per tick = rate_num / rate_den
    uint64_t rate_den;
    uint64_t carry;
    bool paused;
    uint32_t changes;
    int32_t normal_depth;
    uint32_t generation; // counts play_* calls and resets
    Slot slots[kSlots];
};

Playback g_play;

void start(Kind kind, uint64_t num, uint64_t den)
{
    std::memset(&g_play.info, 0, sizeof g_play.info);
    g_play.kind = kind;
    g_play.rate_num = num;
    g_play.rate_den = den;
    g_play.carry = 0;
    g_play.generation++;
}

void grow(Slot &s, uint32_t ticks)
{
    if (s.seconds == 0)
        return;
    uint64_t t = uint64_t(s.carry) + ticks;
    s.seconds += uint32_t(t / 100);
    s.carry = uint32_t(t % 100);
    if (s.limit != 0 && s.seconds >= s.limit) {
        s.seconds = s.limit;
        s.carry = 0;
    }
}

void follow_slot()
{
    const Slot &s = g_play.slots[g_play.slot];
    if (g_play.kind == Kind::InProgress && s.seconds > 0 && s.id == g_play.info.svcId)
        g_play.info.totalBlock = s.blocks();
}

void move_on(uint32_t ticks)
{
    TYPE_PlayInfo &info = g_play.info;
    if (g_play.kind == Kind::Nothing || g_play.paused || g_play.rate_den == 0)
        return;
    if (info.currentBlock == kNoPosition || info.currentBlock >= info.totalBlock)
        return;
    g_play.carry += uint64_t(ticks) * g_play.rate_num;
    uint64_t blocks = g_play.carry / g_play.rate_den;
    g_play.carry %= g_play.rate_den;
    uint64_t next = info.currentBlock + blocks;
    info.currentBlock = next < info.totalBlock ? uint32_t(next) : info.totalBlock;
}

} // namespace

void playback_reset()
{
    uint32_t generation = g_play.generation;
    std::memset(&g_play, 0, sizeof g_play);
    g_play.kind = Kind::Nothing;
    g_play.generation = generation + 1;
}

uint32_t playback_generation()
{
    return g_play.generation;
}

void playback_set_rate(uint64_t blocks, uint64_t ticks)
{
    if (g_play.kind == Kind::Nothing || blocks == 0 || ticks == 0)
        return;
    g_play.rate_num = blocks;
    g_play.rate_den = ticks;
    g_play.carry = 0;
}

void playback_limit_slot(uint8_t slot, uint32_t seconds)
{
    if (slot < kSlots)
        g_play.slots[slot].limit = seconds;
}

void playback_advance(uint32_t ticks)
{
    while (ticks > 0) {
        uint32_t step = ticks < kMaxStep ? ticks : kMaxStep;
        for (Slot &s : g_play.slots)
            grow(s, step);
        follow_slot();
        move_on(step);
        ticks -= step;
    }
}

int32_t sim_TAP_Hdd_GetPlayInfo(TYPE_PlayInfo *info)
{
    Call{OP_TAP_Hdd_GetPlayInfo}.p(info);
    if (!info)
        return 0;
    std::memcpy(info, &g_play.info, sizeof *info);
    return 1;
}

int32_t sim_TAP_Hdd_GetRecInfo(uint8_t slot, TYPE_RecInfo *info)
{
    Call{OP_TAP_Hdd_GetRecInfo}.u(slot).p(info);
    if (!info)
        return 0;
    std::memset(info, 0, sizeof *info);
    if (slot >= kSlots)
        return 0;
    const Slot &s = g_play.slots[slot];
    info->recType = s.seconds > 0;
    info->svcId = s.id;
    info->duration = s.seconds;
    info->totalBlock = s.blocks();
    return 1;
}

int32_t sim_TAP_Hdd_ChangePlaybackPos(uint32_t block)
{
    Call{OP_TAP_Hdd_ChangePlaybackPos}.u(block);
    g_play.changes++;
    if (g_play.kind == Kind::Nothing)
        return 0;
    TYPE_PlayInfo &info = g_play.info;
    info.currentBlock = block < info.totalBlock ? block : info.totalBlock;
    g_play.carry = 0;
    return 1;
}

void sim_TAP_ExitNormal(void)
{
    Call{OP_TAP_ExitNormal};
    g_play.normal_depth++;
}

void sim_TAP_EnterNormal(void)
{
    Call{OP_TAP_EnterNormal};
    g_play.normal_depth--;
}

} // namespace host

namespace sim
{

void play_recording(uint16_t minutes, uint8_t seconds, uint32_t total_blocks, uint32_t current)
{
    uint64_t duration = uint64_t(minutes) * 60 + seconds;
    host::start(host::Kind::Finished, total_blocks, duration * 100);
    TYPE_PlayInfo &info = host::g_play.info;
    info.playMode = host::kModeFinished;
    info.svcId = host::kFinishedId;
    info.durationMin = minutes;
    info.durationSec = seconds;
    info.currentBlock = current;
    info.totalBlock = total_blocks;
}

void play_in_progress(uint8_t slot, uint16_t id, uint32_t recorded_seconds,
                      uint32_t blocks_per_second, uint32_t current)
{
    if (slot >= host::kSlots)
        return;
    set_slot(slot, id, recorded_seconds, blocks_per_second);
    host::start(host::Kind::InProgress, blocks_per_second, 100);
    host::g_play.slot = slot;
    TYPE_PlayInfo &info = host::g_play.info;
    info.playMode = slot == 4 ? 3 : 4;
    info.svcId = id;
    info.currentBlock = current;
    info.totalBlock = host::g_play.slots[slot].blocks();
}

PlayTime play_time()
{
    const host::Playback &p = host::g_play;
    PlayTime t{false, 0, 0};
    // Blocks per second = rate_num * 100 / rate_den.
    uint64_t per_second = p.rate_den ? p.rate_num * 100 : 0;
    if (p.kind == host::Kind::Nothing || per_second == 0 || p.info.currentBlock == 0xFFFFFFFFu)
        return t;
    t.playing = true;
    t.position = uint32_t(uint64_t(p.info.currentBlock) * p.rate_den / per_second);
    t.length = uint32_t(uint64_t(p.info.totalBlock) * p.rate_den / per_second);
    return t;
}

void play_nothing()
{
    host::start(host::Kind::Nothing, 0, 0);
}

void set_slot(uint8_t slot, uint16_t id, uint32_t recorded_seconds, uint32_t blocks_per_second)
{
    if (slot < host::kSlots)
        host::g_play.slots[slot] = host::Slot{id, recorded_seconds, blocks_per_second, 0, 0};
}

void clear_slot(uint8_t slot)
{
    set_slot(slot, 0, 0, 0);
}

void set_paused(bool paused)
{
    host::g_play.paused = paused;
}

TYPE_PlayInfo &play_info()
{
    return host::g_play.info;
}

uint32_t current_block()
{
    return host::g_play.info.currentBlock;
}

uint32_t change_count()
{
    return host::g_play.changes;
}

int32_t normal_depth()
{
    return host::g_play.normal_depth;
}

} // namespace sim
