// Playback positioning: captures the geometry of the item being played and
// moves the playback to a position in seconds from the block at which the
// search began, clamped to the item. Nothing here divides by a zero value:
// a capture refuses a zero duration, a move refuses a bps of 0.
//
// Block numbers are unsigned 32-bit values and are never read as signed:
// a move's products are 64-bit, so that items of up to 2^32 - 1 blocks move
// as smaller ones do and no play or recording information can overflow it.
#include "jump.h"

#include "tap.h"

static TYPE_PlayInfo info; // the play information of the last capture
static int32_t bps;        // blocks per second; 0: no geometry
static uint32_t baseblock; // position 0 seconds
static uint32_t lastblock; // highest block a move may reach
static int32_t tuner;      // recording slot, while is_play is 0
static uint8_t is_play;    // 1 finished recording, 0 recording in progress

enum { PLAY_NONE = 0, PLAY_REC_SLOT4 = 3, PLAY_REC = 4, REC_SLOTS = 4 };

// The farthest a move goes from the base block, in seconds (about 63
// years). Positions, and a position plus one jump of at most 59940 seconds
// and the one second beyond it, then stay well inside 32 bits for the
// place stack; only an item played at one block per second for longer
// than that can be cut short by it.
static const uint32_t kMaxSeconds = 2000000000;

// Bytes 1 and 3 of the record must be 0 to capture.
static bool capturable(const TYPE_PlayInfo &pi)
{
    return pi.trickMode == 0 && pi.subMode == 0;
}

static bool read_slot(int32_t slot, TYPE_RecInfo *rec)
{
    TAP_Hdd_GetRecInfo(static_cast<uint8_t>(slot), rec);
    return rec->svcId == info.svcId;
}

// The duration in seconds of what `info` describes, and the end margin;
// 0 seconds when no matching recording slot exists.
static uint32_t capture_duration(uint32_t *margin)
{
    TYPE_RecInfo rec;
    if (info.playMode == PLAY_REC || info.playMode == PLAY_REC_SLOT4) {
        // A recording: the slot that records the service (any of the four
        // tuners' slots), or the fifth slot.
        is_play = 0;
        *margin = END_MARGIN_RECORDING;
        int32_t last = info.playMode == PLAY_REC ? REC_SLOTS - 1 : REC_SLOTS;
        for (tuner = last == REC_SLOTS ? REC_SLOTS : 0; tuner <= last; tuner++)
            if (read_slot(tuner, &rec))
                return rec.duration;
        return 0;
    }
    is_play = 1;
    *margin = END_MARGIN_PLAYBACK;
    return static_cast<uint32_t>(info.durationMin) * 60u + info.durationSec;
}

void jump_clear()
{
    bps = 0;
}

int jump_base()
{
    jump_clear();
    TAP_Hdd_GetPlayInfo(&info);
    if (info.playMode == PLAY_NONE || !capturable(info))
        return 0;
    uint32_t margin = 0;
    uint32_t duration = capture_duration(&margin);
    if (duration == 0)
        return 0;
    baseblock = info.currentBlock;
    uint32_t per_second = info.totalBlock / duration;
    // Kept signed: a rate above 2^31 - 1 reads as negative and, like 0,
    // makes every move refuse at its first step.
    bps = static_cast<int32_t>(per_second);
    // In 64 bits: the margin of a fast item must not wrap to a few blocks.
    uint64_t margin_blocks = static_cast<uint64_t>(margin) * per_second;
    lastblock = margin_blocks < info.totalBlock
                    ? info.totalBlock - static_cast<uint32_t>(margin_blocks)
                    : 0;
    if (baseblock == 0xFFFFFFFFu)
        baseblock = 0;
    else if (lastblock < baseblock)
        baseblock = lastblock;
    return 1;
}

// Still the item of the capture: the same blocks, or the same slot recording.
static bool same_item(const TYPE_PlayInfo &now)
{
    if (is_play)
        return now.totalBlock == info.totalBlock;
    TYPE_RecInfo rec;
    return read_slot(tuner, &rec) && rec.duration != 0;
}

// The block seconds from the base block, clamped to the item and to
// kMaxSeconds either side of the base; on a clamp *seconds becomes the
// seconds of the block reached, the overshoot's whole seconds cut as a
// signed division truncates toward zero. All in 32 bits: kMaxSeconds of
// blocks saturates at 2^32 - 1, beyond every block number, and a move fits
// its room exactly when its seconds are at most the room's whole seconds,
// so no product can wrap and the receiver needs no 64-bit routine.
static uint32_t reach(int *seconds)
{
    const uint32_t per = static_cast<uint32_t>(bps);
    const uint32_t farthest = per > 0xFFFFFFFFu / kMaxSeconds ? 0xFFFFFFFFu : per * kMaxSeconds;
    const bool backward = *seconds < 0;
    uint32_t room = backward ? baseblock : lastblock - baseblock;
    if (farthest < room)
        room = farthest;
    const uint32_t magnitude =
        backward ? 0u - static_cast<uint32_t>(*seconds) : static_cast<uint32_t>(*seconds);
    uint32_t moved = room;
    if (magnitude <= room / per) {
        moved = per * magnitude;
    } else {
        int whole = static_cast<int>(room / per + (room % per != 0));
        *seconds = backward ? -whole : whole;
    }
    return backward ? baseblock - moved : baseblock + moved;
}

int jump_set(int *seconds)
{
    if (bps <= 0)
        return 0;
    TYPE_PlayInfo now;
    TAP_Hdd_GetPlayInfo(&now);
    if (now.playMode != info.playMode || now.trickMode != 0)
        return 0;
    TAP_SysOsdControl(1, 0);
    TAP_ExitNormal();
    bool same = same_item(now);
    if (same)
        TAP_Hdd_ChangePlaybackPos(reach(seconds));
    TAP_EnterNormal();
    TAP_SysOsdControl(1, 1);
    return same;
}
