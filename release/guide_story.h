// The user guide's worked example as the module lives it: a one-hour
// recording at 100 blocks a second, watched from 10:05, where an
// advertisement break runs from 10:00 to 13:20. The search starts at 10:05
// and ends one press after it has come within five seconds of the break's
// end; then the settings menu is opened from the window. The pictures of
// the guide are taken after each step, and its captions say what they show.
#ifndef KESMOR_RELEASE_GUIDE_STORY_H
#define KESMOR_RELEASE_GUIDE_STORY_H

#include <cstddef>
#include <cstdint>

struct GuideShot {
    const char *name; // the picture's file name without ".png"
    uint32_t key;     // pressed before the picture; 0 for none
};

extern const GuideShot kGuideShots[];
extern const size_t kGuideShotCount;

// A fresh receiver with the module started (no start message) and the
// recording playing, paused so that the pictures do not depend on time.
void guide_story_begin();
// Presses the shot's key, if any.
void guide_story_step(const GuideShot &shot);

#endif
