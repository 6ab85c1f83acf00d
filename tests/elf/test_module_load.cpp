// The built module loaded into the running replacement host the way the
// receiver loads it: the module names the host library by the relative
// path "../../tapapi/libtap.so", so it loads from a directory two levels
// below one whose tapapi/libtap.so is the host library. The C library then
// finds that file already loaded and binds the module's TAP_* references
// to the host that this test controls.
#include <dlfcn.h>
#include <limits.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "fixture.h"
#include "kesmor_version.h"
#include "load.h"

namespace
{

typedef void (*Entry)(void);
constexpr uint32_t kRight = 0x10015, kDown = 0x1001d, kClose = 0x10017; // remote keys

class ModuleLoad : public HostTest
{
  protected:
    // A folder of this process's own for the receiver's tree and its disk:
    // the same test runs at once for the stripped module and on every kind
    // of host, and each must load its own module from its own tree.
    void SetUp() override
    {
        HostTest::SetUp();
        ASSERT_NE(getcwd(start_dir_, sizeof start_dir_), nullptr);
        own_ = test_out_dir() + "/load-" + std::to_string(getpid());
        std::filesystem::remove_all(own_);
        ASSERT_TRUE(std::filesystem::create_directories(own_ + "/disk"));
        sim::set_disk_root(own_ + "/disk");
        sim::reset();
    }
    void TearDown() override
    {
        if (module_)
            dlclose(module_);
        EXPECT_EQ(chdir(start_dir_), 0);
        HostTest::TearDown();
        std::error_code ignored;
        std::filesystem::remove_all(own_, ignored);
    }

    // Loads the module from <top>/ProgramFiles/Auto; with_host makes
    // <top>/tapapi/libtap.so a link to the host library.
    void load(const std::string &top, bool with_host)
    {
        module_ = runner::load_like_receiver(KESMOR_MODULE_FILE,
                                             with_host ? KESMOR_HOST_LIBRARY : "", top, &error_);
    }

    typedef uint32_t (*Handler)(uint16_t, uint32_t, uint32_t);
    Handler start();

    template <typename F> F entry(const char *name)
    {
        return reinterpret_cast<F>(dlsym(module_, name));
    }

    void *module_ = nullptr;
    std::string error_;

    std::string own_;

  private:
    char start_dir_[PATH_MAX];
};

TEST_F(ModuleLoad, BindsTheHostOperationsToTheRunningHost)
{
    load(own_ + "/receiver", true);
    ASSERT_NE(module_, nullptr) << error_;

    auto init = entry<int (*)(Entry *)>("__TAP_Init_");
    ASSERT_NE(init, nullptr);
    Entry table[2] = {nullptr, nullptr};
    EXPECT_EQ(init(table), 0);
    EXPECT_EQ(reinterpret_cast<void *>(table[0]), dlsym(module_, "TAP_Main"));
    EXPECT_EQ(reinterpret_cast<void *>(table[1]), dlsym(module_, "TAP_EventHandler"));
    ASSERT_NE(table[0], nullptr);

    // Started after more than a minute of uptime, the module shows its start
    // message: every host call it makes reaches this host's log.
    sim::set_uptime_text("6000.01 1.00\n");
    EXPECT_EQ(reinterpret_cast<int (*)(void)>(table[0])(), 1);
    bool shown = false;
    for (const std::string &call : sim::calls())
        shown =
            shown || (call.rfind("TAP_Osd_PutS(", 0) == 0 &&
                      call.find("\"" KESMOR_PROGRAM_NAME " starting ..\"") != std::string::npos);
    EXPECT_TRUE(shown);

    // Slot 1 is the module's event callback: host command 1 stops it.
    auto handler = reinterpret_cast<uint32_t (*)(uint16_t, uint32_t, uint32_t)>(table[1]);
    EXPECT_EQ(handler(EVT_TAP_COMMAND, 1, 0), 1u);
    EXPECT_TRUE(sim::exited());
}

// abort is one of the module's own operations: a loader that looks it up
// among the module's dynamic symbols finds the module's, not the C
// library's of the same name further down the search.
TEST_F(ModuleLoad, ExportsItsOwnAbort)
{
    load(own_ + "/receiver", true);
    ASSERT_NE(module_, nullptr) << error_;
    void *own = dlsym(module_, "abort");
    ASSERT_NE(own, nullptr);
    Dl_info in_abort, in_main;
    ASSERT_NE(dladdr(own, &in_abort), 0);
    ASSERT_NE(dladdr(dlsym(module_, "TAP_Main"), &in_main), 0);
    EXPECT_EQ(in_abort.dli_fbase, in_main.dli_fbase) << "abort found in " << in_abort.dli_fname;
}

// Started from a fresh load: the entry table, then the start function.
// Returns the event handler, null when the module did not start.
ModuleLoad::Handler ModuleLoad::start()
{
    load(own_ + "/receiver", true);
    if (!module_)
        return nullptr;
    auto init = entry<int (*)(Entry *)>("__TAP_Init_");
    Entry table[2] = {nullptr, nullptr};
    if (!init || init(table) != 0 || !table[0] || reinterpret_cast<int (*)(void)>(table[0])() != 1)
        return nullptr;
    return reinterpret_cast<Handler>(table[1]);
}

// Whatever operations the host offers (the suffixes of this test, and the
// host built with the listed ones only): the module reads its settings,
// jumps by them, and keeps a change made in its menu across a restart.
TEST_F(ModuleLoad, JumpsReadsItsSettingsAndKeepsAMenuChange)
{
    const char kFile[] = "/ProgramFiles/Settings/kesmor.ini";
    ASSERT_TRUE(sim::write_file(kFile, "default_jump=60\r\ntimeout=45\r\n"));
    sim::play_recording(60, 0, 360000, 36000); // 100 blocks a second, at 6:00
    Handler handler = start();
    ASSERT_NE(handler, nullptr) << error_;
    EXPECT_EQ(handler(EVT_KEY, kRight, 0), 0u);
    EXPECT_EQ(sim::play_time().position, 421u) << "one jump of default_jump=60 (and a second)";

    EXPECT_EQ(handler(EVT_TAP_COMMAND, 2, 0), 1u); // the settings menu
    for (int i = 0; i < 9; i++)
        handler(EVT_KEY, kDown, 0);
    handler(EVT_KEY, kRight, 0); // timeout 45 -> 46
    EXPECT_EQ(handler(EVT_KEY, kClose, 0), 0u);
    std::string saved;
    EXPECT_TRUE(sim::read_file(kFile, &saved));
    EXPECT_EQ(saved, "default_jump=60\r\ntimeout=46\r\n");
    EXPECT_EQ(handler(EVT_TAP_COMMAND, 1, 0), 1u);
    dlclose(module_);
    module_ = nullptr;

    // The restarted module reads 46: its window stays past 45 seconds.
    sim::reset();
    sim::play_recording(60, 0, 360000, 36000);
    handler = start();
    ASSERT_NE(handler, nullptr) << error_;
    uint32_t tick = sim::tick();
    EXPECT_EQ(handler(EVT_KEY, kRight, 0), 0u);
    sim::set_tick(tick + 4550);
    handler(EVT_IDLE, 0, 0);
    EXPECT_FALSE(sim::regions().empty()) << "closed before 46 seconds";
    sim::set_tick(tick + 4650);
    handler(EVT_IDLE, 0, 0);
    EXPECT_TRUE(sim::regions().empty()) << "open after 46 seconds";
    EXPECT_EQ(handler(EVT_TAP_COMMAND, 1, 0), 1u);
}

// The host built with the listed operations only exports no symbol of the
// added ones; the whole host exports both.
TEST_F(ModuleLoad, ListedHostLacksTheAddedOperations)
{
    for (const char *name : {"TAP_Hdd_Rename", "TAP_Hdd_GetCurrentDir"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(dlsym(RTLD_DEFAULT, name) == nullptr, sim::listed_only());
    }
    EXPECT_NE(dlsym(RTLD_DEFAULT, "TAP_Hdd_Fopen"), nullptr);
}

TEST_F(ModuleLoad, NeedsTheHostLibraryAtItsRecordedPath)
{
    load(own_ + "/no_receiver", false);
    ASSERT_EQ(module_, nullptr);
    EXPECT_NE(error_.find("../../tapapi/libtap.so"), std::string::npos) << error_;
}

} // namespace
