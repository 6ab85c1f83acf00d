/*
 * Feeds the module a fixed table of key presses. guide_story_begin() must run first and the shots
 * must follow in table order, since each press acts on the state the earlier ones left.
 */
#include "guide_story.h"

#include "app.h"
#include "main.h"
#include "sim.h"

const GuideShot kGuideShots[] = {
    {"01-advert", 0},
    {"02-right", app::kKeyRight},
    {"03-right", app::kKeyRight},
    {"04-left", app::kKeyLeft},
    {"05-left", app::kKeyLeft},
    {"06-left", app::kKeyLeft},
    {"07-right", app::kKeyRight},
    {"08-settings", app::kKeySettings},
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
    // The first shot has key 0, so its picture comes before any press.
    if (shot.key)
        TAP_EventHandler(key_event, shot.key, 0);
}
