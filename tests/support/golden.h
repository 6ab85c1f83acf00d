// Golden images: the screen as the viewer sees it, compared pixel for pixel
// with a reference PNG under tests/golden/.
//
// The actual image is always written to the test output folder as
// <name>.actual.png. A missing or differing reference fails. With the
// environment variable KESMOR_UPDATE_GOLDEN set to 1 nothing is compared:
// the actual image is written as the reference.
#ifndef KESMOR_TESTS_GOLDEN_H
#define KESMOR_TESTS_GOLDEN_H

#include <gtest/gtest.h>

#include <string>

// Saves the screen at the last sync as the actual image of name.
bool golden_capture(const std::string &name);
// Compares the actual image of name, captured before, with its reference.
::testing::AssertionResult golden_check(const std::string &name);
// Both in one step, for a screen that is still standing.
::testing::AssertionResult golden_matches(const std::string &name);

#endif
