// Fuzz target over event sequences: the fuzzer's bytes become host events
// (keys of the key map and any codes, idle events with time passing, host
// commands, host state and display changes, changes of what plays, failing
// allocations and disk operations), and
// every invariant of the event storm's model is checked after each event.
// Each input starts from the module at rest with its default settings and
// no settings file, so that an input replays the same way on its own.
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>

#include "fuzz_support.h"
#include "storm_model.h"

namespace
{

CONFIG defaults[14];

bool start_up()
{
    fuzz::use_disk("events");
    memcpy(defaults, config, sizeof defaults);
    return true;
}

storm::Event decode(fuzz::Bytes &in)
{
    uint32_t k = in.byte();
    switch (k % 8) {
    case 0:
    case 1:
    case 2: { // a key of the map, or any code
        uint32_t i = in.byte();
        const size_t n = sizeof storm::kKeys / sizeof storm::kKeys[0];
        return {storm::Kind::Key, i < 0xF0 ? storm::kKeys[i % n] : in.word(), 0};
    }
    case 3: { // time passes, up to about 650 s
        uint32_t t = in.byte();
        return {storm::Kind::Idle, k & 8 ? t * t : t, 0};
    }
    case 4:
        return {storm::Kind::Command, in.byte() % 12, 0};
    case 5:
        if (k & 8)
            return {storm::Kind::State, in.byte() % 3, in.byte()};
        if (k & 16)
            return {storm::Kind::Fault, in.byte(), in.word()};
        return {storm::Kind::Plane, in.byte(), 0};
    case 6:
        return {storm::Kind::Play, in.byte(), in.word()};
    default: {
        uint32_t code = in.byte() << 8 | in.byte();
        if (code == EVT_IDLE || code == EVT_KEY || code == EVT_TAP_COMMAND)
            code |= 1;
        return {storm::Kind::Other, code, in.word()};
    }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static bool ready = start_up();
    (void)ready;
    sim::remove_tree("/ProgramFiles");
    sim::reset();
    memcpy(config, defaults, sizeof config);
    storm::Model model;
    model.start();
    fuzz::Bytes in(data, size);
    for (int n = 0; in.more(); n++) {
        storm::Event e = decode(in);
        std::string err = model.apply(e);
        if (!err.empty()) {
            fprintf(stderr, "events fuzz: event %d (kind %d, 0x%x, 0x%x): %s\n", n,
                    static_cast<int>(e.kind), e.a, e.b, err.c_str());
            __builtin_trap();
        }
    }
    if (!model.finish()) {
        fprintf(stderr, "events fuzz: the module holds memory or a window at rest\n");
        __builtin_trap();
    }
    return 0;
}
