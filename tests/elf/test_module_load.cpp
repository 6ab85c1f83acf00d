// The built module loaded into the running replacement host the way the
// receiver loads it: the module names the host library by the relative
// path "../../tapapi/libtap.so", so it loads from a directory two levels
// below one whose tapapi/libtap.so is the host library. The C library then
// finds that file already loaded and binds the module's TAP_* references
// to the host that this test controls.
#include <dlfcn.h>
#include <limits.h>
#include <unistd.h>

#include <string>

#include "fixture.h"
#include "kesmor_version.h"
#include "load.h"

namespace
{

typedef void (*Entry)(void);

class ModuleLoad : public HostTest
{
  protected:
    void SetUp() override
    {
        HostTest::SetUp();
        ASSERT_NE(getcwd(start_dir_, sizeof start_dir_), nullptr);
    }
    void TearDown() override
    {
        if (module_)
            dlclose(module_);
        EXPECT_EQ(chdir(start_dir_), 0);
        HostTest::TearDown();
    }

    // Loads the module from <top>/ProgramFiles/Auto; with_host makes
    // <top>/tapapi/libtap.so a link to the host library.
    void load(const std::string &top, bool with_host)
    {
        module_ = runner::load_like_receiver(KESMOR_MODULE_FILE,
                                             with_host ? KESMOR_HOST_LIBRARY : "", top, &error_);
    }

    template <typename F> F entry(const char *name)
    {
        return reinterpret_cast<F>(dlsym(module_, name));
    }

    void *module_ = nullptr;
    std::string error_;

  private:
    char start_dir_[PATH_MAX];
};

TEST_F(ModuleLoad, BindsTheHostOperationsToTheRunningHost)
{
    load(test_out_dir() + "/receiver", true);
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

TEST_F(ModuleLoad, NeedsTheHostLibraryAtItsRecordedPath)
{
    load(test_out_dir() + "/no_receiver", false);
    ASSERT_EQ(module_, nullptr);
    EXPECT_NE(error_.find("../../tapapi/libtap.so"), std::string::npos) << error_;
}

} // namespace
