// Each test gets a fresh receiver and a PC folder of its own for the files
// it checks; the folder is removed afterwards.
#ifndef KESMOR_CHECKER_TESTS_FIXTURE_H
#define KESMOR_CHECKER_TESTS_FIXTURE_H

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "report.h"

// Every finding of a report, the file's notes first, then line by line, as
// "LINE:COLUMN severity code key" (no key when none): what the tests
// compare whole, so that a finding too many fails as surely as one missing.
std::vector<std::string> all_findings(const kesmor_ini::Report &r);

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
