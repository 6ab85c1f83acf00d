// Inside the replacement host: what its areas share.
//
// Every host operation of tap_ops.h is implemented by a function of the
// same name with the prefix sim_ (host::sim_TAP_MemAlloc, ...); ops.cpp
// points the exported variables at them. Each area keeps its own state and
// offers a reset that sim::reset calls.
#ifndef TAPAPI_HOST_HOST_H
#define TAPAPI_HOST_HOST_H

#include <cstdint>
#include <string>

#include "tap.h"

namespace host
{

#define TAP_OP(result, name, params) result sim_##name params;
#include "tap_ops.h"
#undef TAP_OP

// The operations, numbered in list order.
enum Op : uint32_t {
#define TAP_OP(result, name, params) OP_##name,
#include "tap_ops.h"
#undef TAP_OP
    OP_COUNT
};
void ops_reset(); // the added operations offered or not (sim::reset)
bool logging();   // the call log formats and keeps its entries

// One entry of the call log, written as "TAP_Name(arg, arg, ...)". The
// constructor counts the call; the arguments are formatted only while
// logging is on, and the entry is stored when the object goes.
class Call
{
  public:
    explicit Call(Op op);
    ~Call();
    Call(const Call &) = delete;
    Call &operator=(const Call &) = delete;
    Call &u(uint32_t v);            // decimal
    Call &i(int32_t v);             // signed decimal
    Call &x(uint32_t v);            // colours and flags: 0x...
    Call &s(const char *text);      // quoted; "0" when null
    Call &p(const void *ptr);       // "p", or "0" when null
    Call &result(const char *text); // appended after the call: = "text"

  private:
    std::string &line();
    void arg(const char *text);
    size_t index_; // of the entry in the log
    bool active_;  // logging was on, and the entry is still open
    bool first_;
};

// Resets of the areas, in the order sim::reset runs them.
void log_reset();
void memory_reset();
void clock_reset();
void uptime_reset();
void osd_reset();
void font_reset();
void playback_reset();
void disk_reset();
void video_reset(); // video/play.cpp: closes the played file

// Playback follows virtual time; the clock calls this for every advance.
void playback_advance(uint32_t ticks);
// Changes with every play_* call and reset: who set up what is played can
// tell whether it still is.
uint32_t playback_generation();
// What is played advances blocks per ticks from now (a finished recording
// whose exact length is not whole seconds).
void playback_set_rate(uint64_t blocks, uint64_t ticks);
// The slot stops growing once it has recorded that many seconds (0: never).
void playback_limit_slot(uint8_t slot, uint32_t seconds);

// Rendering of text into a region's pixels (font.cpp). Returns the width
// in pixels of the text; draws only when pixels is not null.
struct Canvas {
    uint32_t *pixels; // rows of w pixels
    int w, h;
};
bool font_ready();
int font_text_width(const char *text);
// Draws text with its left edge at x and its top at y, blending fg over
// what is there, never at or beyond column limit.
void font_draw(const Canvas &c, int x, int y, int limit, const char *text, uint32_t fg);
constexpr int kTextRowHeight = 19; // height of the box behind one text line

// The video picture under the OSD for the current playback position,
// written opaque into all 720 x 576 pixels (picture.cpp).
void draw_picture(uint32_t *argb720x576);

} // namespace host

#endif
