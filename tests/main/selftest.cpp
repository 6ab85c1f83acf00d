// A test program of the programs' main itself (each_test_forked.cpp), run
// by selftest.cmake: with KESMOR_SELFTEST_FAULTS set it also holds a test
// that fails, one that crashes and one that hangs.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>

namespace
{

int g_runs = 0; // tests run in this process so far

bool with_faults()
{
    return getenv("KESMOR_SELFTEST_FAULTS") != nullptr;
}

} // namespace

// Each test starts from the state at load, whatever ran before it.
TEST(State, FirstStartsFromLoad)
{
    EXPECT_EQ(++g_runs, 1);
}

TEST(State, SecondStartsFromLoad)
{
    EXPECT_EQ(++g_runs, 1);
}

TEST(Skips, GivesItsReason)
{
    GTEST_SKIP() << "the reason of the skip";
}

TEST(Faults, Fails)
{
    if (with_faults())
        ADD_FAILURE() << "the failure's own text";
}

TEST(Faults, Crashes)
{
    if (with_faults())
        abort();
}

TEST(Faults, Hangs)
{
    if (with_faults())
        for (;;)
            pause();
}
