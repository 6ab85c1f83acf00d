// Control of the replacement host: the simulated receiver behind libtap.so.
//
// Tests and the runner set the receiver up and observe the module only
// through this interface; the module itself sees nothing but tap.h.
// Everything here runs on the one application thread, like the module.
#ifndef TAPAPI_HOST_SIM_H
#define TAPAPI_HOST_SIM_H

#include <cstdint>
#include <string>
#include <vector>

#include "tap.h"

namespace sim
{

// The whole receiver back to its power-on state: no blocks allocated, tick
// 0, state 0/0x1f, no regions, empty host plane, nothing played, current
// directory "/ProgramFiles", call log empty, no fault armed. The disk
// folder is kept (see disk_root).
void reset();

// ---- the kind of receiver -------------------------------------------------
// Whether the host offers the two operations this project added to the
// interface's list, TAP_Hdd_Rename and TAP_Hdd_GetCurrentDir. A missing one's
// variable is null, as the module finds a weak import that the receiver's
// library lacks. reset() offers both unless the environment variable
// KESMOR_HOST_LACKS names them ("rename", "current_dir", or both with a
// comma): a whole test binary then runs on that kind of receiver.
void offer_added_ops(bool rename, bool current_dir);
bool offers_rename();
bool offers_current_dir();
// This library was built without the added operations (it exports no
// symbol of theirs, and offer_added_ops offers neither).
bool listed_only();

// ---- memory -------------------------------------------------------------
struct MemStats {
    uint32_t blocks;      // blocks in use
    uint32_t bytes;       // bytes in use
    uint32_t peak_blocks; // most blocks in use at once since reset
    uint32_t peak_bytes;
    uint32_t allocs;    // successful allocations since reset
    uint32_t frees;     // successful frees since reset
    uint32_t bad_frees; // frees of a block not in use (double or foreign)
    uint32_t failed;    // allocations refused by an armed fault
};
MemStats mem_stats();
// Fail the n-th allocation counted from now (1 = the next one).
void mem_fail_nth(uint32_t n);
// Fail every allocation from the n-th counted from now on.
void mem_fail_from(uint32_t n);
// A second failing allocation beside the one of mem_fail_nth (n from now).
void mem_fail_also(uint32_t n);
void mem_fail_off();

// ---- time and host state ------------------------------------------------
uint32_t tick();
// Moves virtual time; playback advances and recordings grow with it.
void advance(uint32_t ticks);
// Called at every TAP_Delay, before its time passes, with what was drawn
// (a message box, say) on the screen; a host that shows the screen in real
// time waits there. Kept over reset(); nullptr for none.
using DelayHook = void (*)(void *context, uint32_t ticks);
void on_delay(DelayHook hook, void *context);
// Sets the tick counter without moving playback (e.g. near the 2^32 wrap).
void set_tick(uint32_t t);
void set_state(uint32_t state, uint32_t sub_state);
bool exited(); // TAP_Exit has been called since reset
// The simulated "/proc/uptime" as the module reads it: its whole text, or
// missing. Default after reset: missing.
void set_uptime_text(const std::string &text);
void set_uptime_missing();

// ---- OSD ----------------------------------------------------------------
constexpr int kScreenW = 720;
constexpr int kScreenH = 576;
struct Region {
    uint16_t handle;
    int x, y, w, h;
};
struct Text { // one TAP_Osd_PutS as the host received it
    uint16_t region;
    int x, y, right;
    std::string text;
    uint32_t fg, bg;
    uint8_t align;
};
std::vector<Region> regions();                       // the module's live regions, oldest first
std::vector<Text> texts(uint16_t region);            // texts drawn in a live region, in order
std::vector<Text> texts_since_sync(uint16_t region); // drawn since the last sync
uint32_t sync_count();
bool sys_osd_element1_on(); // TAP_SysOsdControl(1, ...) state, on at reset
uint32_t region_pixel(uint16_t region, int x, int y); // ARGB, 0 outside
// The screen as the viewer sees it at the last sync: the stand-in video
// picture (or a played file's frame at the current playback position, see
// play_file), the host's plane 0 over it, the module's regions on top.
uint32_t screen_pixel(int x, int y);
// The same screen whole: kScreenW x kScreenH ARGB pixels in rows, valid
// until the next call into the host.
const uint32_t *screen_pixels();
bool save_png(const std::string &path); // the screen at the last sync
// The video picture for the current position drawn from nothing, keeping
// nothing: what the screen's picture must equal to the pixel.
void draw_picture_afresh(uint32_t *argb720x576);
// The host's own displays (plane 0): never holds the module's regions.
void plane0_fill(int x, int y, int w, int h, uint32_t argb);
void plane0_clear();
void plane0_set_present(bool present); // false: base information reports 0
// The n-th TAP_Osd_Create counted from now (1 = the next) gives no region,
// as a receiver out of regions would; reset() disarms it.
void osd_create_fail_nth(uint32_t n);

// ---- playback -----------------------------------------------------------
// A finished recording of minutes:seconds with total_blocks blocks, played
// from block current. It advances total_blocks / duration blocks per second
// of virtual time and stops at its last block.
void play_recording(uint16_t minutes, uint8_t seconds, uint32_t total_blocks, uint32_t current);
// A recording in progress on slot 0..4 (play mode 4, or 3 for slot 4) with
// identifier id, recorded_seconds so far and blocks_per_second; it grows by
// one second per 100 ticks while it is played from block current.
void play_in_progress(uint8_t slot, uint16_t id, uint32_t recorded_seconds,
                      uint32_t blocks_per_second, uint32_t current);
void play_nothing();
// What is played, in whole seconds of the item: the playback position and
// the length reached so far (for a recording in progress, what has been
// recorded). playing is false when nothing is played or there is no
// position.
struct PlayTime {
    bool playing;
    uint32_t position, length;
};
PlayTime play_time();
// The stand-in programme that the picture shows: every half hour of an
// item holds two advertisement breaks, from 10:00 up to 13:20 and from
// 19:00 up to 22:00.
struct Break {
    uint32_t start, end; // seconds, end excluded
};
std::vector<Break> advert_breaks(uint32_t length_seconds); // those that begin before the end
bool in_advert(uint32_t position_seconds);
// What a slot records, independent of what is played (slot 0..4).
void set_slot(uint8_t slot, uint16_t id, uint32_t recorded_seconds, uint32_t blocks_per_second);
void clear_slot(uint8_t slot);
void set_paused(bool paused); // a paused playback does not advance
// Direct access to the record the host reports, for extreme or odd values;
// changes hold until the next play_* call (the model keeps them otherwise).
TYPE_PlayInfo &play_info();
uint32_t current_block();
uint32_t change_count(); // TAP_Hdd_ChangePlaybackPos calls since reset
int32_t normal_depth();  // TAP_ExitNormal minus TAP_EnterNormal calls

// ---- video files ----------------------------------------------------------
// A video file as the item played, decoded under the OSD (PC builds that
// found FFmpeg's libraries; elsewhere play_file refuses with a message and
// the stand-in picture stays). The item's length is the container's, in
// whole minutes and seconds; its total blocks are the file's size in
// blocks of block_bytes (a whole block, rounded down). Block b shows the
// file at b / total of its exact length; a recording in progress shows
// block b at b / blocks-per-second seconds.
// One transport stream packet: small enough that even a file of a low bit
// rate has many blocks per second, so that the module's whole blocks per
// second (rounded down) keep its jumps within a fraction of a percent; an
// hour at 10 Mbit/s is about 24 million blocks, far from 2^32.
constexpr uint32_t kFileBlockBytes = 188;
struct FilePlay {
    uint32_t start_ms = 0;    // played from this point of the file
    bool in_progress = false; // a recording in progress on slot, with id:
    uint8_t slot = 0;         //   recorded_seconds at first, one second more
    uint16_t id = 1;          //   per 100 ticks, up to the file's length
    uint32_t recorded_seconds = 1;
    uint32_t block_bytes = kFileBlockBytes;
};
// Plays the file as play_recording or play_in_progress would play an item
// of its length and blocks. False with a message in *error when it cannot
// be played; what is played then stays as it was.
bool play_file(const std::string &path, const FilePlay &how, std::string *error);
bool video_available(); // this build decodes video files
// Reads of packets one picture may make, seeks and failed reads included:
// a damaged stream costs the host's thread no more than this per look at
// the screen, and the picture keeps the best frame found so far (the next
// look goes on from there).
constexpr uint32_t kVideoPacketBudget = 1500;
struct VideoStats {
    uint64_t length_ms;    // the file's exact length
    uint32_t seeks;        // seeks since the file was opened
    uint32_t frames;       // frames decoded
    uint32_t pictures;     // frames scaled into a picture
    uint32_t packets;      // packets demuxed
    uint32_t last_packets; // of them for the last picture asked for
    uint32_t fed;          // packets handed to the decoder
    uint64_t bytes_read;   // from the file
    uint64_t cached_bytes; // held in kept pictures
};
VideoStats video_stats(); // zero when no file is played
// Why the file played is no longer shown (it changed since it was opened),
// or "".
std::string video_problem();

// ---- disk ---------------------------------------------------------------
// The PC folder that is the receiver's disk root. Created if missing; it
// holds "/ProgramFiles" (made by reset when missing). Default: a fresh
// private folder under the system's temporary directory.
void set_disk_root(const std::string &pc_folder);
std::string disk_root();
bool set_cwd(const std::string &receiver_path); // e.g. "/ProgramFiles"
std::string cwd();
// Receiver paths from the disk root, e.g. "/ProgramFiles/Settings/kesmor.ini".
bool write_file(const std::string &receiver_path, const std::string &content);
bool read_file(const std::string &receiver_path, std::string *content);
bool exists(const std::string &receiver_path);
bool remove_tree(const std::string &receiver_path);
// The kinds of disk operation that can be made to fail. A failing
// TAP_Hdd_Flen (Length) answers 0, as the interface has no other way to
// report a failure; LengthShort and LengthLong make it answer a length the
// file contradicts, one byte less (0 for an empty file) or one byte more
// than it holds. The three count the same calls of TAP_Hdd_Flen, each on
// its own; when two of them hit one call, the 0 wins, then the short one.
// A failing TAP_Hdd_GetCurrentDir (CurrentDir) writes "" and answers 0.
enum class DiskOp {
    Open,
    Read,
    Write,
    Create,
    Delete,
    Rename,
    Exist,
    ChangeDir,
    Close,
    Length,
    LengthShort,
    LengthLong,
    CurrentDir,
};
constexpr int kDiskOpKinds = int(DiskOp::CurrentDir) + 1;
// Fail the n-th operation of that kind counted from now (1 = the next).
void disk_fail_nth(DiskOp op, uint32_t n);
// A second failing operation of that kind beside the one of disk_fail_nth.
void disk_fail_also(DiskOp op, uint32_t n);
// After n more disk operations of any kind the receiver "loses power": every
// later disk operation fails and changes nothing.
void disk_halt_after(uint32_t n);
void disk_fail_off();
uint32_t disk_op_count(); // disk operations since reset, of every kind

// ---- call log -----------------------------------------------------------
// Every host operation in order, as "TAP_Name(arg, arg, ...)": integers in
// decimal except colours and flags (0x...), texts quoted, pointers as "p"
// (or "0" when null).
const std::vector<std::string> &calls();
void calls_clear();
uint32_t count(const std::string &op_name); // calls of that op in the log
// Each TAP_* operation counted since reset, as name -> count, for benchmarks.
std::vector<std::pair<std::string, uint32_t>> call_counts();

// ---- more control ---------------------------------------------------------
// The call log in detail: TAP_SPrint is logged with its buffer and format
// and the text it wrote, as TAP_SPrint(p, "%ld") = "-90". count() with a
// whole entry, such as "TAP_Hdd_GetRecInfo(2, p)", counts the log's entries
// equal to it; with a bare name it counts that operation's calls since the
// last calls_clear, whether or not logging is on.
//
// Logging off: operations are still counted (count by name, call_counts),
// but no entry is formatted or kept; each region then keeps only the texts
// of its last two syncs. reset() switches logging back on.
void set_logging(bool on);
// Lets go of every kept text that a later one of its region painted over
// (same x, y and right limit: the later text filled that whole field), so
// that a region redrawn for ever keeps one text a field. Order is kept.
void texts_compact();
// Rendering off: drawing calls are logged and their texts kept, but no
// pixel changes and a sync takes no copy of the regions, so the screen
// keeps what it showed at the last sync with rendering on (for long runs
// that never look at the screen). On after reset.
void set_rendering(bool on);
// The font file for OSD texts (DejaVu Sans Condensed at 13 pixels by
// default, set back by reset). When it cannot be loaded the host says so
// on stderr and draws no text.
void set_font(const std::string &path);
// The width in pixels of a text as the host draws it with its OSD font.
int text_width(const std::string &text);
// Frees of blocks whose bytes just past the end had been written over.
// (Fresh blocks hold a non-zero pattern; a block above 64 MiB, more than
// the receiver has, is refused and counted in MemStats::failed.)
uint32_t mem_overruns();
// The playback model and the record: the record play_info() gives is what
// TAP_Hdd_GetPlayInfo reports. Virtual time moves its currentBlock on from
// whatever it holds (not past totalBlock, not at all from 0xFFFFFFFF) and,
// for a recording in progress, writes the slot's growing total into
// totalBlock. Every slot with a recorded duration above 0 grows by one
// second per 100 ticks, whether or not it is played.
// The disk in detail: ".." at the root stays at the root; a path that
// passes through a symbolic link fails like a missing file (the receiver's
// disk has none, and a link could lead out of the folder). An open file is
// held in the host's memory and written back by a successful TAP_Hdd_Fclose
// only: a failed close, or one after disk_halt_after's power loss, loses
// what was written through the handle. TAP_Hdd_Flen and
// TAP_Hdd_GetCurrentDir count as disk operations too. A file that the
// host's process may read but not write is opened for reading only: its
// reads work, and every write through its handle fails.

} // namespace sim

#endif
