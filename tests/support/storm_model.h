// A run of host events against the module, with the invariants that must
// hold after every single event. Shared by the event storm (a seeded random
// run) and the event fuzz target (events decoded from the fuzzer's bytes).
//
// The model keeps only what the host side knows (what plays, whether keys
// reach the application, whether the settings menu was opened) plus a copy
// of the place stack as it stood after the previous event, and checks:
//  - is_up is 1 exactly while a search runs; the jump window shows only
//    then, and shows then unless the settings menu's close or an allocation
//    the host refused took it away (the next jump draws it again); the
//    settings window shows only while the menu is open;
//  - the stack changed by exactly one operation (a push, an undo, a new
//    search or its end), and the entries below the top are untouched;
//  - the heap holds the stack's entries and at most one window, nothing
//    else; the settings store holds no buffer and no saved directory;
//  - every setting lies within its range;
//  - the playback moves only on the item that the search captured, and never
//    beyond that item's last reachable block;
//  - a key that the host keeps (state gate, other display) changes nothing.
#ifndef KESMOR_TESTS_STORM_MODEL_H
#define KESMOR_TESTS_STORM_MODEL_H

#include <stdint.h>

#include <set>
#include <string>
#include <vector>

#include "config.h"
#include "main.h"
#include "remote_keys.h"
#include "sim.h"
#include "tapini.h"

namespace storm
{

enum class Kind : uint8_t {
    Key,     // a: key code
    Idle,    // a: ticks that pass first
    Command, // a: host command number
    State,   // a: state, b: sub-state
    Plane,   // a: 0 clear, 1 covering fill, 2 fill outside the test, 3 absent, 4 present
    Play,    // a: what to play (see Model::play), b: a number to derive it from
    Other,   // a: an event code that is none of the three, b: its argument
    Fault,   // a even: an allocation soon fails; a odd: a disk operation soon fails (b picks)
};

struct Event {
    Kind kind;
    uint32_t a;
    uint32_t b;
};

// The remote-control codes of the key map, with the settings menu's keys.
constexpr auto &kKeys = rc::ALL;
constexpr uint32_t kKeyStop = rc::STOP;
constexpr uint32_t kKeyClose = rc::CLOSE;
constexpr uint32_t kKeySettings = rc::SETTINGS;
constexpr uint32_t kKeyWindow = rc::WINDOW;

struct Geometry {
    int x, y, w, h;
};
constexpr Geometry kJumpWindow = {309, 330, 102, 74};
constexpr Geometry kMenuWindow = {209, 87, 302, 314};

struct Entry {
    const PLACE *at;
    int32_t next, last, offset;
    bool operator==(const Entry &o) const
    {
        return at == o.at && next == o.next && last == o.last && offset == o.offset;
    }
};

inline std::vector<Entry> stack_now()
{
    std::vector<Entry> out;
    for (const PLACE *p = place; p && out.size() < 1000000; p = p->below)
        out.push_back({p, p->next, p->last, p->offset});
    return out;
}

inline bool same(const sim::Region &r, const Geometry &g)
{
    return r.x == g.x && r.y == g.y && r.w == g.w && r.h == g.h;
}

// The place stack after one event, given the stack before it: unchanged,
// one entry more (the top changed in place over a copy of its old self),
// one entry less (undo), a new search (its fresh entry, and perhaps the
// first operation's copy of it), or nothing (the search ended). Empty text
// when the step is one of these.
inline std::string stack_step(const std::vector<Entry> &before, const std::vector<Entry> &now)
{
    if (now.empty())
        return "";
    if (now[0].next < 1 || now[0].next > 59940)
        return "the top's next is outside 1..59940";
    size_t d = now.size(), p = before.size();
    if (p == 0) {
        const Entry &bottom = now.back();
        bool fresh =
            bottom.next == config[CFG_DEFAULT_JUMP].value && bottom.last == 0 && bottom.offset == 0;
        return (d == 1 || d == 2) && fresh ? "" : "a new search is not its fresh entry";
    }
    if (d == p)
        return now == before ? "" : "the stack changed without an operation";
    if (d + 1 == p)
        return std::vector<Entry>(before.begin() + 1, before.end()) == now
                   ? ""
                   : "an undo changed more than the top";
    if (d == p + 1) {
        Entry saved = before[0];
        saved.at = now[1].at;
        bool kept = now[0].at == before[0].at && now[1] == saved &&
                    std::vector<Entry>(now.begin() + 2, now.end()) ==
                        std::vector<Entry>(before.begin() + 1, before.end());
        return kept ? "" : "an operation did not save the top below it";
    }
    return "the stack changed by more than one entry";
}

class Model
{
  public:
    // The receiver at power-on with the module started; call after sim::reset().
    void start()
    {
        sim::set_logging(false);
        sim::set_rendering(false);
        play(1, 0);
        exits_ = sim::count("TAP_Exit");
        TAP_Main();
        stack_.clear();
    }

    // Brings the module back to rest (the menu closed, no search) and tells
    // whether it then holds nothing.
    bool finish()
    {
        sim::mem_fail_off();
        sim::disk_fail_off();
        sim::set_state(STATE_Normal, SUBSTATE_Normal);
        sim::plane0_set_present(true);
        sim::plane0_clear();
        state_ok_ = present_ = true;
        plane_filled_ = plane_covered_ = false;
        if (menu_open_)
            TAP_EventHandler(EVT_KEY, kKeyClose, 0);
        menu_open_ = false;
        clear();
        stack_.clear();
        return sim::mem_stats().blocks == 0 && sim::regions().empty() && !INIBuffer;
    }

    // Performs one event and checks every invariant; the empty text when
    // they all hold, else what failed.
    std::string apply(const Event &e)
    {
        uint32_t changes = sim::change_count();
        uint32_t failed = sim::mem_stats().failed;
        std::vector<sim::Region> regions_before = sim::regions();
        bool up_before = is_up != 0;
        bool menu_before = menu_open_;
        if (stack_.empty())
            capture_ = item_now(); // what a search that starts now captures
        uint32_t answer = 0;
        std::string err;
        switch (e.kind) {
        case Kind::Key:
            answer = TAP_EventHandler(EVT_KEY, e.a, 0);
            err = after_key(e.a, answer, up_before, regions_before);
            break;
        case Kind::Idle:
            sim::advance(e.a);
            answer = TAP_EventHandler(EVT_IDLE, e.b, 0);
            if (answer != e.b)
                err = "an idle event was not answered with its own argument";
            break;
        case Kind::Command:
            TAP_EventHandler(EVT_TAP_COMMAND, e.a, 0);
            if (e.a == 2)
                menu_open_ = true;
            break;
        case Kind::State:
            sim::set_state(e.a, e.b);
            state_ok_ = e.a == STATE_Normal && e.b == SUBSTATE_Normal;
            break;
        case Kind::Plane:
            plane(e.a);
            break;
        case Kind::Play:
            play(e.a, e.b);
            break;
        case Kind::Other:
            answer = TAP_EventHandler(static_cast<uint16_t>(e.a), e.b, 0);
            if (answer != e.b)
                err = "an unknown event was not answered with its own argument";
            break;
        case Kind::Fault:
            if (e.a % 2 == 0)
                sim::mem_fail_nth(1 + e.b % 4);
            else
                sim::disk_fail_nth(static_cast<sim::DiskOp>(e.b % sim::kDiskOpKinds),
                                   1 + (e.b >> 8) % 8);
            break;
        }
        // A window that the host had no memory for is simply not shown.
        if (sim::mem_stats().failed != failed && is_up && sim::regions().empty())
            orphan_ = true;
        if (err.empty())
            err = after_exit();
        if (err.empty())
            err = check_windows(up_before, menu_before);
        if (err.empty())
            err = check_stack();
        if (err.empty())
            err = check_resources();
        if (err.empty() && sim::change_count() != changes)
            err = check_position();
        return err;
    }

    bool keys_reach_module() const
    {
        return state_ok_ && !plane_covered_;
    }

  private:
    std::string after_key(uint32_t key, uint32_t answer, bool up_before,
                          const std::vector<sim::Region> &regions_before)
    {
        if (!keys_reach_module()) {
            if (answer != key)
                return "a key was not handed back while the host keeps keys";
            if (sim::regions().size() != regions_before.size() ||
                stack_now().size() != stack_.size())
                return "a key changed something while the host keeps keys";
            return "";
        }
        if (menu_open_ && (key == kKeyClose || key == kKeySettings || key == kKeyWindow))
            menu_open_ = false;
        else if (!menu_open_ && up_before && key == kKeySettings)
            menu_open_ = true;
        if (answer != 0 && answer != key && answer != kKeyWindow)
            return "a key was answered with another code";
        return "";
    }

    // TAP_Exit: everything must be given back. The host would load the
    // module again, so the storm starts it again.
    std::string after_exit()
    {
        uint32_t exits = sim::count("TAP_Exit");
        if (exits == exits_)
            return "";
        exits_ = exits;
        if (place || is_up || !sim::regions().empty() || sim::mem_stats().blocks != 0)
            return "the module exited holding a search, a window or memory";
        TAP_Main();
        return "";
    }

    std::string check_windows(bool up_before, bool menu_before)
    {
        std::vector<sim::Region> regions = sim::regions();
        if (regions.size() > 1)
            return "more than one window";
        bool up = is_up != 0;
        if (up != (place != nullptr))
            return "is_up disagrees with the search";
        if (menu_before && !menu_open_ && up)
            orphan_ = true; // closing the menu took the jump window's region with it
        // Without a region the search runs on; the next jump or undo shows it.
        if (!up || !regions.empty())
            orphan_ = false;
        if (regions.empty())
            return up && !orphan_ ? "is_up is 1 but no window shows" : "";
        const sim::Region &r = regions[0];
        if (same(r, kJumpWindow))
            return up ? "" : "the jump window shows while is_up is 0";
        if (same(r, kMenuWindow))
            return menu_open_ ? "" : "the settings window shows while the menu is closed";
        return "a window of unknown geometry";
    }

    std::string check_stack()
    {
        std::vector<Entry> now = stack_now();
        std::string err = stack_step(stack_, now);
        stack_ = now;
        return err;
    }

    std::string check_resources()
    {
        for (int i = 0; i < 14; i++)
            if (config[i].value < config[i].min || config[i].value > config[i].max)
                return "setting out of range: " + std::string(config[i].name);
        sim::MemStats m = sim::mem_stats();
        uint32_t expected = static_cast<uint32_t>(stack_.size()) + (sim::regions().empty() ? 0 : 1);
        if (m.blocks != expected)
            return "the heap holds " + std::to_string(m.blocks) + " blocks, not " +
                   std::to_string(expected);
        if (m.bad_frees || sim::mem_overruns())
            return "a bad free or an overrun";
        if (INIBuffer || TAPDirStackDepth != -1)
            return "the settings store holds a buffer or a saved directory between events";
        if (sim::normal_depth() != 0)
            return "TAP_ExitNormal and TAP_EnterNormal do not pair";
        return "";
    }

    // What plays, as a capture of it sees it.
    struct Item {
        int kind;       // 0 nothing, 1 finished recording, 2 recording in progress
        uint32_t total; // a finished recording's blocks
        uint8_t slot;   // a recording's slot and identifier
        uint16_t id;
        uint32_t limit; // the last block that a move may reach
    };

    Item item_now() const
    {
        const TYPE_PlayInfo &pi = sim::play_info();
        Item it = {kind_, pi.totalBlock, slot_, id_, 0};
        if (kind_ == 2) {
            it.limit = pi.totalBlock >= rate_ ? pi.totalBlock - rate_ : 0;
        } else {
            uint32_t duration = pi.durationMin * 60u + pi.durationSec;
            uint32_t bps = duration ? pi.totalBlock / duration : 0;
            uint32_t margin = 5 * bps;
            it.limit = margin < pi.totalBlock ? pi.totalBlock - margin : 0;
        }
        return it;
    }

    static uint8_t play_mode(uint8_t slot)
    {
        return slot == 4 ? 3 : 4;
    }

    // A move is made only on the item of the search's capture: a finished
    // recording with the same blocks, or, for a recording in progress, while
    // the captured slot still records it and the play mode is the same. The
    // last rule lets a search go on when the host plays another slot's
    // recording meanwhile; the move then stays within the captured item's
    // geometry, which is all that can be checked.
    std::string check_position()
    {
        const Item &c = capture_;
        bool same = c.kind == 1 ? kind_ == 1 && sim::play_info().totalBlock == c.total
                                : c.kind == 2 && kind_ == 2 && slot_ids_[c.slot] == c.id &&
                                      play_mode(slot_) == play_mode(c.slot);
        if (!same)
            return "the playback moved although the item of the search is gone";
        if (sim::current_block() > c.limit)
            return "the playback went to block " + std::to_string(sim::current_block()) +
                   " beyond the last block " + std::to_string(c.limit);
        return "";
    }

    void plane(uint32_t mode)
    {
        switch (mode % 5) {
        case 0:
            sim::plane0_clear();
            plane_filled_ = false;
            break;
        case 1: // over the sampled corner of the test's rectangle
            sim::plane0_fill(0, 80, 8, 8, 0xff204060);
            plane_filled_ = true;
            break;
        case 2: // right of the test's rectangle: never sampled
            sim::plane0_fill(400, 400, 100, 100, 0xff604020);
            break;
        case 3:
            sim::plane0_set_present(false);
            present_ = false;
            break;
        case 4:
            sim::plane0_set_present(true);
            present_ = true;
            break;
        }
        plane_covered_ = plane_filled_ && present_;
    }

    // What plays; n picks the numbers. Totals stay below 2^31, and each new
    // item differs from every earlier one in its blocks or its identifier,
    // so that a move on the capture of another item is always refused.
    void play(uint32_t what, uint32_t n)
    {
        switch (what % 7) {
        case 0:
            sim::play_nothing();
            kind_ = 0;
            break;
        case 1: { // a finished recording
            uint16_t minutes = static_cast<uint16_t>(1 + n % 180);
            uint8_t seconds = static_cast<uint8_t>(n % 60);
            uint32_t duration = minutes * 60u + seconds;
            uint32_t bps = 10 + (n >> 8) % 1000;
            uint32_t total = duration * bps + n % 7;
            while (!totals_.insert(total).second)
                total++;
            sim::play_recording(minutes, seconds, total, (n >> 4) % total);
            kind_ = 1;
            last_ = {minutes, seconds, total};
            break;
        }
        case 2: { // a recording in progress
            uint8_t slot = static_cast<uint8_t>(n % 5);
            uint32_t seconds = 1 + (n >> 3) % 7200;
            rate_ = 10 + (n >> 12) % 1000;
            id_ = static_cast<uint16_t>(++items_);
            sim::play_in_progress(slot, id_, seconds, rate_, (n >> 5) % (seconds * rate_));
            kind_ = 2;
            slot_ = slot;
            slot_ids_[slot] = id_;
            break;
        }
        case 3: // the same finished recording again, from another place
            if (kind_ == 1)
                sim::play_recording(last_.minutes, last_.seconds, last_.total, n % last_.total);
            break;
        case 4:
            sim::set_paused(n & 1);
            break;
        case 5: // the slot played loses its recording, or keeps its identifier at 0 seconds
            if (kind_ == 2) {
                if (n & 1)
                    sim::clear_slot(slot_);
                else
                    sim::set_slot(slot_, id_, 0, rate_);
                slot_ids_[slot_] = 0;
            }
            break;
        case 6: // the tick counter close to its wrap
            sim::set_tick(0xFFFFFFFFu - n % 20000);
            break;
        }
    }

    struct Finished {
        uint16_t minutes;
        uint8_t seconds;
        uint32_t total;
    };

    std::vector<Entry> stack_;
    uint32_t exits_ = 0;
    bool state_ok_ = true;
    bool plane_filled_ = false;
    bool present_ = true;
    bool plane_covered_ = false;
    bool menu_open_ = false;
    bool orphan_ = false;
    int kind_ = 0; // of what plays, as in Item
    uint8_t slot_ = 0;
    uint16_t id_ = 0;
    uint16_t slot_ids_[5] = {0, 0, 0, 0, 0}; // what each slot records; 0 nothing or 0 s
    uint32_t rate_ = 0;
    uint32_t items_ = 0;
    Item capture_ = {0, 0, 0, 0, 0}; // of the running search
    Finished last_ = {0, 0, 0};
    std::set<uint32_t> totals_;
};

} // namespace storm

#endif
