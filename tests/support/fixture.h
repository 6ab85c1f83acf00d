// Test fixture: every test begins on a receiver at power-on, with a disk
// folder of its own.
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
};

// The folder for files a test writes (actual images and the like).
std::string test_out_dir();

#endif
