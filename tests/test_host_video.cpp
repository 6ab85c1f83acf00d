// Video files played by the simulated receiver: the play model they set
// up, the frame under the OSD at every position, and damaged input.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "fixture.h"

#ifdef KESMOR_TEST_CLIPS
#include "clip.h"
#include "video/file_io.h"
#include "video/video.h"
#endif

namespace
{

using HostVideo = HostTest;

std::string write_scratch(const std::string &name, const std::string &bytes)
{
    std::string path = test_out_dir() + "/" + name;
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
}

// A stand-in picture pixel, as the screen shows it with no file played.
uint32_t picture_sample()
{
    TAP_Osd_Sync();
    return sim::screen_pixel(700, 20) ^ sim::screen_pixel(20, 560);
}

TEST_F(HostVideo, WhatCannotBePlayedIsRefusedWithAMessageAndChangesNothing)
{
    std::string dir = test_out_dir() + "/a-folder";
    mkdir(dir.c_str(), 0777);
    struct Case {
        std::string path;
        const char *reason; // with the decoder; without, every file says why
    } cases[] = {
        {test_out_dir() + "/no-such-file.ts", "No such file"},
        {write_scratch("empty.ts", ""), "empty"},
        {write_scratch("text.ts", std::string(5000, 'x')), "not a video file"},
        {write_scratch("noise.mp4", std::string("\0\0\0\x18"
                                                "ftypisom",
                                                12) +
                                        std::string(3000, '\x7f')),
         "not a video file"},
        {dir, "not a regular file"},
    };
    sim::play_recording(10, 0, 60000, 500);
    uint32_t stand_in = picture_sample();
    for (const Case &c : cases) {
        std::string error;
        EXPECT_FALSE(sim::play_file(c.path, sim::FilePlay{}, &error)) << c.path;
        EXPECT_NE(error.find(c.path), std::string::npos) << error;
        const char *reason = sim::video_available() ? c.reason : "plays no video files";
        EXPECT_NE(error.find(reason), std::string::npos) << error;
        EXPECT_EQ(sim::play_info().totalBlock, 60000u) << "what was played stays";
        EXPECT_EQ(sim::current_block(), 500u);
        EXPECT_EQ(picture_sample(), stand_in);
    }
}

#ifdef KESMOR_TEST_CLIPS

std::string clip(const clips::Recipe &recipe)
{
    std::string error;
    std::string path = clips::cached(test_out_dir() + "/clips", recipe, &error);
    EXPECT_FALSE(path.empty()) << error;
    return path;
}

uint64_t file_size(const std::string &path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? uint64_t(st.st_size) : 0;
}

// The frame number the screen shows, after a sync.
int shown()
{
    TAP_Osd_Sync();
    return clips::read_number([](int x, int y) { return sim::screen_pixel(x, y); });
}

// The frame a clip shows at a block of a finished recording played from
// it: the time axis starts at its first frame that can be shown.
int frame_at(const clips::Recipe &recipe, uint32_t block, uint64_t duration_ms, uint32_t total)
{
    uint64_t ms = uint64_t(block) * duration_ms / total;
    int first = clips::first_frame(recipe);
    int frame = first + int(ms * uint64_t(recipe.fps) / 1000);
    return std::min(frame, recipe.seconds * recipe.fps - 1);
}

struct Kind {
    const char *name;
    clips::Recipe recipe;
};

void PrintTo(const Kind &k, std::ostream *os)
{
    *os << k.name;
}

class HostVideoClip : public HostTest, public ::testing::WithParamInterface<Kind>
{
  protected:
    void SetUp() override
    {
        HostTest::SetUp();
        spec_ = GetParam().recipe;
        path_ = clip(spec_);
        ASSERT_FALSE(path_.empty());
        first_ = clips::first_frame(spec_);
        ASSERT_GE(first_, 0);
        last_ = spec_.seconds * spec_.fps - 1;
        seconds_ = (last_ + 1 - first_) / spec_.fps;
    }
    // Plays the clip with one block per 16 bytes, so that a frame spans
    // several blocks.
    void play(uint32_t start_ms)
    {
        sim::FilePlay how;
        how.start_ms = start_ms;
        how.block_bytes = 16;
        std::string error;
        ASSERT_TRUE(sim::play_file(path_, how, &error)) << error;
        sim::set_paused(true);
        total_ = sim::play_info().totalBlock;
    }
    // Plays the clip as a recording in progress in a slot, with one block
    // per 64 bytes; returns the blocks per second of the clip.
    uint32_t play_in_progress(int slot, int id, uint32_t recorded_seconds, uint32_t start_ms)
    {
        sim::FilePlay how;
        how.in_progress = true;
        how.slot = slot;
        how.id = id;
        how.recorded_seconds = recorded_seconds;
        how.start_ms = start_ms;
        how.block_bytes = 64;
        std::string error;
        EXPECT_TRUE(sim::play_file(path_, how, &error)) << error;
        return uint32_t(file_size(path_) / 64 / uint32_t(seconds_));
    }
    clips::Recipe spec_;
    std::string path_;
    uint32_t total_ = 0;
    int first_ = 0, last_ = 0; // the first frame shown and the last
    int seconds_ = 0;          // the whole seconds of the video
};

TEST_P(HostVideoClip, FinishedRecordingHasTheFilesLengthAndBlocks)
{
    play(0);
    TYPE_PlayInfo info;
    TAP_Hdd_GetPlayInfo(&info);
    EXPECT_EQ(info.playMode, 2);
    EXPECT_EQ(info.svcId, 1);
    EXPECT_EQ(info.durationMin * 60 + info.durationSec, uint32_t(seconds_));
    EXPECT_EQ(info.totalBlock, uint32_t(file_size(path_) / 16));
    EXPECT_EQ(info.currentBlock, 0u);
    EXPECT_EQ(shown(), first_);

    sim::set_paused(false);
    sim::advance(1000); // ten seconds
    uint64_t ms = sim::video_stats().length_ms;
    EXPECT_NEAR(double(sim::current_block()), 10000.0 * total_ / double(ms), 1.0);
    EXPECT_NEAR(shown(), first_ + 10 * spec_.fps, 1);
    sim::advance(0xFFFFFFFFu);
    EXPECT_EQ(sim::current_block(), total_) << "stops at its last block";
    EXPECT_EQ(shown(), last_) << "the last frame";
}

TEST_P(HostVideoClip, TheFrameFollowsThePlaybackBetweenSyncs)
{
    play(20000);
    int first = shown();
    sim::set_paused(false);
    sim::advance(300); // no sync: the OSD stands, the film plays on
    EXPECT_NEAR(clips::read_number([](int x, int y) { return sim::screen_pixel(x, y); }),
                first + 3 * spec_.fps, 1);
}

TEST_P(HostVideoClip, EveryPositionShowsItsExactFrame)
{
    play(0);
    uint64_t ms = sim::video_stats().length_ms;
    EXPECT_NEAR(double(ms), (last_ + 1 - first_) * 1000.0 / spec_.fps, 1000.0 / spec_.fps);
    std::mt19937 random(7);
    std::vector<uint32_t> blocks = {0, 1, total_ / 2, total_ / 2 + 1, total_ - 1, total_};
    for (int k = 0; k < 40; k++)
        blocks.push_back(random() % total_);
    blocks.insert(blocks.end(), {0, total_ - 1, 1}); // the start again, from elsewhere
    for (uint32_t block : blocks) {
        TAP_Hdd_ChangePlaybackPos(block);
        EXPECT_EQ(shown(), frame_at(spec_, block, ms, total_)) << "block " << block;
        EXPECT_LE(sim::video_stats().last_packets, sim::kVideoPacketBudget);
    }
}

TEST_P(HostVideoClip, AFrameDecodedOnceIsNotDecodedAgain)
{
    play(60000);
    uint32_t per_frame = total_ / uint32_t(last_ + 1 - first_);
    ASSERT_GE(per_frame, 4u);
    uint32_t at = sim::current_block() + per_frame / 2; // amid a frame
    TAP_Hdd_ChangePlaybackPos(at);
    int first = shown();
    sim::VideoStats a = sim::video_stats();
    EXPECT_EQ(shown(), first);
    TAP_Hdd_ChangePlaybackPos(at + 1); // within the same frame
    EXPECT_EQ(shown(), first);
    sim::VideoStats b = sim::video_stats();
    EXPECT_EQ(b.frames, a.frames);
    EXPECT_EQ(b.pictures, a.pictures);

    TAP_Hdd_ChangePlaybackPos(at + 3 * per_frame); // a little ahead: on from there
    EXPECT_NEAR(shown(), first + 3, 1);
    sim::VideoStats c = sim::video_stats();
    EXPECT_EQ(c.seeks, b.seeks);
    EXPECT_LE(c.frames - b.frames, 4u);

    TAP_Hdd_ChangePlaybackPos(total_ / 5); // elsewhere, then back as an undo does
    shown();
    sim::VideoStats d = sim::video_stats();
    TAP_Hdd_ChangePlaybackPos(at);
    EXPECT_EQ(shown(), first);
    EXPECT_EQ(sim::video_stats().frames, d.frames);
    EXPECT_EQ(sim::video_stats().pictures, d.pictures);
    // Kept pictures are YUV 4:2:0; only the one shown is ARGB.
    EXPECT_LE(sim::video_stats().cached_bytes,
              host::video::Decoder::kCachedPictures * 720 * 576 * 3 / 2 + 720 * 576 * 4);

    // The last frame lasts to the end of the file: kept for all of it, it
    // is not decoded again when a jump comes back to the end.
    TAP_Hdd_ChangePlaybackPos(total_ - 2);
    EXPECT_EQ(shown(), last_);
    TAP_Hdd_ChangePlaybackPos(total_ / 2);
    shown();
    sim::VideoStats e = sim::video_stats();
    TAP_Hdd_ChangePlaybackPos(total_);
    EXPECT_EQ(shown(), last_);
    EXPECT_EQ(sim::video_stats().frames, e.frames);
    EXPECT_EQ(sim::video_stats().pictures, e.pictures);
    EXPECT_EQ(sim::video_stats().seeks, e.seeks);
}

TEST_P(HostVideoClip, RecordingInProgressIsRevealedOverTimeUpToTheFilesEnd)
{
    uint32_t bps = play_in_progress(4, 33, 20, 5000);
    ASSERT_FALSE(HasFailure());
    sim::set_paused(true);
    TYPE_PlayInfo info;
    TAP_Hdd_GetPlayInfo(&info);
    EXPECT_EQ(info.playMode, 3);
    EXPECT_EQ(info.svcId, 33);
    EXPECT_EQ(info.totalBlock, 20 * bps);
    EXPECT_EQ(info.currentBlock, 5 * bps);
    EXPECT_NEAR(shown(), first_ + 5 * spec_.fps, 1);

    sim::advance(1000);
    TYPE_RecInfo rec;
    TAP_Hdd_GetRecInfo(4, &rec);
    EXPECT_EQ(rec.svcId, 33);
    EXPECT_EQ(rec.duration, 30u);
    EXPECT_EQ(sim::play_info().totalBlock, 30 * bps);
    TAP_Hdd_ChangePlaybackPos(29 * bps);
    EXPECT_NEAR(shown(), first_ + 29 * spec_.fps, 1);
    // Within a second the picture follows the block, not only the
    // seconds.
    for (uint32_t quarter : {1u, 2u, 3u, 6u}) {
        TAP_Hdd_ChangePlaybackPos(12 * bps + quarter * bps / 4);
        EXPECT_NEAR(shown(), first_ + 12 * spec_.fps + int(quarter) * spec_.fps / 4, 1)
            << quarter << " quarters after 12 s";
    }

    sim::advance(100u * uint32_t(seconds_) * 2);
    TAP_Hdd_GetRecInfo(4, &rec);
    EXPECT_EQ(rec.duration, uint32_t(seconds_)) << "no more than the file holds";
    TAP_Hdd_ChangePlaybackPos(0xFFFFFFF0u);
    EXPECT_EQ(sim::current_block(), uint32_t(seconds_) * bps);
    EXPECT_NEAR(shown(), first_ + seconds_ * spec_.fps - 1, 1);
}

// A start after the file's end, and more seconds recorded than the file
// holds, stop at the file's end.
TEST_P(HostVideoClip, AStartOrARecordingBeyondTheFileStopsAtItsEnd)
{
    play(3600000); // an hour in, after the end of every clip
    EXPECT_EQ(sim::current_block(), total_);
    uint32_t bps = play_in_progress(2, 9, 100000, 3600000);
    ASSERT_FALSE(HasFailure());
    EXPECT_EQ(sim::play_info().totalBlock, uint32_t(seconds_) * bps);
    EXPECT_EQ(sim::current_block(), uint32_t(seconds_) * bps);
}

TEST_P(HostVideoClip, PlayingSomethingElseBringsBackTheStandIn)
{
    sim::play_recording(10, 0, 60000, 0);
    uint32_t stand_in = picture_sample();
    play(30000);
    EXPECT_NEAR(shown(), first_ + 30 * spec_.fps, 1);
    sim::play_recording(10, 0, 60000, 0);
    EXPECT_EQ(picture_sample(), stand_in);
    EXPECT_EQ(sim::video_stats().frames, 0u);
}

// Containers whose own seeks land elsewhere than asked (a seek to a key
// frame's byte in Matroska, WebM and NUT delivers later packets, and the
// key frame is sought by its time instead), with audio that
// starts a quarter of a second before the video, and a transport stream
// cut inside a group of pictures as a recorder cuts it. (HEVC is played
// by the benchmark only: libx265's encoder leaves allocations that the
// leak checker of the asan preset reports.)
clips::Recipe with_audio(clips::Codec codec, clips::Container container, int gop, int b_frames,
                         int cut_packets = 0)
{
    clips::Recipe r{codec, container, 150, 25, gop, b_frames};
    r.cut_packets = cut_packets;
    r.audio_lead_ms = 250;
    return r;
}

// H.264 in MP4 cut inside its first group of pictures: its demuxer's seek
// to the first key frame lands on the packets cut off before it, so that
// key frame is found again by reading the file from its start.
clips::Recipe cut_download()
{
    clips::Recipe r{clips::Codec::H264, clips::Container::Mp4, 150, 25, 50, 3};
    r.cut_packets = 8;
    return r;
}

INSTANTIATE_TEST_SUITE_P(
    Clips, HostVideoClip,
    ::testing::Values(
        Kind{"broadcast", clips::broadcast(150)}, Kind{"download", clips::download(150)},
        Kind{"matroska", with_audio(clips::Codec::H264, clips::Container::Mkv, 50, 3)},
        Kind{"webm", with_audio(clips::Codec::Vp8, clips::Container::WebM, 50, 0)},
        Kind{"nut", with_audio(clips::Codec::Mpeg4, clips::Container::Nut, 25, 2)},
        Kind{"cut_ts", with_audio(clips::Codec::Mpeg2, clips::Container::Ts, 12, 2, 4)},
        Kind{"cut_mp4", cut_download()}),
    [](const ::testing::TestParamInfo<Kind> &p) { return std::string(p.param.name); });

// ---- damaged and unusual files ---------------------------------------------

// What the demuxer reads of a file is the bytes it had when it was opened,
// whatever it asks for: seeks outside fail, reads end at the end, and a
// look's budget of bytes ends them early.
size_t read_all(AVIOContext *avio, std::string *got)
{
    unsigned char buf[256];
    int n = 0;
    while ((n = avio_read(avio, buf, sizeof buf)) > 0)
        got->append(reinterpret_cast<char *>(buf), size_t(n));
    return got->size();
}

TEST_F(HostVideo, ReadsStayWithinTheFileAsOpened)
{
    std::string path = write_scratch("bounded.bin", std::string(1000, 'a'));
    host::video::FileIo io, budgeted;
    std::string error, got;
    ASSERT_TRUE(io.open(path, &error) && budgeted.open(path, &error)) << error;
    std::ofstream(path, std::ios::binary | std::ios::app) << std::string(5000, 'b');
    AVIOContext *avio = io.context();
    EXPECT_EQ(avio_size(avio), 1000);
    EXPECT_LT(avio_seek(avio, 1001, SEEK_SET), 0);
    EXPECT_LT(avio_seek(avio, -1, SEEK_SET), 0);
    EXPECT_EQ(read_all(avio, &got), 1000u);
    EXPECT_EQ(got, std::string(1000, 'a')) << "the appended bytes are not read";
    EXPECT_EQ(io.bytes_read(), 1000u);
    EXPECT_FALSE(io.budget_spent());

    // The seek that the demuxer's context calls, from the end and from here.
    AVIOContext *raw = budgeted.context();
    EXPECT_LT(raw->seek(raw->opaque, 1, SEEK_END), 0);
    EXPECT_EQ(raw->seek(raw->opaque, -1000, SEEK_END), 0);
    EXPECT_EQ(raw->seek(raw->opaque, 600, SEEK_SET), 600);
    EXPECT_LT(raw->seek(raw->opaque, 401, SEEK_CUR), 0);
    EXPECT_EQ(raw->seek(raw->opaque, 0, SEEK_SET), 0);

    budgeted.set_budget(100);
    got.clear();
    EXPECT_EQ(read_all(budgeted.context(), &got), 100u);
    EXPECT_TRUE(budgeted.budget_spent());
}

struct Damage {
    const char *name;
    double cut; // keep this share of the file
    int flips;  // bytes flipped at random places after the first 2 KiB
    unsigned seed;
};

void PrintTo(const Damage &d, std::ostream *os)
{
    *os << d.name;
}

std::string damaged(const std::string &path, const Damage &d, const std::string &as)
{
    std::ifstream in(path, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    bytes.resize(size_t(double(bytes.size()) * d.cut));
    std::mt19937 random(d.seed);
    for (int k = 0; k < d.flips && bytes.size() > 4096; k++)
        bytes[2048 + random() % (bytes.size() - 2048)] ^= char(1 + random() % 255);
    return write_scratch(as, bytes);
}

class HostVideoDamage : public HostTest, public ::testing::WithParamInterface<Damage>
{
};

// Either a message, or a picture at every position within the budget; a
// file cut short shows its intact part exactly, and flipped bytes in a
// broadcast spoil only some of the frames.
TEST_P(HostVideoDamage, NeverHarmsTheHost)
{
    const Damage &d = GetParam();
    for (const clips::Recipe &recipe : {clips::broadcast(60), clips::download(60)}) {
        SCOPED_TRACE(clips::name(recipe));
        std::string path = damaged(clip(recipe), d,
                                   std::string("damaged-") + d.name +
                                       (recipe.container == clips::Container::Ts ? ".ts" : ".mp4"));
        sim::FilePlay how;
        how.block_bytes = 16;
        std::string error;
        if (!sim::play_file(path, how, &error)) {
            EXPECT_NE(error.find(path), std::string::npos) << error;
            continue;
        }
        sim::set_paused(true);
        uint32_t total = sim::play_info().totalBlock;
        double seconds = double(sim::video_stats().length_ms) / 1000;
        std::mt19937 random(d.seed);
        int exact = 0, looks = 0;
        for (int k = 0; k < 30; k++) {
            uint32_t block = random() % (total + 1);
            TAP_Hdd_ChangePlaybackPos(block);
            int got = shown();
            EXPECT_LE(sim::video_stats().last_packets, sim::kVideoPacketBudget);
            double t = double(block) / total * seconds;
            if (t > 0.8 * d.cut * recipe.seconds)
                continue; // beyond what the cut left whole
            looks++;
            exact += std::abs(got - int(t * recipe.fps)) <= 1;
        }
        // A broadcast's groups of pictures are half a second long, so a
        // damaged frame spoils little; a download's last ten seconds, and
        // what it shows then is the codec's concealment, not the host's.
        if (d.flips == 0) {
            EXPECT_EQ(exact, looks);
        } else if (recipe.container == clips::Container::Ts) {
            EXPECT_GE(exact, looks * 2 / 3) << exact << " of " << looks;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Files, HostVideoDamage,
    ::testing::Values(Damage{"cut_early", 0.05, 0, 1}, Damage{"cut_half", 0.5, 0, 2},
                      Damage{"cut_late", 0.97, 0, 3}, Damage{"few_flips", 1.0, 12, 4},
                      Damage{"many_flips", 1.0, 400, 5}, Damage{"cut_and_flipped", 0.7, 40, 6}),
    [](const ::testing::TestParamInfo<Damage> &p) { return std::string(p.param.name); });

TEST_F(HostVideo, AnHourLongFilePlaysToItsLastFrame)
{
    clips::Recipe recipe{clips::Codec::Mpeg4, clips::Container::Mp4, 3600, 1, 30, 0, 128, 96};
    std::string path = clip(recipe);
    std::string error;
    sim::FilePlay how;
    how.start_ms = 3599000;
    how.block_bytes = 64;
    ASSERT_TRUE(sim::play_file(path, how, &error)) << error;
    EXPECT_EQ(sim::play_info().durationMin, 60);
    EXPECT_EQ(sim::play_info().durationSec, 0);
    EXPECT_EQ(sim::play_info().totalBlock, uint32_t(file_size(path) / 64));
    EXPECT_EQ(shown(), 3599);
    TAP_Hdd_ChangePlaybackPos(sim::play_info().totalBlock / 2);
    EXPECT_NEAR(shown(), 1800, 1);
}

TEST_F(HostVideo, PlaybackKeepsToTheFilesExactLength)
{
    clips::Recipe recipe = clips::broadcast(60);
    recipe.extra_frames = 12; // 60.48 s, reported as 1:00
    sim::FilePlay how;
    how.block_bytes = 16;
    std::string error;
    ASSERT_TRUE(sim::play_file(clip(recipe), how, &error)) << error;
    EXPECT_EQ(sim::play_info().durationMin * 60 + sim::play_info().durationSec, 60);
    sim::advance(5000);
    EXPECT_NEAR(shown(), 50 * 25, 1) << "fifty seconds of playing show the frame at 50 s";
    sim::advance(1000);
    EXPECT_NEAR(shown(), 60 * 25, 1);
}

// A frame of the screen's own size and layout is copied, not scaled: its
// pictures show their frames as any other.
TEST_F(HostVideo, AScreenSizedClipShowsItsFrames)
{
    clips::Recipe recipe = clips::broadcast(12);
    recipe.width = 720;
    recipe.height = 576;
    sim::FilePlay how;
    how.block_bytes = 188;
    std::string error;
    ASSERT_TRUE(sim::play_file(clip(recipe), how, &error)) << error;
    sim::set_paused(true);
    uint32_t total = sim::play_info().totalBlock;
    uint64_t ms = sim::video_stats().length_ms;
    for (uint32_t block : {total / 3, total / 7, total - 1, 0u, total / 2}) {
        TAP_Hdd_ChangePlaybackPos(block);
        int frame = frame_at(recipe, block, ms, total);
        EXPECT_EQ(shown(), frame) << "block " << block;
        // Below the bar code the clip draws grey ramps that move with the
        // frame number: the whole picture is the frame's.
        for (int y = 320; y < 576; y += 40)
            for (int x = 10; x < 720; x += 90) {
                int ramp = (x + y + frame * 3) % 64;
                if (ramp < 6 || ramp > 58)
                    continue; // next to the ramp's edge, blurred by the encoder
                double grey = (64 + ramp * 2 - 16) * 255.0 / 219;
                EXPECT_NEAR(double(sim::screen_pixel(x, y) & 0xff), grey, 16)
                    << x << "," << y << " of frame " << frame;
            }
    }
}

// Key frames ten seconds apart, as in long groups of pictures of a
// broadcast: every seek (each far from the one before, so none decodes on
// from where the decoder stood) decodes only from the last key frame at or
// before its time, give or take the frames the codec holds back.
TEST_F(HostVideo, ASeekDecodesOnlyFromTheLastKeyFrameBeforeIt)
{
    // (MPEG-2 without B-frames: with them its encoder moves key frames off
    // the multiples of the group's length.)
    struct Long {
        clips::Codec codec;
        int b_frames;
    };
    for (Long kind : {Long{clips::Codec::Mpeg2, 0}, Long{clips::Codec::H264, 2}}) {
        clips::Recipe recipe{kind.codec, clips::Container::Ts, 120, 25, 250, kind.b_frames};
        SCOPED_TRACE(clips::name(recipe));
        sim::FilePlay how;
        how.block_bytes = 16;
        std::string error;
        ASSERT_TRUE(sim::play_file(clip(recipe), how, &error)) << error;
        sim::set_paused(true);
        uint32_t total = sim::play_info().totalBlock;
        uint64_t ms = sim::video_stats().length_ms;
        std::mt19937 random(11);
        for (int k = 0, last = 0; k < 24; k++) {
            int frame = int(random() % uint32_t(recipe.seconds * recipe.fps));
            if (std::abs(frame - last) < 20 * recipe.fps)
                continue;
            last = frame;
            TAP_Hdd_ChangePlaybackPos(uint32_t(uint64_t(frame) * 1000 / 25 * total / ms + 1));
            uint32_t before = sim::video_stats().frames;
            int got = shown();
            EXPECT_NEAR(got, frame, 1);
            int from_key = frame - frame / recipe.gop * recipe.gop;
            EXPECT_LE(int(sim::video_stats().frames - before), from_key + recipe.b_frames + 3)
                << "frame " << frame;
        }
    }
}

// A recorder that starts far inside a long group of pictures: the first
// key frame lies beyond the packets read when the file is opened. The
// time axis still starts at it, and every look shows its own frame, the
// first looks as the later ones.
TEST_F(HostVideo, AFirstKeyFrameFarIntoTheFileStartsTheTimeAxis)
{
    clips::Recipe recipe{clips::Codec::Mpeg2, clips::Container::Ts, 180, 25, 4100, 0};
    recipe.cut_packets = 1;
    int first = clips::first_frame(recipe);
    ASSERT_GE(first, 4100);
    std::string path = clip(recipe), error;
    std::unique_ptr<host::video::Decoder> d = host::video::Decoder::open(path, &error);
    ASSERT_TRUE(d) << error;
    int last = recipe.seconds * recipe.fps - 1;
    EXPECT_NEAR(double(d->duration_ms()), (last + 1 - first) * 1000.0 / recipe.fps, 40.0);
    for (int64_t ms : {0, 2000, 10000, 15000, 1000, 0}) {
        const uint32_t *picture = d->picture(ms);
        ASSERT_TRUE(picture) << d->problem();
        EXPECT_EQ(clips::read_number([&](int x, int y) { return picture[y * 720 + x]; }),
                  std::min(last, first + int(ms * recipe.fps / 1000)))
            << "at " << ms << " ms";
    }
}

// An AVI recording cut short by a power loss (no index, a length in its
// header that the file no longer holds), whose first key frame is not its
// first frame: its demuxer refuses a backward seek to a time before that
// key frame, as the opening's reading of the last frame asks. The time
// axis still ends at the last frame the file holds, and each time shows
// its frame (a frame's tick is the time base: no time stands for the
// frame after it).
TEST_F(HostVideo, ACutAviEndsAtItsLastFrame)
{
    clips::Recipe recipe{clips::Codec::Mpeg4, clips::Container::Avi, 1, 25, 12, 0};
    recipe.cut_packets = 5;
    int first = clips::first_frame(recipe);
    ASSERT_EQ(first, 12);
    std::ifstream in(clip(recipe), std::ios::binary);
    const std::string whole((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    for (size_t tenths : {10, 6}) { // whole, and cut short
        SCOPED_TRACE(std::to_string(tenths) + " tenths of the file");
        std::string path =
            write_scratch("cut-short.avi", whole.substr(0, whole.size() * tenths / 10));
        std::string error;
        std::unique_ptr<host::video::Decoder> d = host::video::Decoder::open(path, &error);
        ASSERT_TRUE(d) << error;
        ASSERT_GT(d->duration_ms(), 0);
        int64_t stated = (25 - first) * 1000 / 25;
        if (tenths == 10)
            EXPECT_EQ(d->duration_ms(), stated);
        else
            EXPECT_LT(d->duration_ms(), stated) << "shorter than its header says";
        // (The last frame may be cut through: the one before it stands in.)
        for (int64_t ms = 0; ms < d->duration_ms(); ms += 13) {
            const uint32_t *picture = d->picture(ms);
            ASSERT_TRUE(picture) << d->problem();
            int frame = first + int(ms * recipe.fps / 1000);
            int got = clips::read_number([&](int x, int y) { return picture[y * 720 + x]; });
            bool last = tenths < 10 && ms >= d->duration_ms() - 1000 / recipe.fps;
            EXPECT_TRUE(got == frame || (last && got == frame - 1)) << got << " at " << ms << " ms";
        }
    }
}

// MPEG-2 in an AVI cut short (no index at its end): its key frames come
// without a presentation time, so the player knows none, and its demuxer's
// seeks land inside a group of pictures. What lies before the next key
// frame is not handed to the decoder, whose references for it are missing
// (MPEG-2's decoder would drop those pictures itself, so the packets it is
// handed are what shows it: a picture for each, but the one it holds back
// at each landing); a landing after the time's key frame is tried again
// from further back, so that each time shows its own frame.
TEST_F(HostVideo, ASeekLandingInsideAGroupOfPicturesDecodesFromAKeyFrame)
{
    clips::Recipe recipe{clips::Codec::Mpeg2, clips::Container::Avi, 4, 25, 12, 0};
    std::ifstream in(clip(recipe), std::ios::binary);
    const std::string whole((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::string path = write_scratch("cut-mpeg2.avi", whole.substr(0, whole.size() * 8 / 10));
    std::string error;
    std::unique_ptr<host::video::Decoder> d = host::video::Decoder::open(path, &error);
    ASSERT_TRUE(d) << error;
    int inside = 0; // looks whose landing lay before a key frame
    for (int64_t ms : {1000, 300, 2000, 700, 100, 1300, 0, 2500}) {
        sim::VideoStats before = d->stats();
        const uint32_t *picture = d->picture(ms);
        ASSERT_TRUE(picture) << d->problem();
        sim::VideoStats after = d->stats();
        uint32_t fed = after.fed - before.fed, frames = after.frames - before.frames;
        uint32_t landings = std::max(1u, after.seeks - before.seeks);
        EXPECT_LE(fed, frames + landings) << "packets the decoder cannot use, at " << ms << " ms";
        inside += after.packets - before.packets > fed + landings;
        int got = clips::read_number([&](int x, int y) { return picture[y * 720 + x]; });
        EXPECT_NEAR(got, int(ms * recipe.fps / 1000), 1) << "at " << ms << " ms";
    }
    EXPECT_GE(inside, 3) << "the seeks no longer land inside a group of pictures";
}

// One key frame in the whole clip: the frame at 100 s needs 2500 frames
// decoded, more than one look may cost. Each look stays within the budget
// and shows the best frame so far; the next looks go on to the exact one.
TEST_F(HostVideo, ALongWayToTheFrameIsSpreadOverLooks)
{
    clips::Recipe recipe = clips::broadcast(120);
    recipe.gop = 3000;
    recipe.b_frames = 0;
    sim::FilePlay how;
    how.start_ms = 100000;
    how.block_bytes = 16;
    std::string error;
    ASSERT_TRUE(sim::play_file(clip(recipe), how, &error)) << error;
    sim::set_paused(true);
    int first = shown(), got = first;
    EXPECT_LT(first, 2500) << "more than one look's work";
    for (int look = 0; look < 4 && got != 2500; look++) {
        EXPECT_LE(sim::video_stats().last_packets, sim::kVideoPacketBudget);
        int next = shown();
        EXPECT_GE(next, got) << "each look goes on from the last";
        got = next;
    }
    EXPECT_EQ(got, 2500);
}

// A transport stream whose timestamps leap ahead (a splice), by 100 s or
// by an hour: the time axis leaves the gap out, so the recording is as
// long as its frames and each second shows its own frame; a start far
// beyond the end lands on the last frame, finished or in progress.
TEST_F(HostVideo, TimestampsThatLeapAheadLeaveNoGapInTheTimeAxis)
{
    for (int leap : {100, 3600}) {
        SCOPED_TRACE(std::to_string(leap) + " s ahead");
        clips::Recipe recipe = clips::broadcast(60);
        recipe.jump_after = 749; // the leap comes after 30 s
        recipe.jump_seconds = leap;
        std::string path = clip(recipe), error;
        sim::FilePlay how;
        how.block_bytes = 16;
        ASSERT_TRUE(sim::play_file(path, how, &error)) << error;
        sim::set_paused(true);
        EXPECT_EQ(sim::play_info().durationMin * 60 + sim::play_info().durationSec, 60);
        EXPECT_NEAR(double(sim::video_stats().length_ms), 60000.0, 40.0);
        uint32_t total = sim::play_info().totalBlock;
        for (uint32_t second : {10u, 29u, 30u, 31u, 45u, 59u, 20u, 0u}) {
            TAP_Hdd_ChangePlaybackPos(uint32_t(uint64_t(total) * second / 60));
            EXPECT_NEAR(shown(), int(second) * 25, 1) << "at " << second << " s";
        }
        how.start_ms = (999 * 60 + 59) * 1000; // "at 999:59"
        ASSERT_TRUE(sim::play_file(path, how, &error)) << error;
        EXPECT_EQ(sim::current_block(), sim::play_info().totalBlock);
        EXPECT_EQ(shown(), 60 * 25 - 1);
        how.in_progress = true;
        how.recorded_seconds = 100000;
        ASSERT_TRUE(sim::play_file(path, how, &error)) << error;
        sim::set_paused(true);
        EXPECT_EQ(sim::play_info().totalBlock, sim::current_block());
        EXPECT_LE(sim::play_info().totalBlock, total);
        EXPECT_NEAR(shown(), 60 * 25 - 1, 1);
    }
}

// The bytes a picture may read are its own: a budget far below what all
// the seeks read together still lets each seek read what it needs.
TEST_F(HostVideo, TheReadBudgetHoldsForEachPicture)
{
    clips::Recipe recipe = clips::broadcast(60);
    std::string path = clip(recipe), error;
    std::unique_ptr<host::video::Decoder> d = host::video::Decoder::open(path, &error);
    ASSERT_TRUE(d) << error;
    constexpr uint64_t kBudget = 1 << 20;
    d->set_read_budget(kBudget);
    std::mt19937 random(5);
    uint64_t first_read = d->stats().bytes_read;
    for (int k = 0; k < 40; k++) {
        int64_t ms = int64_t(random() % uint32_t(d->duration_ms()));
        uint64_t before = d->stats().bytes_read;
        const uint32_t *picture = d->picture(ms);
        ASSERT_TRUE(picture) << d->problem();
        EXPECT_EQ(clips::read_number([&](int x, int y) { return picture[y * 720 + x]; }),
                  int(ms * recipe.fps / 1000))
            << "at " << ms << " ms";
        EXPECT_LE(d->stats().bytes_read - before, kBudget);
    }
    EXPECT_GT(d->stats().bytes_read - first_read, 4 * kBudget) << "the seeks read far more";
}

// ---- the file changes while it plays --------------------------------------

std::string copy_of(const std::string &from, const std::string &as)
{
    std::ifstream in(from, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return write_scratch(as, bytes);
}

// Written over in place, as a copy over an existing file writes it: the
// same file, truncated and filled anew.
void write_over(const std::string &path, const std::string &from)
{
    std::ifstream in(from, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// Whatever happens to the file after it was opened, the next pictures are
// the stand-in with a message that says what, never a read of what the
// file now holds; bytes appended change nothing.
TEST_F(HostVideo, AFileChangedWhilePlayingShowsTheStandInAndSaysWhy)
{
    clips::Recipe longer = clips::broadcast(30);
    longer.width = 240;
    std::string original = clip(clips::broadcast(20)), other = clip(longer);
    std::string elsewhere = write_scratch("not-a-recording.txt", std::string(100000, 'x'));
    struct Change {
        const char *name;
        const char *said; // "": still played
        std::function<void(const std::string &)> make;
    } changes[] = {
        {"emptied", "cut short",
         [](const std::string &p) { ASSERT_EQ(truncate(p.c_str(), 0), 0); }},
        {"cut to half", "cut short",
         [](const std::string &p) { ASSERT_EQ(truncate(p.c_str(), off_t(file_size(p) / 2)), 0); }},
        {"written over by another clip", "written over",
         [&](const std::string &p) { write_over(p, other); }},
        {"written over by itself", "written over",
         [&](const std::string &p) { write_over(p, original); }},
        {"removed", "removed", [](const std::string &p) { ASSERT_EQ(unlink(p.c_str()), 0); }},
        {"replaced by another clip", "removed or replaced",
         [&](const std::string &p) {
             std::string next = copy_of(other, "replacement.ts");
             ASSERT_EQ(rename(next.c_str(), p.c_str()), 0);
         }},
        {"replaced by a link", "removed or replaced",
         [&](const std::string &p) {
             std::string link = p + ".link";
             unlink(link.c_str());
             ASSERT_EQ(symlink(elsewhere.c_str(), link.c_str()), 0);
             ASSERT_EQ(rename(link.c_str(), p.c_str()), 0);
         }},
        {"appended to", "",
         [](const std::string &p) {
             std::ofstream(p, std::ios::binary | std::ios::app) << std::string(50000, 'z');
         }},
    };
    for (const Change &c : changes) {
        SCOPED_TRACE(c.name);
        std::string path = copy_of(original, "changing.ts");
        sim::FilePlay how;
        how.block_bytes = 16;
        how.start_ms = 2000;
        std::string error;
        ASSERT_TRUE(sim::play_file(path, how, &error)) << error;
        sim::set_paused(true);
        uint32_t total = sim::play_info().totalBlock;
        ASSERT_EQ(shown(), 50);
        EXPECT_EQ(sim::video_problem(), "");
        c.make(path);
        for (uint32_t block : {total / 2, total / 3, total, 0u, total / 2}) {
            TAP_Hdd_ChangePlaybackPos(block);
            int got = shown();
            if (*c.said) {
                EXPECT_EQ(got, -1) << "the stand-in, not a frame, at block " << block;
            } else {
                EXPECT_EQ(got, frame_at(clips::broadcast(20), block, sim::video_stats().length_ms,
                                        total));
            }
        }
        std::string problem = sim::video_problem();
        if (*c.said) {
            EXPECT_NE(problem.find(path), std::string::npos) << problem;
            EXPECT_NE(problem.find(c.said), std::string::npos) << problem;
            EXPECT_NE(problem.find("stand-in"), std::string::npos) << problem;
        } else {
            EXPECT_EQ(problem, "");
        }
        sim::play_recording(10, 0, 60000, 0); // what is played next is shown as ever
        EXPECT_EQ(sim::video_problem(), "");
        unlink(path.c_str());
    }
}

// A link is not followed, at the file nor at any folder on its way, so a
// link put in place of a recording (or of its folder) is refused whenever
// it is opened.
TEST_F(HostVideo, NoLinkIsFollowedOnTheWayToTheFile)
{
    std::string real = clip(clips::broadcast(4));
    std::string dir = test_out_dir() + "/links";
    mkdir(dir.c_str(), 0777);
    std::string to_file = dir + "/to-file.ts", to_dir = dir + "/to-dir";
    unlink(to_file.c_str());
    unlink(to_dir.c_str());
    ASSERT_EQ(symlink(real.c_str(), to_file.c_str()), 0);
    ASSERT_EQ(symlink((test_out_dir() + "/clips").c_str(), to_dir.c_str()), 0);
    std::string through_dir = to_dir + real.substr(real.rfind('/'));
    std::string error;
    ASSERT_TRUE(sim::play_file(real, sim::FilePlay{}, &error)) << error;
    for (const std::string &path : {to_file, through_dir}) {
        error.clear();
        EXPECT_FALSE(sim::play_file(path, sim::FilePlay{}, &error)) << path;
        EXPECT_NE(error.find("symbolic link, which is not followed"), std::string::npos) << error;
    }
    EXPECT_TRUE(sim::play_file(dir + "/../clips/./" + real.substr(real.rfind('/') + 1),
                               sim::FilePlay{}, &error))
        << "a path without links plays, whatever its form: " << error;
}

#endif // KESMOR_TEST_CLIPS

} // namespace
