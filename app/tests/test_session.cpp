// The session behind the front ends: events as values, and the state
// record they leave, as the pages get it.
#include <gtest/gtest.h>

#include <string>

#include "app.h"
#include "json_bytes.h"
#include "session.h"
#include "sim.h"

namespace
{

class Session : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        std::string error;
        ASSERT_TRUE(s.start(TEST_MODULE, &error)) << error;
    }
    void apply(const app::Event &e)
    {
        std::string error;
        ASSERT_TRUE(s.apply(e, &error)) << error;
    }
    void key(const char *name)
    {
        uint32_t code = 0;
        ASSERT_TRUE(app::key_code(name, s.state().remote, &code)) << name;
        apply(app::Event::key(code));
    }
    void step(const std::string &line)
    {
        std::string error;
        ASSERT_TRUE(s.step(line, &error)) << line << ": " << error;
    }
    // The places are read from the module where it exports them.
    bool places_readable()
    {
        EXPECT_EQ(s.runner()->search().readable, bool(KESMOR_MODULE_EXPORTS_ALL));
        return KESMOR_MODULE_EXPORTS_ALL;
    }
    std::string row(size_t i)
    {
        app::State st = s.state();
        return st.shown.rows.size() > i ? st.shown.rows[i].value : "(none)";
    }
    app::Session s;
};

// Every key of both remote models has a name, once, and each reaches the
// module by its own code.
TEST_F(Session, EveryKeyOfBothRemotesHasANameOnce)
{
    const uint32_t own[] = {app::kKeyUndo,   app::kKeyLeft,     app::kKeyStop,     app::kKeyUp,
                            app::kKeyRight,  app::kKeyClose,    app::kKeySettings, app::kKeyDown,
                            app::kKeyWindow, app::kKeyHandover, app::kKeyHandover2};
    for (uint32_t code : own) {
        int named = 0;
        for (const app::KeyName &k : app::keys())
            named += k.colour < 0 && k.code == code;
        EXPECT_EQ(named, 1) << std::hex << code;
    }
    for (int remote = 0; remote < app::REMOTE_COUNT; remote++)
        for (int colour = 0; colour < 4; colour++) {
            int named = 0;
            for (const app::KeyName &k : app::keys())
                named += k.colour == colour;
            EXPECT_EQ(named, 1) << remote << " " << colour;
        }
    uint32_t code = 0;
    ASSERT_TRUE(app::key_code("handover2", app::REMOTE_71XX, &code));
    EXPECT_EQ(code, app::kKeyHandover2);
    ASSERT_TRUE(app::key_code("Red", app::REMOTE_24XX, &code));
    EXPECT_EQ(code, app::colour_code(app::REMOTE_24XX, 0));
    // Through the session the key is delivered, and the export names it.
    key("handover2");
    EXPECT_NE(s.scenario().find("\nkey handover2\n"), std::string::npos) << s.scenario();
}

// After Up, Down, Up the module holds the start and three places; the
// record lists them, with the window's own texts, and undoing to the start
// empties it.
TEST_F(Session, PlacesAreTheModulesStack)
{
    if (!places_readable())
        GTEST_SKIP() << "the receiver's build exports no places";
    key("Up");
    key("Down");
    key("Up");
    app::State st = s.state();
    ASSERT_EQ(st.places.size(), 4u);
    EXPECT_EQ(st.places[0], 0);
    EXPECT_EQ(st.places[1], 180);
    EXPECT_EQ(st.places[2], 0);
    EXPECT_EQ(st.places[3], 180);
    EXPECT_EQ(st.base, 605u);
    EXPECT_EQ(row(2), "+3:00");
    std::string json = app::to_json(st);
    EXPECT_NE(json.find("\"places\":[0,180,0,180],\"place_texts\":[\" 0:00\",\"+3:00\",\" "
                        "0:00\",\"+3:00\"]"),
              std::string::npos)
        << json;
    for (int i = 0; i < 4; i++)
        key("undo");
    EXPECT_TRUE(s.state().places.empty());
    EXPECT_NEAR(double(s.state().position), 605, 1); // back at the start, to the block
}

TEST(PlaceText, AsTheWindowWritesIt)
{
    EXPECT_EQ(app::place_text(180), "+3:00");
    EXPECT_EQ(app::place_text(-30), "-0:30");
    EXPECT_EQ(app::place_text(0), " 0:00");
    EXPECT_EQ(app::place_text(3661), "+61:01");
}

// The settings file's bytes, whatever they are, are saved as given and
// come back exactly through the record's JSON.
TEST_F(Session, SettingsBytesComeBackExactly)
{
    const char text[] = "remark=M\xC3\xBCller\r\nname=\xE9t\xE9\nx=\0y\rtimeout=30\r\n";
    const std::string bytes(text, sizeof text - 1);
    app::Event e = app::Event::of(app::Event::Settings);
    e.bytes = bytes;
    apply(e);
    std::string on_disk;
    ASSERT_TRUE(sim::read_file(app::kSettingsFile, &on_disk));
    EXPECT_EQ(on_disk, bytes);
    std::string json = app::to_json(s.state());
    size_t at = json.find("\"settings\":");
    ASSERT_NE(at, std::string::npos);
    at += 11;
    std::string back;
    ASSERT_TRUE(app::json_bytes(json, &at, &back)) << json;
    EXPECT_EQ(back, bytes);
    // The export writes them so that its replay writes them again.
    EXPECT_NE(s.scenario().find("\nsettings bytes 72656d61726b3d4dc3bc6c6c65720d0a6e616d653de9"),
              std::string::npos)
        << s.scenario();
    // Lines a scenario can write go through its step, exactly as given.
    e.bytes = "timeout=45\r\ndefault_jump=120\r\n";
    apply(e);
    ASSERT_TRUE(sim::read_file(app::kSettingsFile, &on_disk));
    EXPECT_EQ(on_disk, e.bytes);
    EXPECT_NE(s.scenario().find("settings timeout=45 default_jump=120"), std::string::npos);
}

// What plays, as the record reports it.
TEST_F(Session, ReportsWhatPlays)
{
    app::Event e = app::Event::of(app::Event::Play);
    e.play = app::Play::made_up(true, 10);
    apply(e);
    app::State st = s.state();
    EXPECT_TRUE(st.playing);
    EXPECT_TRUE(st.growing);
    EXPECT_EQ(st.length, 600u);
    EXPECT_EQ(st.position, 0u);
    EXPECT_EQ(st.reach, 599u);
    e.play = app::Play::made_up(false, 60);
    apply(e);
    st = s.state();
    EXPECT_FALSE(st.growing);
    EXPECT_EQ(st.position, 605u);
    EXPECT_EQ(st.reach, 3595u);
    EXPECT_EQ(st.file, "");
    EXPECT_FALSE(st.breaks.empty());
}

// The base is where the search began; later jumps of it leave it there.
TEST_F(Session, SearchBaseStaysWhereTheSearchBegan)
{
    if (!places_readable())
        GTEST_SKIP() << "the receiver's build exports no places";
    step("play recording 60:00 360000 at 120000");
    key("Right");
    ASSERT_EQ(s.state().places.size(), 2u);
    EXPECT_EQ(s.state().base, 1200u);
    key("Right");
    EXPECT_EQ(s.state().places.size(), 3u);
    EXPECT_EQ(s.state().base, 1200u);
}

// A restart keeps what plays, from where it was, the remote and the disk;
// the module starts again with no search.
TEST_F(Session, RestartKeepsTheReceiver)
{
    apply(app::Event::of(app::Event::Remote, app::REMOTE_24XX));
    key("Right");
    uint32_t position = s.state().position;
    apply(app::Event::of(app::Event::Restart));
    app::State st = s.state();
    EXPECT_TRUE(st.loaded);
    EXPECT_FALSE(st.stopped);
    // It goes on from where it was (the start of the module takes its
    // moment).
    EXPECT_GE(st.position, position);
    EXPECT_LE(st.position, position + 5);
    EXPECT_EQ(st.remote, app::REMOTE_24XX);
    EXPECT_TRUE(st.places.empty());
    key("window");
    key("stop");
    EXPECT_TRUE(s.state().stopped);
    apply(app::Event::of(app::Event::Restart));
    EXPECT_FALSE(s.state().stopped);
}

TEST_F(Session, RefusedEventsChangeNothing)
{
    std::string before = app::to_json(s.state()), error;
    EXPECT_FALSE(s.apply(app::Event::of(app::Event::Speed, 5), &error));
    EXPECT_FALSE(s.apply(app::Event::of(app::Event::Remote, 7), &error));
    app::Event e = app::Event::of(app::Event::Play);
    e.play.seconds = 0;
    EXPECT_FALSE(s.apply(e, &error));
    EXPECT_EQ(app::to_json(s.state()), before);
    apply(app::Event::of(app::Event::Stop));
    EXPECT_FALSE(s.state().loaded);
    EXPECT_FALSE(s.apply(app::Event::key(app::kKeyRight), &error));
}

} // namespace
