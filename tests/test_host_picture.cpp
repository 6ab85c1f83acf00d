// The picture under the OSD follows the playback position: the scene of the
// stand-in programme (programme or advertisement break) and the time code,
// also between two syncs of the module.
#include <string>
#include <vector>

#include "fixture.h"

namespace
{

using HostPicture = HostTest;

// A one-hour recording at 100 blocks per second, played from second s.
void play_at(uint32_t s)
{
    sim::play_recording(60, 0, 360000, s * 100);
}

// The time code's area, as one signature of its pixels.
std::vector<uint32_t> time_code_pixels()
{
    std::vector<uint32_t> px;
    for (int y = 450; y < 540; y += 2)
        for (int x = 170; x < 550; x += 2)
            px.push_back(sim::screen_pixel(x, y));
    return px;
}

bool striped_advert()
{
    // The advert's stripes fill the upper corners, where the programme has sky.
    uint32_t p = sim::screen_pixel(5, 200);
    return p == 0xfffac814u || p == 0xffc81e8cu;
}

TEST_F(HostPicture, SceneFollowsTheBreaks)
{
    struct Case {
        uint32_t second;
        bool advert;
    } cases[] = {{0, false},    {599, false},  {600, true},  {799, true},
                 {800, false},  {1139, false}, {1140, true}, {1319, true},
                 {1320, false}, {2399, false}, {2400, true}, {3599, false}};
    for (const Case &c : cases) {
        play_at(c.second);
        EXPECT_EQ(sim::in_advert(c.second), c.advert) << c.second;
        EXPECT_EQ(striped_advert(), c.advert) << "picture at second " << c.second;
    }
    std::vector<sim::Break> b = sim::advert_breaks(3600);
    ASSERT_EQ(b.size(), 4u);
    EXPECT_EQ(b[0].start, 600u);
    EXPECT_EQ(b[0].end, 800u);
    EXPECT_EQ(b[1].start, 1140u);
    EXPECT_EQ(b[1].end, 1320u);
    EXPECT_EQ(b[2].start, 2400u);
    EXPECT_EQ(b[3].end, 3120u);
    EXPECT_TRUE(sim::advert_breaks(600).empty()) << "a break must begin before the end";
    EXPECT_EQ(sim::advert_breaks(601).size(), 1u);
}

TEST_F(HostPicture, TimeCodeMovesWithPlaybackWithoutASync)
{
    play_at(100);
    std::vector<uint32_t> at100 = time_code_pixels();
    sim::advance(50);
    EXPECT_EQ(time_code_pixels(), at100) << "half a second on: the same second";
    sim::advance(50);
    EXPECT_NE(time_code_pixels(), at100) << "the next second shows without a sync";
    play_at(100);
    EXPECT_EQ(time_code_pixels(), at100) << "the picture is a function of the position";
    EXPECT_EQ(sim::play_time().position, 100u);
    EXPECT_EQ(sim::play_time().length, 3600u);
    sim::play_nothing();
    EXPECT_FALSE(sim::play_time().playing);
    EXPECT_NE(time_code_pixels(), at100);
}

// The kept parts of the picture (glyphs, landscape, stripes, the empty
// picture) give the picture drawn afresh, after every kind of change: into
// and out of a break, the sun across its whole path, the stripes through
// their whole cycle, nothing played and played again.
TEST_F(HostPicture, KeptPictureEqualsOneDrawnAfresh)
{
    std::vector<uint32_t> fresh(size_t(sim::kScreenW) * sim::kScreenH);
    auto same = [&](const std::string &what) {
        sim::draw_picture_afresh(fresh.data());
        const uint32_t *shown = sim::screen_pixels();
        size_t k = 0;
        while (k < fresh.size() && shown[k] == fresh[k])
            k++;
        EXPECT_EQ(k, fresh.size()) << what << ": first different pixel at x " << k % sim::kScreenW
                                   << ", y " << k / sim::kScreenW;
    };
    sim::play_nothing();
    same("nothing played");
    std::vector<uint32_t> seconds;
    for (uint32_t s = 0; s < 600; s += 7) // the sun from one edge to the other
        seconds.push_back(s);
    for (uint32_t s = 600; s < 660; s++) // every phase of the stripes
        seconds.push_back(s);
    for (uint32_t s : {799u, 800u, 1139u, 1140u, 599u, 3599u, 1799u, 1800u})
        seconds.push_back(s);
    for (uint32_t s : seconds) {
        play_at(s);
        same("second " + std::to_string(s));
    }
    sim::play_nothing();
    same("nothing played after a recording");
    play_at(700);
    same("an advert after nothing played");
}

} // namespace
