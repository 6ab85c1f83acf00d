#include "guide_story.h"

#include "keys.h"
#include "main.h"
#include "sim.h"

const GuideShot kGuideShots[] = {
    {"01-advert", 0},        {"02-right", KEY_RIGHT},       {"03-right", KEY_RIGHT},
    {"04-left", KEY_LEFT},   {"05-left", KEY_LEFT},         {"06-left", KEY_LEFT},
    {"07-right", KEY_RIGHT}, {"08-settings", KEY_SETTINGS},
};
const size_t kGuideShotCount = sizeof kGuideShots / sizeof kGuideShots[0];

void guide_story_begin()
{
    sim::reset();
    sim::set_uptime_missing(); // no start message
    TAP_Main();
    sim::play_recording(60, 0, 360000, 60500); // 100 blocks a second, at 10:05
    sim::set_paused(true);
}

void guide_story_step(const GuideShot &shot)
{
    const uint32_t key_event = 0x0100;
    if (shot.key)
        TAP_EventHandler(key_event, shot.key, 0);
}
