// Test fixture: every test begins on a receiver at power-on, with a fresh
// empty disk folder of its own (one per run, removed when the test passes). It ends by ending
// whatever the module still holds (clear(), as the module's own stop does) and then checks the
// host's memory: no block left in use, none freed twice or not the module's, none written past its
// end. A test that means otherwise opts out.
#ifndef KESMOR_TESTS_FIXTURE_H
#define KESMOR_TESTS_FIXTURE_H

#include <gtest/gtest.h>

#include <string>

#include "sim.h"

class HostTest : public ::testing::Test
{
  protected:
    void SetUp() override;
    void TearDown() override;
    // The test ends with blocks of its own in use on purpose.
    void holds_memory()
    {
        holds_memory_ = true;
    }
    // The test frees badly or writes past a block on purpose and checks
    // the host's account of it itself.
    void frees_badly()
    {
        frees_badly_ = true;
    }

  private:
    std::string disk_;
    bool holds_memory_ = false;
    bool frees_badly_ = false;
};

// The settings file as the next start reads it: on a host without
// TAP_Hdd_Rename the next open first finishes a save that was stopped
// (INIRecover), which this does now; nothing on a host with the rename.
void finish_stopped_save();
// The host offers both operations this project added (sim.h); tests of the
// sequence of host calls that those operations make skip other kinds.
bool host_offers_added_ops();
#define SKIP_UNLESS_HOST_OFFERS_ADDED_OPS()                                                        \
    do {                                                                                           \
        if (!host_offers_added_ops())                                                              \
            GTEST_SKIP() << "counts the host calls of a host with rename and current directory";   \
    } while (0)

// Whether file is text as a save leaves it in place of a file of
// old_length bytes: the text itself; on a host without TAP_Hdd_Rename,
// which writes the file over in place and never shortens it, the text
// followed by blanks and line ends up to the old length.
::testing::AssertionResult saved_as(const std::string &file, const std::string &text,
                                    size_t old_length);
// The host calls of TAP_Hdd_Fwrite that one save of text over a file of
// old_length bytes makes (a missing file: 0 bytes).
uint32_t writes_per_save(size_t text_length, size_t old_length);

// The folder for files a test writes (actual images and the like).
std::string test_out_dir();

#endif
