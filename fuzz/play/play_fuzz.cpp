// Fuzz target over the host's play and recording information: any play
// mode, identifiers, durations, current and total blocks and recording
// slots, changed between keys, with jumps, undo, the window and time passing
// (the tick counter anywhere, also across its wrap). Built with UBSan: no
// value may overflow a signed number, divide by zero or shift out of range
// in the module. After every move of a search the block reached agrees with
// the place the search reports, within the second that the place stack
// asks beyond it and the second that the clamp truncates, and stays inside
// the item as it was when the search began.
//
// Input: the record (play mode, a flags byte, identifier, minutes, seconds,
// current block, total blocks), five recording slots (identifier, seconds,
// blocks per second), the jump sizes, then events of two bytes each.
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>

#include "app.h"
#include "config.h"
#include "fuzz_support.h"
#include "main.h"
#include "sim.h"

namespace
{

const uint32_t kKeys[] = {app::kKeyRight, app::kKeyLeft, app::kKeyUp,
                          app::kKeyDown,  app::kKeyUndo, app::kKeyWindow};

CONFIG defaults[14];

// The block of the module's last move, as it asked the host for it (the
// host itself stops at the end of what it has, which may have shrunk).
uint32_t asked_block;
int32_t (*host_change_pos)(uint32_t);
int32_t change_pos(uint32_t block)
{
    asked_block = block;
    return host_change_pos(block);
}

[[noreturn]] void fail(const char *what, const std::string &detail)
{
    fuzz::fail("play", what, detail);
}

bool start_up()
{
    fuzz::use_disk("play");
    memcpy(defaults, config, sizeof defaults);
    host_change_pos = TAP_Hdd_ChangePlaybackPos;
    TAP_Hdd_ChangePlaybackPos = change_pos;
    return true;
}

// What the item allows, from the host's records as a capture sees them:
// the blocks per second, the base block and the last reachable block.
struct Item {
    bool valid = false;
    int64_t bps = 0, base = 0, last = 0;
};

uint32_t recorded(uint8_t slot, uint16_t id, bool *match)
{
    TYPE_RecInfo rec;
    memset(&rec, 0, sizeof rec);
    TAP_Hdd_GetRecInfo(slot, &rec);
    *match = rec.svcId == id;
    return rec.duration;
}

Item item_now()
{
    Item item;
    const TYPE_PlayInfo info = sim::play_info();
    uint32_t duration = 0, margin = 5;
    bool match = false;
    if (info.playMode == 4) {
        for (uint8_t slot = 0; slot < 4 && !match; slot++)
            duration = recorded(slot, info.svcId, &match);
        margin = 1;
    } else if (info.playMode == 3) {
        duration = recorded(4, info.svcId, &match);
        margin = 1;
    } else {
        duration = info.durationMin * 60u + info.durationSec;
        match = true;
    }
    if (!match || duration == 0)
        return item;
    item.bps = info.totalBlock / duration;
    int64_t margin_blocks = item.bps * margin;
    item.last = margin_blocks < info.totalBlock ? info.totalBlock - margin_blocks : 0;
    item.base = info.currentBlock == 0xFFFFFFFFu ? 0 : info.currentBlock;
    if (item.base > item.last)
        item.base = item.last;
    item.valid = item.bps > 0 && item.bps <= INT32_MAX;
    return item;
}

void set_up(fuzz::Bytes &in)
{
    uint8_t mode = static_cast<uint8_t>(in.take(1));
    uint8_t flags = static_cast<uint8_t>(in.take(1));
    uint16_t id = static_cast<uint16_t>(in.take(2));
    uint16_t minutes = static_cast<uint16_t>(in.take(2));
    uint8_t seconds = static_cast<uint8_t>(in.take(1));
    uint32_t current = in.take(4), total = in.take(4);
    if (mode == 3 || mode == 4)
        sim::play_in_progress(mode == 3 ? 4 : 0, id, 1, 1, current);
    else
        sim::play_recording(1, 0, 6000, current);
    for (uint8_t slot = 0; slot < 5; slot++) {
        uint16_t slot_id = static_cast<uint16_t>(in.take(2));
        uint32_t slot_seconds = in.take(4);
        sim::set_slot(slot, flags & 0x80 ? id : slot_id, slot_seconds, in.take(1));
    }
    TYPE_PlayInfo &pi = sim::play_info();
    pi.playMode = mode;
    pi.trickMode = flags & 1 ? static_cast<uint8_t>(flags) : 0;
    pi.subMode = flags & 2 ? static_cast<uint8_t>(flags) : 0;
    pi.svcId = id;
    pi.durationMin = minutes;
    pi.durationSec = seconds;
    pi.currentBlock = current;
    pi.totalBlock = total;
    for (int entry : {CFG_DEFAULT_JUMP, CFG_KEY_UP, CFG_KEY_DOWN}) {
        const CONFIG &e = config[entry];
        config[entry].value =
            e.min + static_cast<int32_t>(in.take(2) % static_cast<uint32_t>(e.max - e.min + 1));
    }
    sim::set_tick(in.take(4));
}

// A change of the record between keys: current block, total, mode, the
// byte at offset 1, or a slot's seconds.
void poke(uint32_t field, fuzz::Bytes &in)
{
    TYPE_PlayInfo &pi = sim::play_info();
    uint32_t v = in.take(4);
    switch (field % 5) {
    case 0:
        pi.currentBlock = v;
        break;
    case 1:
        pi.totalBlock = v;
        break;
    case 2:
        pi.playMode = static_cast<uint8_t>(v);
        break;
    case 3:
        pi.trickMode = static_cast<uint8_t>(v);
        break;
    default:
        sim::set_slot(static_cast<uint8_t>(v % 5), pi.svcId, v >> 3, 1 + (v & 7));
        break;
    }
}

void check_move(const Item &item, uint32_t moves_before)
{
    if (sim::change_count() == moves_before || !place)
        return;
    if (!item.valid)
        fail("the playback moved on an item without geometry", "");
    int64_t block = asked_block;
    int64_t expected = item.base + item.bps * place->offset;
    std::string detail = "block " + std::to_string(block) + ", place " +
                         std::to_string(place->offset) + " s, base " + std::to_string(item.base) +
                         ", " + std::to_string(item.bps) + " blocks per second";
    if (block > item.last)
        fail("a move went beyond the item's last block", detail);
    if (block - expected > 2 * item.bps || expected - block > 2 * item.bps)
        fail("the block reached and the place shown disagree", detail);
}

void check_rest()
{
    size_t held = 0;
    for (const PLACE *p = place; p; p = p->below)
        held++;
    if (sim::mem_stats().blocks != held + sim::regions().size())
        fail("the heap holds more than the stack and the window", "");
    if (sim::normal_depth() != 0)
        fail("TAP_ExitNormal and TAP_EnterNormal do not pair", "");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static bool ready = start_up();
    (void)ready;
    sim::reset();
    sim::set_logging(false);
    sim::set_rendering(false);
    memcpy(config, defaults, sizeof config);
    fuzz::Bytes in(data, size);
    set_up(in);
    Item item;
    while (in.more()) {
        uint32_t op = in.take(1), arg = in.take(1);
        bool searching = place != nullptr;
        Item before = item_now();
        uint32_t moves = sim::change_count();
        if (op % 8 < 6) {
            TAP_EventHandler(EVT_KEY, kKeys[op % 8], 0);
        } else if (op % 8 == 6) {
            sim::advance(arg * 37u);
            TAP_EventHandler(EVT_IDLE, 0, 0);
        } else {
            poke(arg, in);
        }
        if (!searching && place)
            item = before; // this key began a search: its geometry is the item now
        check_move(item, moves);
        check_rest();
    }
    clear();
    check_rest();
    return 0;
}
