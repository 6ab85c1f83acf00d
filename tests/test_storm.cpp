// The event storm: a long seeded random run of keys (of the key map and
// random codes), idle events with time passing, host commands, host state
// changes, host displays, changes of what plays, the settings menu, and
// now and then an allocation or a disk operation of the host that fails,
// with every invariant of the model checked after every event.
//
// KESMOR_STORM_EVENTS sets the length (default 100000 on the PC, 50000
// under emulation). The seed is fixed, so that every run repeats the same
// events; KESMOR_STORM_SEED=n runs seed n, KESMOR_STORM_SEED=random a
// fresh one. A run prints its seed; a failing one also the failing event
// and the events before it.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <deque>
#include <random>
#include <sstream>

#include "fixture.h"
#include "storm_model.h"

namespace
{

#if defined(__mips__)
constexpr uint64_t kDefaultEvents = 50000;
#else
constexpr uint64_t kDefaultEvents = 100000;
#endif

uint64_t env_number(const char *name, uint64_t fallback)
{
    const char *text = getenv(name);
    return text && *text ? strtoull(text, nullptr, 0) : fallback;
}

constexpr uint64_t kDefaultSeed = 20261222;

uint64_t storm_seed()
{
    const char *text = getenv("KESMOR_STORM_SEED");
    if (text && strcmp(text, "random") == 0)
        return std::random_device{}();
    return env_number("KESMOR_STORM_SEED", kDefaultSeed);
}

// One random event; the weights keep searches long enough to grow deep
// stacks and make the rarer events (stop, new items) come often enough.
class Generator
{
  public:
    explicit Generator(uint64_t seed) : rng_(seed) {}

    storm::Event next()
    {
        uint32_t r = pick(1000);
        uint32_t n = static_cast<uint32_t>(rng_());
        if (r < 560)
            return {storm::Kind::Key, map_key(), 0};
        if (r < 580)
            return {storm::Kind::Key, n, 0}; // any 32-bit code
        if (r < 850)
            return {storm::Kind::Idle, idle_ticks(), n};
        if (r < 880)
            return {storm::Kind::Command, command(), 0};
        if (r < 900)
            return {storm::Kind::State, pick(4) ? 0u : pick(3), pick(4) ? 0x1fu : pick(0x40)};
        if (r < 925)
            return {storm::Kind::Plane, pick(8) < 4 ? 0u : pick(5), 0};
        if (r < 990)
            return {storm::Kind::Play, play(), n};
        if (r < 995)
            return {storm::Kind::Fault, pick(2), n};
        uint32_t code = pick(0x10000);
        if (code == EVT_IDLE || code == EVT_KEY || code == EVT_TAP_COMMAND)
            code ^= 0x8000;
        return {storm::Kind::Other, code, n};
    }

  private:
    uint32_t pick(uint32_t n)
    {
        return static_cast<uint32_t>(rng_() % n);
    }

    uint32_t map_key()
    {
        // Left and Right most of all, so that binary searches run deep.
        static const uint32_t kBusy[] = {rc::LEFT,  rc::RIGHT, rc::LEFT,
                                         rc::RIGHT, rc::UP,    rc::DOWN};
        uint32_t r = pick(100);
        if (r < 45)
            return kBusy[pick(6)];
        if (r < 55)
            return rc::UNDO;
        if (r < 57)
            return storm::kKeyStop;
        return storm::kKeys[pick(sizeof storm::kKeys / sizeof storm::kKeys[0])];
    }

    uint32_t idle_ticks()
    {
        uint32_t r = pick(100);
        if (r < 85)
            return pick(20);
        if (r < 98)
            return pick(600);
        return pick(20000); // past the window's time-out, unless it was set longer
    }

    uint32_t command()
    {
        uint32_t r = pick(100);
        if (r < 5)
            return 1; // stop: the module is started again
        if (r < 50)
            return 2; // the settings menu
        return pick(10);
    }

    uint32_t play()
    {
        static const uint32_t kWeights[] = {6, 40, 20, 15, 10, 5, 4}; // per Model::play case
        uint32_t r = pick(100);
        for (uint32_t what = 0; what < 7; what++) {
            if (r < kWeights[what])
                return what;
            r -= kWeights[what];
        }
        return 1;
    }

    std::mt19937_64 rng_;
};

const char *kind_name(storm::Kind k)
{
    static const char *const kNames[] = {"key",   "idle", "command", "state",
                                         "plane", "play", "other",   "fault"};
    return kNames[static_cast<int>(k)];
}

using Storm = HostTest;

TEST_F(Storm, EveryInvariantHoldsAfterEveryEvent)
{
    uint64_t events = env_number("KESMOR_STORM_EVENTS", kDefaultEvents);
    uint64_t seed = storm_seed();
    Generator gen(seed);
    storm::Model model;
    model.start();
    std::deque<storm::Event> recent;
    uint64_t keys_in = 0, deepest = 0;
    for (uint64_t i = 0; i < events; i++) {
        storm::Event e = gen.next();
        recent.push_back(e);
        if (recent.size() > 12)
            recent.pop_front();
        if (e.kind == storm::Kind::Key && model.keys_reach_module())
            keys_in++;
        std::string err = model.apply(e);
        uint64_t depth = storm::stack_now().size();
        deepest = depth > deepest ? depth : deepest;
        if (!err.empty()) {
            std::ostringstream os;
            os << "seed " << seed << " (replay: KESMOR_STORM_SEED=" << seed << "), event " << i
               << ": " << err << "\nlast events:";
            for (const storm::Event &r : recent)
                os << "\n  " << kind_name(r.kind) << " 0x" << std::hex << r.a << " 0x" << r.b
                   << std::dec;
            FAIL() << os.str();
        }
    }
    printf("storm: %llu events, seed %llu, %llu keys reached the module, deepest stack %llu\n",
           static_cast<unsigned long long>(events), static_cast<unsigned long long>(seed),
           static_cast<unsigned long long>(keys_in), static_cast<unsigned long long>(deepest));
    // A run in which the searches never got going would prove little.
    EXPECT_GT(deepest, 3u);
    EXPECT_GT(sim::change_count(), events / 100);
}

} // namespace
