// Each test gets a fresh receiver and a PC folder of its own for the files
// it checks; the folder is removed afterwards.
#ifndef KESMOR_CHECKER_TESTS_FIXTURE_H
#define KESMOR_CHECKER_TESTS_FIXTURE_H

#include <gtest/gtest.h>

#include <string>

class CheckerTest : public ::testing::Test
{
  protected:
    void SetUp() override;
    void TearDown() override;
    // Writes a file of the folder; returns its PC path.
    std::string put(const std::string &name, const std::string &content);
    std::string get(const std::string &name) const;
    bool present(const std::string &name) const;
    std::string folder_;
};

#endif
